// Where the library's entry points and string table are: the one part of
// the tool that differs between the native build and Windows.
#ifndef TOOL_LIBRARY_ENTRIES_H
#define TOOL_LIBRARY_ENTRIES_H

#include "include/zadir32e.h"

namespace tool {

struct LibraryEntries {
  decltype(&ZeDadavaDIB_CB) dib;                  // ordinal 5
  decltype(&ZeDadava256_CB) dib_256;              // ordinal 3
  decltype(&ZeDadavaFreePalette_CB) free_palette; // ordinal 8
  decltype(&ZeDadavaOptimalPalette_CB) optimal_palette;          // ordinal 9
  decltype(&ZeDadavaFreePaletteDiffuse_CB) free_palette_diffuse; // ordinal 10
  HINSTANCE strings;  // the module whose string table holds the status texts
};

// The entry points, loaded on first use.  Throws a ToolError(kExitEngine)
// when the library or one of its exports cannot be found.
const LibraryEntries& Library();

}  // namespace tool

#endif  // TOOL_LIBRARY_ENTRIES_H
