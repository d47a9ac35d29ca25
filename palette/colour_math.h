// Small exact helpers shared by the palette search: colours, cell moments
// and the squared-error sums they stand for, all in integers so that every
// decision comes out the same on every build.
#ifndef PALETTE_COLOUR_MATH_H
#define PALETTE_COLOUR_MATH_H

#include <stdint.h>

#include "colour/rgb.h"

namespace palette {

using Rgb = colour::Rgb;

// The colour space of the opaque search: red, green and blue as they are,
// each weighed 1, so the distance is plain squared RGB distance.  The
// search for colours with alpha works the same way in AlphaSpace
// (alpha_colour.h); everything from the histogram to the refinement is
// written once over the space.
//
// A space names its channel count, the weight of each channel in the
// distance, and how a colour's channel values (the histogram's key) become
// the coordinates the moments and distances are taken in.
struct OpaqueSpace {
  using Colour = Rgb;  // what a palette entry holds
  static constexpr int kChannels = 3;
  static constexpr int kPixelBytes = 3;  // blue, green, red
  static constexpr uint32_t kWeight[kChannels] = {1, 1, 1};
  // The bits per channel the box splits cut on (box_split.cc says why).
  static constexpr int kSplitBits = 6;
  static void Coordinates(const uint8_t v[kChannels], uint32_t t[kChannels]) {
    for (int c = 0; c < kChannels; ++c) t[c] = v[c];
  }
};

// The moments of a set of points of a space: how many, the sum of each
// coordinate and the weighted sum of their squares.  In the opaque space
// (coordinates below 256, weights 1) with fewer than 2^32 pixels a sum is
// below 2^40 and the squares below 2^50; alpha_colour.h has the figures of
// its own.
template <typename Space>
struct ChannelMoments {
  static constexpr int kChannels = Space::kChannels;
  uint64_t count = 0;
  uint64_t sum[kChannels] = {};  // in the space's channel order
  uint64_t squares = 0;

  void Add(const ChannelMoments& o) {
    count += o.count;
    for (int c = 0; c < kChannels; ++c) sum[c] += o.sum[c];
    squares += o.squares;
  }
  // Adds `run` points at coordinates `t`.
  void AddPoint(const uint32_t t[kChannels], uint64_t run) {
    count += run;
    uint64_t sq = 0;
    for (int c = 0; c < kChannels; ++c) {
      sum[c] += uint64_t{t[c]} * run;
      sq += Space::kWeight[c] * uint64_t{t[c]} * t[c];
    }
    squares += sq * run;
  }
};

// The moments of a set of pixels in red, green and blue.
using Moments = ChannelMoments<OpaqueSpace>;

// a - b, for b a subset of a.
template <typename Space>
ChannelMoments<Space> Difference(const ChannelMoments<Space>& a, const ChannelMoments<Space>& b) {
  ChannelMoments<Space> d;
  d.count = a.count - b.count;
  for (int c = 0; c < Space::kChannels; ++c) d.sum[c] = a.sum[c] - b.sum[c];
  d.squares = a.squares - b.squares;
  return d;
}

// floor(s^2 / n) for n in 1 .. 2^32 - 1 and s <= 510 n, without overflow:
// with s = q n + r, s^2 / n = q^2 n + 2 q r + r^2 / n, where q <= 510 and
// r < n < 2^32.
inline uint64_t FloorSquareOver(uint64_t s, uint64_t n) {
  const uint64_t q = s / n;
  const uint64_t r = s % n;
  return q * q * n + 2 * q * r + (r * r) / n;
}

// The weighted sum over the channels of floor(sum^2 / count): the part of
// the squares that the mean explains.  0 for an empty set.
template <typename Space>
uint64_t ExplainedSquares(const ChannelMoments<Space>& m) {
  if (m.count == 0) return 0;
  uint64_t total = 0;
  for (int c = 0; c < Space::kChannels; ++c) {
    total += Space::kWeight[c] * FloorSquareOver(m.sum[c], m.count);
  }
  return total;
}

// The squared error the mean leaves: squares less what the mean explains.
template <typename Space>
uint64_t ErrorOf(const ChannelMoments<Space>& m) {
  return m.squares - ExplainedSquares(m);
}

// Sum over the set's points p of the weighted |p - t|^2, exactly:
// squares - 2 t.sum + count |t|^2, never negative.
template <typename Space>
uint64_t SquaredErrorToPoint(const ChannelMoments<Space>& m, const uint32_t t[Space::kChannels]) {
  uint64_t tt = 0, cross = 0;
  for (int c = 0; c < Space::kChannels; ++c) {
    tt += Space::kWeight[c] * uint64_t{t[c]} * t[c];
    cross += Space::kWeight[c] * uint64_t{t[c]} * m.sum[c];
  }
  return m.squares + m.count * tt - 2 * cross;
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

// Sum over the set's pixels p of |p - c|^2, exactly.
inline uint64_t SquaredErrorTo(const Moments& m, const Rgb& c) {
  const uint32_t t[3] = {c.red, c.green, c.blue};
  return SquaredErrorToPoint(m, t);
}

}  // namespace palette

#endif  // PALETTE_COLOUR_MATH_H
