// The row error-carry procedure shared by methods 1 and 2.
//
// Each channel keeps a running sum along the row: the pixel's value is added,
// the sum is placed on a level by fixed boundaries, and the chosen component
// is subtracted, so the quantisation error travels on to the next pixel of
// the same row and never to the next row.
//
// Speed.  The carry makes every pixel of a row wait for the one before it:
// add, table load, subtract, a chain of about six cycles per pixel.  Rows do
// not depend on each other, so the loop walks several rows side by side and
// the processor overlaps their chains.  Rows are grouped only between two
// progress reports, so a cancel still stops after the row whose report asked
// for it, and the bytes written are the same as one row at a time.
#ifndef QUANTIZE_ROW_CARRY_H
#define QUANTIZE_ROW_CARRY_H

#include <stdint.h>

#include "include/zadir32e.h"
#include "reduce/request_types.h"

namespace quantize {

// The quantiser of one channel as a table over running sums.  An entry holds
// the chosen component in its upper 16 bits and the level's share of the
// palette index in its lower 16, so one load gives both and the three shares
// add up to the index.
//
// The sums stay within [-43, 296]: a carry is at most the distance from a
// boundary to its component (43 for the blue of method 2, 25 for method 1,
// 21 for red and green of method 2), and a pixel adds 0 to 255.  The table
// covers [-128, 383] with room to spare.
struct CarryTable {
  static constexpr int kLowestSum = -128;
  static constexpr int kSize = 512;
  uint32_t entry[kSize];

  // The table as indexed by the running sum itself.
  const uint32_t* by_sum() const { return entry - kLowestSum; }
};

// Builds the table of a channel with `levels` levels: sums below
// lower_bound[1] take level 0, sums from lower_bound[k] take level k;
// level k has the component components[k] and the index share weight × k.
CarryTable MakeCarryTable(const int* lower_bound, const int* components,
                          int levels, int weight);

// Writes `palette_writer`'s table, then every row of the picture, reporting
// progress after each row by the built-in rule.  The three tables are the
// blue, green and red quantisers.
StatusCode RunRowCarry(const ReductGeometry& geometry, const BYTE* source_pixels,
                       BYTE* result_pixels, const CarryTable& blue,
                       const CarryTable& green, const CarryTable& red,
                       int progress_flag, const ReductCallback* hook);

}  // namespace quantize

#endif  // QUANTIZE_ROW_CARRY_H
