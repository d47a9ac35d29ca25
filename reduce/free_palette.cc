// ZeDadavaFreePalette_CB, ZeDadavaFreePaletteDiffuse_CB and
// ZeDadavaFreePaletteDither_CB: reduction to a palette of the caller's at 1,
// 4 or 8 bits per pixel, each pixel mapped to its nearest colour, with plain
// Floyd-Steinberg error diffusion, or with limited, selective diffusion.
//
// The request frame of every method, with rules of their own for the depth,
// the colour table and the header (reduce/request_rules.h); the pixels
// always go to the engine.  The two share everything but the colour counts
// they serve (0 to 65535 for plain mapping; 1 to 256, what diffusion can
// index and needs at least one of, with diffusion) and the routine.

#include "engine/methods.h"
#include "frame/request.h"
#include "include/zadir32e.h"
#include "reduce/request_rules.h"

namespace {

StatusCode FreePaletteRequest(HGLOBAL source, HGLOBAL* result, WORD precision,
                              const ReductPalette* palette, WORD bits_word,
                              ReductCallback* hook, reduce::PaletteCounts counts,
                              ReductRoutine routine, WORD strength = 0) {
  if (result == nullptr) return kNoResultVariable;
  *result = nullptr;
  if (source == nullptr) return RDE_BAD_DIB;
  // A strength out of range is the caller's argument, like the palette's.
  if (strength > reduce::kMostDitherStrength) return RDE_BAD_METHOD;
  reduce::PreparedRequest prepared;
  const StatusCode status = reduce::PrepareFreePaletteRequest(precision, palette, bits_word, hook,
                                                              counts, routine, &prepared);
  if (status != RDE_OK) return status;
  prepared.request.dither_strength = strength;
  const frame::RequestFrame frame = {source, result, prepared.colors_important, prepared.routine};
  return frame::RunRequest(frame, prepared.request);
}

}  // namespace

extern "C" StatusCode WINAPI ZeDadavaFreePalette_CB(HGLOBAL source, HGLOBAL* result,
                                                    WORD precision,
                                                    const ReductPalette* palette,
                                                    WORD bits_word, ReductCallback* hook) {
  return FreePaletteRequest(source, result, precision, palette, bits_word, hook,
                            reduce::kNearestCounts, ReductFreePaletteRows);
}

extern "C" StatusCode WINAPI ZeDadavaFreePaletteDiffuse_CB(HGLOBAL source, HGLOBAL* result,
                                                           WORD precision,
                                                           const ReductPalette* palette,
                                                           WORD bits_word, ReductCallback* hook) {
  return FreePaletteRequest(source, result, precision, palette, bits_word, hook,
                            reduce::kDiffusedCounts, ReductFreePaletteDiffuseRows);
}

extern "C" StatusCode WINAPI ZeDadavaFreePaletteDither_CB(HGLOBAL source, HGLOBAL* result,
                                                          WORD precision,
                                                          const ReductPalette* palette,
                                                          WORD bits, WORD strength,
                                                          ReductCallback* hook) {
  return FreePaletteRequest(source, result, precision, palette, bits, hook,
                            reduce::kDiffusedCounts, ReductFreePaletteDitherRows, strength);
}
