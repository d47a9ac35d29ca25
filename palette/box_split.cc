// Variance-minimising box splits, in the manner of Xiaolin Wu's colour
// quantiser (Graphics Gems II, 1991), in either colour space of the search.
//
// One driver for both spaces: starting from the whole colour space, the box
// with the largest squared error is cut in two, across one channel at the
// plane that leaves the two halves the least error between them, until
// there are as many boxes as colours or no box can be cut.  How a box's
// moments are taken is the only thing the spaces do apart:
//
// Three channels, a grid.
// The histogram's cells are summed into a grid of 64x64x64 colour cells, and
// the grid into cumulative moments, so that the count, channel sums and sum
// of squares of any box of the grid take eight lookups.  Starting from the
// whole colour cube, the box with the largest squared error is cut in two,
// across red, green or blue at the plane that leaves the two halves the
// least error between them, until there are as many boxes as colours or no
// box can be cut.  A box's error is its sum of squares less sum^2 / count per
// channel; minimising the halves' total is maximising the sum of that
// second term over the two halves.
//
// Every comparison is taken on integers: the terms floor(sum^2 / count) are
// computed exactly (colour_math.h), and ties go to the first candidate (the
// lowest box, red before green before blue, the lowest plane).  Wu's own
// program compares floating-point values, whose last bits may differ
// between x87, SSE and other builds and so change which cut wins.
//
// Rejected: median cut (splits by count, not by error: several tenths of a
// decibel worse as a start); a finer grid of 128^3 (86 MB of moments for a
// little better start, which the Lloyd rounds that follow make up anyway);
// 32^3, Wu's own choice (visibly coarser boxes in smooth gradients).
//
// Four channels, the cells themselves.  A grid of four channels at Wu's
// resolution would take 65^4 moments (some 1 GB).  A box is a run of the
// histogram's cells instead; each cut sums the box's cells into one plane
// per value along each channel in one pass and takes the same rule over
// the planes, and the cut reorders the run so that each half is a run
// again.  Over three channels this would find the grid's very cuts (a box
// of the grid is the set of cells inside it) but pass over every cell of a
// box for each cut, where the grid takes eight lookups.
#include "palette/box_split.h"

#include <algorithm>

#include "palette/palette.h"

namespace palette {
namespace {

// Where a box is cut: the channel, and the last plane of the lower half.
struct Cut {
  int channel = -1;
  uint32_t plane = 0;
};

// The cut that leaves the least error, among the lower halves offered in
// order of channel, then plane; ties to the first offered.
template <typename Space>
class CutChooser {
 public:
  explicit CutChooser(const ChannelMoments<Space>& box) : box_(box) {}

  // Weighs the cut whose lower half has moments `lower`.  False when this
  // plane, and so every later one of the channel, leaves nothing above.
  bool Offer(const ChannelMoments<Space>& lower, int channel, uint32_t plane) {
    if (lower.count == 0) return true;
    if (lower.count == box_.count) return false;
    const uint64_t explained = ExplainedSquares(lower) + ExplainedSquares(Difference(box_, lower));
    if (cut_.channel < 0 || explained > best_) {
      best_ = explained;
      cut_.channel = channel;
      cut_.plane = plane;
    }
    return true;
  }
  // Channel -1 when no plane left pixels on both sides.
  const Cut& cut() const { return cut_; }

