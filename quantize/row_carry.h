// The row error-carry procedure shared by methods 1 and 2.
//
// Each channel keeps a running sum along the row: the pixel's value is added,
// the sum is placed on a level by fixed boundaries, and the chosen component
// is subtracted, so the quantisation error travels on to the next pixel of
// the same row and never to the next row.
//
// Speed.  The carry makes every pixel of a row wait for the one before it,
// but rows do not depend on each other, so the work is spread across rows:
//  - On x86 processors with AVX2 (32 and 64 bits, Windows too), bands of
//    32 rows go through a vector loop with one row per byte lane
//    (row_carry_avx2.cc explains how).  The loop is given the levels read
//    back from the tables, so it holds no constants of either method; a
//    table it cannot take (more than eight levels, a bound outside
//    [1, 255]) goes to the scalar loop.
//  - Elsewhere, and for a few rows left over, a scalar loop walks two rows
//    side by side so that the processor overlaps their chains.
// Both give the same bytes.  Rows are grouped only between two progress
// reports, so a cancel still stops after the row whose report asked for it.
#ifndef QUANTIZE_ROW_CARRY_H
#define QUANTIZE_ROW_CARRY_H

#include <stdint.h>

#include <atomic>

#include "frame/geometry.h"
#include "frame/request.h"
#include "include/zadir32e.h"

namespace quantize {

// The quantiser of one channel as two tables over running sums: the carry
// left after the pixel (the sum minus the chosen component) and the level's
// share of the palette index.  The carry is then a single load away from
// the sum, which keeps the chain from pixel to pixel short: add, load.
//
// The sums stay within [-43, 296]: a carry is at most the distance from a
// boundary to its component (43 for the blue of method 2, 25 for method 1,
// 21 for red and green of method 2), and a pixel adds 0 to 255.  The tables
// cover [-64, 319], and a carry fits a signed byte.
struct CarryTable {
  static constexpr int kLowestSum = -64;
  static constexpr int kSize = 384;
  int8_t carry[kSize];
  uint8_t share[kSize];

};

// The three channels' tables, contiguous, so that the row loops reach all
// six through one base pointer and keep their registers for the carries.
struct CarryTables {
  CarryTable blue, green, red;
};

// Builds the table of a channel with `levels` levels: sums below
// lower_bound[1] take level 0, sums from lower_bound[k] take level k;
// level k has the component components[k] and the index share weight × k.
CarryTable MakeCarryTable(const int* lower_bound, const int* components,
                          int levels, int weight);

// Writes every row of the picture with the quantisers `tables`, reporting
// progress after each row: ⌊100 × rows done ÷ height⌋ when it has grown
// (through `hook`, when it has a procedure).
StatusCode RunRowCarry(const ReductGeometry& geometry, const BYTE* source_pixels,
                       BYTE* result_pixels, const CarryTables& tables,
                       const ReductCallback* hook);

// The quantiser of one channel as MakeCarryTable takes it.
struct ChannelRule {
  const int* lower_bound;
  const int* components;
  int levels;
  int weight;
};

// A row error-carry method: its palette and the rules of its three
// channels.  Methods 1 and 2 are two of these.
struct RowCarryMethod {
  void (*build_palette)(RGBQUAD* table);
  ChannelRule blue, green, red;
};

// Builds the three tables of `method`.
CarryTables MakeCarryTables(const RowCarryMethod& method);

// The routine of a row error-carry method: writes its palette into the
// request's colour table, then every row with `tables` (made once from
// `method` by the caller).
StatusCode RunRowCarryMethod(const RowCarryMethod& method, const CarryTables& tables,
                             const ReductRequest& request);

// Testing hooks: which loops RunRowCarry may use.  kAuto, the default,
// takes the vector loop where it pays; kAvx2 takes it for every group of
// rows, however short (when the processor has it); kScalar never does.
enum class RowCarryPath { kAuto, kScalar, kAvx2 };
void SetRowCarryPathForTesting(RowCarryPath path);
// kAvx2 if the last RunRowCarry wrote any row with the vector loop, else
// kScalar.
RowCarryPath LastRowCarryPathForTesting();
// Whether this build and processor have the vector loop.
bool RowCarryAvx2Available();

// The state behind the hooks above.  In the Windows build it lies in an
// image section of its own, named kRowCarryPathSection, so that a test
// program can reach the copy inside ZaDIR32E.dll, which exports nothing for
// tests, from the DLL's loaded image, and steer and read it as the hooks do
// their own copy.
struct RowCarryPathControl {
  std::atomic<int> forced;  // a RowCarryPath
  std::atomic<int> last;    // kScalar or kAvx2
};
constexpr char kRowCarryPathSection[] = ".rcpath";
extern RowCarryPathControl g_row_carry_path_control;

}  // namespace quantize

#endif  // QUANTIZE_ROW_CARRY_H
