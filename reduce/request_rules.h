// How each reducing export turns its arguments into a request, shared by
// the DIB entry points and the buffer entry points so that both refuse the
// same arguments with the same codes and hand the routines the same record.
#ifndef REDUCE_REQUEST_RULES_H
#define REDUCE_REQUEST_RULES_H

#include "frame/request.h"
#include "include/zadir32e.h"

namespace reduce {

// A request ready for a frame: the record, the result header's
// biClrImportant, and the routine (null for a method the library does not
// serve, which the frame refuses once the source has passed).
struct PreparedRequest {
  ReductRequest request;
  DWORD colors_important;
  ReductRoutine routine;
};

// A request by `method`.  RDE_BAD_METHOD at once for method 255 while the
// palette stack has no palette on top; an unknown method is prepared as an
// 8-bit, 256-colour result without a routine.
StatusCode PrepareMethodRequest(MethodCode method, const ReductCallback* hook,
                                PreparedRequest* out);

// The result's bits per pixel of a free-palette request: 8 when `bits` asks
// for it or the palette has more than 16 colours, 4 when `bits` asks for it
// or it has more than 2, else 1.
uint32_t FreePaletteBits(WORD bits, uint32_t count);

// Method 255 to the caller's 256-entry record `palette`, given with the
// request rather than found on the palette stack.  A null record:
// RDE_BAD_METHOD.
StatusCode PrepareCallerPaletteRequest(const ReductPalette* palette, const ReductCallback* hook,
                                       PreparedRequest* out);

// The colour counts a free-palette request serves.
struct PaletteCounts {
  LONG fewest;
  LONG most;
};
// Nearest mapping: any count the result header's 16-bit colour count holds.
constexpr PaletteCounts kNearestCounts = {0, 65535};
// Diffusion: at least one colour to diffuse to, and no more than an index
// byte reaches.
constexpr PaletteCounts kDiffusedCounts = {1, 256};

// The strengths selective diffusion takes: 0 (each pixel its own nearest
// colour) to 100 (the library's tuning).
constexpr WORD kMostDitherStrength = 100;

// A request to the caller's `palette`, mapped by `routine`.  A null palette
// or a count outside `counts`: RDE_BAD_METHOD.
StatusCode PrepareFreePaletteRequest(WORD precision, const ReductPalette* palette, WORD bits,
                                     const ReductCallback* hook, PaletteCounts counts,
                                     ReductRoutine routine, PreparedRequest* out);

// A request that makes no result: at most `colours` (1 to 256) colours
// chosen for the picture, written into `*palette`.  A null record or a
// count outside that range: RDE_BAD_METHOD.
StatusCode PrepareChosenPaletteRequest(WORD colours, ReductPalette* palette,
                                       const ReductCallback* hook, PreparedRequest* out);

}  // namespace reduce

#endif  // REDUCE_REQUEST_RULES_H
