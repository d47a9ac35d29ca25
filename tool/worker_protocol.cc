/*
 * Carries a job's phase, percentage and statistics as lines of text on stderr, each kind marked by
 * its own prefix, and turns such lines back into events. Writing and parsing share the prefixes
 * and the phase names, so both sides must change together.
 */
#include "tool/worker_protocol.h"

#include <cstdio>
#include <cstdlib>

namespace tool {

namespace {

constexpr char kPhase[] = "@phase ";
constexpr char kPercent[] = "@percent ";
constexpr char kStats[] = "@stats ";

bool StartsWith(const std::string& line, const char* prefix, std::string* rest) {
  const std::string p = prefix;
  // A line shorter than the prefix compares unequal, and `rest` is then left untouched.
  if (line.compare(0, p.size(), p) != 0) return false;
  *rest = line.substr(p.size());
  return true;
}

// One line, in one write, so that it reaches the pipe whole.
void Send(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string PhaseLine(JobPhase phase) { return kPhase + std::string(JobPhaseName(phase)); }
std::string PercentLine(unsigned percent) { return kPercent + std::to_string(percent); }
std::string StatsLine(const std::string& stats) { return kStats + stats; }

WorkerEvent ParseWorkerLine(const std::string& line) {
  WorkerEvent event;
  // Kept whole until a form matches, so a line with an unknown phase or a bad percentage still
  // reaches the caller as text.
  event.text = line;
  std::string rest;
  if (StartsWith(line, kPhase, &rest)) {
    for (JobPhase phase : kJobPhases) {
      if (rest == JobPhaseName(phase)) {
        event.kind = WorkerEvent::kPhase;
        event.phase = phase;
        event.text.clear();
      }
    }
  } else if (StartsWith(line, kPercent, &rest)) {
    // Three digits at most keep strtoul far from overflow, and the digit check refuses the signs
    // and spaces it would take. 101 marks a refusal: "100" passes, "101" and "+5" stay text.
    bool digits = !rest.empty() && rest.size() <= 3;
    for (char c : rest) digits = digits && c >= '0' && c <= '9';
    const unsigned long percent = digits ? std::strtoul(rest.c_str(), nullptr, 10) : 101;
    if (percent <= 100) {
      event.kind = WorkerEvent::kPercent;
      event.percent = static_cast<unsigned>(percent);
      event.text.clear();
    }
  } else if (StartsWith(line, kStats, &rest)) {
    event.kind = WorkerEvent::kStats;
    event.text = rest;
  }
  return event;
}

void WorkerReport::Phase(JobPhase phase) { Send(PhaseLine(phase)); }
void WorkerReport::Percent(unsigned percent) { Send(PercentLine(percent)); }
void WorkerReport::Stats(const std::string& stats) { Send(StatsLine(stats)); }

}  // namespace tool
