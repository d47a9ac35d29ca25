// What a batch worker tells its parent.  A worker is duviza itself, run as
// `duviza reduce IN OUT --worker ...` for one file; its stderr is a pipe to
// the parent.  Lines that begin with '@' are reports; every other line is a
// message for the user ("duviza: IN: ..."), passed on as it is.
//
//   @phase reading|reducing|writing
//   @percent N          the reduction's percentage
//   @stats TEXT         the --stats line of the file
//
// Plain lines keep the protocol readable in a log and need no framing: a
// worker writes each line with one write, so lines never mix.
#ifndef TOOL_WORKER_PROTOCOL_H
#define TOOL_WORKER_PROTOCOL_H

#include <string>

#include "tool/progress_bar.h"

namespace tool {

struct WorkerEvent {
  enum Kind { kPhase, kPercent, kStats, kMessage };
  Kind kind = kMessage;
  JobPhase phase = JobPhase::kReading;  // kPhase
  unsigned percent = 0;                 // kPercent, 0 to 100
  std::string text;                     // kStats, kMessage
};

// The line (without its line feed) for each report.
std::string PhaseLine(JobPhase phase);
std::string PercentLine(unsigned percent);
std::string StatsLine(const std::string& stats);

// Reads one line (without its line feed).  A line that begins with '@' but
// is no report this protocol knows is taken as a message, so nothing a
// worker says is lost.
WorkerEvent ParseWorkerLine(const std::string& line);

// A worker's JobProgress: each report as a line on stderr.
class WorkerReport : public JobProgress {
 public:
  void Phase(JobPhase phase) override;
  void Percent(unsigned percent) override;
  void Finish(bool) override {}
  void Stats(const std::string& stats);
};

}  // namespace tool

#endif  // TOOL_WORKER_PROTOCOL_H