 private:
  const ChannelMoments<Space>& box_;
  Cut cut_;
  uint64_t best_ = 0;
};

// The boxes' list and the driver.  `Geometry` gives the whole space as a
// box (Whole), the best cut of a box (BestCut) and the halves of a cut
// (Divide, which sets the lower half's moments); the driver keeps the
// errors and the order of the list.
template <typename Geometry>
int SplitInto(Geometry& geometry, int colours, typename Geometry::Box* list,
              typename Geometry::Moments* boxes) {
  list[0] = geometry.Whole();
  list[0].error = ErrorOf(list[0].moments);
  int count = 1;
  while (count < colours) {
    int pick = -1;
    for (int i = 0; i < count; ++i) {
      if (list[i].error > 0 && (pick < 0 || list[i].error > list[pick].error)) pick = i;
    }
    if (pick < 0) break;
    const Cut cut = geometry.BestCut(list[pick]);
    if (cut.channel < 0) {
      list[pick].error = 0;
      continue;
    }
    auto& lower = list[pick];
    auto& upper = list[count];
    upper = lower;
    geometry.Divide(cut, &lower, &upper);
    upper.moments = Difference(upper.moments, lower.moments);
    lower.error = ErrorOf(lower.moments);
    upper.error = ErrorOf(upper.moments);
    ++count;
  }
  for (int i = 0; i < count; ++i) boxes[i] = list[i].moments;
  return count;
}

// Three channels: cumulative moments over a grid.
class Grid {
 public:
  using Moments = palette::Moments;
  struct Box {
    int lo[3];  // exclusive lower bounds, red, green, blue
    int hi[3];  // inclusive upper bounds
    Moments moments;
    uint64_t error = 0;  // 0 also once the box is known to have no cut
  };

  Grid(int bits, Moments* cumulative) : side_((1 << bits) + 1), m_(cumulative) {}

  Moments& At(int r, int g, int b) { return m_[Index(r, g, b)]; }

  // Turns per-cell moments into cumulative ones: At(r, g, b) becomes the
  // total over every cell with coordinates at most (r, g, b).
  void Cumulate() {
    for (int r = 0; r < side_; ++r) {
      for (int g = 0; g < side_; ++g) {
        for (int b = 1; b < side_; ++b) At(r, g, b).Add(At(r, g, b - 1));
      }
    }
    for (int r = 0; r < side_; ++r) {
      for (int g = 1; g < side_; ++g) {
        for (int b = 0; b < side_; ++b) At(r, g, b).Add(At(r, g - 1, b));
      }
    }
    for (int r = 1; r < side_; ++r) {
      for (int g = 0; g < side_; ++g) {
        for (int b = 0; b < side_; ++b) At(r, g, b).Add(At(r - 1, g, b));
      }
    }
  }

  Box Whole() const {
    Box box;
    box.lo[0] = box.lo[1] = box.lo[2] = 0;
    box.hi[0] = box.hi[1] = box.hi[2] = side_ - 1;
    box.moments = Volume(box.lo, box.hi);
    return box;
  }

  Cut BestCut(const Box& box) const {
    CutChooser<OpaqueSpace> chooser(box.moments);
    for (int a = 0; a < 3; ++a) {
      int hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
      for (int p = box.lo[a] + 1; p < box.hi[a]; ++p) {
        hi[a] = p;
        if (!chooser.Offer(Volume(box.lo, hi), a, static_cast<uint32_t>(p))) break;
      }
    }
    return chooser.cut();
  }

  void Divide(const Cut& cut, Box* lower, Box* upper) const {
    lower->hi[cut.channel] = static_cast<int>(cut.plane);
    upper->lo[cut.channel] = static_cast<int>(cut.plane);
    lower->moments = Volume(lower->lo, lower->hi);
  }

 private:
  size_t Index(int r, int g, int b) const {
    return (static_cast<size_t>(r) * side_ + g) * side_ + b;
  }

  Moments Volume(const int lo[3], const int hi[3]) const {
    Moments v;
    for (int corner = 0; corner < 8; ++corner) {
      const int r = (corner & 4) ? hi[0] : lo[0];
      const int g = (corner & 2) ? hi[1] : lo[1];
      const int b = (corner & 1) ? hi[2] : lo[2];
      // A corner taking an odd number of lower bounds is subtracted
      // (unsigned arithmetic wraps, and the inclusion-exclusion total is
      // never negative, so the result is exact).
      const int lows = !(corner & 4) + !(corner & 2) + !(corner & 1);
      if (lows % 2 == 0) {
        v.Add(m_[Index(r, g, b)]);
      } else {
        v = Difference(v, m_[Index(r, g, b)]);
      }
    }
    return v;
  }

  int side_;
  Moments* m_;
};

// Four channels: runs of the histogram's cells.
class CellRuns {
 public:
  using Moments = AlphaMoments;
  struct Box {
    uint32_t begin = 0, end = 0;  // the box's cells
    Moments moments;
    uint64_t error = 0;  // 0 also once the box is known to have no cut
  };

