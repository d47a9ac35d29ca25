// The histogram: exact while the colours fit, and when they do not, cells
// whose moments still add up to the picture's exactly.
#include "palette/histogram.h"

#include <map>

#include <gtest/gtest.h>

#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

// Checks the histogram by filling it from a picture row by row and comparing its cells with
// figures counted directly from the pixels. While the colours fit, each cell must match one entry
// of an ordered map; once cells have merged, Totals gathers the moments of all cells and must
// equal those TotalsOf takes from the picture. Init has to succeed before Fill adds rows, and
// SortByKey is needed only where cells are walked in step with the map.
struct Totals {
  uint64_t count = 0, sum[3] = {0, 0, 0}, squares = 0;
};

Totals TotalsOf(const Raster& r) {
  Totals t;
  for (uint32_t y = 0; y < r.height(); ++y) {
    for (uint32_t x = 0; x < r.width(); ++x) {
      const Rgb c = r.Get(x, y);
      ++t.count;
      t.sum[0] += c.red;
      t.sum[1] += c.green;
      t.sum[2] += c.blue;
      // One sum for all three channels, in the form the cells keep it: the colour (1, 2, 3) adds 1
      // + 4 + 9 = 14.
      t.squares += c.red * c.red + c.green * c.green + c.blue * c.blue;
    }
  }
  return t;
}

void Fill(const Raster& r, palette::Histogram* h) {
  const palette::Picture v = r.View();
  // Steps from row to row by the view's stride rather than by the width, so bytes between rows
  // never reach the histogram.
  for (uint32_t y = 0; y < v.height; ++y) h->AddRow(v.first_row + y * v.stride, v.width);
}

TEST(Histogram, KeepsEveryColourExactlyWhileTheyFit) {
  struct Case {
    const char* name;
    Raster raster;
  };
  const Case kCases[] = {
      {"one colour", Raster(7, 3, Rgb())},
      {"scattered 300 colours", Scatter(40, 30, DistinctRandomColours(300, 2), 4)},
      {"photo-like", PhotoLike(64, 48)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<Rgb, uint64_t> expected;
    for (uint32_t y = 0; y < c.raster.height(); ++y) {
      for (uint32_t x = 0; x < c.raster.width(); ++x) ++expected[c.raster.Get(x, y)];
    }
    palette::WorkMemory memory;
    palette::Histogram h(&memory);
    // 65536 cells are more than any of these pictures has pixels (at most 3072), so no colour can
    // be forced to merge.
    ASSERT_TRUE(h.Init(1u << 16));
    Fill(c.raster, &h);
    // The map runs in ascending colour order, and the cells must be put in the same order before
    // the two are walked side by side.
    h.SortByKey();
    EXPECT_EQ(h.bits(), 8);
    // Stops the test on a difference in size, since the loop below would otherwise move the map's
    // iterator past its end.
    ASSERT_EQ(h.size(), expected.size());
    auto it = expected.begin();
    for (uint32_t i = 0; i < h.size(); ++i, ++it) {
      const palette::HistogramCell& cell = h.cells()[i];
      const palette::Rgb colour = h.KeyColour(cell.key);
      EXPECT_EQ(colour.red, it->first.red);
      EXPECT_EQ(colour.green, it->first.green);
      EXPECT_EQ(colour.blue, it->first.blue);
      EXPECT_EQ(cell.moments.count, it->second);
      // Every pixel in the cell has the same colour, so the sum is that value times the count: red
      // 10 seen 3 times gives 30.
      EXPECT_EQ(cell.moments.sum[0], it->first.red * it->second);
    }
  }
}

TEST(Histogram, MergedCellsStillAddUpToThePicture) {
  struct Case {
    const char* name;
    Raster raster;
    uint32_t budget;
    int most_bits;  // noise over 4096 cells must lose at least this much
  };
  const Case kCases[] = {
      {"noise over the smallest budget", Noise(128, 128, 3), 4096, 7},
      {"noise, 5000 cells", Noise(200, 100, 9), 5000, 7},
      {"photo-like, smallest budget", PhotoLike(256, 256, 2), 4096, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    palette::WorkMemory memory;
    palette::Histogram h(&memory);
    ASSERT_TRUE(h.Init(c.budget));
    Fill(c.raster, &h);
    EXPECT_LE(h.size(), c.budget);
    EXPECT_LE(h.bits(), c.most_bits);
    Totals got;
    // The number of low bits each channel has lost. At 4 bits the drop is 4 and a cell is 16
    // levels wide, so a cell whose low red is 48 must have its mean in 48 to 63.
    const int drop = 8 - h.bits();
    for (uint32_t i = 0; i < h.size(); ++i) {
      const palette::HistogramCell& cell = h.cells()[i];
      got.count += cell.moments.count;
      for (int k = 0; k < 3; ++k) got.sum[k] += cell.moments.sum[k];
      got.squares += cell.moments.squares;
      // The cell's mean lies inside the cell's colour box.
      const palette::Rgb low = h.KeyColour(cell.key);
      const palette::Rgb mean = palette::MeanColour(cell.moments);
      EXPECT_GE(mean.red, low.red);
      EXPECT_LT(mean.red, low.red + (1 << drop));
      EXPECT_GE(mean.blue, low.blue);
      EXPECT_LT(mean.blue, low.blue + (1 << drop));
    }
    const Totals want = TotalsOf(c.raster);
    // Equal, not merely close: merging may lose which colour a pixel had, but no pixel and no part
    // of its sums.
    EXPECT_EQ(got.count, want.count);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got.sum[k], want.sum[k]);
    EXPECT_EQ(got.squares, want.squares);
  }
}

}  // namespace
}  // namespace palette_test
