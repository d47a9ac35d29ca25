// Lloyd (k-means) refinement of a palette, over the histogram's cells and
// then over the picture's own pixels.
#ifndef PALETTE_LLOYD_H
#define PALETTE_LLOYD_H

#include <stdint.h>

#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {

// A palette being refined: up to kMaxColours centres.
struct Centres {
  Rgb colour[kMaxColours];
  int count = 0;
};

// Where a refinement reports its progress: the span [from, to] percent.
struct ProgressSpan {
  ProgressMeter* meter;
  int from;
  int to;
};

struct RefineOutcome {
  Result result;
  uint64_t start_error = 0;  // the error of the palette as it came in
  uint64_t error = 0;        // the error of the palette handed back (a bound, see below)
  int rounds = 0;            // assignments after the first
};

// Refines `centres` over the histogram's cells, growing it up to `colours`
// centres where cells are left with error; at most `max_rounds` rounds.
// Each round assigns every cell, through the engine, to the centre nearest
// its mean, and moves each centre to the rounded mean of its cells.  The
// palette handed back is the best one measured; `error` is the squared error
// of the picture's pixels with every cell on one centre, which the nearest
// mapping of each pixel can only lower.  With `gain_shift` above 0 the
// rounds also stop after one that lowers the best error by less than
// 1 / 2^gain_shift of it; with 0 they run until a round gains nothing.
// The cells are mapped on up to `threads` threads (palette/threaded.h).
RefineOutcome RefineOnCells(const Histogram& histogram, int colours, int max_rounds,
                            int gain_shift, WorkMemory* memory, const ProgressSpan& span,
                            Centres* centres, int threads = 1);

// Refines `centres` over every pixel of `picture`: each round maps the
// picture through the engine and moves each centre to the rounded mean of
// its pixels; at most `max_rounds` mappings.  `start_error` is the exact
// error of the palette that came in; `error` that of the palette handed back
// with each pixel where the last mapping put it (its own nearest mapping
// can only be lower).  The pixels are mapped on up to `threads` threads.
// With `weights` (one a pixel, row-major) each pixel counts that many
// times, in the means and in the errors.
RefineOutcome RefineOnPixels(const Picture& picture, int max_rounds, WorkMemory* memory,
                             const ProgressSpan& span, Centres* centres, int threads = 1,
                             const uint8_t* weights = nullptr);

}  // namespace palette

#endif  // PALETTE_LLOYD_H
