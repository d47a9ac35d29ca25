// ZeDadavaFreePalette_CB and ZeDadavaFreePaletteDiffuse_CB: reduction to a
// palette of the caller's at 1, 4 or 8 bits per pixel, each pixel mapped to
// its nearest colour, or with Floyd-Steinberg error diffusion.
//
// The request frame of every method, with rules of their own for the depth,
// the colour table and the header; the pixels always go to the engine.  The
// two share everything but the colour counts they serve (0 to 65535 for
// plain mapping; 1 to 256, what diffusion can index and needs at least one
// of, with diffusion) and the routine.

#include "engine/methods.h"
#include "frame/request.h"
#include "include/zadir32e.h"

namespace {

// The result's bits per pixel from the bits word and the colour count.
uint32_t FreePaletteBits(WORD bits, uint32_t count) {
  if (bits == 8 || count >= 17) return 8;
  if (bits == 4 || count >= 3) return 4;
  return 1;
}

StatusCode FreePaletteRequest(HGLOBAL source, HGLOBAL* result, WORD precision,
                              const ReductPalette* palette, WORD bits_word,
                              ReductCallback* hook, LONG fewest, LONG most,
                              ReductRoutine routine) {
  if (result == nullptr) return kNoResultVariable;
  *result = nullptr;
  if (source == nullptr) return RDE_BAD_DIB;
  // The count is the caller's argument: a null palette, or a count the
  // request cannot serve, is refused before anything is allocated.
  if (palette == nullptr || palette->count < fewest || palette->count > most) return RDE_BAD_METHOD;
  const uint32_t count = static_cast<uint32_t>(palette->count);

  ReductRequest request = {};
  request.bits_per_pixel = FreePaletteBits(bits_word, count);
  request.color_count = count;
  request.hook = hook;
  request.palette = palette;
  request.precision = precision;
  const frame::RequestFrame frame = {source, result, count, routine};
  return frame::RunRequest(frame, request);
}

}  // namespace

extern "C" StatusCode WINAPI ZeDadavaFreePalette_CB(HGLOBAL source, HGLOBAL* result,
                                                    WORD precision,
                                                    const ReductPalette* palette,
                                                    WORD bits_word, ReductCallback* hook) {
  // The colour count of the result header is 16 bits wide.
  return FreePaletteRequest(source, result, precision, palette, bits_word, hook, 0, 65535,
                            ReductFreePaletteRows);
}

extern "C" StatusCode WINAPI ZeDadavaFreePaletteDiffuse_CB(HGLOBAL source, HGLOBAL* result,
                                                           WORD precision,
                                                           const ReductPalette* palette,
                                                           WORD bits_word, ReductCallback* hook) {
  return FreePaletteRequest(source, result, precision, palette, bits_word, hook, 1, 256,
                            ReductFreePaletteDiffuseRows);
}
