/*
 * Turns the progress of a batch's jobs into terminal output. Started, Event and Finished take a
 * job's number, which indexes both the job list and states_, and update the stored state; Draw
 * renders that state through Lines, and Tick limits how often events cause a redraw. lines_drawn_
 * ties drawing to erasing: Clear needs it to find the top of the old block, so anything else
 * printed must come after a Clear. End erases the block and prints what Summary makes of the
 * outcomes.
 */
#include "tool/batch_display.h"

#include <algorithm>
#include <cstdio>

#include "tool/errors.h"
#include "formats/picture_files.h"

namespace tool {

namespace {

constexpr int kBarWidth = 20;
constexpr auto kRedraw = std::chrono::milliseconds(100);

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Holds jobs by reference, so the vector must outlive the display and keep its order. start_ is
// declared before last_draw_, which copies it.
BatchDisplay::BatchDisplay(const std::vector<ReduceJob>& jobs, bool live, bool quiet)
    : jobs_(jobs), live_(live), quiet_(quiet), states_(jobs.size()),
      start_(std::chrono::steady_clock::now()), last_draw_(start_) {
  counts_.total = jobs.size();
  for (size_t i = 0; i < jobs.size(); ++i) states_[i].name = formats::BaseName(jobs[i].input);
}

std::vector<std::string> BatchDisplay::Lines(const BatchCounts& counts, const std::vector<RunningFile>& running,
                                             double seconds) {
  char head[200];
  std::snprintf(head, sizeof head, "duviza: %zu of %zu done, %zu failed, %zu running  %.1f s", counts.done,
                counts.total, counts.failed, running.size(), seconds);
  std::vector<std::string> lines = {head};
  // Names are padded to the longest running one, counted in bytes, so that the bars line up.
  size_t width = 0;
  for (const RunningFile& r : running) width = std::max(width, r.name.size());
  for (const RunningFile& r : running) {
    std::string line = "  " + r.name + std::string(width - r.name.size(), ' ') + "  ";
    char state[64];
    std::snprintf(state, sizeof state, "%-8s", JobPhaseName(r.phase));
    line += state;
    // Every phase has its own percentage: the rows decoded, reduced, encoded.
    const int filled = static_cast<int>(std::min(r.percent, 100u) * kBarWidth / 100);
    // The division rounds down: 57 percent gives 1140 / 100 = 11 marks and 9 dashes. The cap at
    // 100 keeps the dash count from going negative, which the cast to size_t would turn into a
    // huge length.
    line += " [" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] ";
    std::snprintf(state, sizeof state, "%3u%%", std::min(r.percent, 100u));
    line += state;
    lines.push_back(line);
  }
  return lines;
}

// Outcomes are matched to jobs by index, so both must be in input order.
std::string BatchDisplay::Summary(const std::vector<ReduceJob>& jobs, const std::vector<JobOutcome>& outcomes,
                                  bool interrupted) {
  size_t reduced = 0, failed = 0, not_started = 0, unwritten = 0;
  std::string failures, refusals;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].ran) ++not_started;
    else if (outcomes[i].exit_code == formats::kExitOk) ++reduced;
    else if (outcomes[i].exit_code == formats::kExitLarger || outcomes[i].exit_code == formats::kExitQualityTooLow) {
      // What --skip-if-larger and --quality asked for: not a failure.
      ++unwritten;
      refusals += (refusals.empty() ? "" : ", ") + jobs[i].input;
    } else if (outcomes[i].exit_code != formats::kExitCancelled) {
      ++failed;
      failures += (failures.empty() ? "" : ", ") + jobs[i].input;
    }
  }
  std::string text = "duviza: ";
  if (interrupted) text += "cancelled: ";
  text += std::to_string(reduced) + " of " + Plural(outcomes.size(), "file", "files") + " reduced";
  if (unwritten > 0) text += ", " + std::to_string(unwritten) + " not written as asked (" + refusals + ")";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed (" + failures + ")";
  if (interrupted) {
    // What is left ran and ended with kExitCancelled. Of 5 outcomes with 2 reduced, 1 failed and 1
    // not started, 1 was stopped. Each outcome is counted at most once above, so this cannot wrap
    // below zero.
    const size_t stopped = outcomes.size() - reduced - failed - unwritten - not_started;
    text += ", " + std::to_string(stopped) + " stopped, " + std::to_string(not_started) + " not started";
  }
  return text;
}

