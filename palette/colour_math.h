// Small exact helpers shared by the palette search: colours, cell moments
// and the squared-error sums they stand for, all in integers so that every
// decision comes out the same on every build.
#ifndef PALETTE_COLOUR_MATH_H
#define PALETTE_COLOUR_MATH_H

#include <stdint.h>

#include "colour/rgb.h"

namespace palette {

using Rgb = colour::Rgb;

// The moments of a set of pixels: how many, the sums of each channel and
// the sum of r^2 + g^2 + b^2.  With fewer than 2^32 pixels every field fits:
// a sum is below 2^40 and the squares below 2^50.
struct Moments {
  uint64_t count = 0;
  uint64_t sum[3] = {0, 0, 0};  // red, green, blue
  uint64_t squares = 0;

  void Add(const Moments& o) {
    count += o.count;
    for (int c = 0; c < 3; ++c) sum[c] += o.sum[c];
    squares += o.squares;
  }
};

// floor(s^2 / n) for n in 1 .. 2^32 - 1 and s <= 255 n, without overflow:
// with s = q n + r, s^2 / n = q^2 n + 2 q r + r^2 / n, where q <= 255 and
// r < n < 2^32.
inline uint64_t FloorSquareOver(uint64_t s, uint64_t n) {
  const uint64_t q = s / n;
  const uint64_t r = s % n;
  return q * q * n + 2 * q * r + (r * r) / n;
}

// The sum over the three channels of floor(sum^2 / count): the part of the
// squares that the mean explains.  0 for an empty set.
inline uint64_t ExplainedSquares(const Moments& m) {
  if (m.count == 0) return 0;
  uint64_t total = 0;
  for (int c = 0; c < 3; ++c) total += FloorSquareOver(m.sum[c], m.count);
  return total;
}

// The nearest whole value to sum / count, halves rounded up (count > 0).
inline uint8_t RoundedMean(uint64_t sum, uint64_t count) {
  return static_cast<uint8_t>((2 * sum + count) / (2 * count));
}

inline Rgb MeanColour(const Moments& m) {
  Rgb c;
  c.red = RoundedMean(m.sum[0], m.count);
  c.green = RoundedMean(m.sum[1], m.count);
  c.blue = RoundedMean(m.sum[2], m.count);
  return c;
}

// Sum over the set's pixels p of |p - c|^2, exactly:
// squares - 2 c.sum + count |c|^2, never negative.
inline uint64_t SquaredErrorTo(const Moments& m, const Rgb& c) {
  const uint64_t cr = c.red, cg = c.green, cb = c.blue;
  return m.squares + m.count * (cr * cr + cg * cg + cb * cb) -
         2 * (cr * m.sum[0] + cg * m.sum[1] + cb * m.sum[2]);
}

}  // namespace palette

#endif  // PALETTE_COLOUR_MATH_H
