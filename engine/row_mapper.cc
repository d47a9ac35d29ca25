/*
 * Turns source rows into packed index rows, either by mapping them through an engine job or by
 * taking finished indices from a sink call. Both paths end in WriteIndexRow, which packs and pads.
 * At 8 bits the indices go straight into the result row and no work row exists; at 4 and 1 bits
 * they pass through a work row, which each row overwrites.
 */
#include "engine/row_mapper.h"

#include <cstring>

#include "engine_link/engine_api.h"
#include "frame/progress.h"

namespace engine {

namespace {

// The most indices a last byte can lack: at 1 bit, a width of 9 leaves one pixel in the second
// byte and seven places empty.
constexpr uint32_t kSpareIndices = 7;

// Two indices a byte, the first in the high nibble.
void PackNibbles(const BYTE* work, uint32_t width, BYTE* out) {
  // Rounds up, so an odd width reads one index past the row: width 5 gives 3 bytes and reads
  // work[5].
  const uint32_t bytes = (width + 1) / 2;
  for (uint32_t k = 0; k < bytes; ++k)
    out[k] = static_cast<BYTE>((work[2 * k] & 0x0F) << 4 | (work[2 * k + 1] & 0x0F));
}

// Eight indices a byte, the first in bit 7.
void PackBits(const BYTE* work, uint32_t width, BYTE* out) {
  // Width 9 gives 2 bytes and reads up to work[15], which is the last of the seven spare indices.
  const uint32_t bytes = (width + 7) / 8;
  for (uint32_t k = 0; k < bytes; ++k) {
    const BYTE* w = work + 8 * k;
    out[k] = static_cast<BYTE>((w[0] & 1) << 7 | (w[1] & 1) << 6 | (w[2] & 1) << 5 |
                               (w[3] & 1) << 4 | (w[4] & 1) << 3 | (w[5] & 1) << 2 |
                               (w[6] & 1) << 1 | (w[7] & 1));
  }
}

}  // namespace

WorkRow::WorkRow(uint32_t width, bool wanted) {
  if (!wanted) return;
  block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(width) + kSpareIndices + 1);
  if (block_ == nullptr) return;
  bytes_ = static_cast<BYTE*>(GlobalLock(block_));
  if (bytes_ == nullptr) {
    // A block that cannot be locked is given back at once, so a null bytes() means there is
    // nothing left to release.
    GlobalFree(block_);
    block_ = nullptr;
  }
}

WorkRow::~WorkRow() {
  if (block_ == nullptr) return;
  GlobalUnlock(block_);
  GlobalFree(block_);
}

void WriteIndexRow(BYTE* work, uint32_t width, uint32_t bits, uint32_t stride, BYTE* result) {
  if (bits != 8) {
    // The engine writes exactly `width` bytes; the partners a last byte
    // lacks are set to 0, so the bits that stand for no pixel are 0.
    std::memset(work + width, 0, kSpareIndices);
    if (bits == 4) {
      PackNibbles(work, width, result);
    } else {
      PackBits(work, width, result);
    }
  }
  // Bytes that hold pixels, rounded up: 5 pixels at 4 bits use 3, so a stride of 4 leaves one byte
  // to clear. The product is taken in 64 bits so that a large width cannot wrap.
  const uint32_t used = static_cast<uint32_t>((static_cast<uint64_t>(bits) * width + 7) / 8);
  if (stride > used) std::memset(result + used, 0, stride - used);
}

