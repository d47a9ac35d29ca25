// The reduction routines whose pixels the colour-mapping engine maps.
//
// Each is a ReductRoutine (frame/request.h).  Those that write result rows
// refuse a width above 16384 with RDE_WIDTH_LIMIT and a height above 65534
// (as unsigned, so a top-down picture too) with RDE_HEIGHT_LIMIT before
// anything is written or the engine is called; after those checks they open
// one engine job and close it exactly once on every way out
// (engine/row_mapper.h).  Progress after row y (from 0) is ⌊100 y ÷ height⌋,
// so 100 is never reported.
#ifndef ENGINE_METHODS_H
#define ENGINE_METHODS_H

#include "frame/request.h"
#include "include/zadir32e.h"

// Methods 16 to 19, 32 and 255: one index byte per pixel, the palette chosen
// by the request's method.
StatusCode ReductEngineByte(const ReductRequest& request);

// Method 33: the 16 standard colours, two pixels a byte, the first in the
// high nibble.
StatusCode ReductEngineNibble(const ReductRequest& request);

// The rows of a free-palette request: the request's palette and precision,
// at its bits per pixel (8, 4 or 1), its colour count entries in the table.
StatusCode ReductFreePaletteRows(const ReductRequest& request);

// The rows of a free-palette request with Floyd-Steinberg error diffusion
// (serpentine rows, the nearest entry exact as the engine's): the request's
// palette of 1 to 256 colours and precision, at its bits per pixel, its
// colour count entries in the table.  The limits and the progress rule are
// those of the plain rows above.
StatusCode ReductFreePaletteDiffuseRows(const ReductRequest& request);

// The same with the limited, selective diffusion of
// palette/selective_diffusion.h at the request's dither strength (0 to 100).
StatusCode ReductFreePaletteDitherRows(const ReductRequest& request);

// A palette chosen for the picture, for a request without a result DIB: at
// most request.color_count colours (1 to 256), the set with the least
// squared RGB error found, written (count, then all 256 entries, those past
// the count as 0) into request.answer only on RDE_OK.  No width or height
// limit; progress is whole percentages that only grow, up to 100.
StatusCode ReductChosenPalette(const ReductRequest& request);

#endif  // ENGINE_METHODS_H
