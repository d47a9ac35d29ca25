// The limits on carried error (see error_limits.h).
//
// The cap compares squared lengths, so no root is taken unless an error is
// over its bound; then the ratio is the root of the ratio of the squares,
// in integers.  Rejected: a bound per channel (it lets the error's
// direction, and so its hue, change) and a fixed bound for every pixel
// (too tight for a colour halfway between two entries, which needs the
// whole error to dither at all, and too loose for one next to an entry).
#include "palette/error_limits.h"

#include <math.h>

namespace palette {

uint32_t IntegerSquareRoot(uint64_t v) {
  // A floating-point estimate, then corrected to the exact floor in
  // integers: the estimate may differ by a unit between x87 and SSE builds,
  // the corrected root cannot.  (Bit by bit from the top would be exact
  // too, but it is 32 steps for every pixel that carries an error.)
  uint64_t root = static_cast<uint64_t>(sqrt(static_cast<double>(v)));
  if (root > 0xFFFFFFFFu) root = 0xFFFFFFFFu;
  while (root * root > v) --root;
  while (root < 0xFFFFFFFFu && (root + 1) * (root + 1) <= v) ++root;
  return static_cast<uint32_t>(root);
}

int CapRatio(const int32_t error[kErrorChannels], uint32_t own_length,
             const ErrorLimits& limits) {
  uint64_t length_sq = 0;  // in kErrorOne^2 units
  for (int c = 0; c < kErrorChannels; ++c) {
    const int64_t e = error[c];
    length_sq += static_cast<uint64_t>(e * e);
  }
  if (length_sq == 0) return kRatioOne;
  // bound = scale/16 * (own - dead zone, at least 0) + floor, squared, in
  // kErrorOne^2 units.
  const uint64_t own =
      own_length > uint32_t(limits.dead_zone) ? own_length - uint32_t(limits.dead_zone) : 0;
  const uint64_t bound =
      own * static_cast<uint64_t>(limits.cap_scale) / 16 + uint64_t(limits.cap_floor) * kErrorOne;
  const uint64_t bound_sq = bound * bound;
  if (length_sq <= bound_sq) return kRatioOne;
  if (bound == 0) return 0;
  // ratio = sqrt(bound_sq / length_sq) in 1/kRatioOne; bound_sq < 2^42 and
  // kRatioOne^2 = 2^16, so the product fits.
  const uint64_t ratio_sq = bound_sq * kRatioOne * kRatioOne / length_sq;
  return static_cast<int>(IntegerSquareRoot(ratio_sq));
}

}  // namespace palette
