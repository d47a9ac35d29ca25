// What a batch shows while it runs.  On a terminal: one line for the whole
// batch (files done, failed, running, time) and one line per running file
// (its phase and that phase's percentage), redrawn in place.
// Elsewhere, or with --quiet: nothing live.  Either way a failing file's
// messages are printed when it fails, --stats lines when a file is done,
// and a summary at the end.
#ifndef TOOL_BATCH_DISPLAY_H
#define TOOL_BATCH_DISPLAY_H

#include <stddef.h>

#include <chrono>
#include <string>
#include <vector>

#include "tool/batch_plan.h"
#include "tool/worker_protocol.h"

namespace tool {

struct RunningFile {
  std::string name;
  JobPhase phase = JobPhase::kReading;
  unsigned percent = 0;
};

struct BatchCounts {
  size_t total = 0, done = 0, failed = 0;
};

class BatchDisplay {
 public:
  // `live`: draw the running lines (stderr is a terminal, no --quiet).
  // `quiet`: no summary unless a file failed.
  BatchDisplay(const std::vector<ReduceJob>& jobs, bool live, bool quiet);

  void Started(size_t job);
  void Event(size_t job, const WorkerEvent& event);
  void Finished(size_t job, const JobOutcome& outcome);
  // Redraws the running lines if a tenth of a second has passed.
  void Tick();
  // Clears the running lines and prints the summary.
  void End(const std::vector<JobOutcome>& outcomes, bool interrupted);

  // The running lines for a state (no escapes), for tests: the batch line,
  // then one per running file, in the order they started.
  static std::vector<std::string> Lines(const BatchCounts& counts, const std::vector<RunningFile>& running,
                                        double seconds);
  // The summary for a batch's outcomes, for tests.
  static std::string Summary(const std::vector<ReduceJob>& jobs, const std::vector<JobOutcome>& outcomes,
                             bool interrupted);

 private:
  void Clear();
  void Draw();
  const std::vector<ReduceJob>& jobs_;
  bool live_, quiet_;
  BatchCounts counts_;
  std::vector<size_t> running_;       // jobs, in the order they started
  std::vector<RunningFile> states_;   // by job
  size_t lines_drawn_ = 0;
  std::chrono::steady_clock::time_point start_, last_draw_;
};

}  // namespace tool

#endif  // TOOL_BATCH_DISPLAY_H
