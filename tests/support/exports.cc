/*
 * Fills one table of function pointers through which tests reach the library, whichever way it was
 * built. On Windows, Load opens the DLL and looks up each pointer by ordinal; elsewhere the table
 * is initialised with the linked functions themselves. Get builds the table on its first call and
 * then returns the same one, and ThroughDll tells a test which of the two it has.
 */
#include "tests/support/exports.h"

#include <cstdio>
#include <cstdlib>

namespace exports {

#if defined(_WIN32)

namespace {

// The ordinals, from the library's one list of its exports.
enum Ordinal : int {
// Each list entry becomes one enumerator: ordinal 5 with name X would give kOrdinalX = 5. The
// argument_bytes value is dropped.
#define ZADIR32E_EXPORT(ordinal, name, argument_bytes) kOrdinal##name = ordinal,
#include "include/zadir32e_exports.inc"
#undef ZADIR32E_EXPORT
};

// The cast is unchecked, so F must match the signature of the export behind the ordinal. A failed
// lookup comes back as a null pointer.
template <typename F>
F Export(HMODULE module, int ordinal) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(
      GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

Table Load() {
  // The handle is never released, which keeps the table's pointers valid until the process ends.
  HMODULE module = LoadLibraryA("ZaDIR32E.dll");
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load ZaDIR32E.dll\n");
    std::exit(2);
  }
  // The fields start uninitialised, so a field added to Table needs its own assignment here.
  Table t;
  t.dib_cb = Export<decltype(t.dib_cb)>(module, kOrdinalZeDadavaDIB_CB);
  t.dib256_cb = Export<decltype(t.dib256_cb)>(module, kOrdinalZeDadava256_CB);
  t.free_palette_cb = Export<decltype(t.free_palette_cb)>(module, kOrdinalZeDadavaFreePalette_CB);
  t.optimal_palette_cb =
      Export<decltype(t.optimal_palette_cb)>(module, kOrdinalZeDadavaOptimalPalette_CB);
  t.free_palette_diffuse_cb =
      Export<decltype(t.free_palette_diffuse_cb)>(module, kOrdinalZeDadavaFreePaletteDiffuse_CB);
  t.buffer_cb = Export<decltype(t.buffer_cb)>(module, kOrdinalZeDadavaBuffer_CB);
  t.buffer_free_palette_cb =
      Export<decltype(t.buffer_free_palette_cb)>(module, kOrdinalZeDadavaBufferFreePalette_CB);
  t.buffer_optimal_palette_cb = Export<decltype(t.buffer_optimal_palette_cb)>(
      module, kOrdinalZeDadavaBufferOptimalPalette_CB);
  t.buffer_free_palette_diffuse_cb = Export<decltype(t.buffer_free_palette_diffuse_cb)>(
      module, kOrdinalZeDadavaBufferFreePaletteDiffuse_CB);
  t.free_palette_dither_cb =
      Export<decltype(t.free_palette_dither_cb)>(module, kOrdinalZeDadavaFreePaletteDither_CB);
  t.buffer_free_palette_dither_cb = Export<decltype(t.buffer_free_palette_dither_cb)>(
      module, kOrdinalZeDadavaBufferFreePaletteDither_CB);
  t.buffer256_cb = Export<decltype(t.buffer256_cb)>(module, kOrdinalZeDadavaBuffer256_CB);
  return t;
}

}  // namespace

const Table& Get() {
  static const Table table = Load();
  return table;
}

bool ThroughDll() { return true; }

#else

const Table& Get() {
  // Initialisation goes by position, so this order must follow the fields of Table; two swapped
  // functions of the same type would still compile.
  static const Table table = {ZeDadavaDIB_CB,
                              ZeDadava256_CB,
                              ZeDadavaFreePalette_CB,
                              ZeDadavaOptimalPalette_CB,
                              ZeDadavaFreePaletteDiffuse_CB,
                              ZeDadavaBuffer_CB,
                              ZeDadavaBufferFreePalette_CB,
                              ZeDadavaBufferOptimalPalette_CB,
                              ZeDadavaBufferFreePaletteDiffuse_CB,
                              ZeDadavaFreePaletteDither_CB,
                              ZeDadavaBufferFreePaletteDither_CB,
                              ZeDadavaBuffer256_CB};
  return table;
}

bool ThroughDll() { return false; }

#endif

}  // namespace exports
