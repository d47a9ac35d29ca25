// The exact nearest search over a palette of colours with alpha.
//
// What: for a premultiplied colour, the entry at the least distance
// (SquaredDistance, alpha_colour.h); among entries at the same distance the one
// nearest the pixel's own straight colour, then the lowest index.  The
// second rule matters only for faint colours, where several straight colours
// premultiply alike: it lets a colour that is in the palette find itself.
//
// How: the entries are kept sorted by the weighted sum of their four
// backdrop coordinates (alpha_colour.h has them and the weights w).  Since
// (sum of w d)^2 <= (sum of w) (sum of w d^2), an entry whose sum lies
// further than sqrt((sum of w) best) from the wanted colour's cannot be
// nearer than the best found, so the search walks outward from
// the wanted sum both ways and stops each way at that bound.  For a
// palette with colours spread over the range this looks at a small part of
// it; in the worst case at all of it, and the answer is exact either way.
//
// Rejected: the colour-mapping engine (three channels only, and its
// contract stays so); a k-d tree (more code for palettes of at most 256
// entries, and its answer on ties would need the same care); floating
// point (the same answer is wanted on every build).
#ifndef PALETTE_ALPHA_SEARCH_H
#define PALETTE_ALPHA_SEARCH_H

#include <stdint.h>
#include <string.h>

#include "palette/alpha_colour.h"
#include "palette/work_memory.h"

namespace palette {

class AlphaSearch {
 public:
  static constexpr int kMaxEntries = 256;

  // Takes the first `count` (0 to kMaxEntries) straight colours of
  // `entries`.
  void Init(const Rgba* entries, int count);

  // The index of the nearest entry to `wanted` (premultiplied); `straight`,
  // when not null, is the pixel's own colour for the rule on ties.  -1 for
  // an empty palette.  A fully transparent `wanted` goes to the first fully
  // transparent entry when there is one.
  int Nearest(const Premultiplied& wanted, const Rgba* straight) const;

  int count() const { return count_; }
  int transparent() const { return transparent_; }
  const Premultiplied& premultiplied(int i) const { return premultiplied_[i]; }

 private:
  int count_ = 0;
  int transparent_ = -1;  // the first entry with alpha 0
  Rgba straight_[kMaxEntries];
  Premultiplied premultiplied_[kMaxEntries];
  // Entries in ascending order of their premultiplied sum, then index.
  uint8_t order_[kMaxEntries];
  int sum_[kMaxEntries];  // sum_[k]: the premultiplied sum of entry order_[k]
};

// The last answers of a search, by straight colour, in a small
// direct-mapped table: flat areas and icons repeat their colours.  A hit
// answers what the search answered, so the cache changes no result.
class NearestCache {
 public:
  static constexpr int kBits = 12;

  explicit NearestCache(const AlphaSearch& search) : search_(search) {}

  bool Init(WorkMemory* memory) {
    memory_ = memory;
    slots_ = memory->Allocate<Slot>(size_t{1} << kBits);
    if (slots_ == nullptr) return false;
    memset(slots_, 0, sizeof(Slot) << kBits);
    return true;
  }
  ~NearestCache() {
    if (memory_ != nullptr) memory_->Release(slots_, size_t{1} << kBits);
  }

  uint8_t Nearest(const Rgba& c) {
    const uint32_t key = c.Packed();
    Slot& slot = slots_[(key * 0x9E3779B1u) >> (32 - kBits)];
    if (slot.filled && slot.key == key) return slot.index;
    slot.filled = true;
    slot.key = key;
    slot.index = static_cast<uint8_t>(search_.Nearest(Premultiply(c), &c));
    return slot.index;
  }

 private:
  struct Slot {
    uint32_t key;
    bool filled;
    uint8_t index;
  };
  const AlphaSearch& search_;
  WorkMemory* memory_ = nullptr;
  Slot* slots_ = nullptr;
};

}  // namespace palette

#endif  // PALETTE_ALPHA_SEARCH_H
