// Work in pieces over threads: every piece exactly once, whatever the thread
// count and order; with one thread (or one piece) nothing but the calling
// thread runs; the tick is called on the calling thread only and stops the
// job; a failing piece stops it; pieces left by a worker run on the calling
// thread; the split follows the size of the work alone.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "parallel/pieces.h"

namespace {

using parallel::Order;
using parallel::Outcome;
using parallel::Step;

struct Record {
  std::vector<std::atomic<int>> runs;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::set<int> workers;
  explicit Record(uint32_t pieces) : runs(pieces) {}
  void Note(int worker, uint32_t piece) {
    ++runs[piece];
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    workers.insert(worker);
  }
};

TEST(Pieces, EveryPieceRunsOnceOnTheWorkersItIsGiven) {
  struct Case {
    int threads;
    uint32_t pieces;
    Order order;
    int workers;  // WorkersFor(threads, pieces)
  };
  const Case kCases[] = {
      {1, 100, Order::kShared, 1},  {0, 7, Order::kShared, 1},    {2, 100, Order::kShared, 2},
      {3, 100, Order::kRuns, 3},    {8, 5, Order::kShared, 5},    {8, 5, Order::kRuns, 5},
      {64, 1, Order::kShared, 1},   {64, 1000, Order::kRuns, 64}, {200, 1000, Order::kShared, 64},
      {8, 0, Order::kShared, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.pieces) + " pieces" +
                 (c.order == Order::kRuns ? ", runs" : ""));
    EXPECT_EQ(parallel::WorkersFor(c.threads, c.pieces), c.workers);
    Record record(c.pieces);
    auto body = [&](int worker, uint32_t piece) {
      EXPECT_LT(worker, c.workers);
      record.Note(worker, piece);
      return Step::kNext;
    };
    const std::thread::id caller = std::this_thread::get_id();
    auto tick = [&](uint32_t finished) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_LE(finished, c.pieces);
      return false;
    };
    EXPECT_EQ(parallel::ForEachPiece(c.threads, c.pieces, body, tick, c.order), Outcome::kDone);
    for (uint32_t p = 0; p < c.pieces; ++p) EXPECT_EQ(record.runs[p].load(), 1) << "piece " << p;
    EXPECT_LE(record.threads.size(), static_cast<size_t>(c.workers));
    if (c.workers == 1) {
      // No thread of its own: the calling thread ran everything.
      EXPECT_TRUE(record.threads.empty() || (record.threads.size() == 1 &&
                                             *record.threads.begin() == caller));
    }
  }
}

TEST(Pieces, AStopOrAFailureEndsTheJobAfterThePiecesBegun) {
  struct Case {
    const char* name;
    int threads;
    bool fail;          // a piece fails; else the tick stops the job
    uint32_t at;        // the failing piece, or the tick's count that stops
    Outcome outcome;
  };
  const Case kCases[] = {
      {"tick stops, one thread", 1, false, 3, Outcome::kStopped},
      {"tick stops, eight threads", 8, false, 1, Outcome::kStopped},
      {"piece 5 fails, one thread", 1, true, 5, Outcome::kFailed},
      {"piece 0 fails, eight threads", 8, true, 0, Outcome::kFailed},
  };
  const uint32_t kPieces = 10000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Record record(kPieces);
    // The other workers hold their pieces until the stop or the failure, so
    // that the calling thread gets to run pieces and tick however the
    // threads are scheduled.
    std::atomic<bool> released{false};
    auto body = [&](int worker, uint32_t piece) {
      record.Note(worker, piece);
      if (c.fail && piece == c.at) {
        released = true;
        return Step::kStop;
      }
      while (worker > 0 && !released) std::this_thread::yield();
      return Step::kNext;
    };
    auto tick = [&](uint32_t finished) {
      if (c.fail || finished < c.at) return false;
      released = true;
      return true;
    };
    EXPECT_EQ(parallel::ForEachPiece(c.threads, kPieces, body, tick), c.outcome);
    uint32_t ran = 0;
    for (uint32_t p = 0; p < kPieces; ++p) {
      EXPECT_LE(record.runs[p].load(), 1);
      ran += static_cast<uint32_t>(record.runs[p].load());
    }
    // Every worker stops after the piece it holds.
    EXPECT_LE(ran, c.at + static_cast<uint32_t>(c.threads));
    if (c.threads == 1) {
      EXPECT_EQ(ran, c.fail ? c.at + 1 : c.at);
    }
  }
}

TEST(Pieces, PiecesLeftByAWorkerRunOnTheCallingThread) {
  struct Case {
    const char* name;
    int threads;
    Order order;
  };
  const Case kCases[] = {
      {"shared, 4 threads", 4, Order::kShared},
      {"runs, 4 threads", 4, Order::kRuns},
      {"shared, 64 threads", 64, Order::kShared},
  };
  const uint32_t kPieces = 300;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Record record(kPieces);
    std::atomic<int> left{0};
    const std::thread::id caller = std::this_thread::get_id();
    auto body = [&](int worker, uint32_t piece) {
      // Every worker but the calling thread's leaves its first piece.
      if (worker > 0) {
        ++left;
        return Step::kLeave;
      }
      EXPECT_EQ(std::this_thread::get_id(), caller);
      record.Note(worker, piece);
      return Step::kNext;
    };
    auto tick = [](uint32_t) { return false; };
    EXPECT_EQ(parallel::ForEachPiece(c.threads, kPieces, body, tick, c.order), Outcome::kDone);
    for (uint32_t p = 0; p < kPieces; ++p) EXPECT_EQ(record.runs[p].load(), 1) << "piece " << p;
    EXPECT_LE(left.load(), c.threads - 1);
  }
}

TEST(Pieces, TheSplitFollowsTheSizeAlone) {
  struct Case {
    uint32_t width;
    uint64_t pixels;
    uint32_t rows;  // RowsPerPiece
    uint32_t height;
    uint32_t pieces;  // PieceCount(height, rows)
  };
  const Case kCases[] = {
      {1000, 65536, 65, 1000, 16}, {65536, 65536, 1, 3, 3}, {100000, 65536, 1, 1, 1},
      {1, 65536, 65536, 65537, 2}, {0, 65536, 0xFFFFFFFFu, 0, 0}, {7, 65536, 9362, 9362, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.height) + " high");
    EXPECT_EQ(parallel::RowsPerPiece(c.width, c.pixels), c.rows);
    EXPECT_EQ(parallel::PieceCount(c.height, c.rows), c.pieces);
  }
}

}  // namespace
