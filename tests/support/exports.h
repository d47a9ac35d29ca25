// The library's entry points as the tests call them.
//
// Natively they are the functions of the static libraries.  In the Windows
// build they are the exports of the real ZaDIR32E.dll, loaded once and found
// by ordinal, so the same tests hold both builds to the same expectations.
#ifndef TESTS_SUPPORT_EXPORTS_H
#define TESTS_SUPPORT_EXPORTS_H

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"

namespace exports {

struct Table {
  decltype(&ZeDadavaDIB_CB) dib_cb;
  decltype(&ZeDadava256_CB) dib256_cb;
  decltype(&ZeDadavaFreePalette_CB) free_palette_cb;
  decltype(&ZeDadavaOptimalPalette_CB) optimal_palette_cb;
  decltype(&ZeDadavaFreePaletteDiffuse_CB) free_palette_diffuse_cb;
  decltype(&ZeDadavaBuffer_CB) buffer_cb;
  decltype(&ZeDadavaBufferFreePalette_CB) buffer_free_palette_cb;
  decltype(&ZeDadavaBufferOptimalPalette_CB) buffer_optimal_palette_cb;
  decltype(&ZeDadavaBufferFreePaletteDiffuse_CB) buffer_free_palette_diffuse_cb;
  decltype(&ZeDadavaFreePaletteDither_CB) free_palette_dither_cb;
  decltype(&ZeDadavaBufferFreePaletteDither_CB) buffer_free_palette_dither_cb;
  decltype(&ZeDadavaBuffer256_CB) buffer256_cb;
};

// Null entries are exports the library under test lacks.
const Table& Get();

// True when the tests run against the DLL (leak counters are native only).
bool ThroughDll();

}  // namespace exports

#endif  // TESTS_SUPPORT_EXPORTS_H
