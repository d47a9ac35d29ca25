// Reading a source DIB and writing the header of its result.
//
// Shared by the method request and the free-palette request: both check the
// source the same way, find its pixels by the same colour-table rule and
// copy its header the same way.
#ifndef REDUCE_DIB_SOURCE_H
#define REDUCE_DIB_SOURCE_H

#include <stddef.h>
#include <stdint.h>

#include "include/zadir32e.h"

namespace reduce {

// Where the parts of a locked source block lie.
struct SourceLayout {
  const BYTE* header;
  bool core;             // a 12-byte BITMAPCOREHEADER
  uint32_t header_size;  // biSize
  uint32_t width;        // biWidth taken as unsigned (bcWidth for a core header)
  uint32_t height;       // biHeight taken as unsigned (bcHeight for a core header)
  uint32_t rows;         // stored rows: |biHeight|
  uint32_t table_bytes;  // the colour table's size in bytes
  uint32_t stride;       // bytes per stored source row
  const BYTE* pixels;    // the first stored row
};

// The stride of a row of `width` pixels at `bits` bits, rounded up to four
// bytes, computed so that it cannot wrap.
inline uint64_t RowStride(uint32_t width, uint32_t bits) {
  return (static_cast<uint64_t>(bits) * width + 31) / 32 * 4;
}

// The colour table's size in bytes: entries from biClrUsed (its low 16 bits)
// or the bit count, 3 bytes each behind a core header and 4 otherwise, the
// product taken modulo 65536.
uint32_t ColorTableBytes(const BYTE* header);

// Checks the source block (`block_size` bytes, locked at `block`) and fills
// `layout`.  In this order: a block too small for any header, a header size
// below 40 other than 12, or a block smaller than its header: RDE_BAD_DIB; a
// bit count other than 24: RDE_NOT_24BIT; a row stride that does not fit 32
// bits, or a block smaller than its header, colour table and rows need:
// RDE_BAD_DIB.  Nothing outside the block is read.
StatusCode ReadSource(const BYTE* block, size_t block_size, SourceLayout* layout);

// The result's size: stride × (rows + 1) + 4 × entries + 40, or 0 when it
// would not fit a 32-bit process (the caller answers RDE_NO_MEMORY).
size_t ResultBytes(uint64_t dest_stride, uint32_t rows, uint32_t entries);

// Writes the result's 40-byte BITMAPINFOHEADER: the source's first 40 bytes
// (a core header is widened to an info header), biSize 40, and the four
// fields of the reduction.  biSizeImage is rows × stride.
void WriteResultHeader(const SourceLayout& source, BYTE* result, WORD bits,
                       DWORD colors_used, DWORD colors_important,
                       DWORD size_image);

// Little-endian field access into a packed DIB.
inline uint32_t Read32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t Read16(const BYTE* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void Write32(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}
inline void Write16(BYTE* p, uint16_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

}  // namespace reduce

#endif  // REDUCE_DIB_SOURCE_H
