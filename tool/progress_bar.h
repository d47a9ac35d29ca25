// The progress bar on stderr, and the progress procedure the tool hands the
// library.
#ifndef TOOL_PROGRESS_BAR_H
#define TOOL_PROGRESS_BAR_H

#include <stdint.h>

#include <chrono>
#include <string>

namespace tool {

// True when a bar should be drawn: stderr is a terminal and --quiet was not
// given.
bool ProgressBarWanted(bool quiet);

class ProgressBar {
 public:
  // `label` heads the line; `rows` is the picture's height, shown as the
  // rows done.  Nothing is drawn unless `visible`.
  ProgressBar(bool visible, std::string label, uint32_t rows);
  // Redraws the bar at `percent`.
  void Show(unsigned percent);
  // Draws the last state ("done" at 100 %, or "cancelled") and ends the line.
  void Finish(bool completed);
  bool visible() const { return visible_; }

 private:
  void Draw(unsigned percent, const char* note);
  bool visible_;
  bool finished_ = false;
  std::string label_;
  uint32_t rows_;
  unsigned percent_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// What the progress procedure works with.
struct ProgressState {
  ProgressBar* bar = nullptr;
  // Test aid, from the environment variable DUVIZA_PROGRESS_PAUSE_MS: a
  // pause of that many milliseconds after each report, announced by a line
  // "progress N%" on stderr when no bar is drawn, so that a test can
  // interrupt a request while it runs.
  unsigned pause_ms = 0;
};

// Reads DUVIZA_PROGRESS_PAUSE_MS into a state.
ProgressState MakeProgressState(ProgressBar* bar);

// The progress procedure (a ProgressFunction): draws the bar and answers
// whether Ctrl-C was pressed.
bool ReportProgress(void* state, unsigned percent);

}  // namespace tool

#endif  // TOOL_PROGRESS_BAR_H
