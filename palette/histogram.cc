// The colour histogram.  See histogram.h for why it looks like this.
#include "palette/histogram.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace palette {
namespace {

// Fibonacci hashing of the key; the top bits of the product pick the slot.
// Keys of a photograph cluster, and the multiply spreads them.
inline uint32_t HashOf(uint32_t key, uint32_t slot_bits) {
  return (key * 0x9E3779B1u) >> (32 - slot_bits);
}

}  // namespace

template <typename Space>
ChannelHistogram<Space>::~ChannelHistogram() {
  memory_->ReleaseStorage(cells_, capacity_);
  memory_->Release(slots_, size_t{1} << slot_bits_);
}

template <typename Space>
bool ChannelHistogram<Space>::Init(uint32_t budget) {
  if (budget < kMinCells) budget = kMinCells;
  // At most half the slots are ever in use, which keeps probes short.
  uint32_t slot_bits = 1;
  while ((uint64_t{1} << slot_bits) < uint64_t{2} * budget) ++slot_bits;
  // The cells are made one by one as colours arrive (NewCell): a worker's
  // histogram of a few thousand colours does not pay for the whole budget.
  cells_ = memory_->AllocateStorage<Cell>(budget);
  slots_ = memory_->Allocate<Slot>(size_t{1} << slot_bits);
  capacity_ = budget;
  slot_bits_ = slot_bits;
  if (cells_ == nullptr || slots_ == nullptr) return false;
  memset(slots_, 0, sizeof(Slot) << slot_bits);
  return true;
}

template <typename Space>
Rgb ChannelHistogram<Space>::KeyColour(uint32_t key) const {
  static_assert(kChannels >= 3, "a key colour needs red, green and blue");
  const int drop = 8 - bits_;
  Rgb c;
  c.red = static_cast<uint8_t>(Field(key, 0) << drop);
  c.green = static_cast<uint8_t>(Field(key, 1) << drop);
  c.blue = static_cast<uint8_t>(Field(key, 2) << drop);
  return c;
}

template <typename Space>
typename ChannelHistogram<Space>::Slot* ChannelHistogram<Space>::FindSlot(uint32_t key) {
  const uint32_t mask = (1u << slot_bits_) - 1;
  uint32_t i = HashOf(key, slot_bits_);
  for (;;) {
    Slot* slot = &slots_[i];
    if (slot->cell_plus_one == 0 || slot->key == key) return slot;
    i = (i + 1) & mask;
  }
}

template <typename Space>
typename ChannelHistogram<Space>::Slot* ChannelHistogram<Space>::NewCell(Slot* slot,
                                                                           uint32_t key) {
  Cell* cell = new (&cells_[size_]) Cell;
  cell->key = key;
  slot->key = key;
  slot->cell_plus_one = ++size_;
  return slot;
}

template <typename Space>
void ChannelHistogram<Space>::PrefetchSlot(uint32_t key) const {
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[HashOf(key, slot_bits_)]);
#else
  (void)key;
#endif
}

template <typename Space>
void ChannelHistogram<Space>::PrefetchCell(uint32_t key) {
#if defined(__GNUC__)
  const Slot* slot = FindSlot(key);
  if (slot->cell_plus_one != 0) __builtin_prefetch(&cells_[slot->cell_plus_one - 1]);
#else
  (void)key;
#endif
}

template <typename Space>
void ChannelHistogram<Space>::AddRun(const uint8_t v[kChannels], uint64_t run) {
  Slot* slot = FindSlot(KeyOf(v));
  while (slot->cell_plus_one == 0 && size_ == capacity_) {
    Coarsen();
    slot = FindSlot(KeyOf(v));
  }
  if (slot->cell_plus_one == 0) NewCell(slot, KeyOf(v));
  uint32_t t[kChannels];
  Space::Coordinates(v, t);
  cells_[slot->cell_plus_one - 1].moments.AddPoint(t, run);
}

