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

// The same three over 32-bit rows with alpha (blue, green, red, alpha) and
// palettes whose fourth byte is alpha, by the palette subsystem's search
// with alpha instead of the engine (engine/alpha_rows.cc): the rows of a
// free-palette request, nearest (1 to 65535 colours, the first 256
// searched) or diffused (1 to 256), and the chosen palette, whose entries
// carry their alpha.  The limits, tables and progress of their
// counterparts; the precision word is not applied.
StatusCode ReductFreePaletteRowsAlpha(const ReductRequest& request);
StatusCode ReductFreePaletteDiffuseRowsAlpha(const ReductRequest& request);
// The selective diffusion's counterpart with alpha: limited diffusion
// (palette/alpha.h, DitherAlphaPicture) at the request's strength.
StatusCode ReductFreePaletteDitherRowsAlpha(const ReductRequest& request);
StatusCode ReductChosenPaletteAlpha(const ReductRequest& request);

#endif  // ENGINE_METHODS_H
