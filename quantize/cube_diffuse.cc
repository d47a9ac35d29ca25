// Method 1: row error carry onto the 6×6×6 colour cube.
//
// Each channel's running sum takes the nearest of the six cube components;
// the boundaries halve the gaps between them (25/26, 76/77, ...), so every
// sum from 0 to 255 takes its nearest component.  The index is
// 36 × blue level + 6 × green level + red level; entries 216 to 255 of the
// table are never chosen.

#include "quantize/methods.h"
#include "quantize/row_carry.h"

namespace {

// The sum from which each level starts; level 0 takes everything below 26,
// negative sums included.
constexpr int kCubeLowerBound[6] = {0, 26, 77, 128, 179, 230};

const quantize::CarryTables& Tables() {
  static const quantize::CarryTables tables = {
      quantize::MakeCarryTable(kCubeLowerBound, quantize::kCubeLevels, 6, 36),
      quantize::MakeCarryTable(kCubeLowerBound, quantize::kCubeLevels, 6, 6),
      quantize::MakeCarryTable(kCubeLowerBound, quantize::kCubeLevels, 6, 1),
  };
  return tables;
}

}  // namespace

StatusCode ReductCubeDiffuse(const ReductGeometry* geometry, const BYTE*,
                             BYTE* result_header, const BYTE* source_pixels,
                             BYTE* result_pixels, int progress_flag,
                             const ReductCallback* hook) {
  BuildCubePalette(result_header);
  // The carry subtracts the component of the chosen entry; with this palette
  // that is the channel's level component, which the tables hold directly.
  
  return quantize::RunRowCarry(*geometry, source_pixels, result_pixels, Tables(),
                               progress_flag, hook);
}
