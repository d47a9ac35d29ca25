// Methods 1 and 2: every boundary of the quantiser tables, the worked rows,
// and the carry that stays within its row.

#include <gtest/gtest.h>

#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

namespace {

// The indices of one row of pixels.
std::vector<uint32_t> RowIndices(MethodCode method, const std::vector<dib::Rgb>& row) {
  dib::Picture picture(static_cast<uint32_t>(row.size()), 1);
  for (size_t x = 0; x < row.size(); ++x) picture.at(static_cast<uint32_t>(x), 0) = row[x];
  request::Outcome out = request::ReduceDib(picture, method);
  EXPECT_EQ(out.status, RDE_OK);
  std::vector<uint32_t> indices;
  if (out.status != RDE_OK) return indices;
  for (size_t x = 0; x < row.size(); ++x) indices.push_back(out.view->Index(static_cast<uint32_t>(x), 0));
  return indices;
}

TEST(CubeDiffuse, EveryBoundaryOfTheLevelTable) {
  // A single pixel is quantised from its own value: its sum is the value.
  struct Case {
    int value;
    uint32_t level;
  };
  const Case kCases[] = {{0, 0},   {25, 0},  {26, 1},  {76, 1},  {77, 2},  {127, 2}, {128, 3},
                         {178, 3}, {179, 4}, {229, 4}, {230, 5}, {255, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const uint8_t v = static_cast<uint8_t>(c.value);
    // Red weighs 1, green 6, blue 36 in the index.
    EXPECT_EQ(RowIndices(RDM_CUBE_DIFFUSE, {{v, 0, 0}})[0], c.level);
    EXPECT_EQ(RowIndices(RDM_CUBE_DIFFUSE, {{0, v, 0}})[0], 6 * c.level);
    EXPECT_EQ(RowIndices(RDM_CUBE_DIFFUSE, {{0, 0, v}})[0], 36 * c.level);
  }
}

TEST(Diffuse488, EveryBoundaryOfTheLevelTables) {
  struct Case {
    int value;
    uint32_t red_level;   // red and green share a table
    uint32_t blue_level;
  };
  const Case kCases[] = {
      {0, 0, 0},   {17, 0, 0},  {18, 1, 0},  {41, 1, 0},  {42, 1, 1},  {53, 1, 1},
      {54, 2, 1},  {89, 2, 1},  {90, 3, 1},  {125, 3, 1}, {126, 4, 1}, {127, 4, 2},
      {161, 4, 2}, {162, 5, 2}, {197, 5, 2}, {198, 6, 2}, {211, 6, 2}, {212, 6, 3},
      {233, 6, 3}, {234, 7, 3}, {235, 7, 3}, {255, 7, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const uint8_t v = static_cast<uint8_t>(c.value);
    EXPECT_EQ(RowIndices(RDM_488_DIFFUSE, {{v, 0, 0}})[0], c.red_level);
    EXPECT_EQ(RowIndices(RDM_488_DIFFUSE, {{0, v, 0}})[0], 8 * c.red_level);
    EXPECT_EQ(RowIndices(RDM_488_DIFFUSE, {{0, 0, v}})[0], 64 * c.blue_level);
  }
}

TEST(RowCarry, WorkedRows) {
  struct Case {
    const char* name;
    MethodCode method;
    std::vector<dib::Rgb> row;
    std::vector<uint32_t> indices;
  };
  const Case kCases[] = {
      // Red sums 30 (level 1, carry −21), 9 (level 0), 39 (level 1).
      {"cube, red 30", RDM_CUBE_DIFFUSE, {{30, 0, 0}, {30, 0, 0}, {30, 0, 0}}, {1, 0, 1}},
      // Red sums 240 (level 7, carry −15), 225 (level 6, carry 9), 249.
      {"488, red 240", RDM_488_DIFFUSE, {{240, 0, 0}, {240, 0, 0}, {240, 0, 0}}, {7, 6, 7}},
      // Blue sums 41, 82, 38, 79, ...
      {"488, blue 41",
       RDM_488_DIFFUSE,
       {{0, 0, 41}, {0, 0, 41}, {0, 0, 41}, {0, 0, 41}, {0, 0, 41}, {0, 0, 41}},
       {0, 64, 0, 64, 0, 64}},
      // 234 takes 255 and leaves a carry of −21: the next 21 gives sum 0.
      {"488, 234 then 21", RDM_488_DIFFUSE, {{234, 0, 0}, {21, 0, 0}, {18, 0, 0}}, {7, 0, 1}},
      // A negative carry stays below level 0 until the sum reaches 26.
      {"cube, 25 then 1", RDM_CUBE_DIFFUSE, {{25, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 1, 0}},
      {"white", RDM_CUBE_DIFFUSE, {{255, 255, 255}, {255, 255, 255}}, {215, 215}},
      {"white 488", RDM_488_DIFFUSE, {{255, 255, 255}, {255, 255, 255}}, {255, 255}},
      {"black", RDM_488_DIFFUSE, {{0, 0, 0}, {0, 0, 0}}, {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowIndices(c.method, c.row), c.indices);
  }
}

// A straightforward model of the row error carry, one pixel at a time, to
// check the side-by-side row loop on pictures of every shape.
std::vector<uint8_t> ModelRow(MethodCode method, const dib::Picture& p, uint32_t y) {
  static const int kCube[6] = {0, 51, 102, 153, 204, 255};
  static const int kCubeLow[6] = {-100000, 26, 77, 128, 179, 230};
  static const int k488[8] = {0, 36, 72, 108, 144, 180, 216, 255};
  static const int k488Low[8] = {-100000, 18, 54, 90, 126, 162, 198, 234};
  static const int kBlue[4] = {0, 85, 170, 255};
  static const int kBlueLow[4] = {-100000, 42, 127, 212};
  auto level = [](int sum, const int* low, int n) {
    int l = 0;
    while (l + 1 < n && sum >= low[l + 1]) ++l;
    return l;
  };
  std::vector<uint8_t> out;
  int r = 0, g = 0, b = 0;
  for (uint32_t x = 0; x < p.width(); ++x) {
    r += p.at(x, y).red;
    g += p.at(x, y).green;
    b += p.at(x, y).blue;
    if (method == RDM_CUBE_DIFFUSE) {
      int lr = level(r, kCubeLow, 6), lg = level(g, kCubeLow, 6), lb = level(b, kCubeLow, 6);
      out.push_back(static_cast<uint8_t>(36 * lb + 6 * lg + lr));
      r -= kCube[lr], g -= kCube[lg], b -= kCube[lb];
    } else {
      int lr = level(r, k488Low, 8), lg = level(g, k488Low, 8), lb = level(b, kBlueLow, 4);
      out.push_back(static_cast<uint8_t>(64 * lb + 8 * lg + lr));
      r -= k488[lr], g -= k488[lg], b -= kBlue[lb];
    }
  }
  return out;
}

TEST(RowCarry, MatchesAPixelByPixelModelOnEveryShape) {
  struct Case {
    uint32_t width, height;
  };
  const Case kCases[] = {{1, 1}, {3, 2}, {7, 5}, {13, 4}, {64, 9}, {101, 3}};
  for (const Case& c : kCases) {
    for (MethodCode method : {RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " method " << int(method));
      dib::Picture picture = dib::Noise(c.width, c.height, c.width * 31 + c.height);
      request::Outcome out = request::ReduceDib(picture, method);
      ASSERT_EQ(out.status, RDE_OK);
      for (uint32_t y = 0; y < c.height; ++y) {
        std::vector<uint8_t> want = ModelRow(method, picture, y);
        for (uint32_t x = 0; x < c.width; ++x) ASSERT_EQ(out.view->Index(x, y), want[x]) << x << "," << y;
      }
    }
  }
}

TEST(RowCarry, CarryDoesNotCrossRows) {
  // Row 0 ends with a carry of −21 (red 30 → 51); row 1 starts afresh, so a
  // red of 26 there is level 1, not level 0.
  dib::Picture picture(1, 2);
  picture.at(0, 0) = {30, 0, 0};
  picture.at(0, 1) = {26, 0, 0};
  request::Outcome out = request::ReduceDib(picture, RDM_CUBE_DIFFUSE);
  ASSERT_EQ(out.status, RDE_OK);
  EXPECT_EQ(out.view->Index(0, 0), 1u);
  EXPECT_EQ(out.view->Index(0, 1), 1u);
}

}  // namespace