  // `planes` has room for 256 moments.
  CellRuns(AlphaHistogram* histogram, Moments* planes)
      : histogram_(histogram), cells_(histogram->mutable_cells()), planes_(planes) {}

  Box Whole() const {
    Box box;
    box.begin = 0;
    box.end = histogram_->size();
    box.moments = Sum(box.begin, box.end);
    return box;
  }

  Cut BestCut(const Box& box) const {
    CutChooser<AlphaSpace> chooser(box.moments);
    const uint32_t side = 1u << histogram_->bits();
    for (int c = 0; c < AlphaSpace::kChannels; ++c) {
      for (uint32_t p = 0; p < side; ++p) planes_[p] = Moments();
      for (uint32_t i = box.begin; i < box.end; ++i) {
        planes_[histogram_->Field(cells_[i].key, c)].Add(cells_[i].moments);
      }
      Moments lower;
      for (uint32_t p = 0; p + 1 < side; ++p) {
        lower.Add(planes_[p]);
        if (!chooser.Offer(lower, c, p)) break;
      }
    }
    return chooser.cut();
  }

  void Divide(const Cut& cut, Box* lower, Box* upper) const {
    const AlphaHistogram& h = *histogram_;
    AlphaCell* split = std::partition(cells_ + lower->begin, cells_ + lower->end,
                                      [&](const AlphaCell& cell) {
                                        return h.Field(cell.key, cut.channel) <= cut.plane;
                                      });
    lower->end = upper->begin = static_cast<uint32_t>(split - cells_);
    lower->moments = Sum(lower->begin, lower->end);
  }

 private:
  Moments Sum(uint32_t begin, uint32_t end) const {
    Moments m;
    for (uint32_t i = begin; i < end; ++i) m.Add(cells_[i].moments);
    return m;
  }

  AlphaHistogram* histogram_;
  AlphaCell* cells_;
  Moments* planes_;
};

}  // namespace

int SplitBoxes(const Histogram* histogram_in, int colours, WorkMemory* memory, Moments* boxes) {
  const Histogram& histogram = *histogram_in;
  if (histogram.size() == 0) return 0;
  const int grid_bits =
      histogram.bits() < OpaqueSpace::kSplitBits ? histogram.bits() : OpaqueSpace::kSplitBits;
  const int side = 1 << grid_bits;
  const size_t cells = static_cast<size_t>(side + 1) * (side + 1) * (side + 1);
  Moments* cumulative = memory->Allocate<Moments>(cells);
  if (cumulative == nullptr) return -1;
  Grid grid(grid_bits, cumulative);

  const int drop = histogram.bits() - grid_bits;
  for (uint32_t i = 0; i < histogram.size(); ++i) {
    const HistogramCell& cell = histogram.cells()[i];
    const int r = static_cast<int>(histogram.Field(cell.key, 0) >> drop);
    const int g = static_cast<int>(histogram.Field(cell.key, 1) >> drop);
    const int b = static_cast<int>(histogram.Field(cell.key, 2) >> drop);
    grid.At(r + 1, g + 1, b + 1).Add(cell.moments);
  }
  grid.Cumulate();

  Grid::Box list[kMaxColours];
  const int count = SplitInto(grid, colours, list, boxes);
  memory->Release(cumulative, cells);
  return count;
}

int SplitBoxes(AlphaHistogram* histogram, int colours, WorkMemory* memory, AlphaMoments* boxes) {
  if (histogram->size() == 0) return 0;
  AlphaMoments* planes = memory->Allocate<AlphaMoments>(256);
  CellRuns::Box* list = memory->Allocate<CellRuns::Box>(kMaxColours);
  int count = -1;
  if (planes != nullptr && list != nullptr) {
    CellRuns runs(histogram, planes);
    count = SplitInto(runs, colours, list, boxes);
    // The cuts reordered the cells; what follows takes them in key order
    // again, so that its rule on ties does not depend on how the cuts fell.
    histogram->SortByKey();
  }
  memory->Release(planes, 256);
  memory->Release(list, kMaxColours);
  return count;
}

}  // namespace palette
