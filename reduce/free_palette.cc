// ZeDadavaFreePalette_CB: reduction to a palette of the caller's, of any
// number of colours from 0 to 65535, at 1, 4 or 8 bits per pixel.
//
// The request frame of every method, with rules of its own for the depth,
// the colour table and the header (reduce/request_rules.h); the pixels
// always go to the engine.

#include "engine/methods.h"
#include "frame/request.h"
#include "include/zadir32e.h"
#include "reduce/request_rules.h"

extern "C" StatusCode WINAPI ZeDadavaFreePalette_CB(HGLOBAL source, HGLOBAL* result,
                                                    WORD precision,
                                                    const ReductPalette* palette,
                                                    WORD bits_word, ReductCallback* hook) {
  if (result == nullptr) return kNoResultVariable;
  *result = nullptr;
  if (source == nullptr) return RDE_BAD_DIB;
  reduce::PreparedRequest prepared;
  const StatusCode status = reduce::PrepareFreePaletteRequest(precision, palette, bits_word, hook,
                                                              ReductFreePaletteRows, &prepared);
  if (status != RDE_OK) return status;
  const frame::RequestFrame frame = {source, result, prepared.colors_important, prepared.routine};
  return frame::RunRequest(frame, prepared.request);
}
