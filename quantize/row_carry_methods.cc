// Methods 1 and 2: the row error carry (quantize/row_carry.h) with the two
// parameter sets it serves, side by side, since they differ in nothing but
// their palettes and boundaries.
//
// Method 1, onto the 6×6×6 colour cube.  Each channel's running sum takes
// the nearest of the six cube components; the boundaries halve the gaps
// between them (25/26, 76/77, ...), so every sum from 0 to 255 takes its
// nearest component.  The index is 36 × blue level + 6 × green level + red
// level; entries 216 to 255 of the table are never chosen.  The carry
// subtracts the component of the chosen entry, which with this palette is
// the channel's level component.
//
// Method 2, onto the 4×8×8 palette (four levels of blue, eight of green and
// red).  The boundaries are fixed constants, not derived from the palette: a
// red or green sum exactly halfway between two components takes the higher
// one, a red or green sum of 234 or 235 takes 255 although 216 is nearer,
// and a blue sum of 42, 127 or 212 takes the higher neighbour although the
// lower one is nearer.  The index is 64 × blue level + 8 × green level + red
// level.

#include "quantize/methods.h"
#include "quantize/row_carry.h"

namespace {

using quantize::kBlue488;
using quantize::kCubeLevels;
using quantize::kLevel488;

// The sum from which each level starts; level 0 takes everything below the
// first bound, negative sums included.
constexpr int kCubeLowerBound[6] = {0, 26, 77, 128, 179, 230};
constexpr int kLowerBound488[8] = {0, 18, 54, 90, 126, 162, 198, 234};
constexpr int kBlueLowerBound488[4] = {0, 42, 127, 212};

enum MethodIndex { kCubeDiffuse, k488Diffuse };

// Palette, then blue, green and red: bounds, components, levels, weight.
constexpr quantize::RowCarryMethod kMethods[] = {
    {BuildCubePalette, {kCubeLowerBound, kCubeLevels, 6, 36},
     {kCubeLowerBound, kCubeLevels, 6, 6}, {kCubeLowerBound, kCubeLevels, 6, 1}},
    {Build488Palette, {kBlueLowerBound488, kBlue488, 4, 64},
     {kLowerBound488, kLevel488, 8, 8}, {kLowerBound488, kLevel488, 8, 1}},
};

// The tables of each method are built once, on its first request.
template <MethodIndex kIndex>
StatusCode RunMethod(const ReductRequest& request) {
  static const quantize::CarryTables tables = quantize::MakeCarryTables(kMethods[kIndex]);
  return quantize::RunRowCarryMethod(kMethods[kIndex], tables, request);
}

}  // namespace

StatusCode ReductCubeDiffuse(const ReductRequest& request) { return RunMethod<kCubeDiffuse>(request); }

StatusCode Reduct488Diffuse(const ReductRequest& request) { return RunMethod<k488Diffuse>(request); }
