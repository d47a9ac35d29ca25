// Lloyd (k-means) refinement of a palette, over the histogram's cells (in
// either colour space) and then over the picture's own pixels.
#ifndef PALETTE_LLOYD_H
#define PALETTE_LLOYD_H

#include <stdint.h>

#include "palette/alpha_colour.h"
#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {

// A palette being refined: up to kMaxColours centres, each the colour its
// entry will hold (a straight colour with alpha in AlphaSpace).
template <typename Space>
struct ChannelCentres {
  typename Space::Colour colour[kMaxColours];
  int count = 0;
};
using Centres = ChannelCentres<OpaqueSpace>;
using AlphaCentres = ChannelCentres<AlphaSpace>;

// The colour a centre takes for a group of moments: the rounded mean (with
// alpha, the straight colour whose premultiplied form is the mean, so the
// palette handed out is the one the rounds measured).
inline Rgb CentreOf(const Moments& m) { return MeanColour(m); }
inline Rgba CentreOf(const AlphaMoments& m) { return Unpremultiply(MeanColour(m)); }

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
// Each round assigns every cell to the centre nearest its mean (through the
// engine in OpaqueSpace, through AlphaSearch in AlphaSpace), and moves each
// centre to the rounded mean of its cells (in AlphaSpace the straight
// colour whose premultiplied form that is).  The
// palette handed back is the best one measured; `error` is the squared error
// of the picture's pixels with every cell on one centre, which the nearest
// mapping of each pixel can only lower.  With `gain_shift` above 0 the
// rounds also stop after one that lowers the best error by less than
// 1 / 2^gain_shift of it; with 0 they run until a round gains nothing.
// In OpaqueSpace the cells are mapped on up to `threads` threads
// (palette/threaded.h); in AlphaSpace on the calling thread.
template <typename Space>
RefineOutcome RefineOnCells(const ChannelHistogram<Space>& histogram, int colours, int max_rounds,
                            int gain_shift, WorkMemory* memory, const ProgressSpan& span,
                            ChannelCentres<Space>* centres, int threads = 1);

// Refines `centres` over every pixel of `picture`: each round maps the
// picture (through the engine, on up to `threads` threads; with alpha, by
// MapAlphaPicture's rule on the calling thread, fully transparent pixels
// left out) and moves each centre to the rounded mean of its pixels; at
// most `max_rounds` mappings.  `start_error` is the exact error of the
// palette that came in; `error` that of the palette handed back with each
// pixel where the last mapping put it (its own nearest mapping can only be
// lower).  With `weights` (one a pixel, row-major) each pixel counts that
// many times, in the means and in the errors.
template <typename Space>
RefineOutcome RefineOnPixels(const PixelRows<Space::kPixelBytes>& picture, int max_rounds,
                             WorkMemory* memory, const ProgressSpan& span,
                             ChannelCentres<Space>* centres, int threads = 1,
                             const uint8_t* weights = nullptr);

}  // namespace palette

#endif  // PALETTE_LLOYD_H
