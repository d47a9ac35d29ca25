// The rows of a nearest mapping in bands over threads.
//
// The picture is cut into bands of whole rows, about kBandPixels pixels
// each, by its width alone (parallel/pieces.h), so the split is the same
// for every thread count; a band's rows are mapped and packed exactly as
// MapRows maps them, into their own place in the result, so the bytes are
// too.  The calling thread maps through the request's job; every other
// worker opens a job of its own on the same palette, on its own thread
// (each thread may hold three), when it takes its first band.  A worker
// that finds the engine busy leaves its band to the calling thread.
// Progress is reported, and a cancel heard, on the calling thread after
// each band it maps: the share of the rows finished by then.
#include "engine/row_mapper.h"
#include "frame/progress.h"
#include "parallel/pieces.h"

namespace engine {
namespace {

constexpr uint64_t kBandPixels = 1u << 16;

struct BandWorker {
  engine_link::Job job;
  bool open = false;
  int32_t code = ENGINE_OK;
};

}  // namespace

uint32_t BandRows(const ReductGeometry& geometry) {
  return parallel::RowsPerPiece(geometry.source_width, kBandPixels);
}

int BandWorkers(int threads, const ReductGeometry& geometry) {
  return parallel::WorkersFor(threads,
                              parallel::PieceCount(geometry.source_height, BandRows(geometry)));
}

RowLoopResult MapRowsInBands(const engine_link::Job& job, const EnginePalette& palette,
                             int16_t source_bits, int threads, const ReductGeometry& geometry,
                             const BYTE* source_pixels, BYTE* result_pixels, uint32_t bits,
                             BYTE* work, size_t work_bytes, const ReductCallback* hook) {
  const uint32_t width = geometry.source_width;
  const uint32_t height = geometry.source_height;
  const uint32_t rows = BandRows(geometry);
  const uint32_t bands = parallel::PieceCount(height, rows);
  const int workers = BandWorkers(threads, geometry);
  BandWorker crew[parallel::kMaxThreads];
  ProgressReporter progress(hook);

  auto body = [&](int worker, uint32_t band) {
    BandWorker& w = crew[worker];
    const engine_link::Job* mapper = &job;
    if (worker > 0) {
      if (!w.open) {
        const int32_t code = w.job.Open(palette, source_bits);
        if (code == ENGINE_E_BUSY) return parallel::Step::kLeave;
        if (code != ENGINE_OK) {
          w.code = code;
          return parallel::Step::kStop;
        }
        w.open = true;
      }
      mapper = &w.job;
    }
    BYTE* own_work = work == nullptr ? nullptr : work + work_bytes * static_cast<size_t>(worker);
    const uint32_t first = band * rows;
    const uint32_t end = height - first < rows ? height : first + rows;
    for (uint32_t y = first; y < end; ++y) {
      const BYTE* source = source_pixels + static_cast<size_t>(y) * geometry.source_stride;
      BYTE* result = result_pixels + static_cast<size_t>(y) * geometry.dest_stride;
      BYTE* target = bits == 8 ? result : own_work;
      // In pieces of at most the engine's width, as MapRows maps a row.
      w.code = mapper->Map(target, source, width);
      if (w.code != ENGINE_OK) return parallel::Step::kStop;
      WriteIndexRow(own_work, width, bits, geometry.dest_stride, result);
    }
    return parallel::Step::kNext;
  };
  auto tick = [&](uint32_t finished) {
    if (!progress.active()) return false;
    const uint64_t done = static_cast<uint64_t>(finished) * rows;
    const uint64_t last = done < height ? done : height;
    return progress.Report(ProgressReporter::Percent(last - 1, height));
  };
  const parallel::Outcome outcome =
      parallel::ForEachPiece(workers, bands, body, tick, parallel::Order::kRuns);
  if (outcome == parallel::Outcome::kStopped) return RowLoopResult{ENGINE_OK, true};
  for (int w = 0; w < workers; ++w) {
    if (crew[w].code != ENGINE_OK) return RowLoopResult{crew[w].code, false};
  }
  return RowLoopResult{ENGINE_OK, false};
}

}  // namespace engine
