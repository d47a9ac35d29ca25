// The selective diffusion on threads: the proof that skips the engine
// agrees with a brute-force search, the dither map in bands is the map of
// one pass, and the banded diffusion gives the same bytes for every thread
// count whatever the picture's shape, warms its bands, and stops cleanly.
#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

#include "engine_link/job.h"
#include "palette/dither_bands.h"
#include "palette/dither_map.h"
#include "palette/nearest_proof.h"
#include "palette/palette.h"
#include "palette/selective_diffusion.h"
#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

using palette::DitherSpread;
using palette::DitherTuning;
using palette::Result;
using palette::Status;

class DitherBands : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(NoEngineJobOpen()); }
};

Rgb Widened(const Rgb& c, int bits) {
  return Colour(palette::WidenChannel(c.red, bits), palette::WidenChannel(c.green, bits),
                palette::WidenChannel(c.blue, bits));
}

TEST_F(DitherBands, TheProofNeverDisagreesWithTheNearestEntry) {
  // Every colour of a coarse grid against every entry as a guess: whenever
  // the proof holds, the guess must be the brute-force nearest (lowest index
  // on a tie) of the colour widened as the engine widens it; and the proof
  // must hold somewhere, or the shortcut would be dead code, except where
  // every entry has a twin (then no guess can be proven, the engine must
  // choose between the two).
  std::vector<Rgb> duplicates = DistinctRandomColours(20, 4);
  for (int i = 0; i < 20; ++i) duplicates.push_back(duplicates[static_cast<size_t>(i)]);
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    int bits;
    bool twins = false;
  };
  const Case kCases[] = {
      {"one entry", {Colour(30, 60, 90)}, 8},
      {"black and white", {Grey(0), Grey(255)}, 8},
      {"two equal entries", {Grey(77), Grey(77)}, 8, true},
      {"random 64", DistinctRandomColours(64, 9), 8},
      {"random 256 at 7 bits", DistinctRandomColours(256, 2), 7},
      {"random 16 at 3 bits", DistinctRandomColours(16, 6), 3},
      {"duplicates", duplicates, 8, true},
      {"duplicates and one more", [&] {
         std::vector<Rgb> p = duplicates;
         p.push_back(Grey(255));
         return p;
       }(), 8},
      {"close greys", {Grey(100), Grey(101), Grey(103), Grey(106)}, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const EnginePalette palette = MakePalette(c.palette);
    palette::NearestProof proof;
    proof.Init(palette, c.bits);
    int proven = 0;
    for (int r = 0; r < 256; r += 5) {
      for (int g = 0; g < 256; g += 7) {
        for (int b = 0; b < 256; b += 9) {
          const uint8_t bgr[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                                  static_cast<uint8_t>(r)};
          const int nearest = NearestByBruteForce(c.palette, Widened(Colour(r, g, b), c.bits));
          for (int guess = 0; guess < palette.count; ++guess) {
            if (!proof.Proves(bgr, static_cast<uint8_t>(guess))) continue;
            ++proven;
            ASSERT_EQ(guess, nearest) << "colour " << r << "," << g << "," << b;
          }
        }
      }
    }
    if (c.twins) {
      EXPECT_EQ(proven, 0);
    } else {
      EXPECT_GT(proven, 0);
    }
  }
}

struct Shape {
  const char* name;
  uint32_t width, height;
};
// Odd sizes, one row, one column, and pictures with fewer rows than the
// pieces the tuning below would cut from a taller one.
const Shape kShapes[] = {
    {"odd", 37, 29}, {"one row", 101, 1}, {"one column", 1, 57},
    {"two rows", 45, 2}, {"three rows", 45, 3}, {"one pixel", 1, 1},
    {"wide", 517, 9},
};

