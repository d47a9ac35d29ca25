// A few frames of an animation worked on at once, one frame to a thread.
#ifndef TOOL_FRAME_WORKERS_H
#define TOOL_FRAME_WORKERS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>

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

}  // namespace tool

#endif  // TOOL_FRAME_WORKERS_H
