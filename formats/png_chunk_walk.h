// The chunks of a PNG file held in memory, walked with every length checked
// against the bytes that follow: the one walk for everything that looks at
// a PNG's chunks before (or instead of) libpng — the check that no chunk
// claims more than the file holds, the colour chunks libpng would invent
// values for, the compressed chunks measured before libpng keeps them, a
// palette file's tRNS, and the Windows build's list of what it leaves out.
#ifndef FORMATS_PNG_CHUNK_WALK_H
#define FORMATS_PNG_CHUNK_WALK_H

#include <stddef.h>
#include <stdint.h>

#include <cstring>

#include "formats/byte_order.h"

namespace formats {

// How a walk ended.
enum class PngWalkEnd {
  kStopped,  // the visitor said stop
  kIend,     // at IEND, after visiting it
  kShort,    // fewer bytes left than a chunk header: the file ends there
  kOverrun,  // a chunk whose data and CRC would run past the file's end
};

// True when the four-letter chunk type at `type` is `name`.
inline bool IsPngChunk(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Calls visit(type, data, length) for each chunk after the signature whose
// data and CRC lie within the file's `size` bytes (the CRC at data + length),
// until the visitor answers false, IEND, or a chunk that does not fit.
template <typename Visit>
PngWalkEnd WalkPngChunks(const uint8_t* file, size_t size, Visit visit) {
  size_t at = 8;  // after the signature
  while (size >= at && size - at >= 8) {
    const uint32_t length = GetBig32(file + at);
    const size_t left = size - at - 8;
    if (length > left || left - length < 4) return PngWalkEnd::kOverrun;
    const uint8_t* type = file + at + 4;
    if (!visit(type, type + 4, length)) return PngWalkEnd::kStopped;
    if (IsPngChunk(type, "IEND")) return PngWalkEnd::kIend;
    at += 12 + size_t{length};
  }
  return PngWalkEnd::kShort;
}

}  // namespace formats

#endif  // FORMATS_PNG_CHUNK_WALK_H
