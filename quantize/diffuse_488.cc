// Method 2: row error carry onto the 4×8×8 palette (four levels of blue,
// eight of green and red).
//
// The boundaries are fixed constants, not derived from the palette: a red or
// green sum exactly halfway between two components takes the higher one, a
// red or green sum of 234 or 235 takes 255 although 216 is nearer, and a blue
// sum of 42, 127 or 212 takes the higher neighbour although the lower one is
// nearer.  The index is 64 × blue level + 8 × green level + red level.

#include "quantize/methods.h"
#include "quantize/row_carry.h"

namespace {

constexpr int kLowerBound488[8] = {0, 18, 54, 90, 126, 162, 198, 234};
constexpr int kBlueLowerBound488[4] = {0, 42, 127, 212};

constexpr quantize::RowCarryMethod k488Diffuse = {
    Build488Palette,
    {kBlueLowerBound488, quantize::kBlue488, 4, 64},
    {kLowerBound488, quantize::kLevel488, 8, 8},
    {kLowerBound488, quantize::kLevel488, 8, 1}};

}  // namespace

StatusCode Reduct488Diffuse(const ReductRequest& request) {
  static const quantize::CarryTables tables = quantize::MakeCarryTables(k488Diffuse);
  return quantize::RunRowCarryMethod(k488Diffuse, tables, request);
}
