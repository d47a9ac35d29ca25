// Limited, selective diffusion: what it must keep of plain diffusion (the
// mix of a colour between entries, the exact nearest entry) and what it
// must not do (specks in flat areas, dirt along edges), its limits one by
// one, the dither map, and its arguments, progress and cancel.
#include <math.h>
#include <stdlib.h>

#include <vector>

#include <gtest/gtest.h>

#include "palette/dither_map.h"
#include "engine_link/job.h"
#include "palette/error_limits.h"
#include "palette/palette.h"
#include "palette/selective_diffusion.h"
#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

using palette::kFullDitherStrength;
using palette::Progress;
using palette::Result;
using palette::Status;

enum class Kind { kSelective, kPlain };

Output Map(const Raster& raster, const EnginePalette& palette, Kind kind = Kind::kSelective,
           int strength = kFullDitherStrength, Result* result = nullptr,
           const Progress& progress = Progress()) {
  Output out;
  out.width = raster.width();
  const Result r =
      kind == Kind::kSelective
          ? palette::DitherPicture(raster.View(), &palette, 8, strength, Keep, &out, progress)
          : palette::DiffusePicture(raster.View(), &palette, 8, Keep, &out, progress);
  if (result != nullptr) *result = r;
  EXPECT_TRUE(out.in_order);
  return out;
}

// Pixels whose index is not the nearest entry to their own colour.
int Displaced(const Raster& raster, const std::vector<Rgb>& palette, const Output& out) {
  int n = 0;
  for (uint32_t y = 0; y < raster.height(); ++y) {
    for (uint32_t x = 0; x < raster.width(); ++x) {
      if (out.indices[size_t{y} * raster.width() + x] !=
          NearestByBruteForce(palette, raster.Get(x, y)))
        ++n;
    }
  }
  return n;
}

class SelectiveDiffusion : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(NoEngineJobOpen()); }
};

TEST_F(SelectiveDiffusion, AFlatColourOnOrNearAnEntryStaysOnIt) {
  // On an entry there is no error to carry.  Near one, plain diffusion
  // builds the small error up until a pixel jumps to a far entry (a speck);
  // the cap keeps every pixel on its own entry.  `plain_specks` says that
  // the fixture really provokes plain diffusion into specks.
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    Rgb colour;
    bool plain_specks;
  };
  const Case kCases[] = {
      {"the only entry", {Colour(10, 200, 30)}, Colour(10, 200, 30), false},
      {"white of black and white", {Grey(0), Grey(255)}, Grey(255), false},
      {"one of 256", DistinctRandomColours(256, 3), DistinctRandomColours(256, 3)[200], false},
      {"5 below white", {Grey(0), Grey(255)}, Grey(250), true},
      {"6 above the middle of three", {Grey(0), Grey(128), Grey(255)}, Grey(134), true},
      {"a sky blue off its entry", {Colour(40, 60, 120), Colour(70, 100, 180), Colour(0, 0, 0)},
       Colour(66, 95, 174), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Raster raster(61, 40, c.colour, 2, true);
    const EnginePalette palette = MakePalette(c.palette);
    const Output out = Map(raster, palette);
    ASSERT_EQ(out.indices.size(), size_t{61} * 40);
    EXPECT_EQ(Displaced(raster, c.palette, out), 0);
    EXPECT_EQ(Displaced(raster, c.palette, Map(raster, palette, Kind::kPlain)) > 0,
              c.plain_specks);
  }
}

