// The layout of a packed DIB: the header sizes, the row stride, the colour
// table rule, and the checks a source block passes before anything reads its
// pixels.
//
// Shared by every request: the source is checked the same way and its pixels
// found by the same colour-table rule whatever the request makes of them.
#ifndef FRAME_DIB_LAYOUT_H
#define FRAME_DIB_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "include/zadir32e.h"

namespace frame {

// A BITMAPINFOHEADER, the header of every result and of most sources; the
// result's colour table starts right behind it.
constexpr uint32_t kInfoHeaderBytes = 40;
// A BITMAPCOREHEADER, the older 12-byte form a source may still carry.
constexpr uint32_t kCoreHeaderBytes = 12;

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

}  // namespace frame

#endif  // FRAME_DIB_LAYOUT_H
