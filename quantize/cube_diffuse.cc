// Method 1: row error carry onto the 6×6×6 colour cube.
//
// Each channel's running sum takes the nearest of the six cube components;
// the boundaries halve the gaps between them (25/26, 76/77, ...), so every
// sum from 0 to 255 takes its nearest component.  The index is
// 36 × blue level + 6 × green level + red level; entries 216 to 255 of the
// table are never chosen.  The carry subtracts the component of the chosen
// entry, which with this palette is the channel's level component.

#include "quantize/methods.h"
#include "quantize/row_carry.h"

namespace {

// The sum from which each level starts; level 0 takes everything below 26,
// negative sums included.
constexpr int kCubeLowerBound[6] = {0, 26, 77, 128, 179, 230};

constexpr quantize::RowCarryMethod kCubeDiffuse = {
    BuildCubePalette,
    {kCubeLowerBound, quantize::kCubeLevels, 6, 36},
    {kCubeLowerBound, quantize::kCubeLevels, 6, 6},
    {kCubeLowerBound, quantize::kCubeLevels, 6, 1}};

}  // namespace

StatusCode ReductCubeDiffuse(const ReductRequest& request) {
  static const quantize::CarryTables tables = quantize::MakeCarryTables(kCubeDiffuse);
  return quantize::RunRowCarryMethod(kCubeDiffuse, tables, request);
}
