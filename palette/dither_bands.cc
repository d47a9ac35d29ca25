// The dither map and the banded diffusion on threads (see dither_bands.h).
#include "palette/dither_bands.h"

#include <string.h>

#include <algorithm>
#include <atomic>

#include "engine_link/job.h"
#include "parallel/pieces.h"

namespace palette {
namespace {

// The map's pieces: rows of about this many pixels.  Small enough that
// every thread has many, large enough that a piece's rows outweigh the
// flat-run rows its strength reads beyond its ends.
constexpr uint64_t kMapPiecePixels = uint64_t{1} << 17;

// One worker's engine job, opened on its own thread when it takes its
// first piece; worker 0 (the calling thread) uses the caller's.  A worker
// other than the caller's that finds every job of its thread taken leaves
// its pieces to the calling thread; any other failure stops the pass.
struct WorkerJob {
  engine_link::Job own;
  bool open = false;
  bool busy = false;
  int32_t code = ENGINE_OK;
};

// The job worker `w` maps with, or null when it has none to be had
// (`busy` or `code` says why).
const engine_link::Job* JobFor(WorkerJob* w, int worker, const engine_link::Job* caller,
                               const EnginePalette& palette, int source_bits) {
  if (worker == 0 && caller != nullptr) return caller;
  if (w->open) return &w->own;
  if (w->busy || w->code != ENGINE_OK) return nullptr;
  const int32_t code = w->own.Open(palette, source_bits);
  if (code == ENGINE_OK) {
    w->open = true;
    return &w->own;
  }
  if (code == ENGINE_E_BUSY && worker > 0) {
    w->busy = true;
  } else {
    w->code = code;
  }
  return nullptr;
}

// What a piece answers when its worker has no job.
parallel::Step NoJob(const WorkerJob& w) {
  return w.busy ? parallel::Step::kLeave : parallel::Step::kStop;
}

// The first failure any worker met, ENGINE_OK when none.
int32_t FirstFailure(const WorkerJob* jobs, int workers) {
  for (int w = 0; w < workers; ++w) {
    if (jobs[w].code != ENGINE_OK) return jobs[w].code;
  }
  return ENGINE_OK;
}

// An array of `count` T from `memory`, given back at the end of the scope.
template <typename T>
class Held {
 public:
  Held(WorkMemory* memory, size_t count)
      : memory_(memory), count_(count), items_(memory->Allocate<T>(count)) {}
  ~Held() { memory_->Release(items_, count_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return items_; }
  bool ok() const { return items_ != nullptr; }

 private:
  WorkMemory* memory_;
  size_t count_;
  T* items_;
};

}  // namespace

Result ComputeDitherMapOnThreads(const Picture& picture, const engine_link::Job& job,
                                 const EnginePalette& palette,
                                 int source_bits, const DitherMap& map,
                                 const DitherMapTuning& tuning, int threads, WorkMemory* memory) {
  const uint32_t width = picture.width, height = picture.height;
  if (width == 0 || height == 0) return Result();
  const uint32_t rows = parallel::RowsPerPiece(width, kMapPiecePixels);
  const uint32_t pieces = parallel::PieceCount(height, rows);
  const int workers = parallel::WorkersFor(threads, pieces);
  Held<WorkerJob> jobs(memory, static_cast<size_t>(workers));
  // Per worker: two rows above a band and one below, for the strength.
  const size_t scratch_bytes = size_t{3} * width;
  Held<uint8_t> scratch(memory, scratch_bytes * static_cast<size_t>(workers));
  if (!jobs.ok() || !scratch.ok()) return Outcome(Status::kNoMemory);

  auto span = [&](uint32_t piece, uint32_t* from, uint32_t* to) {
    *from = piece * rows;
    *to = height - *from > rows ? *from + rows : height;
  };
  auto nearest = [&](int worker, uint32_t piece) {
    WorkerJob* w = &jobs.get()[worker];
    const engine_link::Job* mapper = JobFor(w, worker, &job, palette, source_bits);
    if (mapper == nullptr) return NoJob(*w);
    uint32_t from, to;
    span(piece, &from, &to);
    const int32_t code = MapNearestRows(picture, *mapper, map, from, to);
    if (code != ENGINE_OK) {
      w->code = code;
      return parallel::Step::kStop;
    }
    return parallel::Step::kNext;
  };
  auto no_tick = [](uint32_t) { return false; };
  if (parallel::ForEachPiece(threads, pieces, nearest, no_tick) != parallel::Outcome::kDone) {
    const int32_t code = FirstFailure(jobs.get(), workers);
    return EngineFailure(code != ENGINE_OK ? code : ENGINE_E_BUSY);
  }
  auto strength = [&](int worker, uint32_t piece) {
    uint8_t* mine = scratch.get() + scratch_bytes * static_cast<size_t>(worker);
    uint32_t from, to;
    span(piece, &from, &to);
    ComputeStrengthRows(picture, map, tuning, from, to, mine, mine + 2 * size_t{width});
    return parallel::Step::kNext;
  };
  parallel::ForEachPiece(threads, pieces, strength, no_tick);
  return Result();
}

Result DitherInBands(const DitherContext& context, const engine_link::Job& job,
                     const EnginePalette& palette, int source_bits, const DitherTuning& tuning,
                     const DitherSpread& spread, WorkMemory* memory, RowSink sink, void* sink_user,
                     ProgressMeter* meter) {
  const int threads = spread.threads;
  const bool direct = spread.rows != nullptr;
  const uint32_t width = context.picture.width, height = context.picture.height;
  if (height == 0) return Result();
  const uint32_t rows = parallel::RowsPerPiece(width, tuning.band_pixels);
  const uint32_t bands = parallel::PieceCount(height, rows);
  const uint32_t warm_rows = tuning.warm_rows > 0 ? static_cast<uint32_t>(tuning.warm_rows) : 0;
  const uint32_t reach = StrengthReach(tuning.map);
  const int workers = parallel::WorkersFor(threads, bands);
  const size_t row_values = (size_t{width} + 2) * kErrorChannels;
  // A band's map: the nearest entries of its rows, the rows it warms with
  // and the rows its strength reads beyond both ends; the strength of its
  // rows and its warming rows.
  const uint64_t diffused_rows = std::min<uint64_t>(uint64_t{rows} + warm_rows, height);
  const uint64_t mapped_rows = std::min<uint64_t>(diffused_rows + 2 * uint64_t{reach}, height);
  const size_t nearest_bytes = static_cast<size_t>(mapped_rows) * width;
  // Rows written where they belong hold their own strength until then:
  // only the warming rows' needs room here.
  const size_t strength_bytes =
      static_cast<size_t>(direct ? std::min<uint64_t>(warm_rows, height) : diffused_rows) * width;
  // Per worker: two error rows, one row of thrown-away indices, the band's
  // map, and the strength's scratch (two rows above a band, one below).
  const size_t worker_bytes = nearest_bytes + strength_bytes + size_t{4} * width;
  Held<WorkerJob> jobs(memory, static_cast<size_t>(workers));
  Held<int32_t> errors(memory, 2 * row_values * static_cast<size_t>(workers));
  Held<uint8_t> bytes(memory, worker_bytes * static_cast<size_t>(workers));
  // Each band's indices from when it starts until they are sent.
  Held<uint8_t*> indices(memory, bands);
  Held<std::atomic<bool>> done(memory, bands);
  if (!jobs.ok() || !errors.ok() || !bytes.ok() || !indices.ok() || !done.ok())
    return Outcome(Status::kNoMemory);
  for (uint32_t b = 0; b < bands; ++b) {
    done.get()[b].store(false, std::memory_order_relaxed);
    indices.get()[b] = nullptr;
  }
  auto band_rows = [&](uint32_t piece) {
    const uint32_t from = piece * rows;
    return height - from > rows ? rows : height - from;
  };
  // Every band's indices still held go back, whatever the outcome.
  struct Outputs {
    WorkMemory* memory;
    uint8_t** of;
    uint32_t bands, rows, width;
    ~Outputs() {
      for (uint32_t b = 0; b < bands; ++b) memory->Release(of[b], size_t{rows} * width);
    }
  } outputs = {memory, indices.get(), bands, rows, width};

  // Rows finished in every band, for the progress; a cancel heard on the
  // calling thread stops the others at their next row.
  std::atomic<uint64_t> rows_done{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> out_of_memory{false};
  bool cancelled = false;
  uint32_t sent = 0;
  // On the calling thread: every band done, in order, to the sink, and its
  // indices given back.
  auto send = [&]() {
    if (direct) return;
    while (sent < bands && done.get()[sent].load(std::memory_order_acquire)) {
      const uint32_t from = sent * rows;
      const uint8_t* band = indices.get()[sent];
      for (uint32_t y = 0; y < band_rows(sent); ++y)
        sink(sink_user, from + y, band + size_t{y} * width, width);
      memory->Release(indices.get()[sent], size_t{rows} * width);
      indices.get()[sent] = nullptr;
      ++sent;
    }
  };
  // On the calling thread: the progress of the rows done (never 100), and
  // whether the hook cancels.
  auto report = [&]() {
    const uint64_t finished = rows_done.load(std::memory_order_relaxed);
    if (finished >= height) return false;
    if (meter->Report(kDitherMapPercent +
                      static_cast<int>(uint64_t{100 - kDitherMapPercent} * finished / height))) {
      cancelled = true;
      stop.store(true, std::memory_order_relaxed);
    }
    return cancelled;
  };

  auto band = [&](int worker, uint32_t piece) {
    WorkerJob* w = &jobs.get()[worker];
    const engine_link::Job* mapper = JobFor(w, worker, &job, palette, source_bits);
    if (mapper == nullptr) return NoJob(*w);
    if (stop.load(std::memory_order_relaxed)) return parallel::Step::kStop;
    uint8_t* out = nullptr;
    if (!direct) {
      out = memory->Allocate<uint8_t>(size_t{rows} * width);
      if (out == nullptr) {
        out_of_memory.store(true, std::memory_order_relaxed);
        return parallel::Step::kStop;
      }
      indices.get()[piece] = out;
    }
    ErrorRows mine;
    mine.current = errors.get() + 2 * row_values * static_cast<size_t>(worker);
    mine.below = mine.current + row_values;
    mine.values = row_values;
    uint8_t* own = bytes.get() + worker_bytes * static_cast<size_t>(worker);
    uint8_t* warm = own + nearest_bytes + strength_bytes;
    uint8_t* above = warm + width;
    uint8_t* down = above + 2 * size_t{width};
    const uint32_t from = piece * rows;
    const uint32_t to = from + band_rows(piece);
    const uint32_t start = from > warm_rows ? from - warm_rows : 0;
    // The band's own map: the rows the whole picture's map would give them.
    DitherContext band_context = context;
    DitherMap& map = band_context.map;
    map.nearest = own;
    map.nearest_first = start > reach ? start - reach : 0;
    map.strength = own + nearest_bytes;
    map.strength_first = start;
    if (direct) {
      map.later = spread.rows + size_t{from} * spread.stride;
      map.later_stride = spread.stride;
      map.later_first = from;
    }
    const uint32_t mapped_to = height - to > reach ? to + reach : height;
    int32_t code = MapNearestRows(context.picture, *mapper, map, map.nearest_first, mapped_to);
    if (code != ENGINE_OK) {
      w->code = code;
      return parallel::Step::kStop;
    }
    ComputeStrengthRows(context.picture, map, tuning.map, start, to, above, down);
    ClearErrors(&mine);
    for (uint32_t y = start; y < to; ++y) {
      if (stop.load(std::memory_order_relaxed)) return parallel::Step::kStop;
      uint8_t* row = y < from ? warm
                     : direct ? spread.rows + size_t{y} * spread.stride
                              : out + size_t{y - from} * width;
      code = DitherRow(band_context, *mapper, y, &mine, row);
      if (code != ENGINE_OK) {
        w->code = code;
        return parallel::Step::kStop;
      }
      if (y < from) continue;
      if (direct && spread.stride > width) memset(row + width, 0, spread.stride - width);
      rows_done.fetch_add(1, std::memory_order_relaxed);
      // The calling thread hears the hook after each of its rows, so that
      // a picture of one band or few still reports as it goes.
      if (worker == 0 && report()) return parallel::Step::kStop;
    }
    done.get()[piece].store(true, std::memory_order_release);
    if (worker == 0) send();
    return parallel::Step::kNext;
  };
  auto tick = [&](uint32_t) {
    send();
    return report();
  };
  // Rows written where they belong wait for no band above them: each
  // worker then takes a run of neighbouring bands, whose colours its
  // engine job has mostly seen already (a smaller cache, filled once).
  // Rows sent in order go band by band to whichever worker is free, so that
  // the bands done early are the ones the sink takes next.
  const parallel::Outcome outcome = parallel::ForEachPiece(
      threads, bands, band, tick, direct ? parallel::Order::kRuns : parallel::Order::kShared);
  if (cancelled || outcome == parallel::Outcome::kStopped) return Outcome(Status::kCancelled);
  if (outcome == parallel::Outcome::kFailed) {
    if (out_of_memory.load(std::memory_order_relaxed)) return Outcome(Status::kNoMemory);
    const int32_t code = FirstFailure(jobs.get(), workers);
    return EngineFailure(code != ENGINE_OK ? code : ENGINE_E_BUSY);
  }
  send();
  return Result();
}

}  // namespace palette
