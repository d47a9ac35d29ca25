// The row loop shared by every engine-backed routine: the engine maps each
// source row, the index bytes are packed to 8, 4 or 1 bits, the padding is
// written as 0, and progress is reported after each row.
#ifndef ENGINE_ROW_MAPPER_H
#define ENGINE_ROW_MAPPER_H

#include "engine/engine_api.h"
#include "include/zadir32e.h"
#include "frame/geometry.h"

namespace engine {

// A work row for packed depths: a movable block locked for the request,
// released on every way out.  Room for `width` index bytes and the seven
// partners a last byte may lack, which are kept at 0.
class WorkRow {
 public:
  // Allocates nothing unless `wanted`: 8-bit rows need no work row.
  WorkRow(uint32_t width, bool wanted);
  ~WorkRow();
  WorkRow(const WorkRow&) = delete;
  WorkRow& operator=(const WorkRow&) = delete;

  // Null when no block was to be had.
  BYTE* bytes() const { return bytes_; }

 private:
  HGLOBAL block_ = nullptr;
  BYTE* bytes_ = nullptr;
};

// Writes one result row from `width` index bytes in `work`: packed to
// `bits` (8, 4 or 1; at 8 the indices are already in place and `work` is not
// read), the partners a last byte lacks and the padding up to `stride`
// written as 0.  `work` needs room for `width` + 7 bytes.
void WriteIndexRow(BYTE* work, uint32_t width, uint32_t bits, uint32_t stride, BYTE* result);

struct RowLoopResult {
  int32_t engine_code;  // the first non-zero engine code, or 0
  bool canceled;        // the progress procedure answered 1
};

// Maps the rows of `geometry` with the open job `handle`, `bits` bits per
// result pixel (8, 4 or 1; `work` is needed for 4 and 1), reporting progress
// through `hook` when it has a procedure.  Stops at the first non-zero
// engine code or a cancel.
RowLoopResult MapRows(EngineHandle handle, const ReductGeometry& geometry,
                      const BYTE* source_pixels, BYTE* result_pixels, uint32_t bits,
                      BYTE* work, const ReductCallback* hook);

}  // namespace engine

#endif  // ENGINE_ROW_MAPPER_H
