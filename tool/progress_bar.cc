#include "tool/progress_bar.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "tool/interrupt.h"

namespace tool {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

bool ProgressBarWanted(bool quiet) { return !quiet && isatty(fileno(stderr)) != 0; }

ProgressBar::ProgressBar(bool visible, std::string label, uint32_t rows)
    : visible_(visible), label_(std::move(label)), rows_(rows),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::Draw(unsigned percent, const char* note) {
  if (!visible_ || finished_) return;
  char bar[kBarWidth + 1];
  const int filled = static_cast<int>(percent * kBarWidth / 100);
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kBarWidth] = '\0';
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The library reports a percentage only; the rows are what it stands for.
  const unsigned long rows = static_cast<unsigned long>(static_cast<uint64_t>(rows_) * percent / 100);
  std::fprintf(stderr, "\r%s [%s] %3u%%  rows %lu/%lu  %.1f s%s\x1b[K", label_.c_str(), bar,
               percent, rows, static_cast<unsigned long>(rows_), seconds, note);
  std::fflush(stderr);
}

void ProgressBar::Show(unsigned percent) {
  percent_ = percent > 100 ? 100 : percent;
  Draw(percent_, "");
}

void ProgressBar::Finish(bool completed) {
  if (!visible_ || finished_) return;
  if (completed) Draw(100, "  done");
  else Draw(percent_, "  cancelled");
  std::fputc('\n', stderr);
  finished_ = true;
}

ProgressState MakeProgressState(ProgressBar* bar) {
  ProgressState state;
  state.bar = bar;
  if (const char* pause = std::getenv("DUVIZA_PROGRESS_PAUSE_MS"))
    state.pause_ms = static_cast<unsigned>(std::strtoul(pause, nullptr, 10));
  return state;
}

bool ReportProgress(void* context, unsigned percent) {
  ProgressState* state = static_cast<ProgressState*>(context);
  if (state->bar != nullptr) state->bar->Show(percent);
  if (state->pause_ms > 0) {
    if (state->bar == nullptr || !state->bar->visible()) {
      std::fprintf(stderr, "progress %u%%\n", percent);
      std::fflush(stderr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(state->pause_ms));
  }
  return Interrupted();
}

}  // namespace tool