TEST_F(DitherBands, TheMapInBandsIsTheMapOfOnePass) {
  const std::vector<Rgb> colours = DistinctRandomColours(24, 5);
  const EnginePalette palette = MakePalette(colours);
  for (const Shape& s : kShapes) {
    for (int threads : {2, 3, 8, 64}) {
      SCOPED_TRACE(s.name);
      SCOPED_TRACE(threads);
      // Flat areas and edges, so that runs up and down the columns cross
      // the bands' ends.
      Raster raster = PhotoLike(s.width, s.height, 3);
      for (uint32_t y = 0; y < s.height; y += 5)
        for (uint32_t x = 0; x < s.width; ++x) raster.Set(x, y, colours[y % colours.size()]);
      const size_t pixels = size_t{s.width} * s.height;
      std::vector<uint8_t> nearest(pixels), strength(pixels), scratch(s.width);
      std::vector<uint8_t> nearest2(pixels), strength2(pixels), scratch2(s.width);
      engine_link::Job job;
      ASSERT_EQ(job.Open(palette, 8), ENGINE_OK);
      ASSERT_EQ(palette::ComputeDitherMap(raster.View(), job,
                                          {nearest.data(), strength.data(), scratch.data()}),
                ENGINE_OK);
      palette::WorkMemory memory;
      const Result r = palette::ComputeDitherMapOnThreads(
          raster.View(), job, palette, 8, {nearest2.data(), strength2.data(), scratch2.data()},
          palette::DitherMapTuning(), threads, &memory);
      ASSERT_EQ(r.status, Status::kOk);
      EXPECT_EQ(nearest2, nearest);
      EXPECT_EQ(strength2, strength);
    }
  }
  // Bands of one row and of a few rows, computed apart, in any order.
  const Raster raster = PhotoLike(23, 31, 8);
  const size_t pixels = size_t{23} * 31;
  std::vector<uint8_t> nearest(pixels), strength(pixels), scratch(23);
  engine_link::Job job;
  ASSERT_EQ(job.Open(palette, 8), ENGINE_OK);
  const palette::DitherMap whole = {nearest.data(), strength.data(), scratch.data()};
  ASSERT_EQ(palette::ComputeDitherMap(raster.View(), job, whole), ENGINE_OK);
  for (uint32_t rows : {1u, 2u, 7u, 8u, 9u, 30u}) {
    SCOPED_TRACE(rows);
    std::vector<uint8_t> banded(pixels, 0xEE), above(2 * 23), down(23);
    const palette::DitherMap map = {nearest.data(), banded.data(), nullptr};
    for (uint32_t from = 0; from < 31; from += rows) {
      const uint32_t start = 31 - rows > from ? 31 - rows - from : 0;  // bottom band first
      const uint32_t to = start + rows < 31 ? start + rows : 31;
      palette::ComputeStrengthRows(raster.View(), map, palette::DitherMapTuning(), start, to,
                                   above.data(), down.data());
    }
    // Bands taken from the bottom may leave the top rows to a last band.
    palette::ComputeStrengthRows(raster.View(), map, palette::DitherMapTuning(), 0, 31 % rows,
                                 above.data(), down.data());
    EXPECT_EQ(banded, strength);
  }
}

std::vector<uint8_t> Dithered(const Raster& raster, const EnginePalette& palette, int bits,
                              const DitherTuning& tuning, const DitherSpread& spread,
                              Result* result = nullptr, const palette::Progress& progress = {},
                              Output* kept = nullptr) {
  Output out;
  out.width = raster.width();
  const Result r = palette::DitherPicture(raster.View(), &palette, bits, 100, Keep, &out,
                                          progress, tuning, spread);
  if (result != nullptr) *result = r;
  EXPECT_TRUE(out.in_order);
  if (kept != nullptr) *kept = out;
  return out.indices;
}

TEST_F(DitherBands, TheSameBytesForEveryThreadCount) {
  const std::vector<Rgb> colours = DistinctRandomColours(32, 12);
  const EnginePalette palette = MakePalette(colours);
  struct Cut {
    const char* name;
    uint64_t band_pixels;
    int warm_rows;
  };
  const Cut kCuts[] = {
      {"bands of one row", 1, 2},
      {"bands of about 100 pixels", 100, 2},
      {"bands warmed by five rows", 100, 5},
      {"the library's bands", DitherTuning().band_pixels, DitherTuning().warm_rows},
  };
  for (const Cut& cut : kCuts) {
    for (const Shape& s : kShapes) {
      for (int bits : {8, 7}) {
        SCOPED_TRACE(cut.name);
        SCOPED_TRACE(s.name);
        SCOPED_TRACE(bits);
        const Raster raster = PhotoLike(s.width, s.height, 2);
        DitherTuning tuning;
        tuning.band_pixels = cut.band_pixels;
        tuning.warm_rows = cut.warm_rows;
        Result r;
        const std::vector<uint8_t> one = Dithered(raster, palette, bits, tuning, {1, true}, &r);
        ASSERT_EQ(r.status, Status::kOk);
        ASSERT_EQ(one.size(), size_t{s.width} * s.height);
        for (int threads : {2, 3, 8, 64}) {
          SCOPED_TRACE(threads);
          EXPECT_EQ(Dithered(raster, palette, bits, tuning, {threads, true}, &r), one);
          EXPECT_EQ(r.status, Status::kOk);
        }
        // Without bands the threads only make the map: the serial bytes.
        const std::vector<uint8_t> whole = Dithered(raster, palette, bits, tuning, {1, false});
        EXPECT_EQ(Dithered(raster, palette, bits, tuning, {8, false}), whole);
        // One band is the whole picture, and then the bytes are the same.
        const uint32_t rows_per_band =
            cut.band_pixels / s.width == 0 ? 1 : static_cast<uint32_t>(cut.band_pixels / s.width);
        if (rows_per_band >= s.height) {
          EXPECT_EQ(one, whole);
        }
      }
    }
  }
}

