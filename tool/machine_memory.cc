// The machine's memory, asked of the system: the one Win32-facing call of
// the tool besides the library's loader.

#include "tool/machine_memory.h"

#include <stddef.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "formats/read_limits.h"

namespace tool {

uint64_t MachineMaxPixels() {
  uint64_t memory = SIZE_MAX / 2;
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys < memory) memory = status.ullTotalPhys;
#else
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0 && static_cast<uint64_t>(pages) < memory / static_cast<uint64_t>(page))
    memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
#endif
  const uint64_t pixels = memory / kBytesPerPixel;
  return pixels > formats::kDefaultMaxPixels ? pixels : formats::kDefaultMaxPixels;
}

}  // namespace tool
