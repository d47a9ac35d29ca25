// The colour histogram of a picture, in bounded memory, in either colour
// space of the search: red, green, blue (OpaqueSpace) or premultiplied
// colours with alpha (AlphaSpace, whose caller leaves fully transparent
// pixels out, so that merging cannot fold faint colours into them).
//
// Each cell holds the exact moments (count, channel sums, sum of squares) of
// the pixels whose colour falls in it.  The histogram starts exact, one cell
// per distinct colour.  Its cell budget is fixed when it is made; when a new
// colour would exceed it, every channel loses its lowest kept bit and cells
// that now share a key merge (2x2x2 colours per cell, then 4x4x4 ...), until
// the new colour finds room.  So memory is the budget's, whatever the size
// of the picture, and nothing is lost that the palette search needs: the
// squared error of a cell's pixels to any colour follows from its moments
// exactly, and its mean stands for it in the nearest search.
//
// Why not a table of all 2^24 colours: 64 MB or more for any picture, most
// of it empty for a photograph, and a pass over all of it after every
// picture.  Why not a copy of the pixels, sorted: memory grows with the
// picture.  A key holds every channel at the histogram's bits, the first
// channel in the highest bits: 24 bits for three channels, 32 for four.
#ifndef PALETTE_HISTOGRAM_H
#define PALETTE_HISTOGRAM_H

#include <stddef.h>
#include <stdint.h>

#include "palette/alpha_colour.h"
#include "palette/colour_math.h"
#include "palette/work_memory.h"

namespace palette {

template <typename Space>
struct ChannelCell {
  uint32_t key = 0;  // the cell's channel values at the histogram's bits, one field each
  ChannelMoments<Space> moments;
};

template <typename Space>
class ChannelHistogram {
 public:
  static constexpr int kChannels = Space::kChannels;
  using Cell = ChannelCell<Space>;
  // The smallest budget accepted: 4096 cells, so that every colour has a
  // cell once the bits are down to 4 per channel (three channels) or 3
  // (four).
  static constexpr uint32_t kMinCells = 4096;

  explicit ChannelHistogram(WorkMemory* memory) : memory_(memory) {}
  ~ChannelHistogram();
  ChannelHistogram(const ChannelHistogram&) = delete;
  ChannelHistogram& operator=(const ChannelHistogram&) = delete;

  // Takes memory for at most `budget` cells (raised to kMinCells).  False
  // when memory runs out.
  bool Init(uint32_t budget);

  // Adds `run` pixels of the channel values `v` (a weighted run: its
  // pixels times their weight).  Cannot fail once Init has succeeded.
  void AddRun(const uint8_t v[kChannels], uint64_t run);

  // Adds `width` pixels of blue, green, red (three channels only).  With
  // `weights` (one a pixel) each pixel counts as that many pixels of its
  // colour in every moment.
  void AddRow(const uint8_t* bgr, uint32_t width, const uint8_t* weights = nullptr);

  // Adds every cell of `other` (both unsorted, `other` made with the same
  // budget): the histogram is then the one the pixels of both would have
  // made, whichever came first, since its bits are the most that hold
  // every colour seen within the budget and its moments are exact sums.
  // Cannot fail.
  void Absorb(const ChannelHistogram& other);

  // Empties the histogram, keeping its memory, to count from now on at
  // `bits` bits a channel (at most its bits now): a worker's histogram,
  // absorbed into the whole picture's, starts again at that one's bits.
  void Clear(int bits);
  // Puts the cells in ascending order of key, so that what follows does not
  // depend on the order in which the pixels came.  No pixels may be added
  // afterwards.
  void SortByKey();

  // Bits kept per channel: 8 while the colours are exact.
  int bits() const { return bits_; }
  uint32_t size() const { return size_; }
  // The cells it holds before it must coarsen: the budget.
  uint32_t capacity() const { return capacity_; }
  const Cell* cells() const { return cells_; }
  // The cells to reorder (the box splits do, and put them back in key
  // order afterwards) or to reweigh in place (worst_served.h; their keys
  // must then stay as they are).
  Cell* mutable_cells() { return cells_; }

  // Channel `c` of a key at this histogram's bits.
  uint32_t Field(uint32_t key, int c) const { return FieldAt(key, c, bits_); }

  // The colour a cell's key stands for at this histogram's bits, the low
  // (dropped) bits 0 (three channels only).
  Rgb KeyColour(uint32_t key) const;

 private:
  // Open addressing on the key itself, so that a probe reads one slot and
  // no cell.
  struct Slot {
    uint32_t key;
    uint32_t cell_plus_one;  // 0: empty
  };

  static uint32_t FieldAt(uint32_t key, int c, int bits) {
    return (key >> ((kChannels - 1 - c) * bits)) & ((1u << bits) - 1);
  }
  uint32_t KeyOf(const uint8_t v[kChannels]) const {
    const int drop = 8 - bits_;
    uint32_t key = 0;
    for (int c = 0; c < kChannels; ++c) key = (key << bits_) | (uint32_t{v[c]} >> drop);
    return key;
  }
  Slot* FindSlot(uint32_t key);
  // A slot of its own for `key` in cell `size_`, its moments empty.
  Slot* NewCell(Slot* slot, uint32_t key);
  // Ask the processor to fetch the slot where `key` starts its probe, and
  // the cell of `key` when its slot is found.
  void PrefetchSlot(uint32_t key) const;
  void PrefetchCell(uint32_t key);
  // The slot for the colour a key at `key_bits` (at least bits_) stands
  // for, coarsening first while it is new and there is no room.
  Slot* SlotForKey(uint32_t key, int key_bits);
  // Drops one bit per channel and merges cells.
  void Coarsen();

  WorkMemory* memory_;
  Cell* cells_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  Slot* slots_ = nullptr;
  uint32_t slot_bits_ = 0;
  int bits_ = 8;
};

// Rows of blue, green, red fill only the three-channel histogram; the
// search with alpha adds its premultiplied colours run by run.
template <>
void ChannelHistogram<AlphaSpace>::AddRow(const uint8_t* bgr, uint32_t width,
                                         const uint8_t* weights) = delete;

using Histogram = ChannelHistogram<OpaqueSpace>;
using HistogramCell = Histogram::Cell;
using AlphaHistogram = ChannelHistogram<AlphaSpace>;
using AlphaCell = AlphaHistogram::Cell;

}  // namespace palette

#endif  // PALETTE_HISTOGRAM_H