// How far the picture the indices show, seen through a 3 x 3 box, is from
// the source around row `y`: the mean over the row of the box's distance
// (blue channel) from the source's box, the rows y - 1 to y + 1.
double BoxError(const std::vector<uint8_t>& indices, const std::vector<Rgb>& colours,
                const Raster& raster, uint32_t y) {
  const uint32_t width = raster.width();
  double sum = 0;
  for (uint32_t x = 1; x + 1 < width; ++x) {
    double shown = 0, wanted = 0;
    for (uint32_t v = y - 1; v <= y + 1; ++v) {
      for (uint32_t u = x - 1; u <= x + 1; ++u) {
        shown += colours[indices[size_t{v} * width + u]].blue;
        wanted += raster.Get(u, v).blue;
      }
    }
    sum += shown > wanted ? (shown - wanted) / 9 : (wanted - shown) / 9;
  }
  return sum / (width - 2);
}

TEST_F(DitherBands, BandsDitherAsWellAsOnePass) {
  // Greys between few entries, seen through a small blur as an eye sees a
  // dither: the rows where bands meet must be no further from the source
  // than the bands' inner rows, and the banded picture as a whole no
  // further than the one pass's (within a tenth).  A band that lost the
  // errors of its warming rows, or took another band's, or an unwarmed
  // band's first rows in a picture that needs the pattern, would show.
  const std::vector<Rgb> colours = {Grey(0), Grey(85), Grey(170), Grey(255)};
  const EnginePalette palette = MakePalette(colours);
  const uint32_t width = 300, height = 160, band_rows = 10;
  Raster raster(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      raster.Set(x, y, Grey(static_cast<int>(20 + x * 215 / width + (y * 7) % 11)));
  struct Case {
    const char* name;
    bool bands;
  };
  const Case kCases[] = {{"one pass", false}, {"bands", true}};
  double seam[2], inside[2], all[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kCases[i].name);
    DitherTuning tuning;
    tuning.band_pixels = uint64_t{width} * band_rows;
    const std::vector<uint8_t> indices =
        Dithered(raster, palette, 8, tuning, {4, kCases[i].bands});
    double at_seam = 0, within = 0;
    int seams = 0, rows = 0;
    for (uint32_t y = 1; y + 1 < height; ++y) {
      const double e = BoxError(indices, colours, raster, y);
      if (y % band_rows == 0) {
        at_seam += e;
        ++seams;
      } else {
        within += e;
        ++rows;
      }
    }
    seam[i] = at_seam / seams;
    inside[i] = within / rows;
    all[i] = (at_seam + within) / (seams + rows);
    EXPECT_LE(seam[i], inside[i] * 1.1);
  }
  EXPECT_LE(all[1], all[0] * 1.1);
  EXPECT_GT(all[0], 0.0);
}

bool CancelAt(uintptr_t user, int percent) { return percent >= static_cast<int>(user); }

TEST_F(DitherBands, CancelStopsEveryBandAndLeavesNothingOpen) {
  const EnginePalette palette = MakePalette(DistinctRandomColours(16, 3));
  const Raster raster = PhotoLike(300, 2000, 4);
  DitherTuning tuning;
  tuning.band_pixels = 300 * 4;
  // 20: at the map, heard on every thread count.  Just above: among the
  // bands.  The calling thread hears the hook after each row it diffuses
  // and between the bands it waits for; on one thread that is always in
  // time.  Threads that start slowly (under Wine, a few milliseconds each)
  // may find the others already through every band: then the request has
  // simply ended, every row sent, before a report of 21 was due.
  for (int cancel_at : {20, 21, 22}) {
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(cancel_at);
      SCOPED_TRACE(threads);
      palette::Progress progress;
      progress.report = CancelAt;
      progress.user = static_cast<uintptr_t>(cancel_at);
      Result r;
      Output out;
      Dithered(raster, palette, 8, tuning, {threads, true}, &r, progress, &out);
      if (cancel_at == 20 || threads == 1) {
        EXPECT_EQ(r.status, Status::kCancelled);
      } else if (r.status == Status::kOk) {
        EXPECT_EQ(out.next_row, raster.height());
        continue;
      }
      ASSERT_EQ(r.status, Status::kCancelled);
      // Rows are sent whole bands at a time and in order, never all.
      EXPECT_LT(out.next_row, raster.height());
      EXPECT_EQ(out.next_row % 4, 0u);
    }
  }
}

}  // namespace
}  // namespace palette_test