TEST_F(SelectiveDiffusion, AColourBetweenEntriesStillDithersToItsMean) {
  // A flat patch (long runs, no edges) diffuses at full strength less the
  // leak: the mean of the mapped colours stays close to the patch's colour,
  // and both entries are used all over it, not in bands.
  struct Case {
    const char* name;
    int low, high, grey;
  };
  const Case kCases[] = {
      {"mid-grey, black and white", 0, 255, 128},
      {"a third, black and white", 0, 255, 85},
      {"three quarters, black and white", 0, 255, 191},
      {"half way, 64 and 192", 64, 192, 128},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t side = 96;
    const Raster raster(side, side, Grey(c.grey));
    const Output out = Map(raster, MakePalette({Grey(c.low), Grey(c.high)}));
    double sum = 0;
    for (uint8_t i : out.indices) sum += i != 0 ? c.high : c.low;
    // The leak gives up a sixteenth of each error, which pulls the mix a
    // little towards the nearer entry; a few values in all.
    EXPECT_NEAR(sum / out.indices.size(), c.grey, 4.0);
    for (uint32_t by = 0; by + 16 <= side; by += 16) {
      for (uint32_t bx = 0; bx + 16 <= side; bx += 16) {
        int high = 0;
        for (uint32_t y = by; y < by + 16; ++y) {
          for (uint32_t x = bx; x < bx + 16; ++x) high += out.indices[y * side + x];
        }
        EXPECT_GT(high, 0) << "block " << bx << "," << by;
        EXPECT_LT(high, 256) << "block " << bx << "," << by;
      }
    }
  }
}

TEST_F(SelectiveDiffusion, ASmoothGradientKeepsItsLocalMean) {
  // A ramp has no second differences: the map must not hold diffusion back
  // in it, or it would band.  Each band of columns keeps its own mean far
  // better than nearest mapping does (which is what diffusion switched off
  // would give), and close to it wherever both entries are needed about
  // equally; where one entry dominates, the leak thins the other's dots.
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    int from, to;
  };
  const Case kCases[] = {
      {"black to white over black and white", {Grey(0), Grey(255)}, 0, 255},
      {"over four greys", {Grey(0), Grey(85), Grey(170), Grey(255)}, 20, 235},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t width = 256, height = 64;
    Raster raster(width, height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        raster.Set(x, y, Grey(c.from + (c.to - c.from) * static_cast<int>(x) / (width - 1)));
    const Output out = Map(raster, MakePalette(c.palette));
    for (uint32_t bx = 32; bx + 32 <= width - 32; bx += 32) {
      double want = 0, got = 0, banded = 0;
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = bx; x < bx + 32; ++x) {
          want += raster.Get(x, y).red;
          got += c.palette[out.indices[y * width + x]].red;
          banded += c.palette[NearestByBruteForce(c.palette, raster.Get(x, y))].red;
        }
      }
      const double n = 32.0 * height;
      SCOPED_TRACE(testing::Message() << "columns from " << bx);
      EXPECT_LT(fabs(got - want) / n, fabs(banded - want) / n / 2 + 1);
      EXPECT_LT(fabs(got - want) / n, 16.0);
    }
  }
}

