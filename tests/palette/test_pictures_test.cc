// The test pictures and references, checked by hand so that a wrong
// fixture cannot make a wrong result look right.
#include "tests/palette/test_pictures.h"

#include <gtest/gtest.h>

namespace palette_test {
namespace {

// Each test builds a small input whose answer can be worked out by hand and compares it with what
// the helpers return. The first reads raw bytes through a Raster's view in four layouts, the
// second gives a four-entry palette to NearestByBruteForce and MappingError, and the third checks
// that Scatter loses no colour of its list.
TEST(TestPictures, ViewHoldsBlueGreenRedRowsEitherWayUp) {
  struct Case {
    const char* name;
    uint32_t extra;
    bool bottom_up;
  };
  const Case kCases[] = {{"top-down, no extra", 0, false},
                         {"top-down, 5 extra", 5, false},
                         {"bottom-up", 0, true},
                         {"bottom-up, 3 extra", 3, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Raster r(3, 2, Rgb(), c.extra, c.bottom_up);
    Rgb a;
    a.red = 1;
    a.green = 2;
    a.blue = 3;
    Rgb b;
    b.red = 200;
    b.green = 100;
    b.blue = 50;
    r.Set(2, 0, a);
    r.Set(0, 1, b);
    const palette::Picture v = r.View();
    EXPECT_EQ(v.width, 3u);
    EXPECT_EQ(v.height, 2u);
    // 3 pixels of 3 bytes padded to 12, plus the extra.
    EXPECT_EQ(v.stride, (c.bottom_up ? -1 : 1) * static_cast<ptrdiff_t>(12 + c.extra));
    // first_row is the top row in both layouts; when bottom-up, the negative stride steps to a
    // lower address, so row1 is y = 1 either way.
    const uint8_t* row0 = v.first_row;
    const uint8_t* row1 = v.first_row + v.stride;
    // Pixel 2 starts at byte 2 * 3 = 6, and blue comes first, so red 1, green 2, blue 3 read back
    // as 3, 2, 1.
    EXPECT_EQ(row0[6], 3);
    EXPECT_EQ(row0[7], 2);
    EXPECT_EQ(row0[8], 1);
    EXPECT_EQ(row1[0], 50);
    EXPECT_EQ(row1[1], 100);
    EXPECT_EQ(row1[2], 200);
    EXPECT_TRUE(r.Get(2, 0) == a);
    EXPECT_TRUE(r.Relaid(7, !c.bottom_up).Get(0, 1) == b);
  }
}

TEST(TestPictures, BruteForceNearestTakesTheLowestIndexOnATie) {
  struct Case {
    const char* name;
    Rgb colour;
    int expected;
  };
  // Entries 0 (0,0,0), 1 (10,0,0), 2 (10,0,0) again, 3 (0,0,20).
  std::vector<Rgb> palette(4);
  palette[1].red = 10;
  palette[2].red = 10;
  palette[3].blue = 20;
  Rgb five, seven, ten;
  five.red = 5;     // 25 from entry 0, 25 from entries 1 and 2
  seven.red = 7;    // 49 and 9
  ten.blue = 10;    // 100 from entry 0, 100 from entry 3
  // A search that also replaced its best on an equal distance would answer 2, 2 and 3 here instead
  // of 0, 1 and 0.
  const Case kCases[] = {{"half way between 0 and 1", five, 0},
                         {"nearer 1, twice present", seven, 1},
                         {"half way between 0 and 3", ten, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NearestByBruteForce(palette, c.colour), c.expected);
  }
  // The error of mapping (7,0,0) and (0,0,20): 9 + 0.
  Raster r(2, 1);
  r.Set(0, 0, seven);
  Rgb blue20;
  blue20.blue = 20;
  r.Set(1, 0, blue20);
  EXPECT_EQ(MappingError(r, palette), 9u);
}

TEST(TestPictures, ScatterUsesEveryColour) {
  const std::vector<Rgb> colours = DistinctRandomColours(37, 5);
  const Raster r = Scatter(10, 9, colours, 3);
  std::vector<Rgb> sorted = colours;
  // The result is compared as a sorted list, so the input order has to go first. The 10 * 9 = 90
  // pixels leave room for all 37 colours.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(DistinctColours(r), sorted);
}

}  // namespace
}  // namespace palette_test
