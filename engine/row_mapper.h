// The engine job of one request, as every routine that writes result rows
// through the engine runs it, and the row loop under it.
//
// The routines differ only in where their palette comes from; the rest is
// this one sequence: the width and height limits, the palette's entries
// into the result's colour table, one job opened on the palette, every row
// mapped (the index bytes packed to 8, 4 or 1 bits, the padding written as
// 0, progress reported after each row), the job closed exactly once on
// every way out (with a null handle when none was opened), the status from
// the engine's code.
#ifndef ENGINE_ROW_MAPPER_H
#define ENGINE_ROW_MAPPER_H

#include <stdint.h>

#include "engine_link/job.h"
#include "frame/geometry.h"
#include "frame/request.h"
#include "include/zadir32e.h"
#include "tova32/tova32.h"

constexpr uint32_t kEngineMaxWidth = 16384;
constexpr uint32_t kEngineMaxHeight = 65534;

namespace engine {

// RDE_WIDTH_LIMIT, RDE_HEIGHT_LIMIT, or RDE_OK for a picture the engine can
// map.  Checked before the palette is made, so a refused request makes no
// engine call at all.  A request with wide_rows has no width limit: its
// rows are mapped in pieces of at most the engine's width.
StatusCode CheckEngineLimits(const ReductRequest& request);

// Maps the request's rows with one job on `palette`, which `palette_code`
// (an engine code) says was made: a failure there closes the null handle
// and answers its status.  The first request.color_count entries go into
// the colour table; `source_bits` (8 or 7) is the job's source precision.
StatusCode MapWithEngineJob(const ReductRequest& request, int32_t palette_code,
                            const EnginePalette* palette, int16_t source_bits);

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

// Where a palette::RowSink writes a request's rows: each row of index
// bytes (one a pixel) packed to the request's depth into its result row,
// through `work` (4 and 1 bits; width + 7 bytes) or in place (8 bits).
struct IndexRowWriter {
  const ReductRequest* request;
  BYTE* work;
};

// The sink itself: `user` is an IndexRowWriter.
void WriteIndexRowTo(void* user, uint32_t y, const uint8_t* indices, uint32_t width);

struct RowLoopResult {
  int32_t engine_code;  // the first non-zero engine code, or 0
  bool canceled;        // the progress procedure answered 1
};

// Maps the rows of `geometry` with the open `job` (each row in pieces of at
// most the engine's width, which map every pixel as one call would),
// `bits` bits per result pixel (8, 4 or 1; `work` is needed for 4 and 1), reporting progress
// through `hook` when it has a procedure.  Stops at the first non-zero
// engine code or a cancel.
RowLoopResult MapRows(const engine_link::Job& job, const ReductGeometry& geometry,
                      const BYTE* source_pixels, BYTE* result_pixels, uint32_t bits,
                      BYTE* work, const ReductCallback* hook);

// The bands of rows a nearest mapping on several threads is cut into: so
// many rows each, from the picture's width alone (engine/banded_rows.cc).
uint32_t BandRows(const ReductGeometry& geometry);
// The workers MapRowsInBands runs with `threads` allowed, the calling
// thread's among them; each needs its own work row.
int BandWorkers(int threads, const ReductGeometry& geometry);

// MapRows in bands on up to `threads` threads, the same bytes in the
// result: the calling thread maps through `job`, the others through jobs of
// their own on `palette` at `source_bits`.  `work` holds BandWorkers()
// work rows of `work_bytes` each (null at 8 bits).  Progress, and a
// cancel, only on the calling thread, after each band it maps.  Stops at
// the first engine failure (the first in worker order is answered) or a
// cancel.
RowLoopResult MapRowsInBands(const engine_link::Job& job, const EnginePalette& palette,
                             int16_t source_bits, int threads, const ReductGeometry& geometry,
                             const BYTE* source_pixels, BYTE* result_pixels, uint32_t bits,
                             BYTE* work, size_t work_bytes, const ReductCallback* hook);

}  // namespace engine

#endif  // ENGINE_ROW_MAPPER_H
