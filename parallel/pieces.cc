// Work spread over threads (pieces.h says what and why).
#include "parallel/pieces.h"

#include <atomic>
#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace parallel {
namespace {

constexpr uint32_t kNoPiece = 0xFFFFFFFFu;

struct Shared {
  uint32_t pieces;
  PieceProc body;
  void* context;
  std::atomic<uint32_t> next{0};
  // In runs: worker w takes pieces from its own next_of[w] up to end_of[w].
  bool runs = false;
  uint32_t next_of[kMaxThreads];
  uint32_t end_of[kMaxThreads];
  std::atomic<uint32_t> finished{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::atomic<int> running{0};  // started threads still taking pieces
  // The piece each worker left, kNoPiece for none; each written by its
  // worker only, read after the join.
  uint32_t left[kMaxThreads];
};

void Fail(Shared* shared) {
  shared->failed.store(true, std::memory_order_relaxed);
  shared->stop.store(true, std::memory_order_release);
}

// Takes the next piece and runs it; false when there is none left, the job
// stopped, or this worker left its piece.
bool RunOne(Shared* shared, int worker) {
  if (shared->stop.load(std::memory_order_acquire)) return false;
  uint32_t piece;
  if (shared->runs) {
    if (shared->next_of[worker] >= shared->end_of[worker]) return false;
    piece = shared->next_of[worker]++;
  } else {
    piece = shared->next.fetch_add(1, std::memory_order_relaxed);
    if (piece >= shared->pieces) return false;
  }
  const Step step = shared->body(shared->context, worker, piece);
  if (step == Step::kLeave && worker > 0) {
    shared->left[worker] = piece;
    return false;
  }
  if (step != Step::kNext) Fail(shared);
  shared->finished.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void WorkerLoop(Shared* shared, int worker) {
  while (RunOne(shared, worker)) {
  }
  shared->running.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace

int ClampThreads(int threads) {
  if (threads < 1) return 1;
  return threads > kMaxThreads ? kMaxThreads : threads;
}

// The processors the process may run on: its CPU affinity where the system
// keeps one (a process under taskset, or in a container limited to a few
// cores, runs on fewer than the machine has, and one thread for each of the
// machine's would crowd them), else the machine's count.
int ProcessorCount() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return ClampThreads(count);
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return ClampThreads(CPU_COUNT(&set));
#endif
  return ClampThreads(static_cast<int>(std::thread::hardware_concurrency()));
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
                  void* tick_context, Order order) {
  Shared shared;
  shared.pieces = pieces;
  shared.body = body;
  shared.context = context;
  for (uint32_t& piece : shared.left) piece = kNoPiece;

  const int workers = WorkersFor(threads, pieces);
  shared.runs = order == Order::kRuns;
  for (int w = 0; w < workers; ++w) {
    shared.next_of[w] = static_cast<uint32_t>(uint64_t{pieces} * static_cast<uint64_t>(w) / workers);
    shared.end_of[w] =
        static_cast<uint32_t>(uint64_t{pieces} * static_cast<uint64_t>(w + 1) / workers);
  }
  std::thread started[kMaxThreads];
  int count = 0;
  for (int w = 1; w < workers; ++w) {
    shared.running.fetch_add(1, std::memory_order_acq_rel);
    try {
      started[count] = std::thread(WorkerLoop, &shared, w);
      ++count;
    } catch (...) {
      shared.running.fetch_sub(1, std::memory_order_acq_rel);
      // The threads already started and this one share the pieces; in
      // runs, the runs of the workers not started go to the calling thread
      // (below).
      break;
    }
  }

  bool stopped = false;
  // Worker 0's run, then in runs those of the workers that did not start.
  for (int run = 0; run == 0 || (shared.runs && run < workers); run = run == 0 ? count + 1 : run + 1) {
    if (run > 0) {
      shared.next_of[0] = shared.next_of[run];
      shared.end_of[0] = shared.end_of[run];
    }
    while (RunOne(&shared, 0)) {
      if (tick != nullptr && tick(tick_context, shared.finished.load(std::memory_order_acquire))) {
        stopped = true;
        shared.stop.store(true, std::memory_order_release);
      }
    }
  }
  // While the others finish, the calling thread goes on reporting what
  // they finish (it may have run few pieces, or none), so that progress and
  // a cancel are heard however the threads were scheduled.
  uint32_t told = shared.finished.load(std::memory_order_acquire);
  while (tick != nullptr && !stopped && shared.running.load(std::memory_order_acquire) > 0) {
    const uint32_t finished = shared.finished.load(std::memory_order_acquire);
    if (finished != told) {
      told = finished;
      if (tick(tick_context, finished)) {
        stopped = true;
        shared.stop.store(true, std::memory_order_release);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int i = 0; i < count; ++i) started[i].join();
  // And once more for what they finished last, so that every job that
  // runs a piece reports at least once, as it would on one thread.
  if (tick != nullptr && !stopped && !shared.failed.load(std::memory_order_relaxed)) {
    const uint32_t finished = shared.finished.load(std::memory_order_acquire);
    if (finished != told && tick(tick_context, finished)) {
      stopped = true;
      shared.stop.store(true, std::memory_order_release);
    }
  }

  // The pieces left behind, in ascending order: the one each worker left
  // and, in runs, the rest of its run.  Runs are in worker order, and in
  // shared order each worker left at most one piece.
  uint32_t order_of[kMaxThreads];
  int lefts = 0;
  for (int w = 1; w < workers; ++w) {
    if (shared.left[w] == kNoPiece) continue;
    int at = lefts++;
    while (at > 0 && shared.left[order_of[at - 1]] > shared.left[w]) {
      order_of[at] = order_of[at - 1];
      --at;
    }
    order_of[at] = static_cast<uint32_t>(w);
  }
  for (int k = 0; k < lefts; ++k) {
    const int w = static_cast<int>(order_of[k]);
    const uint32_t end = shared.runs ? shared.end_of[w] : shared.left[w] + 1;
    for (uint32_t piece = shared.left[w]; piece < end; ++piece) {
      if (stopped || shared.failed.load(std::memory_order_relaxed)) break;
      if (body(context, 0, piece) != Step::kNext) Fail(&shared);
      shared.finished.fetch_add(1, std::memory_order_relaxed);
      if (tick != nullptr && tick(tick_context, shared.finished.load(std::memory_order_relaxed))) {
        stopped = true;
      }
    }
  }

  if (shared.failed.load(std::memory_order_relaxed)) return Outcome::kFailed;
  return stopped ? Outcome::kStopped : Outcome::kDone;
}

}  // namespace parallel
