// The cells a palette serves worst, counted more (worst_served.h says why).
//
// The error of a cell per pixel is its exact squared error to its centre
// over its count, compared with the whole's in whole numbers: cell error ×
// total count against total error × cell count, so no division rounds a
// decision.  A cell's moments are all multiplied by the same factor, which
// keeps its mean and multiplies its error by that factor: the next rounds
// see it as that many times as many pixels of the same colours.
//
// Rejected: dithering the picture with the palette and weighing the pixels
// whose neighbourhood came out worst (a full diffusion, a blur of two
// pictures and a weighted histogram again for each trial, more than the
// whole choice costs); factors without a bound (one odd colour would pull
// an entry all its own).
#include "palette/worst_served.h"

#include "palette/colour_math.h"
#include "palette/threaded.h"

namespace palette {

int32_t WeighWorstServedCells(const Centres& centres, int threads, WorkMemory* memory,
                              Histogram* histogram) {
  const uint32_t n = histogram->size();
  if (n == 0 || centres.count == 0) return ENGINE_OK;
  uint8_t* bgr = memory->Allocate<uint8_t>(size_t{3} * n);
  uint8_t* assigned = memory->Allocate<uint8_t>(n);
  GroupSums* groups = memory->Allocate<GroupSums>(1);
  int32_t code = ENGINE_E_NO_MEMORY;
  if (bgr != nullptr && assigned != nullptr && groups != nullptr) {
    HistogramCell* cells = histogram->mutable_cells();
    for (uint32_t i = 0; i < n; ++i) {
      const Rgb c = MeanColour(cells[i].moments);
      bgr[3 * i] = c.blue;
      bgr[3 * i + 1] = c.green;
      bgr[3 * i + 2] = c.red;
    }
    code = AssignCellsInPieces(centres.colour, centres.count, bgr, cells, n, threads, assigned,
                               groups);
    if (code == ENGINE_OK) {
      uint64_t total_error = 0, total_count = 0;
      for (int i = 0; i < centres.count; ++i) {
        if (groups->of[i].count == 0) continue;
        total_error += SquaredErrorTo(groups->of[i], centres.colour[i]);
        total_count += groups->of[i].count;
      }
      for (uint32_t i = 0; i < n && total_error > 0; ++i) {
        Moments& m = cells[i].moments;
        // error / count against total_error / total_count, as a whole
        // factor; the products stay below 2^64 (an error below 2^52 per
        // pixel count below 2^32 ... see colour_math.h) once divided.
        const uint64_t error = SquaredErrorTo(m, centres.colour[assigned[i]]);
        const uint64_t mean_error_of_cell = error / m.count;
        const uint64_t mean_error = total_error / total_count;
        if (mean_error == 0 || mean_error_of_cell <= mean_error) continue;
        uint64_t factor = 1 + mean_error_of_cell / mean_error;
        if (factor > kMostWorstServedFactor) factor = kMostWorstServedFactor;
        m.count *= factor;
        for (int c = 0; c < 3; ++c) m.sum[c] *= factor;
        m.squares *= factor;
      }
    }
  }
  memory->Release(bgr, size_t{3} * n);
  memory->Release(assigned, n);
  memory->Release(groups, 1);
  return code;
}

}  // namespace palette
