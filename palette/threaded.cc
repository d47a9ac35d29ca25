// The palette search's passes in pieces (threaded.h says what and why).
#include "palette/threaded.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "engine_link/job.h"
#include "parallel/pieces.h"

namespace palette {
namespace {

// The most workers that fill histograms of their own; beyond eight the
// merges, one at a time, cost more than the extra bands save.
constexpr int kMaxHistogramWorkers = 8;
// A worker's own histogram holds this share of the cell budget and is
// absorbed into the picture's whenever it is full: the workers together
// hold one budget's worth of cells more, not one each (some 16 MB each at
// the default).
constexpr uint32_t kWorkerBudgetShare = 8;

// One worker of a pass that maps through the engine.
struct MapWorker {
  engine_link::Job job;
  bool open = false;
  bool busy = false;           // the engine had no job for this thread
  int32_t code = ENGINE_OK;    // the failure that stopped it
  GroupSums sums;
  uint8_t* indices = nullptr;  // a row's indices (the pixel pass)
};

// The job of `worker` on the centres, opened on its first piece.  A worker
// other than the calling thread's that finds the engine busy (every job of
// the process taken) leaves its pieces to the calling thread (`busy`);
// any other failure stops the pass.
bool EnsureJob(MapWorker* w, int worker, const Rgb* centres, int count) {
  if (w->open) return true;
  if (w->busy) return false;
  const int32_t code = w->job.Open(centres, count);
  if (code == ENGINE_OK) {
    w->open = true;
    return true;
  }
  if (code == ENGINE_E_BUSY && worker > 0) {
    w->busy = true;
  } else {
    w->code = code;
  }
  return false;
}

// The workers of a mapping pass, taken from `memory` on the calling thread
// and given back on every way out.
class MapCrew {
 public:
  // `row_bytes` of indices for each worker (0: none).
  MapCrew(WorkMemory* memory, int workers, size_t row_bytes)
      : memory_(memory), workers_(workers), row_bytes_(row_bytes) {}
  ~MapCrew() {
    if (crew_ != nullptr) {
      for (int w = 0; w < workers_; ++w) memory_->Release(crew_[w].indices, row_bytes_);
    }
    memory_->Release(crew_, static_cast<size_t>(workers_));
  }
  MapCrew(const MapCrew&) = delete;
  MapCrew& operator=(const MapCrew&) = delete;

  bool Init() {
    crew_ = memory_->Allocate<MapWorker>(static_cast<size_t>(workers_));
    if (crew_ == nullptr) return false;
    for (int w = 0; w < workers_ && row_bytes_ > 0; ++w) {
      crew_[w].indices = memory_->Allocate<uint8_t>(row_bytes_);
      if (crew_[w].indices == nullptr) return false;
    }
    return true;
  }

  MapWorker& operator[](int worker) { return crew_[worker]; }
  int workers() const { return workers_; }
  // The first failure in worker order, ENGINE_OK when there was none.
  int32_t FirstCode() const {
    for (int w = 0; w < workers_; ++w) {
      if (crew_[w].code != ENGINE_OK) return crew_[w].code;
    }
    return ENGINE_OK;
  }

  // The workers' sums added up in worker order.
  void Total(GroupSums* groups) const {
    *groups = GroupSums();
    for (int w = 0; w < workers_; ++w) {
      for (int i = 0; i < kMaxColours; ++i) groups->of[i].Add(crew_[w].sums.of[i]);
    }
  }

