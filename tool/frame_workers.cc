// Frames on threads.  Each frame is one piece of work whose result is its
// own (its indices, its bytes, its share of the error sums), and what is
// done in frame order is done in turns, so the output is the same for any
// number of threads; the threads live for one call.
// Rejected: a request per frame on many threads (the library's RDB_THREADS)
// for frames of a few ten thousand pixels, where starting the threads and
// an engine job for each cost more than the mapping.

#include "tool/frame_workers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tool {

int WorkersForPixels(uint64_t pixels, int threads) {
  const uint64_t by_pixels = std::max<uint64_t>(1, pixels / kPixelsPerWorker);
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(by_pixels, static_cast<uint64_t>(std::max(threads, 1)))));
}

void ForEachWorker(int workers, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(std::max(workers - 1, 0)));
  try {
    for (int w = 1; w < workers; ++w) threads.emplace_back(body, w);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one do the work.
  }
  body(0);
  for (std::thread& t : threads) t.join();
}

bool FrameOrder::Take(size_t* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_ || next_ >= frames_) return false;
  *frame = next_++;
  return true;
}

bool FrameOrder::Wait(int step, size_t frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failed_ || done_[static_cast<size_t>(step)] == frame; });
  return !failed_;
}

void FrameOrder::Done(int step) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_[static_cast<size_t>(step)];
  changed_.notify_all();
}

void FrameOrder::Fail(size_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame < failed_at_) {
    failed_at_ = frame;
    error_ = std::current_exception();
  }
  failed_ = true;
  changed_.notify_all();
}

void FrameOrder::Rethrow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_) std::rethrow_exception(error_);
}

}  // namespace tool
