// Inspection hooks for tests, leak checks and the benchmark.  Not part of the
// exported interface: link tova32_core to use them.
#ifndef TOVA32_TESTING_H
#define TOVA32_TESTING_H

#include <stddef.h>

#include "tova32/tova32.h"

namespace tova32 {

// The number of jobs open now (0 to ENGINE_MAX_JOBS).
int OpenJobCount();

// Bytes held by the open job `handle` (its palette, cache and bookkeeping);
// 0 for a handle that names no open job.  The cache never shrinks while the
// job is open, so after mapping this is the job's peak.
size_t JobMemoryBytes(EngineHandle handle);

}  // namespace tova32

#endif  // TOVA32_TESTING_H
