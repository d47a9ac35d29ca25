// Choosing a palette for a picture.
#include <string.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "palette/palette.h"
#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

using palette::ChooseOptions;
using palette::ChoosePalette;
using palette::ChooseStats;
using palette::Progress;
using palette::Result;
using palette::Status;

// Checks ChoosePalette against answers that can be worked out separately: exact colour sets,
// cluster means, brute-force nearest entries and mapping errors. Pictures come from the shared
// picture helpers, and the returned record goes through EntriesOf to be compared as a list of
// colours in ascending order. Records mostly start out as Sentinel, so that Untouched can tell
// whether a refused, cancelled or failed call wrote anything. Recorder and Record play the
// caller's side of the progress reports. After each test the fixture checks that no engine job was
// left open.
Rgb Colour(int r, int g, int b) {
  Rgb c;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

// Fills the record by bytes rather than by fields, so any padding holds 0x5A as well and Untouched
// can compare with memcmp. The count then reads 0x5A5A5A5A, far outside 0 to 256, so a record that
// was never written can't pass for a palette.
EnginePalette Sentinel() {
  EnginePalette p;
  memset(&p, 0x5A, sizeof p);
  return p;
}

// Compares the whole record, count and unused entries included, so a partial write shows even
// where the count was left alone.
bool Untouched(const EnginePalette& p) {
  const EnginePalette s = Sentinel();
  return memcmp(&p, &s, sizeof p) == 0;
}

class Choose : public ::testing::Test {
 protected:
  // Runs after each test even when an ASSERT has returned early, so a job leaked on a failing path
  // is reported by the test that leaked it.
  void TearDown() override { EXPECT_TRUE(NoEngineJobOpen()); }
};

TEST_F(Choose, APictureOfFewColoursGetsExactlyItsColours) {
  struct Case {
    const char* name;
    int distinct;
    int asked;
    uint32_t width, height;
  };
  // Every row asks for at least as many colours as the picture has, so nothing may be merged or
  // averaged. The rows cover both ends of the range, 1 and 256, and asking for exactly the number
  // present as well as for more.
  const Case kCases[] = {
      {"one colour, one asked", 1, 1, 5, 5},
      {"one colour, 256 asked", 1, 256, 9, 2},
      {"two colours, two asked", 2, 2, 16, 16},
      {"17 colours, 17 asked", 17, 17, 20, 20},
      {"5 colours, 256 asked", 5, 256, 7, 3},
      {"256 colours, 256 asked", 256, 256, 64, 64},
      {"200 colours, 255 asked", 200, 255, 50, 41},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Rgb> colours = DistinctRandomColours(c.distinct, 11 + c.distinct);
    const Raster raster = Scatter(c.width, c.height, colours, 7);
    EnginePalette out = Sentinel();
    const Result r = ChoosePalette(raster.View(), c.asked, &out);
    ASSERT_EQ(r.status, Status::kOk);
    // The generated colours come in no promised order, while the palette is expected in ascending
    // order, so the copy is sorted before the lists are compared.
    std::vector<Rgb> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(EntriesOf(out), sorted);
    // The unused entries are cleared.
    for (int i = out.count; i < 256; ++i) {
      // The record started as 0x5A in every byte, so an entry that was skipped rather than cleared
      // gives a sum above zero.
      EXPECT_EQ(out.entries[i].red + out.entries[i].green + out.entries[i].blue +
                    out.entries[i].reserved, 0);
    }
    for (int i = 0; i < out.count; ++i) EXPECT_EQ(out.entries[i].reserved, 0);
  }
}

TEST_F(Choose, TwoColourPicture) {
  // Three quarters black, one quarter (200, 100, 40).  Two colours asked:
  // both.  One asked: the least-squares single colour is the mean, here
  // exactly (50, 25, 10).
  Raster raster(8, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      // Each row of eight holds two such pixels, shifted by one from row to row, so 16 of the 64
      // are coloured. The mean red is 16 * 200 / 64 = 50, and green and blue likewise come to 25
      // and 10 with no remainder, so rounding plays no part in the expected value.
      if ((x + y) % 4 == 0) raster.Set(x, y, Colour(200, 100, 40));
    }
  }
  struct Case {
    const char* name;
    int asked;
    std::vector<Rgb> expected;
  };
  const Case kCases[] = {
      {"two asked", 2, {Colour(0, 0, 0), Colour(200, 100, 40)}},
      {"one asked", 1, {Colour(50, 25, 10)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnginePalette out = Sentinel();
    ASSERT_EQ(ChoosePalette(raster.View(), c.asked, &out).status, Status::kOk);
    EXPECT_EQ(EntriesOf(out), c.expected);
  }
}

TEST_F(Choose, SeparateClustersGetTheirMeans) {
  // Three tight clusters far apart; three colours asked: each cluster's
  // mean is the least-squares answer.
  const Rgb centres[3] = {Colour(30, 40, 50), Colour(200, 60, 90), Colour(100, 220, 180)};
  Raster raster(30, 30);
  uint64_t sum[3][3] = {}, count[3] = {};
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 30; ++x) {
      // Each row gives ten pixels to each cluster, and y rotates which third of the row belongs to
      // which. Over 30 rows every cluster gets 300 pixels, so no count is zero when the means are
      // taken.
      const int k = static_cast<int>((x / 10 + y) % 3);
      // Runs from -4 to 4. With division truncating toward zero, green then moves by at most 2 and
      // blue by at most 1, which keeps each cluster tight and all channels well inside 0 to 255.
      const int d = static_cast<int>((x * 7 + y * 3) % 9) - 4;
      const Rgb c = Colour(centres[k].red + d, centres[k].green - d / 2, centres[k].blue + d / 3);
      raster.Set(x, y, c);
      sum[k][0] += c.red;
      sum[k][1] += c.green;
      sum[k][2] += c.blue;
      ++count[k];
    }
  }
  std::vector<Rgb> expected;
  for (int k = 0; k < 3; ++k) {
    // Mean rounded half up in whole numbers: adding half the count before dividing is written as
    // (2 * sum + count) / (2 * count). A sum of 7 over 2 pixels gives (14 + 2) / 4 = 4, where
    // plain division would give 3.
    auto mean = [&](int ch) { return static_cast<int>((2 * sum[k][ch] + count[k]) / (2 * count[k])); };
    expected.push_back(Colour(mean(0), mean(1), mean(2)));
  }
  // The means were pushed in cluster order, with red near 200 ahead of red near 100, so they must
  // be sorted to line up with the palette.
  std::sort(expected.begin(), expected.end());
  EnginePalette out = Sentinel();
  ASSERT_EQ(ChoosePalette(raster.View(), 3, &out).status, Status::kOk);
  EXPECT_EQ(EntriesOf(out), expected);
}

