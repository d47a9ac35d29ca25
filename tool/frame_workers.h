// A few frames of an animation worked on at once, one frame to a thread.
#ifndef TOOL_FRAME_WORKERS_H
#define TOOL_FRAME_WORKERS_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace tool {

// Pixels a worker is worth: below this a thread costs more to start (and
// its engine job more memory) than the work it takes off the others.
constexpr uint64_t kPixelsPerWorker = 64 * 1024;

// The workers for a job of `pixels` pixels with `threads` allowed: at most
// one per kPixelsPerWorker pixels, at least 1.
int WorkersForPixels(uint64_t pixels, int threads);

// Runs body(w) on `workers` threads at once, w from 0 to workers - 1, the
// calling thread being worker 0; returns once all have finished.  A body
// must not throw.  When no more threads can be started, the ones running
// (the calling thread at least) are all.
void ForEachWorker(int workers, const std::function<void(int)>& body);

// The frames of a job handed out to workers, the steps each frame takes
// in frame order (step s of frame k only once every frame before k has
// done it), and the failure that stops them all.
class FrameOrder {
 public:
  FrameOrder(size_t frames, int steps) : frames_(frames), done_(static_cast<size_t>(steps), 0) {}
  // The next frame for a worker; false when there is none left or the job
  // failed.
  bool Take(size_t* frame);
  // Waits for frame `frame`'s turn at `step`; false when the job failed.
  bool Wait(int step, size_t frame);
  // Frame `frame`'s step is done: the turn passes to the next.
  void Done(int step);
  // Called in a handler: the job fails with the exception being handled,
  // and keeps the one of the lowest frame (so which error is told does not
  // follow the timing).
  void Fail(size_t frame);
  // Rethrows the kept exception, if any.
  void Rethrow() const;

 private:
  size_t frames_, next_ = 0;
  std::vector<size_t> done_;  // frames through each step
  bool failed_ = false;
  size_t failed_at_ = SIZE_MAX;
  std::exception_ptr error_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace tool

#endif  // TOOL_FRAME_WORKERS_H
