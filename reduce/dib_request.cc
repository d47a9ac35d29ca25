// ZeDadavaDIB_CB: the request frame of every method.
//
// Check the source, allocate the result, copy and amend the header, work out
// the row geometry once and hand the pixels to the method.  The frame itself
// touches no pixel.  Every way out unlocks what it locked; a result that is
// not handed over is freed and the caller's handle set back to null.

#include <cstring>

#include "include/zadir32e.h"
#include "reduce/dib_source.h"
#include "reduce/dispatch.h"
#include "reduce/palette_stack.h"
#include "reduce/result_block.h"

namespace {

constexpr uint32_t kHeaderBytes = 40;

}  // namespace

extern "C" StatusCode WINAPI ZeDadavaDIB_CB(HGLOBAL source, HGLOBAL* result,
                                            MethodCode method, ReductCallback* hook) {
  const int progress_flag = hook != nullptr && hook->proc != nullptr ? 1 : 0;
  // With nowhere to put the answer there is no request; this is the caller's
  // argument, like an unknown method.
  if (result == nullptr) return RDE_BAD_METHOD;
  *result = nullptr;

  uint32_t entries = 256;
  uint32_t bits = 8;
  if (method == RDM_ENGINE_16) {
    entries = 16;
  } else if (method == RDM_ENGINE_16_4BIT) {
    entries = 16;
    bits = 4;
  } else if (method == RDM_CALLER_PALETTE && PaletteStackTop() == nullptr) {
    return RDE_BAD_METHOD;
  }

  if (source == nullptr) return RDE_BAD_DIB;
  const size_t source_size = GlobalSize(source);
  const BYTE* source_block = static_cast<const BYTE*>(GlobalLock(source));
  if (source_block == nullptr) return RDE_BAD_DIB;

  reduce::SourceLayout layout;
  StatusCode status = reduce::ReadSource(source_block, source_size, &layout);
  if (status != RDE_OK) {
    GlobalUnlock(source);
    return status;
  }

  const uint64_t dest_stride = reduce::RowStride(layout.width, bits);
  BYTE* result_header = nullptr;
  status = reduce::OpenResult(reduce::ResultBytes(dest_stride, layout.rows, entries), result,
                              &result_header);
  if (status != RDE_OK) {
    GlobalUnlock(source);
    return status;
  }
  BYTE* result_pixels = result_header + kHeaderBytes + 4 * entries;

  status = ReductDispatch(layout, result_header, result_pixels, method, progress_flag, hook);
  // The spare row after the picture is zeroed so that the output is the same
  // from run to run.
  if (status == RDE_OK)
    std::memset(result_pixels + dest_stride * layout.rows, 0, static_cast<size_t>(dest_stride));
  return reduce::CloseRequest(status, source, result);
}
