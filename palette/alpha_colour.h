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

// The distance: what a colour shows over the two extremes of what may lie
// behind it.  Over black a premultiplied colour p shows as p; over white
// each channel shows p_c + 255 - a.  The sum of the squared differences of
// both, over the three channels, is half of
//
//     sum over c of (2 dp_c - da)^2  +  3 da^2,
//
// a sum of squares in the backdrop coordinates t_c = 2 p_c - a + 255 (0 to
// 510) and t_a = a, weighed 1, 1, 1 and 3.  The palette search measures in
// those coordinates, so the palette with the least error in them is the one
// that looks best on a dark and a light page alike, and every formula stays
// a plain weighted sum of squares.  Rejected: premultiplied distance alone
// (the error over black only: an alpha error that shows on white counted
// nothing) and premultiplied distance with alpha weighed 2 (0.1 to 0.7 dB
// below this on the composites of the RGBA samples, bench/alpha_peers.sh).
//
// The palette search runs in this space as it runs in OpaqueSpace
// (colour_math.h): a histogram key is a premultiplied colour, its
// coordinates are the backdrop coordinates (BackdropOf below).
struct Rgba;
struct AlphaSpace {
  using Colour = Rgba;  // what a palette entry holds: a straight colour and its alpha
  static constexpr int kChannels = kAlphaChannels;
  static constexpr int kPixelBytes = 4;  // blue, green, red, alpha
  static constexpr uint32_t kWeight[kChannels] = {1, 1, 1, 3};
  // Four channels at full resolution: the splits cut the cells themselves.
  static constexpr int kSplitBits = 8;
  static void Coordinates(const uint8_t v[kChannels], uint32_t t[kChannels]) {
    for (int c = 0; c < 3; ++c) t[c] = 2u * v[c] + 255u - v[3];
    t[3] = v[3];
  }
};
constexpr const uint32_t* kWeight = AlphaSpace::kWeight;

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

// A premultiplied colour in backdrop coordinates (see kWeight).
struct Backdrop {
  uint32_t t[kAlphaChannels];
};

inline Backdrop BackdropOf(const Premultiplied& p) {
  Backdrop b;
  AlphaSpace::Coordinates(p.v, b.t);
  return b;
}

// The distance of two premultiplied colours: the weighted squared distance
// of their backdrop coordinates.
inline uint32_t SquaredDistance(const Premultiplied& a, const Premultiplied& b) {
  const Backdrop x = BackdropOf(a), y = BackdropOf(b);
  uint32_t d = 0;
  for (int i = 0; i < kAlphaChannels; ++i) {
    const int e = static_cast<int>(x.t[i]) - static_cast<int>(y.t[i]);
    d += kWeight[i] * static_cast<uint32_t>(e * e);
  }
  return d;
}

// The plain squared distance of two straight colours (the search's rule on
// ties).
inline uint32_t PlainDistance(const Rgba& a, const Rgba& b) {
  uint32_t d = 0;
  for (int i = 0; i < kAlphaChannels; ++i) {
    const int e = int{a.v[i]} - int{b.v[i]};
    d += static_cast<uint32_t>(e * e);
  }
  return d;
}

// The moments of a set of premultiplied colours in backdrop coordinates:
// count, the sum of each coordinate and the weighted sum of the squares of
// all four.  Below 2^32 colours every field fits: a sum below 2^41, the
// squares below 2^52.
using AlphaMoments = ChannelMoments<AlphaSpace>;

// The premultiplied colour nearest the mean (count > 0): the alpha rounded,
// then each colour channel p = (t - 255 + a) / 2 rounded and kept within
// 0 .. alpha.
inline Premultiplied MeanColour(const AlphaMoments& m) {
  Premultiplied p;
  const uint8_t a = RoundedMean(m.sum[3], m.count);
  p.v[3] = a;
  const int64_t n = static_cast<int64_t>(m.count);
  for (int c = 0; c < 3; ++c) {
    // round(num / 2n), num = sum - n (255 - a), for num of either sign.
    const int64_t num = static_cast<int64_t>(m.sum[c]) - n * (255 - int64_t{a});
    int64_t v = num >= 0 ? (num + n) / (2 * n) : -((-num + n - 1) / (2 * n));
    if (v < 0) v = 0;
    if (v > a) v = a;
    p.v[c] = static_cast<uint8_t>(v);
  }
  return p;
}

// Sum over the set of the distance to `c`, exactly.
inline uint64_t SquaredErrorTo(const AlphaMoments& m, const Premultiplied& c) {
  return SquaredErrorToPoint(m, BackdropOf(c).t);
}

}  // namespace palette

#endif  // PALETTE_ALPHA_COLOUR_H
