/*
 * Validates a packed 24-bit DIB in a memory block and works out where its colour table and rows
 * lie. ReadSource checks the header first, and only then has ColorTableBytes read further fields
 * from it. Offset, stride and row count then give the size the block must have before the pixel
 * pointer is set.
 */
#include "frame/dib_layout.h"

#include "frame/byte_order.h"

namespace frame {

namespace {

uint32_t EntriesForBitCount(uint16_t bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

}  // namespace

uint32_t ColorTableBytes(const BYTE* header) {
  const uint32_t size = Read32(header);
  uint16_t entries;
  uint16_t entry_size;
  if (size == kCoreHeaderBytes) {
    entries = static_cast<uint16_t>(EntriesForBitCount(Read16(header + 10)));
    entry_size = 3;
  } else {
    // Only the low 16 bits of biClrUsed count; 16384 entries of 4 bytes are
    // 65536 bytes, which is 0 modulo 65536.
    const uint16_t used = static_cast<uint16_t>(Read32(header + 32));
    // With biClrUsed 0 the bit count decides: 8 gives 256 entries, 24 gives none.
    entries = used != 0 ? used : static_cast<uint16_t>(EntriesForBitCount(Read16(header + 14)));
    entry_size = 4;
  }
  return static_cast<uint16_t>(entries * entry_size);
}

StatusCode ReadSource(const BYTE* block, size_t block_size, SourceLayout* layout) {
  if (block_size < 4) return RDE_BAD_DIB;
  const uint32_t header_size = Read32(block);
  const bool core = header_size == kCoreHeaderBytes;
  if (!core && header_size < kInfoHeaderBytes) return RDE_BAD_DIB;
  // From here the block holds at least 12 or 40 bytes, so the fixed offsets read below lie inside
  // it.
  if (block_size < header_size) return RDE_BAD_DIB;

  const uint16_t bit_count = core ? Read16(block + 10) : Read16(block + 14);
  if (bit_count != 24) return RDE_NOT_24BIT;

  layout->header = block;
  layout->core = core;
  layout->header_size = header_size;
  if (core) {
    layout->width = Read16(block + 4);
    layout->height = Read16(block + 6);
    layout->rows = layout->height;
  } else {
    layout->width = Read32(block + 4);
    layout->height = Read32(block + 8);
    const int32_t signed_height = static_cast<int32_t>(layout->height);
    // Unsigned negation is defined even for the lowest height; a stored -2 gives 2 rows.
    layout->rows = signed_height < 0 ? 0u - layout->height : layout->height;
  }
  layout->table_bytes = ColorTableBytes(block);

  const uint64_t stride = RowStride(layout->width, 24);
  if (stride > 0xFFFFFFFFu) return RDE_BAD_DIB;
  layout->stride = static_cast<uint32_t>(stride);
  const uint64_t pixel_offset = static_cast<uint64_t>(header_size) + layout->table_bytes;
  // With stride below 2^32 and rows at most 2^31, this 64-bit sum cannot wrap.
  const uint64_t needed = pixel_offset + stride * layout->rows;
  if (needed > block_size) return RDE_BAD_DIB;
  layout->pixels = block + pixel_offset;
  return RDE_OK;
}

}  // namespace frame
