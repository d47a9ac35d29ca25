// The Windows build: ZaDIR32E.dll is loaded once and its exports are found
// by ordinal, so every request this tool makes goes through the real DLL.
// The status texts come from the DLL's own string table.

#include <windows.h>

#include "tool/errors.h"
#include "tool/library_entries.h"

namespace tool {

namespace {

// The ordinals, from the DLL's one export list.
enum Ordinal : int {
#define ZADIR32E_EXPORT(ordinal, name, argument_bytes) kOrdinal##name = ordinal,
#include "include/zadir32e_exports.inc"
#undef ZADIR32E_EXPORT
};

template <typename Function>
Function Export(HMODULE module, int ordinal) {
  FARPROC found = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  if (found == nullptr)
    throw formats::ToolError(formats::kExitEngine, "ZaDIR32E.dll has no export with ordinal " + std::to_string(ordinal));
  return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

LibraryEntries Load() {
  HMODULE module = LoadLibraryA("ZaDIR32E.dll");
  if (module == nullptr)
    throw formats::ToolError(formats::kExitEngine, "cannot load ZaDIR32E.dll (error " + std::to_string(GetLastError()) +
                                     "); it and TOVA32.DLL must be beside duviza.exe or on the PATH");
  LibraryEntries entries;
  entries.buffer = Export<decltype(entries.buffer)>(module, kOrdinalZeDadavaBuffer_CB);
  entries.buffer_256 = Export<decltype(entries.buffer_256)>(module, kOrdinalZeDadavaBuffer256_CB);
  entries.buffer_free_palette =
      Export<decltype(entries.buffer_free_palette)>(module, kOrdinalZeDadavaBufferFreePalette_CB);
  entries.buffer_free_palette_diffuse =
      Export<decltype(entries.buffer_free_palette_diffuse)>(module, kOrdinalZeDadavaBufferFreePaletteDiffuse_CB);
  entries.buffer_free_palette_dither =
      Export<decltype(entries.buffer_free_palette_dither)>(module, kOrdinalZeDadavaBufferFreePaletteDither_CB);
  entries.buffer_optimal_palette =
      Export<decltype(entries.buffer_optimal_palette)>(module, kOrdinalZeDadavaBufferOptimalPalette_CB);
  entries.strings = module;
  return entries;
}

}  // namespace

const LibraryEntries& Library() {
  static const LibraryEntries entries = Load();
  return entries;
}

}  // namespace tool
