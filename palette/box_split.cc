// Variance-minimising box splits, in the manner of Xiaolin Wu's colour
// quantiser (Graphics Gems II, 1991).
//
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
#include "palette/box_split.h"

#include "palette/palette.h"

namespace palette {
namespace {

constexpr int kGridBits = 6;

struct Box {
  int lo[3];  // exclusive lower bounds, red, green, blue
  int hi[3];  // inclusive upper bounds
  Moments moments;
  uint64_t error = 0;  // 0 also once the box is known to have no cut
};

Moments Difference(const Moments& a, const Moments& b) {
  Moments d;
  d.count = a.count - b.count;
  for (int c = 0; c < 3; ++c) d.sum[c] = a.sum[c] - b.sum[c];
  d.squares = a.squares - b.squares;
  return d;
}

// Adds or subtracts `b` into `a` (unsigned arithmetic wraps, and the
// inclusion-exclusion total is never negative, so the result is exact).
void Accumulate(Moments* a, const Moments& b, bool add) {
  if (add) {
    a->Add(b);
  } else {
    *a = Difference(*a, b);
  }
}

class Grid {
 public:
  Grid(int bits, Moments* cumulative) : side_((1 << bits) + 1), m_(cumulative) {}

  size_t Index(int r, int g, int b) const {
    return (static_cast<size_t>(r) * side_ + g) * side_ + b;
  }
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

  Moments Volume(const int lo[3], const int hi[3]) const {
    Moments v;
    for (int corner = 0; corner < 8; ++corner) {
      const int r = (corner & 4) ? hi[0] : lo[0];
      const int g = (corner & 2) ? hi[1] : lo[1];
      const int b = (corner & 1) ? hi[2] : lo[2];
      // A corner taking an odd number of lower bounds is subtracted.
      const int lows = !(corner & 4) + !(corner & 2) + !(corner & 1);
      Accumulate(&v, m_[Index(r, g, b)], lows % 2 == 0);
    }
    return v;
  }

 private:
  int side_;
  Moments* m_;
};

uint64_t ErrorOf(const Moments& m) { return m.squares - ExplainedSquares(m); }

// Finds the best cut of `box`: the axis and the last plane of the lower
// half.  False when no plane leaves pixels on both sides.
bool BestCut(const Grid& grid, const Box& box, int* axis, int* plane) {
  bool found = false;
  uint64_t best = 0;
  for (int a = 0; a < 3; ++a) {
    int hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
    for (int p = box.lo[a] + 1; p < box.hi[a]; ++p) {
      hi[a] = p;
      const Moments lower = grid.Volume(box.lo, hi);
      if (lower.count == 0) continue;
      if (lower.count == box.moments.count) break;  // the rest are empty too
      const Moments upper = Difference(box.moments, lower);
      const uint64_t explained = ExplainedSquares(lower) + ExplainedSquares(upper);
      if (!found || explained > best) {
        found = true;
        best = explained;
        *axis = a;
        *plane = p;
      }
    }
  }
  return found;
}

}  // namespace

int SplitBoxes(const Histogram& histogram, int colours, WorkMemory* memory, Moments* boxes) {
  if (histogram.size() == 0) return 0;
  const int grid_bits = histogram.bits() < kGridBits ? histogram.bits() : kGridBits;
  const int side = 1 << grid_bits;
  const size_t cells = static_cast<size_t>(side + 1) * (side + 1) * (side + 1);
  Moments* cumulative = memory->Allocate<Moments>(cells);
  if (cumulative == nullptr) return -1;
  Grid grid(grid_bits, cumulative);

  const int drop = histogram.bits() - grid_bits;
  const uint32_t mask = (1u << histogram.bits()) - 1;
  for (uint32_t i = 0; i < histogram.size(); ++i) {
    const HistogramCell& cell = histogram.cells()[i];
    const int r = static_cast<int>(((cell.key >> (2 * histogram.bits())) & mask) >> drop);
    const int g = static_cast<int>(((cell.key >> histogram.bits()) & mask) >> drop);
    const int b = static_cast<int>((cell.key & mask) >> drop);
    grid.At(r + 1, g + 1, b + 1).Add(cell.moments);
  }
  grid.Cumulate();

  Box list[kMaxColours];
  list[0].lo[0] = list[0].lo[1] = list[0].lo[2] = 0;
  list[0].hi[0] = list[0].hi[1] = list[0].hi[2] = side;
  list[0].moments = grid.Volume(list[0].lo, list[0].hi);
  list[0].error = ErrorOf(list[0].moments);
  int count = 1;
  while (count < colours) {
    int pick = -1;
    for (int i = 0; i < count; ++i) {
      if (list[i].error > 0 && (pick < 0 || list[i].error > list[pick].error)) pick = i;
    }
    if (pick < 0) break;
    int axis = 0, plane = 0;
    if (!BestCut(grid, list[pick], &axis, &plane)) {
      list[pick].error = 0;
      continue;
    }
    Box& lower = list[pick];
    Box& upper = list[count];
    upper = lower;
    lower.hi[axis] = plane;
    upper.lo[axis] = plane;
    lower.moments = grid.Volume(lower.lo, lower.hi);
    upper.moments = Difference(upper.moments, lower.moments);
    lower.error = ErrorOf(lower.moments);
    upper.error = ErrorOf(upper.moments);
    ++count;
  }
  for (int i = 0; i < count; ++i) boxes[i] = list[i].moments;
  memory->Release(cumulative, cells);
  return count;
}

}  // namespace palette
