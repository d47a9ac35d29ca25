// ZeDadavaFreePalette_CB: reduction to a palette of the caller's, of any
// number of colours from 0 to 65535, at 1, 4 or 8 bits per pixel.
//
// The request frame of every method, with rules of its own for the depth,
// the colour table and the header; the pixels always go to the engine.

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

}  // namespace

extern "C" StatusCode WINAPI ZeDadavaFreePalette_CB(HGLOBAL source, HGLOBAL* result,
                                                    WORD precision,
                                                    const ReductPalette* palette,
                                                    WORD bits_word, ReductCallback* hook) {
  if (result == nullptr) return kNoResultVariable;
  *result = nullptr;
  if (source == nullptr) return RDE_BAD_DIB;
  // The count is the caller's argument: a null palette, or a count that
  // does not fit the 16-bit colour count of the result, is refused before
  // anything is allocated.
  if (palette == nullptr || palette->count < 0 || palette->count > 65535) return RDE_BAD_METHOD;
  const uint32_t count = static_cast<uint32_t>(palette->count);

  ReductRequest request = {};
  request.bits_per_pixel = FreePaletteBits(bits_word, count);
  request.color_count = count;
  request.hook = hook;
  request.palette = palette;
  request.precision = precision;
  const frame::RequestFrame frame = {source, result, count, ReductFreePaletteRows};
  return frame::RunRequest(frame, request);
}
