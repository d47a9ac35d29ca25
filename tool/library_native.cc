// The native build: the entry points are the static libraries' functions
// and the string table is the platform layer's.

#include "tool/library_entries.h"

namespace tool {

const LibraryEntries& Library() {
  static const LibraryEntries entries = {ZeDadavaDIB_CB,
                                         ZeDadava256_CB,
                                         ZeDadavaFreePalette_CB,
                                         ZeDadavaOptimalPalette_CB,
                                         ZeDadavaFreePaletteDiffuse_CB,
                                         ZeDadavaFreePaletteDither_CB,
                                         ZeDadavaBuffer_CB,
                                         ZeDadavaBufferFreePalette_CB,
                                         ZeDadavaBufferOptimalPalette_CB,
                                         ZeDadavaBufferFreePaletteDiffuse_CB,
                                         ZeDadavaBufferFreePaletteDither_CB,
                                         nullptr};
  return entries;
}

}  // namespace tool
