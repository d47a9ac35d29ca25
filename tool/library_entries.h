// Where the library's entry points and string table are: the one part of
// the tool that differs between the native build and Windows.
#ifndef TOOL_LIBRARY_ENTRIES_H
#define TOOL_LIBRARY_ENTRIES_H

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"

namespace tool {

// The entry points the tool uses (found by their ordinals in the export
// list on Windows): the buffer entry points, which take every picture the
// tool has (any width, alpha kept with RDB_ALPHA, threads with RDB_THREADS)
// and give the DIB entry points' bytes.
struct LibraryEntries {
  decltype(&ZeDadavaBuffer_CB) buffer;
  decltype(&ZeDadavaBuffer256_CB) buffer_256;
  decltype(&ZeDadavaBufferFreePalette_CB) buffer_free_palette;
  decltype(&ZeDadavaBufferOptimalPalette_CB) buffer_optimal_palette;
  decltype(&ZeDadavaBufferFreePaletteDiffuse_CB) buffer_free_palette_diffuse;
  decltype(&ZeDadavaBufferFreePaletteDither_CB) buffer_free_palette_dither;
  HINSTANCE strings;  // the module whose string table holds the status texts
};

// The entry points, loaded on first use.  Throws a ToolError(kExitEngine)
// when the library or one of its exports cannot be found.
const LibraryEntries& Library();

}  // namespace tool

#endif  // TOOL_LIBRARY_ENTRIES_H
