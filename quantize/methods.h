// The three methods computed inside the library and their two palettes.
//
// Every routine is a ReductRoutine (frame/request.h): it reads the geometry,
// the source rows and the hook of the request and writes its 256-entry
// colour table and every result row with its padding (as 0).  It answers
// RDE_OK, or RDE_CANCELED when the progress procedure answered 1; then the
// rows after the current one (or row pair) are left unwritten and the frame
// discards the result.
#ifndef QUANTIZE_METHODS_H
#define QUANTIZE_METHODS_H

#include <stdint.h>

#include "include/zadir32e.h"
#include "frame/request.h"

// Method 0: 2×2 block pattern onto the 6×6×6 cube.
StatusCode ReductCubePattern(const ReductRequest& request);

// Method 1: row error carry onto the 6×6×6 cube.
StatusCode ReductCubeDiffuse(const ReductRequest& request);

// Method 2: row error carry onto the 4×8×8 palette.
StatusCode Reduct488Diffuse(const ReductRequest& request);

// Writes the 256 entries of the cube palette (methods 0 and 1) into `table`.  Entry
// 36b + 6g + r has blue 51b, green 51g, red 51r; entries 216 to 255 are the
// complements of entries 39 down to 0, which repeat entries 176 to 215.
void BuildCubePalette(RGBQUAD* table);

// The same for the 4×8×8 palette (method 2): entry 64b + 8g + r has blue
// kBlue488[b] and green and red kLevel488[g], kLevel488[r].
void Build488Palette(RGBQUAD* table);

// The 21-value scale of the block pattern: the value nearest to `average`
// (0 to 255), the lower one on a tie.
int CubePatternLevel(int average);

// The cube level (0, 51, ..., 255) of each block position for a scale
// value, in the order first row left, first row right, second row left,
// second row right.
struct CubeSpread {
  int level[4];
};
CubeSpread CubePatternSpread(int value);

namespace quantize {

// The component values of the palettes, the one place they are written.
constexpr int kCubeLevels[6] = {0, 51, 102, 153, 204, 255};
constexpr int kLevel488[8] = {0, 36, 72, 108, 144, 180, 216, 255};
constexpr int kBlue488[4] = {0, 85, 170, 255};

}  // namespace quantize

#endif  // QUANTIZE_METHODS_H
