// The palette subsystem: palettes chosen for a picture, and error diffusion
// to any palette.
//
// Two operations, both portable C++ over the colour-mapping engine's
// interface (tova32/tova32.h) and nothing else:
//
//   ChoosePalette   picks at most N colours (1 to 256) for a picture, the set
//                   with the least squared RGB error it can find: a colour
//                   histogram, variance-minimising box splits, then Lloyd
//                   (k-means) refinement with the engine's exact nearest
//                   search.
//   DiffusePicture  maps a picture to any palette of 1 to 256 colours with
//                   Floyd-Steinberg error diffusion along serpentine rows,
//                   each pixel's colour the engine's exact nearest.
//
// Both are deterministic: every decision is taken in integer arithmetic, so
// the same picture gives the same bytes on every run and in every build.
// Neither prints, throws or keeps state between calls; memory comes from
// nothrow new and is released on every way out.  On one thread each runs at
// most one engine job at a time; ChoosePalette on several threads (see
// ChooseOptions::threads) runs a job on each, and reports progress and
// hears a cancel only on the calling thread.
#ifndef PALETTE_PALETTE_H
#define PALETTE_PALETTE_H

#include <stddef.h>
#include <stdint.h>

#include "tova32/tova32.h"

namespace palette {

// Rows of pixels of `kBytes` bytes each, read only.  Row y starts at
// first_row + y * stride; rows are visited in this order (storage order for a
// DIB; the histogram does not care which way up the picture is).
template <int kBytes>
struct PixelRows {
  static constexpr int kPixelBytes = kBytes;
  const uint8_t* first_row = nullptr;
  ptrdiff_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A picture of 24-bit pixels (blue, green, red); with alpha, palette/alpha.h
// has AlphaPicture, of 32-bit pixels.
using Picture = PixelRows<3>;

// The largest picture served: pixel counts are kept in 32 bits.
constexpr uint64_t kMaxPixels = 0xFFFFFFFFu;
constexpr int kMaxColours = 256;

// Progress and cancel.  `report` is called with a whole percentage (1 to
// 100) only when it has grown since the last call, so 0 is never reported;
// an answer of true cancels the operation at once.  A null `report` means no
// progress is wanted.
using ProgressProc = bool (*)(uintptr_t user, int percent);
struct Progress {
  ProgressProc report = nullptr;
  uintptr_t user = 0;
};

// How an operation ended.  The caller turns these into its status codes:
// kCancelled 1, kBadArgument 17, kNoMemory 32, kEngine the engine's code
// through its usual table.
enum class Status {
  kOk,
  kCancelled,
  kBadArgument,  // null pointers, a colour count out of range, a picture too big
  kNoMemory,
  kEngine,       // an engine call failed; its code is in Result::engine_code
};

struct Result {
  Status status = Status::kOk;
  int32_t engine_code = ENGINE_OK;  // the failing engine call's code, for kEngine
};

// A result of `status` with no engine code.
inline Result Outcome(Status status) {
  Result r;
  r.status = status;
  return r;
}

// A result of kEngine carrying the failing engine call's `code`.
inline Result EngineFailure(int32_t code) {
  Result r;
  r.status = Status::kEngine;
  r.engine_code = code;
  return r;
}

// Tuning of ChoosePalette; the defaults are what the library uses.
struct ChooseOptions {
  // The histogram's cell budget.  While the picture has at most this many
  // distinct colours they are kept exactly; beyond it the histogram drops one
  // bit of every channel at a time (cells of 2x2x2 colours, then 4x4x4 ...),
  // each cell keeping its exact pixel count, sums and sum of squares.  At
  // least 4096 (so that 4 bits per channel always fit).
  uint32_t histogram_cells = 1u << 18;
  // Lloyd rounds over the histogram at most; it stops sooner once a round
  // lowers the error no more.
  int max_rounds = 96;
  // When the histogram had to merge colours, the rounds over it also stop
  // after one that lowers the error by less than 1 / 2^merged_gain_shift of
  // it (0: only once a round gains nothing).  Over merged cells the last
  // rounds gain a few hundredths of a percent each, and the round over the
  // exact pixels that follows moves the palette further than all of them.
  int merged_gain_shift = 11;
  // Lloyd rounds over the picture's own pixels afterwards, when the
  // histogram had to merge colours (each costs one mapping of the picture).
  // One: on photographs the first gains some 2 % of the error, a second a
  // tenth of a percent for the same time again.
  int max_pixel_rounds = 1;
  // The most threads the search uses, the calling thread included (1 to 64;
  // 1, or anything below, starts none).  The palette is the same for every
  // count: the work is cut by the picture's size (palette/threaded.h).
  int threads = 1;
  // Chosen for the eye: every pixel counts in the histogram and in the
  // rounds over the pixels by how much its error shows, smooth areas and
  // gradients most, texture and noise least (palette/importance_map.h),
  // and the cells served worst are counted more for a few more rounds
  // (palette/worst_served.h), for a palette that will be diffused.  The
  // error figures of ChooseStats are then those weighted sums.  A
  // picture of more than kMaxWeightedPixels pixels is chosen for unweighted.
  bool perceptual = false;
};

// What ChoosePalette found, for tests and the benchmark.
struct ChooseStats {
  int histogram_bits = 0;        // bits per channel the histogram kept (8: exact)
  uint32_t histogram_cells = 0;  // cells (distinct colours when bits is 8)
  int rounds = 0;                // Lloyd rounds over the histogram
  int pixel_rounds = 0;          // Lloyd rounds over the pixels
  uint64_t start_error = 0;      // squared error of the box-split palette
  uint64_t error = 0;            // squared error of the palette returned
  size_t peak_bytes = 0;         // the most this call held at once (the engine's job aside)
};

// Chooses at most `colours` (1 to kMaxColours) colours for `picture` and
// writes the count and the entries (reserved bytes 0) into `*out`.  The
// entries are distinct and in ascending order of red, then green, then blue.
// A picture with at most `colours` distinct colours gets exactly its
// colours; an empty picture gets none.  The error figures in `stats` are
// sums over every pixel of the squared RGB distance to its nearest entry.
//
// On any status but kOk, `*out` is untouched.  kBadArgument for a null
// `out`, a colour count out of range, a null row pointer with pixels to read,
// or more than kMaxPixels pixels; kNoMemory; kEngine; kCancelled.
Result ChoosePalette(const Picture& picture, int colours, EnginePalette* out,
                     const Progress& progress = Progress(),
                     const ChooseOptions& options = ChooseOptions(),
                     ChooseStats* stats = nullptr);

// Receives each row of palette indices from DiffusePicture, one byte per
// pixel, rows in the picture's order.  `indices` is valid only during the
// call.
using RowSink = void (*)(void* user, uint32_t y, const uint8_t* indices, uint32_t width);

// Maps `picture` to the first `palette->count` entries of `palette` (1 to
// 256) with Floyd-Steinberg error diffusion: rows in the picture's order,
// even rows (counting from 0) left to right and odd rows right to left; each
// pixel's colour plus the error carried to it, clamped to 0..255 per
// channel, goes to its nearest entry by the engine's rule (squared RGB
// distance, the lowest index on a tie, after the engine's precision widening
// at `source_bits`, 1 to 8), and the difference is carried on in sixteenths:
// 7 to the next pixel along the row, 3, 5 and 1 to the row below (behind,
// under and ahead).  Every row goes to `sink`.
//
// Progress after row y (from 0) is floor(100 * y / height), reported when it
// grows; 100 is never reported.  kBadArgument for a null palette or sink, a
// count outside 1..256, bits outside 1..8, a null row pointer with pixels
// to read, or more than kMaxPixels pixels; kNoMemory; kEngine; kCancelled
// (rows already sent stay sent).
Result DiffusePicture(const Picture& picture, const EnginePalette* palette, int source_bits,
                      RowSink sink, void* sink_user, const Progress& progress = Progress());

}  // namespace palette

#endif  // PALETTE_PALETTE_H