void BatchDisplay::Clear() {
  // Nothing drawn means no escapes are sent, which keeps output that is not live free of them.
  if (lines_drawn_ == 0) return;
  // Back to the first running line, and everything below it cleared.
  if (lines_drawn_ > 1) std::fprintf(stderr, "\x1b[%zuA", lines_drawn_ - 1);
  std::fputs("\r\x1b[J", stderr);
  lines_drawn_ = 0;
}

void BatchDisplay::Draw() {
  if (!live_) return;
  std::vector<RunningFile> running;
  for (size_t job : running_) running.push_back(states_[job]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::vector<std::string> lines = Lines(counts_, running, seconds);
  Clear();
  // The last line gets no newline, so the cursor stays on it; Clear relies on that when it moves
  // up one line less than was drawn.
  for (size_t i = 0; i < lines.size(); ++i)
    std::fprintf(stderr, "%s\x1b[K%s", lines[i].c_str(), i + 1 < lines.size() ? "\n" : "");
  std::fflush(stderr);
  // Set after Clear, which resets it to zero.
  lines_drawn_ = lines.size();
  last_draw_ = std::chrono::steady_clock::now();
}

void BatchDisplay::Started(size_t job) {
  running_.push_back(job);
  Draw();
}

void BatchDisplay::Event(size_t job, const WorkerEvent& event) {
  RunningFile& state = states_[job];
  if (event.kind == WorkerEvent::kPhase) {
    // A new phase starts again from zero, so the old phase's percentage is not shown under the new
    // name.
    state.phase = event.phase;
    state.percent = 0;
  } else if (event.kind == WorkerEvent::kPercent) {
    state.percent = event.percent;
  }
  // The state is stored even when this does not redraw; the next Draw picks it up.
  Tick();
}

void BatchDisplay::Finished(size_t job, const JobOutcome& outcome) {
  // Erasing this way keeps the remaining jobs in the order they started.
  running_.erase(std::remove(running_.begin(), running_.end(), job), running_.end());
  ++counts_.done;
  const bool as_asked = outcome.exit_code == formats::kExitLarger || outcome.exit_code == formats::kExitQualityTooLow;
  if (outcome.exit_code != formats::kExitOk && outcome.exit_code != formats::kExitCancelled && !as_asked) ++counts_.failed;
  Clear();
  // Messages and stats go above the running lines, and stay.
  if (!outcome.stats.empty()) {
    std::printf("%s: %s\n", jobs_[job].input.c_str(), outcome.stats.c_str());
    // Flushed before the redraw, since stdout and stderr are buffered apart and may share one
    // terminal.
    std::fflush(stdout);
  }
  // A file stopped by Ctrl-C says so itself; the summary says it once.
  if (!outcome.messages.empty() && outcome.exit_code != formats::kExitCancelled) {
    std::fputs(outcome.messages.c_str(), stderr);
    if (outcome.messages.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  Draw();
}

void BatchDisplay::Tick() {
  if (live_ && std::chrono::steady_clock::now() - last_draw_ >= kRedraw) Draw();
}

void BatchDisplay::End(const std::vector<JobOutcome>& outcomes, bool interrupted) {
  Clear();
  std::fflush(stderr);
  // Passing false leaves the cancel out of this answer; interrupted is tested on its own below.
  const bool any_failed = BatchExitCode(outcomes, false) != formats::kExitOk;
  if (!quiet_ || any_failed || interrupted) {
    std::fprintf(stderr, "%s\n", Summary(jobs_, outcomes, interrupted).c_str());
    std::fflush(stderr);
  }
}

}  // namespace tool
