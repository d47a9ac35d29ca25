#include "tool/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "formats/interrupt.h"

namespace tool {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kTick = std::chrono::milliseconds(100);

}  // namespace

const char* JobPhaseName(JobPhase phase) {
  switch (phase) {
    case JobPhase::kReading: return "reading";
    case JobPhase::kChoosing: return "choosing";
    case JobPhase::kReducing: return "reducing";
    case JobPhase::kWriting: return "writing";
  }
  return "";
}

bool ProgressBarWanted(bool quiet) { return !quiet && isatty(fileno(stderr)) != 0; }

ProgressBar::ProgressBar(bool visible, std::string label, uint32_t rows)
    : visible_(visible), label_(std::move(label)), rows_(rows),
      start_(std::chrono::steady_clock::now()) {
  if (!visible_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DrawLocked("");
  }
  // The ticker keeps the time moving while a phase gives no percentage.
  ticker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, kTick);
      if (!stop_) DrawLocked("");
    }
  });
}

ProgressBar::~ProgressBar() {
  StopTicker();
  if (visible_ && !finished_) std::fputc('\n', stderr);
}

void ProgressBar::StopTicker() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  ticker_.join();
}

std::string ProgressBar::Line(const std::string& label, JobPhase phase, unsigned percent, uint32_t rows,
                              double seconds, const char* note) {
  char bar[kBarWidth + 1];
  // Each phase fills the bar anew: a reader, the library and a writer each
  // measure their own work, and none can tell how long the others take.
  const int filled = static_cast<int>(percent * kBarWidth / 100);
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kBarWidth] = '\0';
  char text[512];
  if (rows > 0) {
    // A percentage is all the library reports, and a reader's or writer's
    // percentage is of its rows: the rows shown are what it stands for,
    // of the current phase only, so they never jump between phases.
    const unsigned long done = static_cast<unsigned long>(static_cast<uint64_t>(rows) * percent / 100);
    std::snprintf(text, sizeof text, "%s %-8s [%s] %3u%%  rows %lu/%lu  %.1f s%s", label.c_str(),
                  JobPhaseName(phase), bar, percent, done, static_cast<unsigned long>(rows), seconds, note);
  } else {
    std::snprintf(text, sizeof text, "%s %-8s [%s] %3u%%  %.1f s%s", label.c_str(), JobPhaseName(phase), bar,
                  percent, seconds, note);
  }
  return text;
}

void ProgressBar::DrawLocked(const char* note) {
  if (!visible_ || finished_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::fprintf(stderr, "\r%s\x1b[K", Line(label_, phase_, percent_, rows_, seconds, note).c_str());
  std::fflush(stderr);
}

void ProgressBar::SetRows(uint32_t rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_ = rows;
}

void ProgressBar::Phase(JobPhase phase) {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = phase;
  percent_ = 0;
  rows_ = 0;  // until the phase says what its percentage stands for
  DrawLocked("");
}

void ProgressBar::Percent(unsigned percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned clamped = percent > 100 ? 100 : percent;
  if (clamped > percent_) percent_ = clamped;
  DrawLocked("");
}

void ProgressBar::Finish(bool completed) {
  StopTicker();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!visible_ || finished_) return;
  // The output is in place: the last phase is over, whatever its last
  // report said (a writer reports every 64 rows, not at its very end).
  if (completed) percent_ = 100;
  DrawLocked(completed ? "  done" : "  cancelled");
  std::fputc('\n', stderr);
  finished_ = true;
}

ProgressState MakeProgressState(JobProgress* listener, bool bar_drawn) {
  ProgressState state;
  state.listener = listener;
  if (const char* pause = std::getenv("DUVIZA_PROGRESS_PAUSE_MS"))
    state.pause_ms = static_cast<unsigned>(std::strtoul(pause, nullptr, 10));
  state.announce = state.pause_ms > 0 && !bar_drawn;
  return state;
}

namespace {

void Pause(const ProgressState& state, const char* what, unsigned percent) {
  if (state.pause_ms == 0) return;
  if (state.announce) {
    std::fprintf(stderr, "%s %u%%\n", what, percent);
    std::fflush(stderr);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(state.pause_ms));
}

bool ReportPhaseRows(void* context, uint64_t done, uint64_t total) {
  PhaseRows* rows = static_cast<PhaseRows*>(context);
  const unsigned percent = total == 0 ? 0 : static_cast<unsigned>(std::min<uint64_t>(done, total) * 100 / total);
  if (percent <= rows->shown) return false;
  rows->shown = percent;
  if (rows->state->listener != nullptr) {
    rows->state->listener->SetRows(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
    rows->state->listener->Percent(percent);
  }
  Pause(*rows->state, JobPhaseName(rows->phase), percent);
  return false;
}

}  // namespace

bool ReportProgress(void* context, unsigned percent) {
  ProgressState* state = static_cast<ProgressState*>(context);
  if (state->listener != nullptr) state->listener->Percent(percent);
  Pause(*state, "progress", percent);
  return formats::Interrupted();
}

formats::RowProgress RowProgressOf(PhaseRows* rows) {
  formats::RowProgress progress;
  progress.report = ReportPhaseRows;
  progress.context = rows;
  return progress;
}

}  // namespace tool
