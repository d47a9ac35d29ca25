// The limits on carried error (see error_limits.h).
//
// The cap compares squared lengths, so no root is taken unless an error is
// over its bound; then the ratio is the root of the ratio of the squares,
// in integers.  Rejected: a bound per channel (it lets the error's
// direction, and so its hue, change) and a fixed bound for every pixel
// (too tight for a colour halfway between two entries, which needs the
// whole error to dither at all, and too loose for one next to an entry).
#include "palette/error_limits.h"

namespace palette {

uint32_t IntegerSquareRoot(uint64_t v) {
  // Bit by bit from the top: the result has at most 32 bits.
  uint64_t root = 0;
  for (int shift = 31; shift >= 0; --shift) {
    const uint64_t trial = root | (uint64_t{1} << shift);
    if (trial * trial <= v) root = trial;
  }
  return static_cast<uint32_t>(root);
}

int CapRatio(const int32_t error[kErrorChannels], uint32_t own_distance_sq,
             const ErrorLimits& limits) {
  uint64_t length_sq = 0;  // in kErrorOne^2 units
  for (int c = 0; c < kErrorChannels; ++c) {
    const int64_t e = error[c];
    length_sq += static_cast<uint64_t>(e * e);
  }
  if (length_sq == 0) return kRatioOne;
  // bound = scale/16 * (own - dead zone, at least 0) + floor, squared, in
  // kErrorOne^2 units; the root of own_distance_sq is taken once, exactly
  // enough for the bound.
  uint64_t own = IntegerSquareRoot(uint64_t{own_distance_sq} * kErrorOne * kErrorOne);
  own = own > uint64_t(limits.dead_zone) ? own - limits.dead_zone : 0;
  const uint64_t bound =
      own * static_cast<uint64_t>(limits.cap_scale) / 16 + uint64_t(limits.cap_floor) * kErrorOne;
  const uint64_t bound_sq = bound * bound;
  if (length_sq <= bound_sq) return kRatioOne;
  // ratio = sqrt(bound_sq / length_sq) in 1/kRatioOne; bound_sq < 2^42 and
  // kRatioOne^2 = 2^16, so the product fits.
  const uint64_t ratio_sq = bound_sq * kRatioOne * kRatioOne / length_sq;
  return static_cast<int>(IntegerSquareRoot(ratio_sq));
}

int RangeRatio(const uint8_t pixel[kErrorChannels], const int32_t error[kErrorChannels]) {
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

void ScaleError(int32_t error[kErrorChannels], int ratio) {
  if (ratio >= kRatioOne) return;
  // Division truncates towards zero in C++11 and later, for either sign.
  for (int c = 0; c < kErrorChannels; ++c)
    error[c] = static_cast<int32_t>(int64_t{error[c]} * ratio / kRatioOne);
}

bool IsTiny(const int32_t error[kErrorChannels], const ErrorLimits& limits) {
  for (int c = 0; c < kErrorChannels; ++c) {
    if (error[c] >= limits.tiny || error[c] <= -limits.tiny) return false;
  }
  return true;
}

}  // namespace palette
