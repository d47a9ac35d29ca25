// Progress as the user sees it.  A job (one picture: read, reduce, write)
// reports to a JobProgress: the phase it is in, and the percentage of that
// phase: the rows decoded, reduced or encoded (the library measures the
// reduction; the readers and writers tell their rows through a RowProgress
// hook, PhaseRows below).  Three kinds listen:
// - ProgressBar: one line on a terminal's stderr, redrawn as the job goes
//   and every tenth of a second while a phase runs without a percentage, so
//   that a long decode or encode shows its phase and its time, not a frozen
//   bar; it says "done" only once the output is in place;
// - WorkerReport: the lines a batch worker sends its parent (worker_protocol.h);
// - no listener at all (null).
#ifndef TOOL_PROGRESS_BAR_H
#define TOOL_PROGRESS_BAR_H

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "formats/row_progress.h"

namespace tool {

// kChoosing: a palette chosen for the picture (--colors), before the
// picture is mapped to it in kReducing.
enum class JobPhase { kReading, kChoosing, kReducing, kWriting };

// Every phase, in the order a job goes through them.
constexpr JobPhase kJobPhases[] = {JobPhase::kReading, JobPhase::kChoosing, JobPhase::kReducing,
                                   JobPhase::kWriting};

// "reading", "choosing", "reducing", "writing".
const char* JobPhaseName(JobPhase phase);

class JobProgress {
 public:
  virtual ~JobProgress() = default;
  virtual void Phase(JobPhase phase) = 0;
  // The rows the current phase's percentage stands for: the rows a reader
  // or writer goes through (every pass of an interlaced picture), the
  // picture's height while it is reduced.
  virtual void SetRows(uint32_t) {}
  // The current phase's percentage, 0 to 100 (0 at each new phase).
  virtual void Percent(unsigned percent) = 0;
  // The job's end: completed (the output is in place), or not.
  virtual void Finish(bool completed) = 0;
};

// True when a bar should be drawn: stderr is a terminal and --quiet was not
// given.
bool ProgressBarWanted(bool quiet);

class ProgressBar : public JobProgress {
 public:
  // `label` heads the line (the file's name); `rows` is what the current
  // phase's percentage stands for, shown as the rows done.  Nothing is drawn
  // unless `visible`.  A phase's percentage never goes back, and a job that
  // completes ends at 100 %.
  ProgressBar(bool visible, std::string label, uint32_t rows = 0);
  // Ends the line if Finish was not called (an error follows on its own line).
  ~ProgressBar() override;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void SetRows(uint32_t rows) override;
  void Phase(JobPhase phase) override;
  void Percent(unsigned percent) override;
  // Draws the last state ("done", or "cancelled") and ends the line.
  void Finish(bool completed) override;
  // Redraws the bar at `percent` of the reduction.
  void Show(unsigned percent) { Percent(percent); }
  bool visible() const { return visible_; }

  // The line drawn for a state, without the carriage return and the
  // clear-to-end ("rows" left out while `rows` is 0): for tests.
  static std::string Line(const std::string& label, JobPhase phase, unsigned percent, uint32_t rows,
                          double seconds, const char* note);

 private:
  void DrawLocked(const char* note);
  void StopTicker();
  bool visible_;
  bool finished_ = false;
  std::string label_;
  uint32_t rows_;
  JobPhase phase_ = JobPhase::kReading;
  unsigned percent_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread ticker_;
};

// What the library's progress procedure works with.
struct ProgressState {
  JobProgress* listener = nullptr;  // may be null
  // Test aid, from the environment variable DUVIZA_PROGRESS_PAUSE_MS: a
  // pause of that many milliseconds after each report, announced by a line
  // "progress N%" on stderr when no bar is drawn, so that a test can
  // interrupt a request while it runs.
  unsigned pause_ms = 0;
  bool announce = false;
};

// Reads DUVIZA_PROGRESS_PAUSE_MS into a state; `bar_drawn` tells whether a
// bar shows the reports already.
ProgressState MakeProgressState(JobProgress* listener, bool bar_drawn);

// The progress procedure (a ProgressFunction): tells the listener and
// answers whether Ctrl-C was pressed.
bool ReportProgress(void* state, unsigned percent);

// A reader's or writer's rows as the percentage of a phase: what a
// RowProgress hook from RowProgressOf tells the state's listener, each time
// the percentage grows (and then, with DUVIZA_PROGRESS_PAUSE_MS, pauses,
// announced by a line "reading N%" or "writing N%").  The reader or writer
// looks at Ctrl-C itself.
struct PhaseRows {
  PhaseRows(ProgressState* state_, JobPhase phase_) : state(state_), phase(phase_) {}
  ProgressState* state;
  JobPhase phase;
  unsigned shown = 0;  // the percentage last told
};
formats::RowProgress RowProgressOf(PhaseRows* rows);

}  // namespace tool

#endif  // TOOL_PROGRESS_BAR_H
