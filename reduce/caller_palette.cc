// ZeDadava256_CB: reduction to a 256-colour palette of the caller's.
//
// Method 255 reads its palette from the top of the palette stack; this
// request puts the caller's palette there for exactly the duration of its
// reduction, so that nested requests each find their own.

#include "include/zadir32e.h"
#include "frame/palette_stack.h"

extern "C" StatusCode WINAPI ZeDadava256_CB(HGLOBAL source, HGLOBAL* result,
                                            const ReductPalette* palette,
                                            ReductCallback* hook) {
  // A full stack answers before any reduction starts, and the caller's
  // result variable keeps what it held.
  if (PaletteStackPush(palette) != RDE_OK) return RDE_BUSY;
  StatusCode status = ZeDadavaDIB_CB(source, result, RDM_CALLER_PALETTE, hook);
  PaletteStackPop();
  return status;
}
