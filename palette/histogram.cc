// The colour histogram.  See histogram.h for why it looks like this.
#include "palette/histogram.h"

#include <string.h>

#include <algorithm>

namespace palette {
namespace {

// Fibonacci hashing of the 24-bit key; the top bits of the product pick the
// slot.  Keys of a photograph cluster, and the multiply spreads them.
inline uint32_t HashOf(uint32_t key, uint32_t slot_bits) {
  return (key * 0x9E3779B1u) >> (32 - slot_bits);
}

}  // namespace

Histogram::~Histogram() {
  memory_->Release(cells_, capacity_);
  memory_->Release(slots_, size_t{1} << slot_bits_);
}

bool Histogram::Init(uint32_t budget) {
  if (budget < kMinCells) budget = kMinCells;
  // At most half the slots are ever in use, which keeps probes short.
  uint32_t slot_bits = 1;
  while ((uint64_t{1} << slot_bits) < uint64_t{2} * budget) ++slot_bits;
  cells_ = memory_->Allocate<HistogramCell>(budget);
  slots_ = memory_->Allocate<Slot>(size_t{1} << slot_bits);
  capacity_ = budget;
  slot_bits_ = slot_bits;
  if (cells_ == nullptr || slots_ == nullptr) return false;
  memset(slots_, 0, sizeof(Slot) << slot_bits);
  return true;
}

Rgb Histogram::KeyColour(uint32_t key) const {
  const int drop = 8 - bits_;
  const uint32_t mask = (1u << bits_) - 1;
  Rgb c;
  c.red = static_cast<uint8_t>(((key >> (2 * bits_)) & mask) << drop);
  c.green = static_cast<uint8_t>(((key >> bits_) & mask) << drop);
  c.blue = static_cast<uint8_t>((key & mask) << drop);
  return c;
}

Histogram::Slot* Histogram::FindSlot(uint32_t key) {
  const uint32_t mask = (1u << slot_bits_) - 1;
  uint32_t i = HashOf(key, slot_bits_);
  for (;;) {
    Slot* slot = &slots_[i];
    if (slot->tag == 0 || slot->tag == key + 1) return slot;
    i = (i + 1) & mask;
  }
}

void Histogram::PrefetchSlot(uint32_t key) const {
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[HashOf(key, slot_bits_)]);
#else
  (void)key;
#endif
}

void Histogram::PrefetchCell(uint32_t key) {
#if defined(__GNUC__)
  const Slot* slot = FindSlot(key);
  if (slot->tag != 0) __builtin_prefetch(&cells_[slot->cell]);
#else
  (void)key;
#endif
}

void Histogram::AddRun(uint8_t red, uint8_t green, uint8_t blue, uint64_t run) {
  Slot* slot = FindSlot(KeyOf(red, green, blue));
  while (slot->tag == 0 && size_ == capacity_) {
    Coarsen();
    slot = FindSlot(KeyOf(red, green, blue));
  }
  if (slot->tag == 0) {
    HistogramCell& fresh = cells_[size_];
    fresh.key = KeyOf(red, green, blue);
    fresh.moments = Moments();
    slot->tag = fresh.key + 1;
    slot->cell = size_++;
  }
  Moments& m = cells_[slot->cell].moments;
  const uint64_t r = red, g = green, b = blue;
  m.count += run;
  m.sum[0] += r * run;
  m.sum[1] += g * run;
  m.sum[2] += b * run;
  m.squares += (r * r + g * g + b * b) * run;
}

void Histogram::Coarsen() {
  // Cells are re-keyed in order and merged into the first cell with the
  // same new key; the merged list is written over the old one from the
  // front, which never passes the cell being read.
  --bits_;
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
  const uint32_t old_size = size_;
  size_ = 0;
  for (uint32_t i = 0; i < old_size; ++i) {
    const HistogramCell cell = cells_[i];
    // Each old field has bits_ + 1 bits; the new one is its top bits_.
    const uint32_t old_mask = (2u << bits_) - 1;
    const uint32_t red = (cell.key >> (2 * bits_ + 2)) >> 1;
    const uint32_t green = ((cell.key >> (bits_ + 1)) & old_mask) >> 1;
    const uint32_t blue = (cell.key & old_mask) >> 1;
    const uint32_t key = (red << (2 * bits_)) | (green << bits_) | blue;
    Slot* slot = FindSlot(key);
    if (slot->tag == 0) {
      cells_[size_].key = key;
      cells_[size_].moments = cell.moments;
      slot->tag = key + 1;
      slot->cell = size_++;
    } else {
      cells_[slot->cell].moments.Add(cell.moments);
    }
  }
}

Histogram::Slot* Histogram::SlotForKey(uint32_t key, int key_bits) {
  for (;;) {
    // The key's fields cut from key_bits down to the bits kept now.
    const int drop = key_bits - bits_;
    const uint32_t mask = (1u << key_bits) - 1;
    const uint32_t red = (key >> (2 * key_bits)) >> drop;
    const uint32_t green = ((key >> key_bits) & mask) >> drop;
    const uint32_t blue = (key & mask) >> drop;
    const uint32_t own = (red << (2 * bits_)) | (green << bits_) | blue;
    Slot* slot = FindSlot(own);
    if (slot->tag != 0) return slot;
    if (size_ < capacity_) {
      cells_[size_].key = own;
      cells_[size_].moments = Moments();
      slot->tag = own + 1;
      slot->cell = size_++;
      return slot;
    }
    Coarsen();
  }
}

void Histogram::Absorb(const Histogram& other) {
  while (bits_ > other.bits_) Coarsen();
  for (uint32_t i = 0; i < other.size_; ++i) {
    const HistogramCell& cell = other.cells_[i];
    cells_[SlotForKey(cell.key, other.bits_)->cell].moments.Add(cell.moments);
  }
}

void Histogram::SortByKey() {
  std::sort(cells_, cells_ + size_, [](const HistogramCell& a, const HistogramCell& b) {
    return a.key < b.key;
  });
  // The slots point at the old places; nothing may look them up now.
  memset(slots_, 0, sizeof(Slot) << slot_bits_);
}

void Histogram::AddRow(const uint8_t* bgr, uint32_t width, const uint8_t* weights) {
  if (width == 0) return;
  // Runs of one colour (and one weight) are common in flat areas and cost
  // one lookup.
  uint8_t blue = bgr[0], green = bgr[1], red = bgr[2];
  uint8_t weight = weights != nullptr ? weights[0] : 1;
  uint32_t run = 1;
  // Slots are fetched a few pixels ahead: on a large picture nearly every
  // new colour's slot is a cache miss, and the loop would otherwise wait
  // for each in turn.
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
      PrefetchSlot(KeyOf(q[2], q[1], q[0]));
    }
    if (x + kCellAhead < width) {
      const uint8_t* q = p + 3 * kCellAhead;
      PrefetchCell(KeyOf(q[2], q[1], q[0]));
    }
    const uint8_t w = weights != nullptr ? weights[x] : 1;
    if (p[0] == blue && p[1] == green && p[2] == red && w == weight) {
      ++run;
      continue;
    }
    AddRun(red, green, blue, uint64_t{run} * weight);
    blue = p[0];
    green = p[1];
    red = p[2];
    weight = w;
    run = 1;
  }
  AddRun(red, green, blue, uint64_t{run} * weight);
}

}  // namespace palette
