// Limited, selective error diffusion to any palette: Floyd-Steinberg along
// serpentine rows whose carried error is held within limits, and whose
// strength a dither map sets pixel by pixel.
//
// Plain diffusion (palette.h, DiffusePicture) carries every error at full
// strength everywhere: it sprinkles flat areas with far colours once the
// error has built up, and throws specks across sharp edges and into text.
// This one keeps diffusion where it hides banding (smooth areas and
// gradients) and holds it back where it only adds noise (edges, texture),
// and it never lets a carried error push a pixel much further than its own
// colour is from the palette.  Every pixel's colour is still the exact
// nearest entry (the engine's) to the pixel plus the error carried to it.
//
// Everything is integer arithmetic, so the bytes are the same on every
// build.
#ifndef PALETTE_SELECTIVE_DIFFUSION_H
#define PALETTE_SELECTIVE_DIFFUSION_H

#include <stdint.h>

#include "palette/dither_map.h"
#include "palette/error_limits.h"
#include "palette/palette.h"

namespace palette {

// The strength that DitherPicture takes for the library's own tuning.
constexpr int kFullDitherStrength = 100;

// The tuning of the diffusion; the defaults are what the library uses.
struct DitherTuning {
  ErrorLimits limits;
  DitherMapTuning map;
  // The share of each pixel's error that is passed on at full strength, in
  // 1/256: a little leaks away, so that an error cannot travel far.
  int carry = 240;
  // Banded diffusion only: a band is whole rows of about this many pixels
  // (at least one row), and starts by diffusing up to `warm_rows` rows
  // above it, from no error, to warm its errors.
  uint64_t band_pixels = uint64_t{1} << 18;
  int warm_rows = 2;
};

// How a call spreads its work.  `threads` (1 to 64; 0 or 1 the calling
// thread alone) never changes a byte.  `bands` does: the banded diffusion
// gives other bytes than the whole-picture pass (and the same for every
// thread count); without it only the map runs on threads.
struct DitherSpread {
  int threads = 1;
  bool bands = false;
  // Where the banded diffusion may put its rows itself, from any thread,
  // when the sink would do no more than copy them there: row y's bytes at
  // rows + y * stride, the bytes after the row's `width` (up to `stride`)
  // set to 0.  Null: every row goes through the sink.  A band then holds
  // no rows of its own until those above it are done.
  uint8_t* rows = nullptr;
  size_t stride = 0;
};

// The progress the map stands for.
constexpr int kDitherMapPercent = 20;

// Maps `picture` to the first `palette->count` entries of `palette` (1 to
// 256), each pixel the engine's exact nearest entry (after its precision
// widening at `source_bits`, 1 to 8) to the pixel's colour plus the error
// carried to it, with that error limited (error_limits.h) and shared out
// with Floyd-Steinberg weights scaled by the pixel's strength from the
// dither map (dither_map.h) times `strength` / 100.  Rows in the picture's
// order, even rows left to right, odd rows right to left; every row goes
// to `sink`.  `strength` 0 maps every pixel to its own nearest entry.
// With `spread.bands` the rows are diffused in bands (selective_diffusion.cc
// says how), still sent to `sink` in order, all from the calling thread.
//
// Progress: the map is the first fifth, the diffusion the rest, whole
// percentages reported when they grow, 100 never.  kBadArgument for a null
// palette or sink, a count outside 1..256, bits outside 1..8, a strength
// outside 0..100, a null row pointer with pixels to read, or more than
// kMaxPixels pixels; kNoMemory; kEngine; kCancelled (rows already sent stay
// sent).
Result DitherPicture(const Picture& picture, const EnginePalette* palette, int source_bits,
                     int strength, RowSink sink, void* sink_user,
                     const Progress& progress = Progress(),
                     const DitherTuning& tuning = DitherTuning(),
                     const DitherSpread& spread = DitherSpread());

}  // namespace palette

#endif  // PALETTE_SELECTIVE_DIFFUSION_H
