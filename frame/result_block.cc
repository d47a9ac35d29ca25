#include "frame/result_block.h"

#include <cstring>

#include "frame/byte_order.h"

namespace frame {

namespace {

// Nothing larger can be allocated in a 32-bit process.
constexpr uint64_t kLargestBlock = 0x7FFFFFFFu;

}  // namespace

size_t ResultBytes(uint64_t dest_stride, uint32_t rows, uint32_t entries) {
  const uint64_t bytes = dest_stride * (static_cast<uint64_t>(rows) + 1) +
                         4ull * entries + kInfoHeaderBytes;
  return bytes > kLargestBlock ? 0 : static_cast<size_t>(bytes);
}

StatusCode OpenResult(size_t bytes, HGLOBAL* result, BYTE** header) {
  HGLOBAL block = bytes == 0 ? nullptr : GlobalAlloc(GMEM_MOVEABLE, bytes);
  *result = block;
  if (block == nullptr) return RDE_NO_MEMORY;
  *header = static_cast<BYTE*>(GlobalLock(block));
  if (*header == nullptr) {
    GlobalFree(block);
    *result = nullptr;
    return RDE_NO_MEMORY;
  }
  return RDE_OK;
}

StatusCode CloseRequest(StatusCode status, HGLOBAL source, HGLOBAL* result) {
  GlobalUnlock(source);
  GlobalUnlock(*result);
  if (status != RDE_OK) {
    GlobalFree(*result);
    *result = nullptr;
  }
  return status;
}

void WriteResultHeader(const SourceLayout& source, BYTE* result, WORD bits,
                       DWORD colors_used, DWORD colors_important,
                       DWORD size_image) {
  if (source.core) {
    // A core header has only size, width, height, planes and bit count; the
    // result carries the info header every reader of 8-bit DIBs expects.
    std::memset(result, 0, kInfoHeaderBytes);
    Write32(result + 4, source.width);
    Write32(result + 8, source.height);
    Write16(result + 12, 1);
  } else {
    std::memcpy(result, source.header, kInfoHeaderBytes);
  }
  // The colour table starts right behind these 40 bytes, so biSize must say
  // 40 even when the source had a larger header.
  Write32(result + 0, kInfoHeaderBytes);
  Write16(result + 14, bits);
  Write32(result + 20, size_image);
  Write32(result + 32, colors_used);
  Write32(result + 36, colors_important);
}

}  // namespace frame
