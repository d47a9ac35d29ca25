// The native build: the entry points are the static libraries' functions
// and the string table is the platform layer's.

#include "tool/library_entries.h"

namespace tool {

const LibraryEntries& Library() {
  static const LibraryEntries entries = {ZeDadavaBuffer_CB,
                                         ZeDadavaBuffer256_CB,
                                         ZeDadavaBufferFreePalette_CB,
                                         ZeDadavaBufferOptimalPalette_CB,
                                         ZeDadavaBufferFreePaletteDiffuse_CB,
                                         ZeDadavaBufferFreePaletteDither_CB,
                                         nullptr};
  return entries;
}

}  // namespace tool