template <typename Space>
void ChannelHistogram<Space>::Coarsen() {
  // Cells are re-keyed in order and merged into the first cell with the
  // same new key; the merged list is written over the old one from the
  // front, which never passes the cell being read.
  const int old_bits = bits_--;
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
  const uint32_t old_size = size_;
  size_ = 0;
  for (uint32_t i = 0; i < old_size; ++i) {
    const Cell cell = cells_[i];
    // Each old field has old_bits bits; the new one is its top bits_.
    uint32_t key = 0;
    for (int c = 0; c < kChannels; ++c) key = (key << bits_) | (FieldAt(cell.key, c, old_bits) >> 1);
    Slot* slot = FindSlot(key);
    if (slot->cell_plus_one == 0) {
      NewCell(slot, key);
      cells_[size_ - 1].moments = cell.moments;
    } else {
      cells_[slot->cell_plus_one - 1].moments.Add(cell.moments);
    }
  }
}

template <typename Space>
typename ChannelHistogram<Space>::Slot* ChannelHistogram<Space>::SlotForKey(uint32_t key,
                                                                              int key_bits) {
  for (;;) {
    // The key's fields cut from key_bits down to the bits kept now.
    const int drop = key_bits - bits_;
    uint32_t own = 0;
    for (int c = 0; c < kChannels; ++c) own = (own << bits_) | (FieldAt(key, c, key_bits) >> drop);
    Slot* slot = FindSlot(own);
    if (slot->cell_plus_one != 0) return slot;
    if (size_ < capacity_) return NewCell(slot, own);
    Coarsen();
  }
}

template <typename Space>
void ChannelHistogram<Space>::Absorb(const ChannelHistogram& other) {
  while (bits_ > other.bits_) Coarsen();
  for (uint32_t i = 0; i < other.size_; ++i) {
    const Cell& cell = other.cells_[i];
    cells_[SlotForKey(cell.key, other.bits_)->cell_plus_one - 1].moments.Add(cell.moments);
  }
}

template <typename Space>
void ChannelHistogram<Space>::Clear(int bits) {
  size_ = 0;
  if (bits < bits_) bits_ = bits;
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
}

template <typename Space>
void ChannelHistogram<Space>::SortByKey() {
  std::sort(cells_, cells_ + size_, [](const Cell& a, const Cell& b) { return a.key < b.key; });
  // The slots point at the old places; nothing may look them up now.
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
}

template <typename Space>
void ChannelHistogram<Space>::AddRow(const uint8_t* bgr, uint32_t width, const uint8_t* weights) {
  static_assert(kChannels == 3, "rows of blue, green, red fill a three-channel histogram");
  if (width == 0) return;
  // Runs of one colour (and one weight) are common in flat areas and cost
  // one lookup.
  uint8_t run_colour[3] = {bgr[2], bgr[1], bgr[0]};
  uint8_t weight = weights != nullptr ? weights[0] : 1;
  uint32_t run = 1;
  // Slots are fetched a few pixels ahead, and the cells a few pixels after
  // that once their slots are at hand: on a large picture nearly every new
  // colour's slot and cell are cache misses, and the loop would otherwise
  // wait for each in turn.
  constexpr uint32_t kSlotAhead = 16;
  constexpr uint32_t kCellAhead = 8;
  for (uint32_t x = 1; x < width; ++x) {
    const uint8_t* p = bgr + size_t{3} * x;
    if (x + kSlotAhead < width) {
      const uint8_t* q = p + 3 * kSlotAhead;
      const uint8_t ahead[3] = {q[2], q[1], q[0]};
      PrefetchSlot(KeyOf(ahead));
    }
    if (x + kCellAhead < width) {
      const uint8_t* q = p + 3 * kCellAhead;
      const uint8_t ahead[3] = {q[2], q[1], q[0]};
      PrefetchCell(KeyOf(ahead));
    }
    const uint8_t w = weights != nullptr ? weights[x] : 1;
    if (p[0] == run_colour[2] && p[1] == run_colour[1] && p[2] == run_colour[0] && w == weight) {
      ++run;
      continue;
    }
    AddRun(run_colour, uint64_t{run} * weight);
    run_colour[0] = p[2];
    run_colour[1] = p[1];
    run_colour[2] = p[0];
    weight = w;
    run = 1;
  }
  AddRun(run_colour, uint64_t{run} * weight);
}

template class ChannelHistogram<OpaqueSpace>;
template class ChannelHistogram<AlphaSpace>;

}  // namespace palette
