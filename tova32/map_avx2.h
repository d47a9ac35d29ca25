// The vector half of the mapping loop, private to job.cc.
//
// A warm lookup is mostly arithmetic on the pixel (widening, then placing
// its bits as the cache index) and two dependent loads (the cell's block,
// the answer in it).  The scalar loop turns the arithmetic into two loads
// from tables; with AVX2 it is a handful of instructions for eight pixels at
// once, which leaves the scalar part only the two loads that are really
// lookups.  Filling a cell that straddles a boundary between entries means
// answering its 64 colours, which with AVX2 is eight colours per
// instruction.  This file is the only one of the engine compiled with AVX2
// enabled, so the rest stays baseline x86.
#ifndef TOVA32_MAP_AVX2_H
#define TOVA32_MAP_AVX2_H

#include <stdint.h>

// The vector loop exists on x86, 32 and 64 bits, with GCC or Clang.  On
// 32-bit Windows GCC realigns the stack in the functions that keep vectors
// there, as elsewhere.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TOVA32_MAP_AVX2 1
#else
#define TOVA32_MAP_AVX2 0
#endif

namespace tova32 {
namespace map_avx2 {

// The source precision's widening as two byte operations: a widened value
// is (c & keep) | low[c >> 4].  It fits every precision: from 4 bits up the
// bits below the kept top ones repeat the top ones, which lie in the high
// nibble; below 4 bits the whole value is a function of the high nibble.
struct Widening {
  uint8_t keep;
  uint8_t low[16];
};

// Fills `widening` for `precision` (1 to 8) from `widened`, the widening of
// every value; false if the form above does not give it (it always does;
// the check keeps the vector loop honest should the widening ever change).
bool MakeWidening(const uint8_t* widened, Widening* widening);

// Whether this processor runs the loop (always false without it).
bool Available();

// Pixels a call of CacheIndices takes at a time.
constexpr int kGroup = 8;

// Writes the cache index, (cell << 6) | slot with the cell the top six bits
// of red, green and blue and the slot their low two bits (as job.h lays the
// cache out), of each of `count` pixels at `src` (blue, green, red), after
// widening.  `count` is a multiple of kGroup; exactly 3 * count bytes are
// read.  Call only when Available().
void CacheIndices(const Widening& widening, const uint8_t* src, int count, uint32_t* out);

// The answers a cell's block holds: for each of the 64 colours (r0 + i,
// g0 + j, b0 + k), i, j, k from 0 to 3, at slot i << 4 | j << 2 | k, the
// first of the `count` (at least 1) entries listed in `candidates` at the
// smallest squared distance.  `red`, `green` and `blue` hold the colours of
// all entries.  Call only when Available().
void AnswerCell(const int* red, const int* green, const int* blue, const uint8_t* candidates,
                int count, int r0, int g0, int b0, uint8_t* answers);

}  // namespace map_avx2
}  // namespace tova32

#endif  // TOVA32_MAP_AVX2_H
