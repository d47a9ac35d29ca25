/*
 * Test controls of the native platform layer.  Nothing in the library calls
 * these; tests and benchmarks do.
 */
#ifndef PLATFORM_TESTING_H
#define PLATFORM_TESTING_H

#include <stddef.h>

namespace platform {

// When on, a block whose lock count has fallen to 0 gets a new address at its
// next lock (the old storage is freed), so a pointer kept across an unlock is
// caught by AddressSanitizer.  Off by default; benchmarks leave it off.
void SetMovingBlocks(bool on);

// Makes the Nth allocation from now fail (1 = the next one).  0 turns the
// injection off.  The injection fires once.
void FailAllocationAfter(int n);

// Makes every allocation of more than `bytes` bytes fail, as it would in a
// process with less memory; 0 lifts the limit.  Lets a test or a fuzzer meet
// the library's answer to a huge request without holding gigabytes.
void SetLargestBlock(size_t bytes);

// Allocations made since the process started (failed ones included).
long AllocationCount();

// Blocks allocated and not yet freed.
long LiveBlockCount();

// Locks held, summed over all live blocks.
long LockCount();

// Bytes held by live blocks.
size_t LiveBytes();

}  // namespace platform

#endif  // PLATFORM_TESTING_H
