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

// The loops that map a row: kScalar, on every processor, and kAvx2, which
// works out the cache indices eight pixels at a time on processors with
// AVX2.  Both give the same bytes.  kAuto, the default, takes the vector
// loop where the processor has it; kAvx2 asks for it (and gets the scalar
// loop where it is missing).  The choice is made when a job opens.
enum class MapPath { kAuto, kScalar, kAvx2 };
void SetMapPathForTesting(MapPath path);

// The loop the open job `handle` takes (kScalar or kAvx2); kScalar for a
// handle that names no open job, and for a job on one entry or none, which
// needs no loop (every answer is 0).
MapPath JobMapPath(EngineHandle handle);

// Whether this build and processor have the vector loop.
bool MapAvx2Available();

// Where a job's zeroed lookup block comes from: calloc (null, the default),
// or `allocate` (it answers `bytes` zeros, or null for no memory) and
// `release`, so that a test that refuses allocations on demand can refuse
// this one too.
using ZeroedAllocator = void* (*)(size_t bytes);
using ZeroedRelease = void (*)(void* block);
void SetZeroedAllocatorForTesting(ZeroedAllocator allocate, ZeroedRelease release);

}  // namespace tova32

#endif  // TOVA32_TESTING_H
