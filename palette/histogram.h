// The colour histogram of a picture, in bounded memory.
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
// picture.
#ifndef PALETTE_HISTOGRAM_H
#define PALETTE_HISTOGRAM_H

#include <stddef.h>
#include <stdint.h>

#include "palette/colour_math.h"
#include "palette/work_memory.h"

namespace palette {

struct HistogramCell {
  uint32_t key = 0;  // the cell's colour at the histogram's bits: r, g, b fields
  Moments moments;
};

class Histogram {
 public:
  // The smallest budget accepted: 16^3 cells, so that at 4 bits per channel
  // every colour has a cell.
  static constexpr uint32_t kMinCells = 4096;

  explicit Histogram(WorkMemory* memory) : memory_(memory) {}
  ~Histogram();
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;

  // Takes memory for at most `budget` cells (raised to kMinCells).  False
  // when memory runs out.
  bool Init(uint32_t budget);

  // Adds `width` pixels of blue, green, red.  With `weights` (one a pixel)
  // each pixel counts as that many pixels of its colour in every moment.
  // Cannot fail once Init has succeeded.
  void AddRow(const uint8_t* bgr, uint32_t width, const uint8_t* weights = nullptr);

  // Adds every cell of `other` (both unsorted, `other` made with the same
  // budget): the histogram is then the one the pixels of both would have
  // made, whichever came first, since its bits are the most that hold
  // every colour seen within the budget and its moments are exact sums.
  // Cannot fail.
  void Absorb(const Histogram& other);

  // Puts the cells in ascending order of key, so that what follows does not
  // depend on the order in which the pixels came.  No rows may be added
  // afterwards.
  void SortByKey();

  // Bits kept per channel: 8 while the colours are exact.
  int bits() const { return bits_; }
  uint32_t size() const { return size_; }
  const HistogramCell* cells() const { return cells_; }
  // The cells to reweigh in place (their keys must stay as they are).
  HistogramCell* mutable_cells() { return cells_; }

  // The colour a cell's key stands for at this histogram's bits, the low
  // (dropped) bits 0.
  Rgb KeyColour(uint32_t key) const;

 private:
  // Open addressing on the key itself, so that a probe reads one slot and
  // no cell: tag 0 is empty, otherwise the cell's key + 1.
  struct Slot {
    uint32_t tag;
    uint32_t cell;
  };

  uint32_t KeyOf(uint32_t red, uint32_t green, uint32_t blue) const {
    const int drop = 8 - bits_;
    return ((red >> drop) << (2 * bits_)) | ((green >> drop) << bits_) | (blue >> drop);
  }
  Slot* FindSlot(uint32_t key);
  // Ask the processor to fetch the slot where `key` starts its probe, and
  // the cell of `key` when its slot is found.
  void PrefetchSlot(uint32_t key) const;
  void PrefetchCell(uint32_t key);
  // Adds `run` pixels of one colour.
  void AddRun(uint8_t red, uint8_t green, uint8_t blue, uint64_t run);
  // The slot for the colour a key at `key_bits` (at least bits_) stands
  // for, coarsening first while it is new and there is no room.
  Slot* SlotForKey(uint32_t key, int key_bits);
  // Drops one bit per channel and merges cells.
  void Coarsen();

  WorkMemory* memory_;
  HistogramCell* cells_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  Slot* slots_ = nullptr;
  uint32_t slot_bits_ = 0;
  int bits_ = 8;
};

}  // namespace palette

#endif  // PALETTE_HISTOGRAM_H
