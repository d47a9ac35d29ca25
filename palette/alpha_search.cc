// The exact nearest search over colours with alpha; see alpha_search.h.
#include "palette/alpha_search.h"

#include <algorithm>

namespace palette {
namespace {

// The weighted sum of the four backdrop coordinates.
int SumOf(const Premultiplied& p) {
  const Backdrop b = BackdropOf(p);
  int s = 0;
  for (int i = 0; i < kAlphaChannels; ++i) s += static_cast<int>(kWeight[i] * b.t[i]);
  return s;
}

// (sum of w d)^2 <= (sum of w) (sum of w d^2), by Cauchy-Schwarz.
constexpr int64_t kBoundFactor = kWeight[0] + kWeight[1] + kWeight[2] + kWeight[3];

}  // namespace

void AlphaSearch::Init(const Rgba* entries, int count) {
  if (count < 0) count = 0;
  if (count > kMaxEntries) count = kMaxEntries;
  count_ = count;
  transparent_ = -1;
  for (int i = 0; i < count; ++i) {
    straight_[i] = entries[i];
    premultiplied_[i] = Premultiply(entries[i]);
    if (transparent_ < 0 && entries[i].alpha() == 0) transparent_ = i;
    order_[i] = static_cast<uint8_t>(i);
  }
  std::sort(order_, order_ + count, [this](uint8_t a, uint8_t b) {
    const int sa = SumOf(premultiplied_[a]), sb = SumOf(premultiplied_[b]);
    return sa != sb ? sa < sb : a < b;
  });
  for (int k = 0; k < count; ++k) sum_[k] = SumOf(premultiplied_[order_[k]]);
}

int AlphaSearch::Nearest(const Premultiplied& wanted, const Rgba* straight) const {
  if (count_ == 0) return -1;
  if (wanted.alpha() == 0 && transparent_ >= 0) return transparent_;
  const int target = SumOf(wanted);
  int best = -1;
  uint32_t best_distance = 0;
  uint32_t best_plain = 0;  // straight distance of the best, when `straight` is given
  const auto consider = [&](int e) {
    const uint32_t d = SquaredDistance(premultiplied_[e], wanted);
    if (best >= 0 && d > best_distance) return;
    if (best >= 0 && d == best_distance) {
      if (straight == nullptr) {
        if (e > best) return;
        best = e;
        return;
      }
      const uint32_t plain = PlainDistance(straight_[e], *straight);
      if (plain > best_plain || (plain == best_plain && e > best)) return;
      best = e;
      best_plain = plain;
      return;
    }
    best = e;
    best_distance = d;
    if (straight != nullptr) best_plain = PlainDistance(straight_[e], *straight);
  };
  // The first entry whose sum is at least the target's; walk up from it and
  // down from the one before.  An entry at a sum gap g is at a distance of at
  // least g^2 / kBoundFactor, so a side stops once g^2 > kBoundFactor x best
  // (strictly: an entry at the best distance must still be seen, for the
  // rule on ties).
  const int start = static_cast<int>(std::lower_bound(sum_, sum_ + count_, target) - sum_);
  for (int k = start; k < count_; ++k) {
    const int64_t gap = sum_[k] - target;
    if (best >= 0 && gap * gap > kBoundFactor * int64_t{best_distance}) break;
    consider(order_[k]);
  }
  for (int k = start - 1; k >= 0; --k) {
    const int64_t gap = target - sum_[k];
    if (best >= 0 && gap * gap > kBoundFactor * int64_t{best_distance}) break;
    consider(order_[k]);
  }
  return best;
}

}  // namespace palette
