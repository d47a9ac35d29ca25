// Method 0: the 21-value scale, the spread pattern, worked blocks and the
// partial blocks at odd widths and heights.

#include <gtest/gtest.h>

#include <vector>

#include "include/zadir32e.h"
#include "quantize/methods.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

namespace {

TEST(CubePatternLevel, EveryRangeOfTheScale) {
  struct Range {
    int first, last, value;
  };
  const Range kRanges[] = {
      {0, 6, 0},       {7, 19, 13},     {20, 32, 26},    {33, 45, 39},    {46, 57, 51},
      {58, 70, 64},    {71, 83, 77},    {84, 96, 90},    {97, 108, 102},  {109, 121, 115},
      {122, 134, 128}, {135, 147, 141}, {148, 159, 153}, {160, 172, 166}, {173, 185, 179},
      {186, 198, 192}, {199, 210, 204}, {211, 223, 217}, {224, 236, 230}, {237, 249, 243},
      {250, 255, 255},
  };
  int covered = 0;
  for (const Range& r : kRanges) {
    for (int average = r.first; average <= r.last; ++average, ++covered) {
      SCOPED_TRACE(average);
      EXPECT_EQ(CubePatternLevel(average), r.value);
    }
  }
  EXPECT_EQ(covered, 256);
}

TEST(CubePatternSpread, PositionsTakeTheUpperLevelByRank) {
  struct Case {
    int value;
    int levels[4];  // first row left, first row right, second row left, second row right
  };
  const Case kCases[] = {
      {0, {0, 0, 0, 0}},         {13, {51, 0, 0, 0}},       {26, {51, 0, 0, 51}},
      {39, {51, 0, 51, 51}},     {51, {51, 51, 51, 51}},    {128, {153, 102, 102, 153}},
      {243, {255, 204, 255, 255}}, {255, {255, 255, 255, 255}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    CubeSpread s = CubePatternSpread(c.value);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(s.level[p], c.levels[p]) << "position " << p;
  }
}

// The four indices of a 2×2 picture, in the order first row left, first row
// right, second row left, second row right.
std::vector<uint32_t> BlockIndices(const dib::Rgb (&pixels)[4]) {
  dib::Picture picture(2, 2);
  picture.at(0, 0) = pixels[0];
  picture.at(1, 0) = pixels[1];
  picture.at(0, 1) = pixels[2];
  picture.at(1, 1) = pixels[3];
  request::Outcome out = request::ReduceDib(picture, RDM_CUBE_PATTERN);
  EXPECT_EQ(out.status, RDE_OK);
  if (out.status != RDE_OK) return {};
  return {out.view->Index(0, 0), out.view->Index(1, 0), out.view->Index(0, 1), out.view->Index(1, 1)};
}

TEST(CubePattern, WorkedBlocks) {
  struct Case {
    const char* name;
    dib::Rgb pixels[4];
    std::vector<uint32_t> indices;
  };
  const dib::Rgb black{0, 0, 0}, white{255, 255, 255}, grey{128, 128, 128}, red13{13, 0, 0};
  const Case kCases[] = {
      // Red sum 100, average 25: value 26, two steps above 0.
      {"red 0,0,0,100", {black, black, black, {100, 0, 0}}, {1, 0, 0, 1}},
      {"uniform red 13", {red13, red13, red13, red13}, {1, 0, 0, 0}},
      // Value 128 is two steps above 102: all channels rise together.
      {"uniform grey 128", {grey, grey, grey, grey}, {129, 86, 86, 129}},
      {"white", {white, white, white, white}, {215, 215, 215, 215}},
      {"black", {black, black, black, black}, {0, 0, 0, 0}},
      {"cube colour", {{51, 102, 153}, {51, 102, 153}, {51, 102, 153}, {51, 102, 153}},
       {3 * 36 + 2 * 6 + 1, 3 * 36 + 2 * 6 + 1, 3 * 36 + 2 * 6 + 1, 3 * 36 + 2 * 6 + 1}},
      // Averages either side of the scale's midpoints.
      {"average 45", {{45, 0, 0}, {45, 0, 0}, {45, 0, 0}, {45, 0, 0}}, {1, 0, 1, 1}},
      {"average 46", {{46, 0, 0}, {46, 0, 0}, {46, 0, 0}, {46, 0, 0}}, {1, 1, 1, 1}},
      {"average 249", {{249, 0, 0}, {249, 0, 0}, {249, 0, 0}, {249, 0, 0}}, {5, 4, 5, 5}},
      {"average 250", {{250, 0, 0}, {250, 0, 0}, {250, 0, 0}, {250, 0, 0}}, {5, 5, 5, 5}},
      // The average is rounded down: 1 + 1 + 1 + 0 = 3 → 0.
      {"rounded down", {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, black}, {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlockIndices(c.pixels), c.indices);
  }
}

TEST(CubePattern, PartialBlocksAtOddEdges) {
  // 3 × 3: blocks of 4 (top left), 2 (right column, two rows), 2 (bottom
  // row, two columns) and 1 (the corner).
  dib::Picture picture(3, 3);
  // Right column: reds 13 and 13 average to value 13 → first row left only.
  picture.at(2, 0) = {13, 0, 0};
  picture.at(2, 1) = {13, 0, 0};
  // Bottom row, left pair: reds 0 and 52 average 26 → value 26, which in a
  // single row shows as first row left up, first row right down.
  picture.at(0, 2) = {0, 0, 0};
  picture.at(1, 2) = {52, 0, 0};
  // Corner: a single pixel of red 100 → value 102 → index 2.
  picture.at(2, 2) = {100, 0, 0};
  request::Outcome out = request::ReduceDib(picture, RDM_CUBE_PATTERN);
  ASSERT_EQ(out.status, RDE_OK);
  const dib::DibView& v = *out.view;
  EXPECT_EQ(v.Index(2, 0), 1u);  // first row left of its block
  EXPECT_EQ(v.Index(2, 1), 0u);  // second row left, k = 1 leaves it low
  EXPECT_EQ(v.Index(0, 2), 1u);
  EXPECT_EQ(v.Index(1, 2), 0u);
  EXPECT_EQ(v.Index(2, 2), 2u);
  // Padding of every row (3 used bytes of 4) is 0.
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(v.RowByte(y, 3), 0) << y;
}

TEST(CubePattern, OnePixelPicture) {
  dib::Picture picture(1, 1, {255, 255, 255});
  request::Outcome out = request::ReduceDib(picture, RDM_CUBE_PATTERN);
  ASSERT_EQ(out.status, RDE_OK);
  EXPECT_EQ(out.view->Index(0, 0), 215u);
  for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(out.view->RowByte(0, k), 0);
}

}  // namespace
