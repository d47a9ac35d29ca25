// The histogram of premultiplied colours and its box splits; see
// alpha_histogram.h for why they look like this.
#include "palette/alpha_histogram.h"

#include <string.h>

#include <algorithm>

#include "palette/palette.h"

namespace palette {
namespace {

// Counts premultiplied colours in a dense list of cells, found through an open-addressed hash
// table, then divides that list into boxes of low error. Init must succeed before the first Add;
// when a new colour finds the list full, every key loses one bit per channel and cells that now
// agree merge. SortByKey ends the filling, and SplitAlphaBoxes then reorders the same cells in
// place so that each box is one contiguous range.
inline uint32_t HashOf(uint32_t key, uint32_t slot_bits) {
  // The top bits of the product depend on all the key's bits. A slot_bits of at least 1 keeps the
  // shift below 32.
  return (key * 0x9E3779B1u) >> (32 - slot_bits);
}

}  // namespace

AlphaHistogram::~AlphaHistogram() {
  memory_->Release(cells_, capacity_);
  memory_->Release(slots_, size_t{1} << slot_bits_);
}

bool AlphaHistogram::Init(uint32_t budget) {
  if (budget < kMinCells) budget = kMinCells;
  // At least two slots per cell: a budget of 2^18 gives 2^19 slots, so probing always meets an
  // empty one.
  uint32_t slot_bits = 1;
  while ((uint64_t{1} << slot_bits) < uint64_t{2} * budget) ++slot_bits;
  cells_ = memory_->Allocate<AlphaCell>(budget);
  slots_ = memory_->Allocate<Slot>(size_t{1} << slot_bits);
  // Set before the null check because the destructor releases with these sizes even when Init
  // fails.
  capacity_ = budget;
  slot_bits_ = slot_bits;
  if (cells_ == nullptr || slots_ == nullptr) return false;
  memset(slots_, 0, sizeof(Slot) << slot_bits);
  return true;
}

uint32_t AlphaHistogram::KeyOf(const Premultiplied& p) const {
  const int drop = 8 - bits_;
  uint32_t key = 0;
  for (int c = 0; c < kAlphaChannels; ++c) key = (key << bits_) | (uint32_t{p.v[c]} >> drop);
  return key;
}

// Linear probing. The result either holds the key or is the empty slot where the caller must enter
// it. Emptiness is judged by cell_plus_one, since 0 is a valid key.
AlphaHistogram::Slot* AlphaHistogram::FindSlot(uint32_t key) {
  const uint32_t mask = (1u << slot_bits_) - 1;
  uint32_t i = HashOf(key, slot_bits_);
  for (;;) {
    Slot* slot = &slots_[i];
    if (slot->cell_plus_one == 0 || slot->key == key) return slot;
    i = (i + 1) & mask;
  }
}

void AlphaHistogram::Add(const Premultiplied& p, uint32_t run) {
  Slot* slot = FindSlot(KeyOf(p));
  // Only a new key needs room. One coarsening may merge nothing, hence the loop, and it rebuilds
  // the table, so the slot must be looked up again.
  while (slot->cell_plus_one == 0 && size_ == capacity_) {
    Coarsen();
    slot = FindSlot(KeyOf(p));
  }
  if (slot->cell_plus_one == 0) {
    AlphaCell& fresh = cells_[size_];
    fresh.key = KeyOf(p);
    fresh.moments = AlphaMoments();
    slot->key = fresh.key;
    slot->cell_plus_one = ++size_;
  }
  // The moments take the full colour, not the shortened key, so means stay exact after coarsening.
  cells_[slot->cell_plus_one - 1].moments.AddColour(p, run);
}

void AlphaHistogram::Coarsen() {
  // As the three-channel histogram: re-key in order, merge into the first
  // cell with the new key, written over the list from the front.
  const int old_bits = bits_--;
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
  const uint32_t old_size = size_;
  const uint32_t old_mask = (1u << old_bits) - 1;
  size_ = 0;
  for (uint32_t i = 0; i < old_size; ++i) {
    // Copied first, because the write position can equal i, though it never passes it.
    const AlphaCell cell = cells_[i];
    uint32_t key = 0;
    for (int c = 0; c < kAlphaChannels; ++c) {
      // From 8 to 7 bits, fields 200 and 201 both become 100.
      key = (key << bits_) | (((cell.key >> ((3 - c) * old_bits)) & old_mask) >> 1);
    }
    Slot* slot = FindSlot(key);
    if (slot->cell_plus_one == 0) {
      cells_[size_].key = key;
      cells_[size_].moments = cell.moments;
      slot->key = key;
      slot->cell_plus_one = ++size_;
    } else {
      cells_[slot->cell_plus_one - 1].moments.Add(cell.moments);
    }
  }
}

void AlphaHistogram::SortByKey() {
  std::sort(cells_, cells_ + size_,
            [](const AlphaCell& a, const AlphaCell& b) { return a.key < b.key; });
  // Sorting moves the cells, so the slots' indexes no longer hold.
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
}

namespace {

struct AlphaBox {
  uint32_t begin = 0, end = 0;  // the box's cells
  AlphaMoments moments;
  uint64_t error = 0;  // 0 also once the box is known to have no cut
};

// For one coordinate of weight 1 with values 10 and 14: squares 296, explained 24 * 24 / 2 = 288,
// error 8.
uint64_t ErrorOf(const AlphaMoments& m) { return m.squares - ExplainedSquares(m); }

struct Cut {
  int channel = -1;
  uint32_t plane = 0;  // the last plane of the lower half
};

// The best cut of `box`, channel -1 when no plane leaves cells on both
// sides.  `planes` has room for 256 moments.
Cut BestCut(const AlphaHistogram& histogram, const AlphaBox& box, AlphaMoments* planes) {
  Cut cut;
  uint64_t best = 0;
  const uint32_t side = 1u << histogram.bits();
  for (int c = 0; c < kAlphaChannels; ++c) {
    for (uint32_t p = 0; p < side; ++p) planes[p] = AlphaMoments();
    for (uint32_t i = box.begin; i < box.end; ++i) {
      const AlphaCell& cell = histogram.cells()[i];
      planes[histogram.Field(cell.key, c)].Add(cell.moments);
    }
    AlphaMoments lower;
    for (uint32_t p = 0; p + 1 < side; ++p) {
      lower.Add(planes[p]);
      if (lower.count == 0) continue;
      if (lower.count == box.moments.count) break;
      // The squares of both halves add up to the same total for any cut, so the most explained
      // means the least error left.
      const uint64_t explained =
          ExplainedSquares(lower) + ExplainedSquares(Difference(box.moments, lower));
      // Ties keep the earlier channel and the lower plane.
      if (cut.channel < 0 || explained > best) {
        best = explained;
        cut.channel = c;
        cut.plane = p;
      }
    }
  }
  return cut;
}

}  // namespace

// Returns the number of boxes, 0 for an empty histogram or -1 without memory. It may be below
// `colours`, which must not exceed kMaxColours.
int SplitAlphaBoxes(const AlphaHistogram& histogram, int colours, WorkMemory* memory,
                    AlphaMoments* boxes) {
  if (histogram.size() == 0) return 0;
  AlphaMoments* planes = memory->Allocate<AlphaMoments>(256);
  AlphaBox* list = memory->Allocate<AlphaBox>(kMaxColours);
  if (planes == nullptr || list == nullptr) {
    memory->Release(planes, 256);
    memory->Release(list, kMaxColours);
    return -1;
  }
  list[0].begin = 0;
  list[0].end = histogram.size();
  for (uint32_t i = 0; i < histogram.size(); ++i) list[0].moments.Add(histogram.cells()[i].moments);
  list[0].error = ErrorOf(list[0].moments);
  int count = 1;
  while (count < colours) {
    int pick = -1;
    for (int i = 0; i < count; ++i) {
      if (list[i].error > 0 && (pick < 0 || list[i].error > list[pick].error)) pick = i;
    }
    if (pick < 0) break;
    const Cut cut = BestCut(histogram, list[pick], planes);
    if (cut.channel < 0) {
      // Merged colours under a single key can have error yet no cut; zeroing it stops the box
      // being picked forever.
      list[pick].error = 0;
      continue;
    }
    AlphaBox& lower = list[pick];
    AlphaBox& upper = list[count];
    AlphaCell* first = histogram.cells() + lower.begin;
    AlphaCell* split = std::partition(first, histogram.cells() + lower.end,
                                      [&](const AlphaCell& cell) {
                                        return histogram.Field(cell.key, cut.channel) <= cut.plane;
                                      });
    // The copy hands over the old end and the whole moments before the lower half shrinks; the
    // subtraction below relies on that.
    upper = lower;
    lower.end = upper.begin = static_cast<uint32_t>(split - histogram.cells());
    lower.moments = AlphaMoments();
    for (uint32_t i = lower.begin; i < lower.end; ++i) lower.moments.Add(histogram.cells()[i].moments);
    upper.moments = Difference(upper.moments, lower.moments);
    lower.error = ErrorOf(lower.moments);
    upper.error = ErrorOf(upper.moments);
    ++count;
  }
  for (int i = 0; i < count; ++i) boxes[i] = list[i].moments;
  memory->Release(planes, 256);
  memory->Release(list, kMaxColours);
  return count;
}

}  // namespace palette