 private:
  WorkMemory* memory_;
  int workers_;
  size_t row_bytes_;
  MapWorker* crew_ = nullptr;
};

// Runs `piece_body(worker, piece) -> bool` over the pieces, each worker
// through its own job; a worker that finds the engine busy leaves its piece
// to the calling thread.  The status of the pass.
template <typename PieceBody>
Result RunMapPass(MapCrew* crew, int threads, uint32_t pieces, const Rgb* centres,
                  int centre_count, const PassProgress* progress, PieceBody& piece_body) {
  auto body = [&](int worker, uint32_t piece) {
    MapWorker& w = (*crew)[worker];
    if (!EnsureJob(&w, worker, centres, centre_count)) {
      return w.busy ? parallel::Step::kLeave : parallel::Step::kStop;
    }
    return piece_body(worker, piece) ? parallel::Step::kNext : parallel::Step::kStop;
  };
  auto tick = [&](uint32_t finished) {
    return progress != nullptr &&
           progress->meter->ReportShare(progress->from, progress->to, finished, pieces);
  };
  const parallel::Outcome outcome = parallel::ForEachPiece(threads, pieces, body, tick);
  if (outcome == parallel::Outcome::kStopped) return Outcome(Status::kCancelled);
  if (outcome == parallel::Outcome::kFailed) return EngineFailure(crew->FirstCode());
  return Result();
}

}  // namespace

Result FillHistogramInPieces(const Picture& picture, uint32_t budget, int threads,
                             WorkMemory* memory, const PassProgress& progress,
                             Histogram* histogram, const uint8_t* weights) {
  const uint32_t rows = parallel::RowsPerPiece(picture.width, kPiecePixels);
  const uint32_t pieces = parallel::PieceCount(picture.height, rows);
  int workers = parallel::WorkersFor(threads, pieces);
  if (workers > kMaxHistogramWorkers) workers = kMaxHistogramWorkers;

  // One worker fills the caller's histogram.  Several each fill one of
  // their own (made on their own thread, so that its pages are touched
  // there), a share of the budget, and empty it into the caller's whenever
  // it is full, and at the end: the caller's is then the histogram of every
  // pixel, whatever the order of the merges, since its bits are the most
  // that hold every colour seen within the budget and its moments are
  // exact sums.  A worker's own never coarsens (it is emptied first), and
  // starts again at the caller's bits, so that it merges as much as the
  // caller's will.
  const bool apart = workers > 1;
  const uint32_t own_budget =
      apart ? std::max<uint32_t>(Histogram::kMinCells, budget / kWorkerBudgetShare) : budget;
  Histogram* own[kMaxHistogramWorkers] = {apart ? nullptr : histogram};
  std::mutex merging;
  auto empty = [&](Histogram* mine) {
    std::lock_guard<std::mutex> lock(merging);
    histogram->Absorb(*mine);
    mine->Clear(histogram->bits());
  };
  auto body = [&](int worker, uint32_t piece) {
    if (own[worker] == nullptr) {
      own[worker] = new (std::nothrow) Histogram(memory);
      if (own[worker] == nullptr || !own[worker]->Init(own_budget)) {
        return parallel::Step::kStop;
      }
    }
    Histogram* mine = own[worker];
    const uint32_t first = piece * rows;
    const uint32_t end = picture.height - first < rows ? picture.height : first + rows;
    for (uint32_t y = first; y < end; ++y) {
      const uint8_t* row = picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
      const uint8_t* row_weights = weights != nullptr ? weights + size_t{picture.width} * y : nullptr;
      if (!apart) {
        mine->AddRow(row, picture.width, row_weights);
        continue;
      }
      // A stretch of the row that cannot outgrow what the histogram has
      // room for: each pixel adds one cell at most.
      for (uint32_t x = 0; x < picture.width;) {
        if (mine->size() == mine->capacity()) empty(mine);
        const uint32_t n = std::min(mine->capacity() - mine->size(), picture.width - x);
        mine->AddRow(row + size_t{3} * x, n, row_weights != nullptr ? row_weights + x : nullptr);
        x += n;
      }
    }
    return parallel::Step::kNext;
  };
  auto tick = [&](uint32_t finished) {
    return progress.meter->ReportShare(progress.from, progress.to, finished, pieces);
  };
  // Each worker a run of neighbouring bands: fewer colours each, so fewer
  // merges and faster histograms than bands from all over the picture.
  const parallel::Outcome outcome =
      parallel::ForEachPiece(workers, pieces, body, tick, parallel::Order::kRuns);
  Result result;
  if (outcome == parallel::Outcome::kStopped) result = Outcome(Status::kCancelled);
  if (outcome == parallel::Outcome::kFailed) result = Outcome(Status::kNoMemory);
  if (apart) {
    for (int w = 0; w < workers; ++w) {
      if (result.status == Status::kOk && own[w] != nullptr) histogram->Absorb(*own[w]);
      delete own[w];
    }
  }
  if (result.status == Status::kOk && pieces == 0 &&
      progress.meter->ReportShare(progress.from, progress.to, 0, 0)) {
    result = Outcome(Status::kCancelled);
  }
  return result;
}

int32_t AssignCellsInPieces(const Rgb* centres, int centre_count, const uint8_t* bgr,
                            const HistogramCell* cells, uint32_t count, int threads,
                            uint8_t* assigned, GroupSums* groups) {
  const uint32_t pieces = parallel::PieceCount(count, kPieceCells);
  WorkMemory memory;
  MapCrew crew(&memory, parallel::WorkersFor(threads, pieces), 0);
  if (!crew.Init()) return ENGINE_E_NO_MEMORY;
  auto piece_body = [&](int worker, uint32_t piece) {
    MapWorker& w = crew[worker];
    const uint32_t first = piece * kPieceCells;
    const uint32_t n = count - first < kPieceCells ? count - first : kPieceCells;
    w.code = w.job.Map(assigned + first, bgr + size_t{3} * first, n);
    if (w.code != ENGINE_OK) return false;
    for (uint32_t i = first; i < first + n; ++i) w.sums.of[assigned[i]].Add(cells[i].moments);
    return true;
  };
  const Result result =
      RunMapPass(&crew, threads, pieces, centres, centre_count, nullptr, piece_body);
  if (result.status != Status::kOk) return result.engine_code;
  crew.Total(groups);
  return ENGINE_OK;
}

Result SumPixelsInPieces(const Picture& picture, const Rgb* centres, int centre_count,
                         int threads, WorkMemory* memory, const PassProgress& progress,
                         GroupSums* groups, const uint8_t* weights) {
  const uint32_t rows = parallel::RowsPerPiece(picture.width, kPiecePixels);
  const uint32_t pieces = parallel::PieceCount(picture.height, rows);
  const uint32_t part_width =
      picture.width < ENGINE_MAX_WIDTH ? picture.width : uint32_t{ENGINE_MAX_WIDTH};
  MapCrew crew(memory, parallel::WorkersFor(threads, pieces), part_width);
  const bool made = crew.Init();
  Result result = made ? Result() : Outcome(Status::kNoMemory);
  if (made) {
    auto piece_body = [&](int worker, uint32_t piece) {
      MapWorker& w = crew[worker];
      const uint32_t first = piece * rows;
      const uint32_t end = picture.height - first < rows ? picture.height : first + rows;
      for (uint32_t y = first; y < end; ++y) {
        const uint8_t* row = picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
        for (uint32_t x = 0; x < picture.width; x += part_width) {
          const uint32_t width = picture.width - x < part_width ? picture.width - x : part_width;
          const uint8_t* p = row + size_t{3} * x;
          const uint8_t* weight =
              weights != nullptr ? weights + size_t{picture.width} * y + x : nullptr;
          w.code = w.job.Map(w.indices, p, width);
          if (w.code != ENGINE_OK) return false;
          for (uint32_t i = 0; i < width; ++i, p += 3) {
            const uint32_t rgb[3] = {p[2], p[1], p[0]};
            w.sums.of[w.indices[i]].AddPoint(rgb, weight != nullptr ? weight[i] : 1);
          }
        }
      }
      return true;
    };
    result = RunMapPass(&crew, threads, pieces, centres, centre_count, &progress, piece_body);
    if (result.status == Status::kOk) crew.Total(groups);
  }
  return result;
}

}  // namespace palette
