#include "tool/interrupt.h"

#include <atomic>
#include <csignal>

namespace tool {

namespace {

// Lock-free, so it may be set from a signal handler (and, on Windows, from
// the thread the console runs the handler on).
std::atomic<bool> g_interrupted(false);
static_assert(std::atomic<bool>::is_always_lock_free, "the flag must be lock-free");

extern "C" void OnInterrupt(int) {
  g_interrupted.store(true);
#if defined(_WIN32)
  // The Windows runtime puts the default handler back before calling this
  // one; without this a second Ctrl-C would end the process at once, before
  // it could remove its temporary file.
  std::signal(SIGINT, OnInterrupt);
#endif
}

}  // namespace

void InstallInterruptHandler() {
#if defined(_WIN32)
  std::signal(SIGINT, OnInterrupt);
#else
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESETHAND: every Ctrl-C just sets the flag.  SA_RESTART: a read or
  // write under way goes on rather than failing, and the flag is looked at
  // when the request reports progress and before the output is put in place.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
#endif
}

bool Interrupted() { return g_interrupted.load(); }

}  // namespace tool
