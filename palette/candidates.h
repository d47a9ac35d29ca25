// The cells with the most error left on their centre, for the Lloyd rounds'
// refill of empty centres (lloyd.cc, alpha_choose.cc): a bounded heap that
// keeps the best offered, more error first and then the lower cell, so the
// choice is the same whatever the order of the offers.
#ifndef PALETTE_CANDIDATES_H
#define PALETTE_CANDIDATES_H

#include <stdint.h>

#include <algorithm>

#include "palette/palette.h"

namespace palette {

struct Candidate {
  uint64_t error;
  uint32_t cell;
};

class BestCandidates {
 public:
  static constexpr int kMost = 2 * kMaxColours;

  // Keeps at most `keep` (up to kMost) candidates.
  explicit BestCandidates(int keep) : keep_(keep < kMost ? keep : kMost) {}

  void Offer(uint64_t error, uint32_t cell) {
    const Candidate c = {error, cell};
    if (size_ < keep_) {
      heap_[size_++] = c;
      std::push_heap(heap_, heap_ + size_, Better);
    } else if (size_ > 0 && Better(c, heap_[0])) {
      std::pop_heap(heap_, heap_ + size_, Better);
      heap_[size_ - 1] = c;
      std::push_heap(heap_, heap_ + size_, Better);
    }
  }

  // The candidates kept, best first; the heap is spent.
  const Candidate* Sorted(int* count) {
    std::sort(heap_, heap_ + size_, Better);
    *count = size_;
    return heap_;
  }

 private:
  // True when a is the better candidate: more error, then the lower cell.
  // The heap's top is the worst kept.
  static bool Better(const Candidate& a, const Candidate& b) {
    return a.error != b.error ? a.error > b.error : a.cell < b.cell;
  }

  Candidate heap_[kMost];
  int keep_;
  int size_ = 0;
};

}  // namespace palette

#endif  // PALETTE_CANDIDATES_H
