// Colours with alpha as the palette search sees them: straight colours as a
// palette holds them, premultiplied colours as they are compared, and the
// moments of a set of premultiplied colours, all in integers.
//
// Premultiplication rounds to the nearest whole value: c a / 255 in
// (c a + 127) / 255.  Going back, c = p 255 / a rounded and kept to 255;
// premultiplying that again gives p back exactly (the straight colour is the
// whole value nearest p 255 / a, and a step of one in it moves c a / 255 by
// at most one), so an entry's premultiplied colour is the centre it was
// taken from.
#ifndef PALETTE_ALPHA_COLOUR_H
#define PALETTE_ALPHA_COLOUR_H

#include <stdint.h>

#include "palette/colour_math.h"

namespace palette {

// Channel order in both kinds: red, green, blue, alpha.
constexpr int kAlphaChannels = 4;

struct Rgba {
  uint8_t v[kAlphaChannels] = {0, 0, 0, 0};
  bool operator==(const Rgba& o) const {
    return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
  }
  bool operator!=(const Rgba& o) const { return !(*this == o); }
  uint8_t alpha() const { return v[3]; }
  // 0xAARRGGBB: the order in which palettes are handed out (alpha first).
  uint32_t Packed() const {
    return (uint32_t{v[3]} << 24) | (uint32_t{v[0]} << 16) | (uint32_t{v[1]} << 8) | v[2];
  }
};

// A premultiplied colour: red, green and blue at most the alpha.
using Premultiplied = Rgba;

inline Rgba FromBgra(const uint8_t* p) {
  Rgba c;
  c.v[0] = p[2];
  c.v[1] = p[1];
  c.v[2] = p[0];
  c.v[3] = p[3];
  return c;
}

inline uint8_t PremultiplyChannel(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>((c * a + 127) / 255);
}

inline Premultiplied Premultiply(const Rgba& c) {
  Premultiplied p;
  for (int i = 0; i < 3; ++i) p.v[i] = PremultiplyChannel(c.v[i], c.v[3]);
  p.v[3] = c.v[3];
  return p;
}

// The straight colour whose premultiplied form is `p`; (0, 0, 0, 0) for
// alpha 0.
inline Rgba Unpremultiply(const Premultiplied& p) {
  Rgba c;
  const uint32_t a = p.v[3];
  if (a == 0) return c;
  for (int i = 0; i < 3; ++i) {
    const uint32_t s = (uint32_t{p.v[i]} * 255 + a / 2) / a;
    c.v[i] = static_cast<uint8_t>(s > 255 ? 255 : s);
  }
  c.v[3] = p.v[3];
  return c;
}

inline uint32_t SquaredDistance(const Rgba& a, const Rgba& b) {
  uint32_t d = 0;
  for (int i = 0; i < kAlphaChannels; ++i) {
    const int e = int{a.v[i]} - int{b.v[i]};
    d += static_cast<uint32_t>(e * e);
  }
  return d;
}

// The moments of a set of premultiplied colours: count, the sum of each
// channel and the sum of the squares of all four.  Below 2^32 colours every
// field fits: a sum below 2^40, the squares below 2^51.
struct AlphaMoments {
  uint64_t count = 0;
  uint64_t sum[kAlphaChannels] = {0, 0, 0, 0};
  uint64_t squares = 0;

  void Add(const AlphaMoments& o) {
    count += o.count;
    for (int c = 0; c < kAlphaChannels; ++c) sum[c] += o.sum[c];
    squares += o.squares;
  }
  void AddColour(const Premultiplied& p, uint64_t run) {
    count += run;
    uint64_t sq = 0;
    for (int c = 0; c < kAlphaChannels; ++c) {
      sum[c] += uint64_t{p.v[c]} * run;
      sq += uint64_t{p.v[c]} * p.v[c];
    }
    squares += sq * run;
  }
};

inline AlphaMoments Difference(const AlphaMoments& a, const AlphaMoments& b) {
  AlphaMoments d;
  d.count = a.count - b.count;
  for (int c = 0; c < kAlphaChannels; ++c) d.sum[c] = a.sum[c] - b.sum[c];
  d.squares = a.squares - b.squares;
  return d;
}

// The part of the squares the mean explains, as ExplainedSquares.
inline uint64_t ExplainedSquares(const AlphaMoments& m) {
  if (m.count == 0) return 0;
  uint64_t total = 0;
  for (int c = 0; c < kAlphaChannels; ++c) total += FloorSquareOver(m.sum[c], m.count);
  return total;
}

// The rounded mean (count > 0); red, green and blue stay at most the alpha,
// since each colour's do and rounding keeps the order.
inline Premultiplied MeanColour(const AlphaMoments& m) {
  Premultiplied p;
  for (int c = 0; c < kAlphaChannels; ++c) p.v[c] = RoundedMean(m.sum[c], m.count);
  return p;
}

// Sum over the set of |p - c|^2, exactly.
inline uint64_t SquaredErrorTo(const AlphaMoments& m, const Premultiplied& c) {
  uint64_t cc = 0, cross = 0;
  for (int i = 0; i < kAlphaChannels; ++i) {
    cc += uint64_t{c.v[i]} * c.v[i];
    cross += uint64_t{c.v[i]} * m.sum[i];
  }
  return m.squares + m.count * cc - 2 * cross;
}

}  // namespace palette

#endif  // PALETTE_ALPHA_COLOUR_H