// Runs each picture twice with the same cells, once stopping at the starting palette and once with
// the default rounds, and compares the two both by the library's own figures and by MappingError
// over the real pixels.
TEST_F(Choose, RefinementNeverRaisesTheErrorOfItsStart) {
  struct Case {
    const char* name;
    Raster raster;
    int asked;
    uint32_t cells;
  };
  const Case kCases[] = {
      {"photo-like, 2", PhotoLike(48, 32, 1), 2, 1u << 18},
      {"photo-like, 7", PhotoLike(48, 32, 2), 7, 1u << 18},
      {"photo-like, 16", PhotoLike(64, 40, 3), 16, 1u << 18},
      {"noise, 16", Noise(40, 40, 4), 16, 1u << 18},
      {"noise, 64, merged cells", Noise(96, 96, 5), 64, 4096},
      {"photo-like, 256", PhotoLike(96, 64, 6), 256, 1u << 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChooseOptions start_only;
    start_only.histogram_cells = c.cells;
    // Both limits must be zero: rounds over the histogram and rounds over the pixels each move
    // entries, and either would make this palette more than the bare start.
    start_only.max_rounds = 0;
    start_only.max_pixel_rounds = 0;
    ChooseOptions refined;
    refined.histogram_cells = c.cells;
    EnginePalette start = Sentinel(), end = Sentinel();
    ChooseStats start_stats, end_stats;
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &start, Progress(), start_only, &start_stats).status,
              Status::kOk);
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &end, Progress(), refined, &end_stats).status,
              Status::kOk);
    const uint64_t start_error = MappingError(c.raster, EntriesOf(start));
    const uint64_t end_error = MappingError(c.raster, EntriesOf(end));
    EXPECT_LE(end_error, start_error);
    // Compares two figures from the same run, so it holds the library's own accounting to the rule
    // apart from the measured errors above.
    EXPECT_LE(end_stats.error, end_stats.start_error);
    // The reported error bounds the true one from above.
    EXPECT_GE(end_stats.error, end_error);
    // Without at least one round both palettes would be the same and the comparisons above would
    // pass without testing refinement.
    EXPECT_GT(end_stats.rounds, 0);
    EXPECT_EQ(end.count, c.asked);
  }
}

