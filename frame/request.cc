/*
 * Runs one reduction over a DIB in global memory: the source is locked and read into a layout, the
 * result block is sized from that layout, and the routine works through pointers into both blocks.
 * Those pointers hold only while the blocks are locked, so unlocking waits until the routine has
 * returned.
 */
#include "frame/request.h"

#include <cstring>

#include "frame/dib_layout.h"
#include "frame/result_block.h"

namespace frame {

namespace {

// The request after its source passed: fills what the routine reads of it.
void FillFromSource(const SourceLayout& layout, ReductRequest* request) {
  ReductGeometryFill(layout.width, layout.height, request->bits_per_pixel, &request->geometry);
  request->source_pixels = layout.pixels;
}

}  // namespace

StatusCode RunRequest(const RequestFrame& frame, ReductRequest request) {
  // The record is passed by value, so clearing these leaves the caller's copy alone.
  request.color_table = nullptr;
  request.result_pixels = nullptr;
  if (frame.source == nullptr) return RDE_BAD_DIB;
  const size_t source_size = GlobalSize(frame.source);
  const BYTE* source_block = static_cast<const BYTE*>(GlobalLock(frame.source));
  if (source_block == nullptr) return RDE_BAD_DIB;

  SourceLayout layout;
  StatusCode status = ReadSource(source_block, source_size, &layout);
  if (status != RDE_OK) {
    GlobalUnlock(frame.source);
    return status;
  }

  if (frame.result == nullptr) {
    FillFromSource(layout, &request);
    status = frame.routine != nullptr ? frame.routine(request) : RDE_BAD_METHOD;
    GlobalUnlock(frame.source);
    return status;
  }

  const uint64_t dest_stride = RowStride(layout.width, request.bits_per_pixel);
  BYTE* result_header = nullptr;
  // With a stride of 8, 3 rows and 256 entries this asks for 8 × 4 + 1024 + 40 = 1096 bytes.
  status = OpenResult(ResultBytes(dest_stride, layout.rows, request.color_count), frame.result,
                      &result_header);
  if (status != RDE_OK) {
    GlobalUnlock(frame.source);
    return status;
  }
  // Tested only after OpenResult, so RDE_NO_MEMORY takes precedence over RDE_BAD_METHOD.
  if (frame.routine == nullptr) return CloseRequest(RDE_BAD_METHOD, frame.source, frame.result);

  FillFromSource(layout, &request);
  // The narrowing of the image size loses nothing: OpenResult has succeeded, so the whole block is
  // at most 0x7FFFFFFF bytes.
  WriteResultHeader(layout, result_header, static_cast<WORD>(request.bits_per_pixel),
                    request.color_count, frame.colors_important,
                    static_cast<DWORD>(dest_stride * layout.rows));
  request.color_table = reinterpret_cast<RGBQUAD*>(result_header + kInfoHeaderBytes);
  request.result_pixels = result_header + kInfoHeaderBytes + 4 * static_cast<size_t>(request.color_count);

  status = frame.routine(request);
  // The spare row after the picture is zeroed so that the output is the same
  // from run to run.
  if (status == RDE_OK)
    std::memset(request.result_pixels + dest_stride * layout.rows, 0,
                static_cast<size_t>(dest_stride));
  return CloseRequest(status, frame.source, frame.result);
}

}  // namespace frame