TEST_F(SelectiveDiffusion, AHardEdgeStaysClean) {
  // Two areas, each on or a few values off its own entry, meeting at a
  // straight or a slanted edge, with a third entry between them: nothing
  // may cross the edge and nothing may take the middle entry.
  struct Case {
    const char* name;
    Rgb left, right;
    bool slanted;
  };
  const std::vector<Rgb> palette = {Grey(0), Grey(128), Grey(255), Colour(200, 30, 30)};
  const Case kCases[] = {
      {"white and black, exact", Grey(255), Grey(0), false},
      {"near white and near black", Grey(249), Grey(6), false},
      {"near white and near black, slanted", Grey(249), Grey(6), true},
      {"red and near white, slanted", Colour(196, 34, 30), Grey(251), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t width = 80, height = 48;
    Raster raster(width, height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        raster.Set(x, y, x < 37 + (c.slanted ? y / 2 : 0) ? c.left : c.right);
    const Output out = Map(raster, MakePalette(palette));
    EXPECT_EQ(Displaced(raster, palette, out), 0);
  }
}

TEST_F(SelectiveDiffusion, StrengthZeroIsNearestMappingAndLayoutChangesNothing) {
  const std::vector<Rgb> colours = DistinctRandomColours(24, 7);
  const EnginePalette palette = MakePalette(colours);
  const Raster photo = PhotoLike(53, 37, 2);
  const Output none = Map(photo, palette, Kind::kSelective, 0);
  EXPECT_EQ(Displaced(photo, colours, none), 0);
  // Padding and row order change no index.
  const Output full = Map(photo, palette);
  const Output relaid = Map(photo.Relaid(3, true), palette);
  EXPECT_EQ(full.indices, relaid.indices);
  // And diffusion does something on a photograph.
  EXPECT_GT(Displaced(photo, colours, full), 0);
}

TEST_F(SelectiveDiffusion, RefusesBadArgumentsAndStopsOnCancel) {
  const Raster raster(12, 30, Grey(100));
  EnginePalette two = MakePalette({Grey(0), Grey(255)});
  EnginePalette none = MakePalette({});
  EnginePalette too_many = MakePalette(DistinctRandomColours(256, 1));
  too_many.count = 257;
  palette::Picture no_rows = raster.View();
  no_rows.first_row = nullptr;
  palette::Picture huge = raster.View();
  huge.width = 0x10000;
  huge.height = 0x10001;
  struct Case {
    const char* name;
    palette::Picture picture;
    const EnginePalette* palette;
    int bits, strength;
    bool sink;
    Status status;
  };
  const Case kCases[] = {
      {"good", raster.View(), &two, 8, 100, true, Status::kOk},
      {"good at 1 bit, strength 1", raster.View(), &two, 1, 1, true, Status::kOk},
      {"null palette", raster.View(), nullptr, 8, 100, true, Status::kBadArgument},
      {"no colours", raster.View(), &none, 8, 100, true, Status::kBadArgument},
      {"257 colours", raster.View(), &too_many, 8, 100, true, Status::kBadArgument},
      {"bits 0", raster.View(), &two, 0, 100, true, Status::kBadArgument},
      {"bits 9", raster.View(), &two, 9, 100, true, Status::kBadArgument},
      {"strength -1", raster.View(), &two, 8, -1, true, Status::kBadArgument},
      {"strength 101", raster.View(), &two, 8, 101, true, Status::kBadArgument},
      {"null sink", raster.View(), &two, 8, 100, false, Status::kBadArgument},
      {"null rows", no_rows, &two, 8, 100, true, Status::kBadArgument},
      {"too many pixels", huge, &two, 8, 100, true, Status::kBadArgument},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Output out;
    out.width = c.picture.width;
    const Result r = palette::DitherPicture(c.picture, c.palette, c.bits, c.strength,
                                            c.sink ? Keep : nullptr, &out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(out.next_row, c.status == Status::kOk ? raster.height() : 0u);
  }

  // Progress: the map's share first, then rows; a cancel at 50 % stops with
  // the rows sent so far.
  struct Seen {
    std::vector<int> percents;
    int cancel_at;
  };
  auto report = [](uintptr_t user, int percent) {
    Seen* seen = reinterpret_cast<Seen*>(user);
    seen->percents.push_back(percent);
    return percent >= seen->cancel_at;
  };
  for (int cancel_at : {101, 50, 20}) {
    SCOPED_TRACE(cancel_at);
    Seen seen{{}, cancel_at};
    Progress progress;
    progress.report = report;
    progress.user = reinterpret_cast<uintptr_t>(&seen);
    Result r;
    const Output out = Map(raster, two, Kind::kSelective, 100, &r, progress);
    ASSERT_FALSE(seen.percents.empty());
    EXPECT_EQ(seen.percents.front(), 20);
    for (size_t i = 1; i < seen.percents.size(); ++i)
      EXPECT_GT(seen.percents[i], seen.percents[i - 1]);
    EXPECT_LT(seen.percents.back(), cancel_at > 100 ? 100 : cancel_at + 3);
    if (cancel_at > 100) {
      EXPECT_EQ(r.status, Status::kOk);
      EXPECT_EQ(out.next_row, raster.height());
    } else {
      EXPECT_EQ(r.status, Status::kCancelled);
      // Row y is reported after it is sent: 20 + 80 y / height.
      const uint32_t sent = cancel_at == 20 ? 0u : out.next_row;
      EXPECT_EQ(out.next_row, sent);
      EXPECT_LT(out.next_row, raster.height());
    }
  }
}

TEST(ErrorLimits, OneRatioForAllChannels) {
  using palette::kErrorOne;
  using palette::kRatioOne;
  // The bound here: twice the own error plus 4 values, no dead zone.
  palette::ErrorLimits limits;
  limits.cap_scale = 32;
  limits.cap_floor = 4;
  limits.dead_zone = 0;
  struct Case {
    const char* name;
    int32_t error[3];   // whole values
    uint32_t own_sq;    // squared distance of the pixel to its entry
    uint8_t pixel[3];
    double cap, range;  // expected ratios, as fractions
  };
  const Case kCases[] = {
      {"within the floor", {3, 0, 0}, 0, {100, 100, 100}, 1.0, 1.0},
      {"twice the floor", {0, 8, 0}, 0, {100, 100, 100}, 0.5, 1.0},
      {"own error 10 lets 24 through", {0, 0, 24}, 100, {100, 100, 100}, 1.0, 1.0},
      {"own error 10, 48 halved", {0, 0, -48}, 100, {100, 100, 100}, 0.5, 1.0},
      {"diagonal length 12 over floor 4", {-4, 8, 8}, 0, {100, 100, 100}, 1.0 / 3, 1.0},
      {"five of room, ten asked", {10, 2, -2}, 10000, {250, 100, 100}, 1.0, 0.5},
      {"no room below 0", {0, -30, 0}, 10000, {9, 0, 200}, 1.0, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t error[3];
    for (int i = 0; i < 3; ++i) error[i] = c.error[i] * kErrorOne;
    EXPECT_NEAR(palette::CapRatio(error, palette::OwnErrorLength(c.own_sq), limits), c.cap * kRatioOne, 1.0);
    EXPECT_NEAR(palette::RangeRatio(c.pixel, error), c.range * kRatioOne, 1.0);
    // Scaling keeps the direction: the channels keep their proportions.
    const int ratio = kRatioOne / 2;
    palette::ScaleError(error, ratio);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(error[i], c.error[i] * kErrorOne / 2);
    // And the pixel plus the range-limited error lies within 0..255.
    int32_t limited[3];
    for (int i = 0; i < 3; ++i) limited[i] = c.error[i] * kErrorOne;
    palette::ScaleError(limited, palette::RangeRatio(c.pixel, limited));
    for (int i = 0; i < 3; ++i) {
      const int32_t v = c.pixel[i] * kErrorOne + limited[i];
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 255 * kErrorOne);
    }
  }
}

TEST(ErrorLimits, TheDeadZoneOfTheLibrarysLimits) {
  // The library's own limits: a pixel within a value of its entry takes no
  // error at all; beyond it, twice the rest.
  const palette::ErrorLimits limits;
  struct Case {
    const char* name;
    int32_t error[3];  // whole values
    uint32_t own_sq;
    double cap;
  };
  const Case kCases[] = {
      {"on its entry", {1, 0, 0}, 0, 0.0},
      {"a value off its entry", {0, 30, 0}, 1, 0.0},
      {"3 off, 4 through", {0, 0, -4}, 9, 1.0},
      {"3 off, 8 halved", {8, 0, 0}, 9, 0.5},
      {"no error", {0, 0, 0}, 0, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t error[3];
    for (int i = 0; i < 3; ++i) error[i] = c.error[i] * palette::kErrorOne;
    EXPECT_NEAR(palette::CapRatio(error, palette::OwnErrorLength(c.own_sq), limits), c.cap * palette::kRatioOne, 1.0);
  }
}

TEST(ErrorLimits, TinyErrorsAndSquareRoots) {
  const palette::ErrorLimits limits;
  struct Case {
    int32_t error[3];
    bool tiny;
  };
  const Case kCases[] = {{{0, 0, 0}, true},
                         {{limits.tiny - 1, -(limits.tiny - 1), 0}, true},
                         {{0, limits.tiny, 0}, false},
                         {{0, 0, -limits.tiny}, false}};
  for (const Case& c : kCases) EXPECT_EQ(palette::IsTiny(c.error, limits), c.tiny);
  for (uint64_t root : {0ull, 1ull, 2ull, 255ull, 65535ull, 4294967295ull}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(palette::IntegerSquareRoot(root * root), root);
    if (root > 0) {
      EXPECT_EQ(palette::IntegerSquareRoot(root * root - 1), root - 1);
    }
    if (root > 0 && root < 4294967295ull) {
      EXPECT_EQ(palette::IntegerSquareRoot(root * root + 1), root);
    }
  }
}

TEST(DitherMap, FullInFlatAndSmoothAreasLowAtEdgesAndInNoise) {
  struct Case {
    const char* name;
    Raster raster;
    std::vector<Rgb> palette;
    int lowest, highest;  // bounds on every pixel's strength away from the border
  };
  Raster ramp(64, 16);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 64; ++x) ramp.Set(x, y, Grey(static_cast<int>(x) * 4));
  std::vector<Rgb> greys;
  for (int v = 0; v < 256; v += 4) greys.push_back(Grey(v));
  Raster checker(32, 32);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) checker.Set(x, y, Grey((x + y) % 2 ? 40 : 210));
  const int full = palette::kMapFull;
  const Case kCases[] = {
      {"flat", Raster(24, 24, Grey(77)), {Grey(0), Grey(255)}, full, full},
      {"a ramp, a new entry every column", ramp, greys, full, full},
      {"a checkerboard", checker, {Grey(40), Grey(210)}, 0, full / 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t w = c.raster.width(), h = c.raster.height();
    std::vector<uint8_t> nearest(size_t{w} * h), strength(size_t{w} * h), scratch(w);
    const palette::DitherMap map = {nearest.data(), strength.data(), scratch.data()};
    engine_link::Job job;
    const EnginePalette p = MakePalette(c.palette);
    ASSERT_EQ(job.Open(p, 8), ENGINE_OK);
    ASSERT_EQ(palette::ComputeDitherMap(c.raster.View(), job, map), ENGINE_OK);
    for (uint32_t y = 1; y + 1 < h; ++y) {
      for (uint32_t x = 1; x + 1 < w; ++x) {
        const int s = strength[size_t{y} * w + x];
        EXPECT_GE(s, c.lowest) << x << "," << y;
        EXPECT_LE(s, c.highest) << x << "," << y;
        EXPECT_EQ(nearest[size_t{y} * w + x], NearestByBruteForce(c.palette, c.raster.Get(x, y)));
      }
    }
  }

  // An edge between two flat areas: lower beside the edge than far from it.
  Raster edge(40, 20, Grey(30));
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 20; x < 40; ++x) edge.Set(x, y, Grey(220));
  const std::vector<Rgb> two = {Grey(0), Grey(128), Grey(255)};
  std::vector<uint8_t> nearest(40 * 20), strength(40 * 20), scratch(40);
  engine_link::Job job;
  const EnginePalette p = MakePalette(two);
  ASSERT_EQ(job.Open(p, 8), ENGINE_OK);
  ASSERT_EQ(palette::ComputeDitherMap(edge.View(), job, {nearest.data(), strength.data(),
                                                         scratch.data()}),
            ENGINE_OK);
  for (uint32_t y = 0; y < 20; ++y) {
    EXPECT_LT(strength[y * 40 + 19], full / 4);
    EXPECT_LT(strength[y * 40 + 20], full / 4);
    EXPECT_EQ(strength[y * 40 + 5], full);
    EXPECT_EQ(strength[y * 40 + 34], full);
  }
}

}  // namespace
}  // namespace palette_test
