// The AVX2 loop of the row error carry, private to row_carry.cc.
//
// row_carry.cc reads each channel's table back as levels (where each level
// starts, its component, its index share) and hands them here.  This file
// declares the loop; row_carry_avx2.cc is the only file compiled with AVX2
// enabled, so the rest of the library stays baseline x86.
#ifndef QUANTIZE_ROW_CARRY_AVX2_H
#define QUANTIZE_ROW_CARRY_AVX2_H

#include <stddef.h>
#include <stdint.h>

#include "include/zadir32e.h"

// The vector loop exists on x86, 32 and 64 bits, with GCC or Clang, on Linux
// and on Windows alike.  The Windows stack is only 4-byte aligned in 32-bit
// code; GCC realigns it in every function that keeps 32-byte vectors there
// (they start with `and $-32, %esp`), so the loop is as safe as natively.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define DUVIZA_ROW_CARRY_AVX2 1
#else
#define DUVIZA_ROW_CARRY_AVX2 0
#endif

namespace quantize {
namespace carry_avx2 {

// The loop takes at most this many levels per channel.
constexpr int kMaxLevels = 8;

// One channel's quantiser as levels: level 0 takes every sum below
// lower_bound[1], level k every sum from lower_bound[k] up to the next
// bound.  The bounds rise and lie within [1, 255], which is what lets the
// loop place a sum clamped to a byte (see row_carry_avx2.cc).
struct ChannelLevels {
  int levels;                       // 1 to kMaxLevels
  uint8_t lower_bound[kMaxLevels];  // [1] to [levels - 1]; [0] is unused
  uint8_t component[kMaxLevels];    // modulo 256: only the carry's byte counts
  uint8_t share[kMaxLevels];
};

struct Quantiser {
  ChannelLevels blue, green, red;
};

// The rows of a picture.
struct RowBlock {
  const BYTE* source;
  size_t source_stride;
  BYTE* result;
  size_t result_stride;
  uint32_t width;    // pixels
  uint32_t padding;  // zero bytes after each result row
};

// Rows go through the loop in bands of this many, one row per byte lane.
constexpr uint32_t kBandRows = 32;

// Whether this processor runs the loop (always false without it).
bool Available();

// Writes rows first .. first + count - 1 of `block`, each with its padding,
// in bands of kBandRows rows.  A last, shorter band costs as much as a full
// one.  Call only when Available().
void CarryRows(const Quantiser& quantiser, const RowBlock& block, uint32_t first,
               uint32_t count);

}  // namespace carry_avx2
}  // namespace quantize

#endif  // QUANTIZE_ROW_CARRY_AVX2_H
