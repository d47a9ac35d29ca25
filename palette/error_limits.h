// The limits on the error that selective diffusion carries to a pixel.
//
// Three separate steps over the channels of one pixel's error, each taking
// the whole error vector at once so that adding a channel (alpha) is one
// more entry in the arrays, not a new rule:
//
//   CapRatio     the ratio that brings an incoming error down to a bound set
//                by the pixel's own undithered error: a pixel that sits
//                close to an entry takes only a small push, so the error a
//                flat area builds up cannot throw it onto a far colour (the
//                dark specks of plain diffusion in a sky);
//   RangeRatio   the ratio that keeps the pixel plus its error inside
//                0..255 in every channel;
//   ScaleError   applies one ratio to every channel alike, so that a limit
//                shortens the error without turning its hue (clamping each
//                channel on its own would);
//   IsTiny       an error too small to matter, dropped rather than spread as
//                faint noise over areas the palette already matches.
//
// Errors are fixed point, kErrorOne units to a colour value; ratios are in
// 1/kRatioOne.  All integer, so every build takes the same decisions.
#ifndef PALETTE_ERROR_LIMITS_H
#define PALETTE_ERROR_LIMITS_H

#include <stdint.h>

namespace palette {

constexpr int kErrorChannels = 3;  // blue, green, red, as the pixels are stored
constexpr int32_t kErrorOne = 256;
constexpr int kRatioOne = 256;

// The bound on an incoming error: its length at most cap_scale / 16 times
// the amount by which the pixel's own undithered error exceeds dead_zone,
// plus cap_floor colour values.  A pixel within the dead zone of an entry
// (a difference nobody sees) takes no error and stays on it: dithering it
// would add specks, and bytes to a compressed file, for nothing.  Errors
// whose every channel is below tiny / kErrorOne of a value are dropped.
struct ErrorLimits {
  int cap_scale = 32;   // sixteenths
  int cap_floor = 0;    // colour values
  int tiny = 256;       // kErrorOne units
  int dead_zone = 256;  // kErrorOne units
};

// floor(sqrt(v)) for any 64-bit v.
uint32_t IntegerSquareRoot(uint64_t v);

// The largest squared distance between two colours, in whole values.
constexpr uint32_t kMostDistanceSq = 3 * 255 * 255;

// The length in kErrorOne units, rounded down, of a pixel's own error when
// its colour lies at squared distance `own_distance_sq` (0 to
// kMostDistanceSq, in whole colour values) from its nearest entry.
inline uint32_t OwnErrorLength(uint32_t own_distance_sq) {
  return IntegerSquareRoot(uint64_t{own_distance_sq} * kErrorOne * kErrorOne);
}

// The ratio (0 to kRatioOne) that brings `error` within the cap for a pixel
// whose own error has length `own_length` (OwnErrorLength); kRatioOne when
// it is within.
int CapRatio(const int32_t error[kErrorChannels], uint32_t own_length,
             const ErrorLimits& limits);

// The largest ratio (0 to kRatioOne) for which `pixel` plus `error` scaled
// by it lies within 0..255 in every channel.
inline int RangeRatio(const uint8_t pixel[kErrorChannels], const int32_t error[kErrorChannels]);

// Scales every channel of `error` by ratio / kRatioOne, rounding towards
// zero, so that the scaled error is never longer than the exact one.
inline void ScaleError(int32_t error[kErrorChannels], int ratio);

// True when every channel of `error` is smaller than limits.tiny.
inline bool IsTiny(const int32_t error[kErrorChannels], const ErrorLimits& limits);

// (Defined here, as they run for every pixel.)
inline int RangeRatio(const uint8_t pixel[kErrorChannels], const int32_t error[kErrorChannels]) {
  int ratio = kRatioOne;
  for (int c = 0; c < kErrorChannels; ++c) {
    const int64_t e = error[c];
    if (e == 0) continue;
    // The room the channel has in the error's direction.
    const int64_t room = e > 0 ? int64_t{255 - pixel[c]} * kErrorOne : int64_t{pixel[c]} * kErrorOne;
    const int64_t length = e > 0 ? e : -e;
    if (length <= room) continue;
    const int r = static_cast<int>(room * kRatioOne / length);
    if (r < ratio) ratio = r;
  }
  return ratio;
}

inline void ScaleError(int32_t error[kErrorChannels], int ratio) {
  if (ratio >= kRatioOne) return;
  // Division truncates towards zero in C++11 and later, for either sign.
  for (int c = 0; c < kErrorChannels; ++c)
    error[c] = static_cast<int32_t>(int64_t{error[c]} * ratio / kRatioOne);
}

inline bool IsTiny(const int32_t error[kErrorChannels], const ErrorLimits& limits) {
  for (int c = 0; c < kErrorChannels; ++c) {
    if (error[c] >= limits.tiny || error[c] <= -limits.tiny) return false;
  }
  return true;
}


}  // namespace palette

#endif  // PALETTE_ERROR_LIMITS_H
