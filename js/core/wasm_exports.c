/*
 * What the WebAssembly module offers JavaScript beyond the buffer entry
 * points of duviza_buffer.h, which it exports as they are.
 *
 * js/src/core.js lays out ReductBuffer, ReductIndexBuffer, ReductCallback
 * and ReductPalette in the module's memory by hand, at the offsets of a
 * 32-bit target; the assertions below hold those offsets to the headers,
 * so that a change of a record fails the build instead of corrupting a
 * request.
 */
#include <stddef.h>

#include "include/duviza_buffer.h"

_Static_assert(sizeof(void*) == 4, "the JavaScript side lays records out for wasm32");
_Static_assert(sizeof(ReductBuffer) == 20 && offsetof(ReductBuffer, stride) == 12 &&
                   offsetof(ReductBuffer, flags) == 16,
               "ReductBuffer as js/src/core.js writes it");
_Static_assert(sizeof(ReductIndexBuffer) == 28 && offsetof(ReductIndexBuffer, colors) == 8 &&
                   offsetof(ReductIndexBuffer, bits_per_pixel) == 16 &&
                   offsetof(ReductIndexBuffer, colors_used) == 20,
               "ReductIndexBuffer as js/src/core.js writes it");
_Static_assert(sizeof(ReductCallback) == 8 && offsetof(ReductCallback, proc) == 4,
               "ReductCallback as js/src/core.js writes it");
_Static_assert(offsetof(ReductPalette, entries) == 4 && sizeof(RGBQUAD) == 4,
               "ReductPalette as js/src/core.js writes it");

/* The library's version, "MAJOR.MINOR.PATCH", as the native tool prints it. */
const char* DuvizaVersion(void) { return ZADIR32E_VERSION_STRING; }

/* The header's codes that js/src/core.js passes and tests, read from here
   so that the JavaScript side keeps no copy of them: in this order,
   RDB_RGB, RDB_TOP_DOWN, RDB_ALPHA, RDE_OK, RDE_CANCELED, RDE_NO_MEMORY,
   RDB_PERCEPTUAL, RDB_BANDS. */
static const DWORD kConstants[] = {RDB_RGB,      RDB_TOP_DOWN,  RDB_ALPHA,      RDE_OK,
                                   RDE_CANCELED, RDE_NO_MEMORY, RDB_PERCEPTUAL, RDB_BANDS};
const DWORD* DuvizaConstants(void) { return kConstants; }
