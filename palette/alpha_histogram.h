// The histogram of a picture's premultiplied colours, in bounded memory,
// and the variance splits of it that start the palette search with alpha.
//
// As the histogram of three channels (histogram.h): cells keep exact
// moments; when a new colour would pass the budget, every channel drops its
// lowest kept bit and cells merge.  Fully transparent pixels are not kept
// here (the caller counts them: they get an entry of their own), so that
// merging cannot fold faint colours into them.
//
// The splits work on the list of cells, not on a grid: a grid of four
// channels at Wu's resolution would take 33^4 moments (some 60 MB).  Each
// cut of a box sums the box's cells into 256 planes along each channel in
// one pass and takes the plane that leaves the least squared error, as the
// three-channel splits do; ties go to the lowest channel (red, green, blue,
// alpha), then the lowest plane.
#ifndef PALETTE_ALPHA_HISTOGRAM_H
#define PALETTE_ALPHA_HISTOGRAM_H

#include <stdint.h>

#include "palette/alpha_colour.h"
#include "palette/work_memory.h"

namespace palette {

struct AlphaCell {
  uint32_t key = 0;  // the channels at the histogram's bits: red, green, blue, alpha fields
  AlphaMoments moments;
};

class AlphaHistogram {
 public:
  static constexpr uint32_t kMinCells = 4096;  // at 3 bits a channel every colour has a cell

  explicit AlphaHistogram(WorkMemory* memory) : memory_(memory) {}
  ~AlphaHistogram();
  AlphaHistogram(const AlphaHistogram&) = delete;
  AlphaHistogram& operator=(const AlphaHistogram&) = delete;

  // Room for at most `budget` cells (raised to kMinCells).  False when
  // memory runs out.
  bool Init(uint32_t budget);

  // Adds one premultiplied colour `run` times (its alpha above 0).
  void Add(const Premultiplied& p, uint32_t run);

  // Cells in ascending key order, so that nothing after depends on the
  // order the pixels came in.  No colour may be added afterwards.
  void SortByKey();

  int bits() const { return bits_; }
  uint32_t size() const { return size_; }
  AlphaCell* cells() const { return cells_; }

  // Channel `c` of a key, at the histogram's bits.
  uint32_t Field(uint32_t key, int c) const {
    return (key >> ((3 - c) * bits_)) & ((1u << bits_) - 1);
  }

 private:
  struct Slot {
    uint32_t key;
    uint32_t cell_plus_one;  // 0: empty
  };
  uint32_t KeyOf(const Premultiplied& p) const;
  Slot* FindSlot(uint32_t key);
  void Coarsen();

  WorkMemory* memory_;
  AlphaCell* cells_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  Slot* slots_ = nullptr;
  uint32_t slot_bits_ = 0;
  int bits_ = 8;
};

// Cuts the histogram's cells into at most `colours` boxes by least squared
// error and writes each box's moments to `boxes`; answers how many (0 for
// an empty histogram), or -1 when memory runs out.  Reorders the cells.
int SplitAlphaBoxes(const AlphaHistogram& histogram, int colours, WorkMemory* memory,
                    AlphaMoments* boxes);

}  // namespace palette

#endif  // PALETTE_ALPHA_HISTOGRAM_H
