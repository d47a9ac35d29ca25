// Work spread over threads, with the same result for any thread count.
//
// What: a job is cut into pieces by its own size (so many rows, so many
// cells a piece), never by the number of threads; the pieces are run by the
// calling thread and by up to kMaxThreads - 1 threads started for the job
// and joined before it returns.  A piece's result goes where the piece says
// (its own rows, or a partial sum kept per worker and added up afterwards in
// worker order), so what the job produces depends only on the split, which
// is the same for every thread count.  With one thread, or one piece, no
// thread is started at all: the calling thread runs the pieces in order.
//
// Why this way: the library's callers were promised the same bytes from
// every build and every run, and a DLL must not leave threads behind, so
// the threads live only for the length of one call.  The hook of a request
// is the caller's and may touch its windows, so only the calling thread
// reports progress and hears a cancel (through `tick`); the others only
// look at a flag between pieces.
//
// Rejected: a pool kept between calls (a DLL whose callers did not ask for
// threads would keep some alive); splitting by thread count (the result of
// a histogram that coarsens, or of a sum in floating point, would follow the
// machine); OpenMP (not in every toolchain the DLLs are built with, and it
// keeps its own pool).  Threads are std::thread: the mingw-w64 toolchains
// the DLLs are built with are the -posix ones (cmake/toolchain-*.cmake),
// whose winpthreads is linked in statically, so the DLLs still import only
// system DLLs.
#ifndef PARALLEL_PIECES_H
#define PARALLEL_PIECES_H

#include <stdint.h>

namespace parallel {

// The most threads one job uses, the calling thread included.
constexpr int kMaxThreads = 64;

// A thread count as a caller gives it: 0 and 1 both mean the calling thread
// alone; above kMaxThreads, kMaxThreads.
int ClampThreads(int threads);

// The processors the process may run on, its CPU affinity where the system
// keeps one (at least 1, at most kMaxThreads): the thread count of "one per
// processor".
int ProcessorCount();

// The workers a job of `pieces` pieces runs on with `threads` allowed: no
// more than there are pieces, at least 1.  Worker 0 is the calling thread.
// Per-worker state is sized by this.
int WorkersFor(int threads, uint32_t pieces);

// The pieces of `total` items cut `per_piece` items a piece (the last may
// be shorter; `per_piece` 0 counts as 1).  0 pieces for 0 items.
uint32_t PieceCount(uint64_t total, uint64_t per_piece);

// Rows a piece of a picture `width` pixels wide: about `pixels` pixels, at
// least one row.  A picture's split follows from its width alone.
uint32_t RowsPerPiece(uint32_t width, uint64_t pixels);

// What a piece's body answers.
enum class Step {
  kNext,   // done; on to the next piece
  kLeave,  // not done: this worker cannot run pieces (say, it has no engine
           // job to be had); the calling thread runs the piece once the
           // others have finished, and this worker takes no more
  kStop,   // a failure: the job stops (the body keeps why in its own state)
};

// Runs piece `piece` on worker `worker` (0 to WorkersFor - 1).
using PieceProc = Step (*)(void* context, int worker, uint32_t piece);

// Called on the calling thread after each piece it finished, and while it
// waits for the other workers whenever they have finished more, with the
// number of pieces finished by all workers so far.  True stops the job (a
// cancel).  May be null.
using TickProc = bool (*)(void* context, uint32_t finished);

// Which worker takes which piece.  Neither changes the split, and so
// neither changes a result that depends only on it.
enum class Order {
  kShared,  // each piece to whichever worker is free, in ascending order
  kRuns,    // worker w takes its own run of consecutive pieces, the w-th of
            // WorkersFor equal runs (for work whose cost grows with how far
            // apart a worker's pieces lie, such as a histogram of them)
};

enum class Outcome {
  kDone,     // every piece ran and answered true
  kFailed,   // a piece answered false; the others stopped after their current piece
  kStopped,  // the tick asked to stop first
};

// Runs pieces 0 to `pieces` - 1 on WorkersFor(threads, pieces) workers, each
// piece exactly once unless the job stops, every piece begun having ended
// when this returns.  Pieces are taken in ascending order, each by whichever
// worker is free; the pieces left (Step::kLeave) then run on the calling
// thread in ascending order (kLeave from the calling thread counts as
// kStop).  A thread that cannot be started leaves its share to the others.
// Never throws.
Outcome RunPieces(int threads, uint32_t pieces, PieceProc body, void* context,
                  TickProc tick = nullptr, void* tick_context = nullptr,
                  Order order = Order::kShared);

// The same for a callable `body(worker, piece) -> Step` and `tick(finished)
// -> bool`.
template <typename Body, typename Tick>
Outcome ForEachPiece(int threads, uint32_t pieces, Body& body, Tick& tick,
                     Order order = Order::kShared) {
  struct Both {
    Body* body;
    Tick* tick;
  } both = {&body, &tick};
  return RunPieces(
      threads, pieces,
      [](void* c, int worker, uint32_t piece) { return (*static_cast<Both*>(c)->body)(worker, piece); },
      &both, [](void* c, uint32_t finished) { return (*static_cast<Both*>(c)->tick)(finished); },
      &both, order);
}

}  // namespace parallel

#endif  // PARALLEL_PIECES_H
