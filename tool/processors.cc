// The processors this process may run on (see processors.h).
#include "tool/processors.h"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace tool {

unsigned UsableProcessors() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  // An empty mask counts as no answer and falls through to the machine's count.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, counting three
    // processors.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 for unknown; callers are promised at least 1.
  return cores == 0 ? 1 : cores;
}

}  // namespace tool