RowLoopResult MapRows(const engine_link::Job& job, const ReductGeometry& geometry,
                      const BYTE* source_pixels, BYTE* result_pixels, uint32_t bits,
                      BYTE* work, const ReductCallback* hook) {
  const uint32_t width = geometry.source_width;
  const uint32_t height = geometry.source_height;
  ProgressReporter progress(hook);

  const BYTE* source = source_pixels;
  BYTE* result = result_pixels;
  for (uint32_t y = 0; y < height; ++y) {
    BYTE* target = bits == 8 ? result : work;
    const int32_t code = job.Map(target, source, width);
    // Rows already written stay in the result when a later one fails.
    if (code != ENGINE_OK) return RowLoopResult{code, false};
    WriteIndexRow(work, width, bits, geometry.dest_stride, result);
    source += geometry.source_stride;
    result += geometry.dest_stride;
    // The row is complete before it is reported, so a cancel on the last row still answers
    // canceled although the whole picture is written.
    if (progress.active() &&
        progress.Report(ProgressReporter::Percent(y, height)))
      return RowLoopResult{ENGINE_OK, true};
  }
  return RowLoopResult{ENGINE_OK, false};
}

StatusCode CheckEngineLimits(const ReductRequest& request) {
  const ReductGeometry& geometry = request.geometry;
  if (geometry.source_width > kEngineMaxWidth && !request.wide_rows) return RDE_WIDTH_LIMIT;
  if (geometry.source_height > kEngineMaxHeight) return RDE_HEIGHT_LIMIT;
  return RDE_OK;
}

StatusCode MapWithEngineJob(const ReductRequest& request, int32_t palette_code,
                            const EnginePalette* palette, int16_t source_bits) {
  // Held from here, so that every way out below closes exactly once: the
  // null handle when no palette or no job was had.
  engine_link::Job job;
  if (palette_code != ENGINE_OK) return engine_link::StatusFromEngine(palette_code);
  // Filled before the job is opened, so a failed open leaves the colour table already written.
  std::memcpy(request.color_table, palette->entries, 4 * static_cast<size_t>(request.color_count));
  const int32_t code = job.Open(*palette, source_bits);
  if (code != ENGINE_OK) return engine_link::StatusFromEngine(code);

  const uint32_t bits = request.bits_per_pixel;
  // One work row for each worker (one for the calling thread alone), taken
  // here on the calling thread.
  const int workers = request.threads > 1 ? BandWorkers(request.threads, request.geometry) : 1;
  const size_t work_bytes = static_cast<size_t>(request.geometry.source_width) + kSpareIndices + 1;
  // WorkRow adds the spare bytes itself, so they are taken off here once. With width 100 and 3
  // workers, work_bytes is 108, the argument is 316 and the block comes to 324, three full rows.
  WorkRow work(static_cast<uint32_t>(work_bytes * static_cast<size_t>(workers) - kSpareIndices - 1),
               bits != 8);
  if (bits != 8 && work.bytes() == nullptr) return RDE_NO_MEMORY;
  const RowLoopResult rows =
      workers > 1 ? MapRowsInBands(job, *palette, source_bits, request.threads, request.geometry,
                                   request.source_pixels, request.result_pixels, bits,
                                   work.bytes(), work_bytes, request.hook)
                  : MapRows(job, request.geometry, request.source_pixels,
                            request.result_pixels, bits, work.bytes(), request.hook);
  // The job is closed first, then the work row goes with `work`.
  job.Close();
  return rows.canceled ? RDE_CANCELED : engine_link::StatusFromEngine(rows.engine_code);
}

// The row's place is computed from y alone, so rows need not arrive in order. Calls that share one
// writer at 4 or 1 bits must not overlap, because they share its work row.
void WriteIndexRowTo(void* user, uint32_t y, const uint8_t* indices, uint32_t width) {
  const IndexRowWriter& writer = *static_cast<const IndexRowWriter*>(user);
  const ReductRequest& request = *writer.request;
  BYTE* row = request.result_pixels + static_cast<size_t>(y) * request.geometry.dest_stride;
  BYTE* work = request.bits_per_pixel == 8 ? row : writer.work;
  // The copy is needed because the indices are read-only and packing clears bytes past the width.
  // A zero width skips it, as memcpy needs valid pointers even for no bytes.
  if (width != 0) std::memcpy(work, indices, width);
  WriteIndexRow(work, width, request.bits_per_pixel, request.geometry.dest_stride, row);
}

}  // namespace engine
