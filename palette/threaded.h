// The palette search's passes over many items, cut into pieces that
// threads share (parallel/pieces.h), with the same result for any thread
// count.
//
// Each pass is cut by its own size: rows of the picture in bands of about
// kPiecePixels pixels, the histogram's cells kPieceCells at a time.  What a
// worker gathers (a histogram of its bands, the moments of its groups) is
// its own and is added into the whole in worker order once every piece has
// run; both are exact integer sums, and a histogram absorbs another to the
// same cells whichever came first (histogram.h), so the whole does not
// depend on which worker ran which piece.  Each worker maps through an
// engine job of its own, opened on its own thread when it takes its first
// piece: the engine's jobs are independent and each thread may hold three.
// The calling thread reports progress and hears a cancel after each piece
// it runs; the others only stop between pieces.
//
// With one thread the passes run on the calling thread in piece order and
// start nothing, which is what the DIB entry points and every caller that
// did not ask for threads get.
#ifndef PALETTE_THREADED_H
#define PALETTE_THREADED_H

#include <stdint.h>

#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {

// A piece of a picture: whole rows, about this many pixels.
constexpr uint64_t kPiecePixels = 1u << 16;
// A piece of the histogram's cells.
constexpr uint32_t kPieceCells = 1u << 14;

// The moments of what each of up to kMaxColours centres was given.
template <typename Space>
struct ChannelGroups {
  ChannelMoments<Space> of[kMaxColours];
};
using GroupSums = ChannelGroups<OpaqueSpace>;

// Where a pass reports: the share of [from, to] percent its pieces stand
// for.
struct PassProgress {
  ProgressMeter* meter;
  int from;
  int to;
};

// Every row of `picture` into `histogram` (made with `budget` cells, no
// rows added yet), on up to `threads` threads; the extra workers' histograms
// take `budget` cells each from `memory` for the length of the call.
// kNoMemory when one cannot be had, kCancelled.  With `weights` (one a
// pixel, row-major in the picture's row order) each pixel counts that many
// times.
Result FillHistogramInPieces(const Picture& picture, uint32_t budget, int threads,
                             WorkMemory* memory, const PassProgress& progress,
                             Histogram* histogram, const uint8_t* weights = nullptr);

// Maps `count` colours (`bgr`, blue, green, red each) to the nearest of the
// `centres` (count 0 to kMaxColours) into `assigned`, and sums into
// `*groups` the moments `cells[i]` of each colour by the centre it went to.
// The engine's code: its first failure, ENGINE_OK otherwise.
int32_t AssignCellsInPieces(const Rgb* centres, int centre_count, const uint8_t* bgr,
                            const HistogramCell* cells, uint32_t count, int threads,
                            uint8_t* assigned, GroupSums* groups);

// Maps every pixel of `picture` to the nearest of the `centres` and sums
// into `*groups` the pixels of each centre.  The result: kOk, kNoMemory
// (a worker's row buffer), kEngine with the code, kCancelled.  With
// `weights` (as for FillHistogramInPieces) each pixel counts that many
// times.
Result SumPixelsInPieces(const Picture& picture, const Rgb* centres, int centre_count,
                         int threads, WorkMemory* memory, const PassProgress& progress,
                         GroupSums* groups, const uint8_t* weights = nullptr);

}  // namespace palette

#endif  // PALETTE_THREADED_H