// Runs each picture twice with options that differ only in merged_gain_shift, then compares the
// number of rounds and the errors.
TEST_F(Choose, AnEarlyStopOverMergedCellsIsAPrefixOfTheFullRounds) {
  // Stopping on a small gain only cuts the rounds short: the rounds taken
  // are the first of those that run until nothing is gained, so the error
  // is never below theirs and never above the start's.  Thresholds this
  // coarse end the rounds well before any round gains nothing.
  struct Case {
    const char* name;
    Raster raster;
    int asked;
    int gain_shift;
  };
  // The shift is the power of two in the fraction each name gives: 2 stands for 1/4, 4 for 1/16
  // and 6 for 1/64. A smaller shift is a coarser threshold and stops sooner.
  const Case kCases[] = {
      {"noise, 64, stop below 1/4", Noise(96, 96, 11), 64, 2},
      {"noise, 32, stop below 1/64", Noise(90, 70, 12), 32, 6},
      {"photo-like, 64, stop below 1/16", PhotoLike(160, 120, 13), 64, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChooseOptions early;
    early.histogram_cells = 4096;
    // Pixel rounds would go on improving the palette after the merged rounds stopped and blur the
    // difference between the two runs.
    early.max_pixel_rounds = 0;
    early.merged_gain_shift = c.gain_shift;
    // Copied after the other fields are set, so that the two runs share everything but the gain
    // shift.
    ChooseOptions full = early;
    full.merged_gain_shift = 0;
    EnginePalette early_out = Sentinel(), full_out = Sentinel();
    ChooseStats early_stats, full_stats;
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &early_out, Progress(), early, &early_stats).status,
              Status::kOk);
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &full_out, Progress(), full, &full_stats).status,
              Status::kOk);
    // Fewer than 8 bits shows that cells really were merged. With an exact histogram the early
    // stop over merged cells would not be what is tested.
    ASSERT_LT(early_stats.histogram_bits, 8);
    // The shorter run can only be a prefix of the longer one if both leave from the same palette.
    EXPECT_EQ(early_stats.start_error, full_stats.start_error);
    // Strictly fewer: with equal counts the threshold would have cut nothing, and the error
    // comparisons below would say nothing about stopping early.
    EXPECT_LT(early_stats.rounds, full_stats.rounds);
    EXPECT_GT(early_stats.rounds, 0);
    EXPECT_LE(full_stats.error, early_stats.error);
    EXPECT_LE(early_stats.error, early_stats.start_error);
    EXPECT_GE(early_stats.error, MappingError(c.raster, EntriesOf(early_out)));
  }
}

TEST_F(Choose, ExactColoursConvergeToAFixedPoint) {
  // When the histogram is exact and the rounds ran to convergence, every
  // entry is the rounded mean of the pixels nearest to it.
  struct Case {
    const char* name;
    Raster raster;
    int asked;
  };
  const Case kCases[] = {
      {"photo-like, 5", PhotoLike(40, 30, 7), 5},
      {"photo-like, 32", PhotoLike(64, 64, 8), 32},
      {"noise, 12", Noise(30, 30, 9), 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChooseOptions options;
    // Set high enough for the rounds to end by convergence and not at the limit. A run cut off by
    // the limit could leave entries that are not yet the means of their pixels.
    options.max_rounds = 10000;
    EnginePalette out = Sentinel();
    ChooseStats stats;
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &out, Progress(), options, &stats).status,
              Status::kOk);
    ASSERT_EQ(stats.histogram_bits, 8);
    const std::vector<Rgb> entries = EntriesOf(out);
    // Only n is sized here. s is an array of three vectors, one for each channel, that start
    // empty, so the next line has to size them before they are indexed.
    std::vector<uint64_t> n(entries.size()), s[3];
    for (auto& v : s) v.assign(entries.size(), 0);
    for (uint32_t y = 0; y < c.raster.height(); ++y) {
      for (uint32_t x = 0; x < c.raster.width(); ++x) {
        const Rgb p = c.raster.Get(x, y);
        // Each pixel counts for one entry only, also when two are equally near, so the library has
        // to settle ties the same way for the means to agree.
        const int k = NearestByBruteForce(entries, p);
        ++n[k];
        s[0][k] += p.red;
        s[1][k] += p.green;
        s[2][k] += p.blue;
      }
    }
    for (size_t k = 0; k < entries.size(); ++k) {
      SCOPED_TRACE(k);
      // Must stop the test rather than merely record a failure, because the means below divide by
      // this count.
      ASSERT_GT(n[k], 0u);
      EXPECT_EQ(entries[k].red, static_cast<int>((2 * s[0][k] + n[k]) / (2 * n[k])));
      EXPECT_EQ(entries[k].green, static_cast<int>((2 * s[1][k] + n[k]) / (2 * n[k])));
      EXPECT_EQ(entries[k].blue, static_cast<int>((2 * s[2][k] + n[k]) / (2 * n[k])));
    }
    // Equality, not just a bound: with every colour in its own cell, the error summed over the
    // cells is the error summed over the pixels.
    EXPECT_EQ(stats.error, MappingError(c.raster, entries));
  }
}

