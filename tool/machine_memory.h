// How much picture this machine can hold: the default of --max-pixels.
#ifndef TOOL_MACHINE_MEMORY_H
#define TOOL_MACHINE_MEMORY_H

#include <stdint.h>

namespace tool {

// The memory a reduction takes for each pixel, all told: the rows read, the
// library's copy of them, the result and the palette search's share.
constexpr uint64_t kBytesPerPixel = 8;

// The most pixels this machine can reduce: the physical memory and, where
// it is smaller (a 32-bit build), half the address space, over
// kBytesPerPixel; never below the readers' default (formats/read_limits.h).
uint64_t MachineMaxPixels();

}  // namespace tool

#endif  // TOOL_MACHINE_MEMORY_H
