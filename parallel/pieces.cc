// Work spread over threads (pieces.h says what and why).
#include "parallel/pieces.h"

#include <atomic>
#include <thread>

namespace parallel {
namespace {

struct Shared {
  uint32_t pieces;
  PieceProc body;
  void* context;
  std::atomic<uint32_t> next{0};
  std::atomic<uint32_t> finished{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
};

// Takes the next piece and runs it; false when there is none left or the
// job stopped.
bool RunOne(Shared* shared, int worker) {
  if (shared->stop.load(std::memory_order_acquire)) return false;
  const uint32_t piece = shared->next.fetch_add(1, std::memory_order_relaxed);
  if (piece >= shared->pieces) return false;
  if (!shared->body(shared->context, worker, piece)) {
    shared->failed.store(true, std::memory_order_relaxed);
    shared->stop.store(true, std::memory_order_release);
  }
  shared->finished.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void WorkerLoop(Shared* shared, int worker) {
  while (RunOne(shared, worker)) {
  }
}

}  // namespace

int ClampThreads(int threads) {
  if (threads < 1) return 1;
  return threads > kMaxThreads ? kMaxThreads : threads;
}

int WorkersFor(int threads, uint32_t pieces) {
  const int clamped = ClampThreads(threads);
  if (pieces < static_cast<uint32_t>(clamped)) return pieces == 0 ? 1 : static_cast<int>(pieces);
  return clamped;
}

uint32_t PieceCount(uint64_t total, uint64_t per_piece) {
  if (per_piece == 0) per_piece = 1;
  const uint64_t count = (total + per_piece - 1) / per_piece;
  return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

uint32_t RowsPerPiece(uint32_t width, uint64_t pixels) {
  if (width == 0) return 0xFFFFFFFFu;
  const uint64_t rows = pixels / width;
  if (rows == 0) return 1;
  return rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rows);
}

Outcome RunPieces(int threads, uint32_t pieces, PieceProc body, void* context, TickProc tick,
                  void* tick_context) {
  Shared shared;
  shared.pieces = pieces;
  shared.body = body;
  shared.context = context;

  const int workers = WorkersFor(threads, pieces);
  std::thread started[kMaxThreads];
  int count = 0;
  for (int w = 1; w < workers; ++w) {
    try {
      started[count] = std::thread(WorkerLoop, &shared, w);
      ++count;
    } catch (...) {
      break;  // the threads already started and this one share the pieces
    }
  }

  bool stopped = false;
  while (RunOne(&shared, 0)) {
    if (tick != nullptr && tick(tick_context, shared.finished.load(std::memory_order_acquire))) {
      stopped = true;
      shared.stop.store(true, std::memory_order_release);
    }
  }
  for (int i = 0; i < count; ++i) started[i].join();

  if (shared.failed.load(std::memory_order_relaxed)) return Outcome::kFailed;
  return stopped ? Outcome::kStopped : Outcome::kDone;
}

}  // namespace parallel