// Two runs on the same raster show that the result is repeatable, and a third on a relaid copy
// shows that only the pixels count, not how the rows lie in memory.
TEST_F(Choose, SamePixelsSamePaletteWhateverTheLayout) {
  struct Case {
    const char* name;
    Raster raster;
    int asked;
    uint32_t cells;
  };
  const Case kCases[] = {
      {"photo-like, 256", PhotoLike(120, 90, 3), 256, 1u << 18},
      {"photo-like, 16", PhotoLike(120, 90, 4), 16, 1u << 18},
      {"noise, merged cells, 64", Noise(100, 100, 5), 64, 4096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChooseOptions options;
    options.histogram_cells = c.cells;
    EnginePalette first = Sentinel(), again = Sentinel(), relaid = Sentinel();
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &first, Progress(), options).status, Status::kOk);
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &again, Progress(), options).status, Status::kOk);
    const Raster other = c.raster.Relaid(3, true);
    ASSERT_EQ(ChoosePalette(other.View(), c.asked, &relaid, Progress(), options).status, Status::kOk);
    // Compares the whole record, so the count, the order of the entries and the cleared tail must
    // all agree, not only the set of colours.
    EXPECT_EQ(memcmp(&first, &again, sizeof first), 0);
    EXPECT_EQ(memcmp(&first, &relaid, sizeof first), 0);
    // Entries distinct and ascending.
    const std::vector<Rgb> e = EntriesOf(first);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_TRUE(e[i - 1] < e[i]);
  }
}

TEST_F(Choose, MemoryDoesNotGrowWithThePicture) {
  ChooseOptions options;
  options.histogram_cells = 4096;
  ChooseStats small, large;
  EnginePalette out;
  // The temporary raster lives until the end of the full statement, so its view stays valid for
  // the whole call. The two pictures have 5120 and 76800 pixels, both more than the 4096 cells
  // allowed.
  ASSERT_EQ(ChoosePalette(Noise(64, 80).View(), 32, &out, Progress(), options, &small).status, Status::kOk);
  ASSERT_EQ(ChoosePalette(Noise(64, 1200).View(), 32, &out, Progress(), options, &large).status, Status::kOk);
  // The small picture must already have outgrown the exact cells. Otherwise it might not have
  // reached its full memory use, and equal peaks would not be expected.
  EXPECT_LT(small.histogram_bits, 8);
  EXPECT_EQ(large.peak_bytes, small.peak_bytes);
}

TEST_F(Choose, RefusesBadArguments) {
  const Raster raster = PhotoLike(4, 4);
  palette::Picture no_rows = raster.View();
  no_rows.first_row = nullptr;
  palette::Picture huge = raster.View();
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits, so a product taken in 32 bits would
  // pass for an empty picture. The rows behind this view are still those of the 4 by 4 raster, so
  // the refusal has to come before any pixel is read.
  huge.width = 0x10000;
  huge.height = 0x10000;
  palette::Picture empty = raster.View();
  // A null row pointer is an error only when there are rows to read; with height 0 the same
  // pointer is accepted.
  empty.first_row = nullptr;
  empty.height = 0;
  struct Case {
    const char* name;
    palette::Picture picture;
    int asked;
    bool with_out;
    Status expected;
  };
  const Case kCases[] = {
      {"no colours asked", raster.View(), 0, true, Status::kBadArgument},
      {"257 colours asked", raster.View(), 257, true, Status::kBadArgument},
      {"negative count", raster.View(), -3, true, Status::kBadArgument},
      {"no record", raster.View(), 16, false, Status::kBadArgument},
      {"no rows", no_rows, 16, true, Status::kBadArgument},
      {"2^32 pixels", huge, 16, true, Status::kBadArgument},
      {"empty picture without rows", empty, 16, true, Status::kOk},
      {"256 colours asked", raster.View(), 256, true, Status::kOk},
      {"one colour asked", raster.View(), 1, true, Status::kOk},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnginePalette out = Sentinel();
    const Result r = ChoosePalette(c.picture, c.asked, c.with_out ? &out : nullptr);
    EXPECT_EQ(r.status, c.expected);
    if (c.expected != Status::kOk) {
      EXPECT_TRUE(Untouched(out));
    }
  }
  // The table checks only the status of the empty picture. Here the record must also have been
  // written, with a count of 0 in place of the sentinel's.
  EnginePalette out = Sentinel();
  ASSERT_EQ(ChoosePalette(empty, 16, &out).status, Status::kOk);
  EXPECT_EQ(out.count, 0);
}

