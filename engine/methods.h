// The reduction routines whose pixels the colour-mapping engine maps.
//
// Both method routines take the method, the geometry, the first stored
// source and result rows, the result header (colour table 40 bytes behind
// it), the progress flag and the hook.  They refuse a width above 16384 with
// RDE_WIDTH_LIMIT and a height above 65534 (as unsigned, so a top-down
// picture too) with RDE_HEIGHT_LIMIT before anything is written or the
// engine is called; after those checks they open one engine job and close it
// exactly once on every way out.  Progress after row y (from 0) is
// ⌊100 y ÷ height⌋, so 100 is never reported.
#ifndef ENGINE_METHODS_H
#define ENGINE_METHODS_H

#include "include/zadir32e.h"
#include "reduce/request_types.h"

constexpr uint32_t kEngineMaxWidth = 16384;
constexpr uint32_t kEngineMaxHeight = 65534;

// Methods 16 to 19, 32 and 255: one index byte per pixel.
StatusCode ReductEngineByte(MethodCode method, const ReductGeometry* geometry,
                            const BYTE* source_pixels, BYTE* result_pixels,
                            BYTE* result_header, int progress_flag,
                            const ReductCallback* hook);

// Method 33: the 16 standard colours, two pixels a byte, the first in the
// high nibble.
StatusCode ReductEngineNibble(MethodCode method, const ReductGeometry* geometry,
                              const BYTE* source_pixels, BYTE* result_pixels,
                              BYTE* result_header, int progress_flag,
                              const ReductCallback* hook);

// The rows of a free-palette request: the caller's palette, at the bits per
// pixel the geometry names (8, 4 or 1).
StatusCode ReductFreePaletteRows(WORD precision, const ReductPalette* palette,
                                 const ReductGeometry12* geometry,
                                 const BYTE* source_pixels, BYTE* result_pixels,
                                 BYTE* result_header, int progress_flag,
                                 const ReductCallback* hook);

#endif  // ENGINE_METHODS_H
