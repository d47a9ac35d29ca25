// The palette chosen for the eye: the importance map's weights, their
// independence of the thread count, and what the weighted choice does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palette/importance_map.h"
#include "palette/palette.h"
#include "palette/work_memory.h"
#include "tests/palette/test_pictures.h"

namespace {

using palette::ImportanceMap;
using palette::kLeastWeight;
using palette::kMostWeight;
using palette::Status;
using palette::WorkMemory;
using palette_test::Colour;
using palette_test::Raster;
using palette_test::Rgb;

// Runs Measure on a map that lives only inside this call, so the weights are copied out before the
// map and its memory go away. The result holds one byte per pixel, row after row. A failed run is
// recorded as a test failure and gives an empty vector, and the weights are not read.
std::vector<uint8_t> WeightsOf(const Raster& raster, int threads) {
  WorkMemory memory;
  ImportanceMap map(&memory);
  const palette::Picture view = raster.View();
  const palette::Result r =
      map.Measure(view.first_row, view.stride, view.width, view.height, 3, threads);
  EXPECT_EQ(r.status, Status::kOk);
  if (r.status != Status::kOk) return {};
  const size_t n = size_t{view.width} * view.height;
  return std::vector<uint8_t>(map.weights(), map.weights() + n);
}

// Copies `from`'s pixels in [x0, x1) into `to` at the same places.
void CopyColumns(const Raster& from, uint32_t x0, uint32_t x1, Raster* to) {
  // `to` must be at least as tall as `from`, and x1 must not pass the width of either, because
  // nothing is clipped here.
  for (uint32_t y = 0; y < from.height(); ++y) {
    for (uint32_t x = x0; x < x1; ++x) to->Set(x, y, from.Get(x, y));
  }
}

// A smooth ramp on the left, random noise on the right.
Raster RampAndNoise(uint32_t width, uint32_t height, uint32_t variant) {
  Raster r(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    // A straight ramp: no second difference anywhere inside it.
    for (uint32_t x = 0; x < width / 2; ++x) {
      // The remainder applies to x * 2 alone, so v runs from 40 to 238 and 250 - v from 210 to 12,
      // both within a byte. At x = 100 the ramp would jump from 238 back to 40, so it stays
      // straight only while width / 2 is at most 100; the widest picture used here, 200, just
      // fits.
      const int v = static_cast<int>(40 + (x * 2) % 200);
      r.Set(x, y, Colour(v, 250 - v, 128));
    }
  }
  // The noise is made at full size and only its right part is copied. With an odd width that part
  // is one column wider than the ramp.
  CopyColumns(palette_test::Noise(width, height, variant), width / 2, width, &r);
  return r;
}

// The pixels of `raster` in [x0, x1) as a picture of their own.
Raster Columns(const Raster& raster, uint32_t x0, uint32_t x1) {
  // x1 must not be below x0: the difference is unsigned and would wrap to a huge width.
  Raster out(x1 - x0, raster.height());
  for (uint32_t y = 0; y < raster.height(); ++y) {
    for (uint32_t x = x0; x < x1; ++x) out.Set(x - x0, y, raster.Get(x, y));
  }
  return out;
}

TEST(ImportanceMap, WeightFallsFromMostToLeastAsActivityGrows) {
  EXPECT_EQ(palette::WeightOfActivity(0), kMostWeight);
  // An activity far beyond the range walked below must still end at the least weight, not wrap or
  // fall under it.
  EXPECT_EQ(palette::WeightOfActivity(0xFFFFFFFFu / 2), kLeastWeight);
  // Starting from the most weight makes the first comparison an upper bound too, so no weight in
  // the walk can exceed it.
  uint8_t last = kMostWeight;
  for (uint32_t a = 0; a < 100000; a += 7) {
    const uint8_t w = palette::WeightOfActivity(a);
    // Equal neighbours are allowed: the weight may stay level between steps but must not rise.
    ASSERT_LE(w, last) << "activity " << a;
    ASSERT_GE(w, kLeastWeight) << "activity " << a;
    last = w;
  }
}

TEST(ImportanceMap, FlatAndGradientWeighMostNoiseLeastEdgesBetween) {
  struct Case {
    const char* name;
    Raster picture;
    uint32_t x, y;      // a pixel well inside the area looked at
    int at_least;       // its weight's bounds
    int at_most;
  };
  // Columns 0 to 19 are dark and 20 to 39 light, so the edge lies between x = 19 and x = 20, the
  // two pixels the edge cases look at.
  Raster step(40, 20, Colour(20, 30, 40));
  CopyColumns(Raster(40, 20, Colour(220, 200, 180)), 20, 40, &step);
  const Raster ramp_noise = RampAndNoise(64, 24, 3);
  // Equal bounds demand an exact weight. The edge cases use the limits moved in by one, so either
  // extreme fails there.
  const Case kCases[] = {
      {"a flat area", Raster(30, 30, Colour(90, 120, 150)), 15, 15, kMostWeight, kMostWeight},
      {"a straight ramp", ramp_noise, 12, 12, kMostWeight, kMostWeight},
      {"noise", ramp_noise, 50, 12, kLeastWeight, kLeastWeight},
      {"beside a sharp edge", step, 19, 10, kLeastWeight + 1, kMostWeight - 1},
      {"across a sharp edge", step, 20, 10, kLeastWeight + 1, kMostWeight - 1},
      {"away from the edge", step, 5, 10, kMostWeight, kMostWeight},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> w = WeightsOf(c.picture, 1);
    // Stops before the lookup if the measurement failed, since the vector is then empty and the
    // index would lie outside it.
    ASSERT_EQ(w.size(), size_t{c.picture.width()} * c.picture.height());
    // Row-major index: the noise case, 64 wide at (50, 12), reads 64 * 12 + 50 = 818.
    const int got = w[size_t{c.picture.width()} * c.y + c.x];
    EXPECT_GE(got, c.at_least);
    EXPECT_LE(got, c.at_most);
  }
}

TEST(ImportanceMap, EveryThreadCountGivesTheSameWeights) {
  struct Case {
    const char* name;
    Raster picture;
  };
  // 64 pixels wide: bands of 1024 rows, so these are cut in several.
  const Case kCases[] = {
      {"photo-like, 3 bands", palette_test::PhotoLike(64, 2600, 2)},
      {"ramp and noise, 5 bands", RampAndNoise(64, 4500, 4)},
      {"one row", palette_test::PhotoLike(300, 1, 5)},
      {"one column", palette_test::PhotoLike(1, 300, 6)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The single-threaded map is the reference for the other thread counts and for the relaid
    // copy. Two failed runs would compare equal as empty vectors, but WeightsOf has already
    // recorded those failures.
    const std::vector<uint8_t> one = WeightsOf(c.picture, 1);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      EXPECT_EQ(WeightsOf(c.picture, threads), one);
    }
    // And the same as the same pixels stored bottom-up with padding: the
    // map follows the picture, not its layout.
    const Raster relaid = c.picture.Relaid(5, true);
    EXPECT_EQ(WeightsOf(relaid, 1), one);
  }
}

TEST(ImportanceMap, AnEmptyPictureGetsAnEmptyMap) {
  WorkMemory memory;
  ImportanceMap map(&memory);
  // A width of zero with a height of five is enough to make the picture empty. The null first row
  // must be accepted, as there is no pixel to read.
  EXPECT_EQ(map.Measure(nullptr, 0, 0, 5, 3, 1).status, Status::kOk);
  EXPECT_EQ(map.weights(), nullptr);
}

// Sets only these two choices; the remaining options keep their defaults.
palette::ChooseOptions Options(bool perceptual, int threads) {
  palette::ChooseOptions o;
  o.perceptual = perceptual;
  o.threads = threads;
  return o;
}

TEST(PerceptualChoice, SmoothAreasAreServedBetterThanByTheLeastSquaresPalette) {
  struct Case {
    const char* name;
    uint32_t width, height;
    int colours;
    uint32_t variant;
  };
  const Case kCases[] = {
      {"16 colours", 160, 60, 16, 1},
      {"8 colours", 120, 50, 8, 2},
      {"32 colours", 200, 80, 32, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Raster picture = RampAndNoise(c.width, c.height, c.variant);
    EnginePalette mse, eye;
    // Both palettes are chosen on one thread from the same picture and colour count, so the
    // perceptual flag is the only difference between them.
    ASSERT_EQ(palette::ChoosePalette(picture.View(), c.colours, &mse, palette::Progress(),
                                     Options(false, 1))
                  .status,
              Status::kOk);
    ASSERT_EQ(palette::ChoosePalette(picture.View(), c.colours, &eye, palette::Progress(),
                                     Options(true, 1))
                  .status,
              Status::kOk);
    // The cut at width / 2 is the one RampAndNoise uses, so neither half holds pixels of the other
    // kind.
    const Raster ramp = Columns(picture, 0, c.width / 2);
    const Raster noise = Columns(picture, c.width / 2, c.width);
    const std::vector<Rgb> m = palette_test::EntriesOf(mse);
    const std::vector<Rgb> e = palette_test::EntriesOf(eye);
    // The ramp is where error shows: the eye's palette serves it better,
    // and pays for it in the noise, where the least-squares one is better.
    EXPECT_LT(palette_test::MappingError(ramp, e), palette_test::MappingError(ramp, m));
    EXPECT_GT(palette_test::MappingError(noise, e), palette_test::MappingError(noise, m));
    // The count asked for is a ceiling; a smaller palette also passes.
    EXPECT_LE(eye.count, c.colours);
  }
}

TEST(PerceptualChoice, SamePaletteForEveryThreadCountAndOwnColoursKept) {
  struct Case {
    const char* name;
    Raster picture;
    int colours;
    bool own_colours;  // the picture has at most `colours` colours
  };
  const std::vector<Rgb> few = palette_test::DistinctRandomColours(12, 7);
  const Case kCases[] = {
      {"photo-like, merged histogram", palette_test::PhotoLike(700, 700, 3), 64, false},
      {"ramp and noise", RampAndNoise(64, 3000, 2), 16, false},
      {"twelve colours", palette_test::Scatter(50, 40, few, 4), 16, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnginePalette one;
    // The palette from one thread is the reference that the runs on two and five threads must
    // match.
    ASSERT_EQ(palette::ChoosePalette(c.picture.View(), c.colours, &one, palette::Progress(),
                                     Options(true, 1))
                  .status,
              Status::kOk);
    for (int threads : {2, 5}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      EnginePalette many;
      ASSERT_EQ(palette::ChoosePalette(c.picture.View(), c.colours, &many, palette::Progress(),
                                       Options(true, threads))
                    .status,
                Status::kOk);
      EXPECT_EQ(palette_test::EntriesOf(many), palette_test::EntriesOf(one));
    }
    if (c.own_colours) {
      // Twelve colours fit in the sixteen asked for, so the entries must equal the picture's
      // distinct colours: weighting may not drop, blend or add any.
      EXPECT_EQ(palette_test::EntriesOf(one), palette_test::DistinctColours(c.picture));
    }
    // Checked after the runs on one, two and five threads, so a job left open by any of them fails
    // the case.
    EXPECT_TRUE(palette_test::NoEngineJobOpen());
  }
}

}  // namespace