// Holds what one run reported and the call at which to cancel. The default of -1 never matches,
// since Record compares it with an index that starts at 0.
struct Recorder {
  std::vector<int> seen;
  int cancel_at_call = -1;  // the call (from 0) that answers cancel
};

// The percentage is stored before the comparison, so the current call's index is the size less
// one: the first call compares 0. Returning true asks for the cancel. The Recorder is reached
// through an integer and must outlive the call that reports to it.
bool Record(uintptr_t user, int percent) {
  Recorder* r = reinterpret_cast<Recorder*>(user);
  r->seen.push_back(percent);
  return static_cast<int>(r->seen.size()) - 1 == r->cancel_at_call;
}

// A first run without a cancel learns the sequence of reports. The cases then pick their cancel
// points from it, which relies on the same picture and options giving the same reports each time.
TEST_F(Choose, ProgressGrowsToOneHundredAndCancelStopsAtOnce) {
  const Raster raster = PhotoLike(80, 60, 5);
  Recorder all;
  EnginePalette out = Sentinel();
  Progress progress;
  progress.report = Record;
  progress.user = reinterpret_cast<uintptr_t>(&all);
  ASSERT_EQ(ChoosePalette(raster.View(), 16, &out, progress).status, Status::kOk);
  ASSERT_FALSE(all.seen.empty());
  EXPECT_GT(all.seen.front(), 0);
  EXPECT_EQ(all.seen.back(), 100);
  for (size_t i = 1; i < all.seen.size(); ++i) EXPECT_GT(all.seen[i], all.seen[i - 1]);

  struct Case {
    const char* name;
    int cancel_at_call;
  };
  const int last = static_cast<int>(all.seen.size()) - 1;
  // If 35 is never reported, std::find returns the end and the index becomes last + 1, which the
  // ASSERT_LE below turns into a failure. Cancelling at 100 must still leave the record untouched,
  // so the palette may be written only after the last report has been answered.
  const Case kCases[] = {{"first report", 0},
                         {"in the histogram", 5},
                         {"after the box splits", static_cast<int>(
                              std::find(all.seen.begin(), all.seen.end(), 35) - all.seen.begin())},
                         {"in the rounds", last - 1},
                         {"at 100", last}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.cancel_at_call, last);
    Recorder r;
    r.cancel_at_call = c.cancel_at_call;
    Progress p;
    p.report = Record;
    p.user = reinterpret_cast<uintptr_t>(&r);
    EnginePalette cancelled = Sentinel();
    EXPECT_EQ(ChoosePalette(raster.View(), 16, &cancelled, p).status, Status::kCancelled);
    // Exactly one more than the index: cancelling at index 5 gives six calls, so nothing may be
    // reported once the cancel is answered.
    EXPECT_EQ(static_cast<int>(r.seen.size()), c.cancel_at_call + 1);
    EXPECT_TRUE(Untouched(cancelled));
  }
}

TEST_F(Choose, AnEngineFailureIsPassedUp) {
  // With three jobs open the engine answers "busy" to the fourth.
  const EngineColorSpec spec = {20, 8, 0, 255, 0, 255, 0, 255, 0, 0};
  const EnginePalette one = MakePalette({Rgb()});
  EngineHandle jobs[ENGINE_MAX_JOBS] = {};
  for (EngineHandle& job : jobs) ASSERT_EQ(EngineOpen(&spec, &spec, &one, &job), ENGINE_OK);
  EnginePalette out = Sentinel();
  const Result r = ChoosePalette(PhotoLike(20, 20).View(), 8, &out);
  // Closed before the test ends because TearDown expects no open job, and these belong to the test
  // rather than to ChoosePalette.
  for (EngineHandle job : jobs) EngineClose(job);
  EXPECT_EQ(r.status, Status::kEngine);
  EXPECT_EQ(r.engine_code, ENGINE_E_BUSY);
  EXPECT_TRUE(Untouched(out));
}

}  // namespace
}  // namespace palette_test
