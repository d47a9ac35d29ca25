#include "formats/interrupt.h"

#include <atomic>
#include <csignal>

#include "formats/errors.h"

namespace formats {

namespace {

// Lock-free, so it may be set from a signal handler (and, on Windows, from
// the thread the console runs the handler on).
std::atomic<bool> g_interrupted(false);
static_assert(std::atomic<bool>::is_always_lock_free, "the flag must be lock-free");

extern "C" void OnInterrupt(int which) {
  g_interrupted.store(true);
#if defined(_WIN32)
  // The Windows runtime puts the default handler back before calling this
  // one; without this a second Ctrl-C would end the process at once, before
  // it could remove its temporary file.
  std::signal(which, OnInterrupt);
#else
  (void)which;
#endif
}

}  // namespace

void InstallInterruptHandler() {
#if defined(_WIN32)
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#else
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESETHAND: every signal just sets the flag.  SA_RESTART: a read or
  // write under way goes on rather than failing, and the flag is looked at
  // between rows and before the output is put in place.  SIGTERM (kill, a
  // shutdown) and SIGHUP (a closed terminal) end the run the same way as
  // Ctrl-C, so that they too leave no temporary file behind.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
}

bool Interrupted() { return g_interrupted.load(); }

void ThrowIfInterrupted() {
  if (Interrupted()) ThrowCancelled();
}

void ThrowCancelled() { throw ToolError(kExitCancelled, "cancelled: interrupted"); }

void SimulateInterrupt() { g_interrupted.store(true); }

}  // namespace formats
