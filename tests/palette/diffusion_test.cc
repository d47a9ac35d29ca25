// Floyd-Steinberg diffusion to any palette.
#include <math.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "palette/palette.h"
#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

using palette::DiffusePicture;
using palette::Progress;
using palette::Result;
using palette::Status;

// Checks DiffusePicture by collecting its rows of palette indices through the Keep sink into an
// Output and comparing them with flat pictures, grey mixes and a plain reference. Diffuse is the
// common path: it sets up the Output, passes on bits and progress, hands back the Result when
// asked, and expects the rows in order. ReferenceDiffusion computes the same picture slowly, using
// Widened for reduced precision, and the library must match it index for index. Other tests cover
// refusals, progress with cancelling, and an engine that has no job to give.
Output Diffuse(const Raster& raster, const EnginePalette& palette, int bits = 8,
               Result* result = nullptr, const Progress& progress = Progress()) {
  Output out;
  out.width = raster.width();
  const Result r = DiffusePicture(raster.View(), &palette, bits, Keep, &out, progress);
  if (result != nullptr) *result = r;
  EXPECT_TRUE(out.in_order);
  return out;
}

// The engine's precision widening, bit by bit.
int Widened(int value, int bits) {
  int out = 0;
  for (int i = 0; i < 8; ++i) {
    // Repeats the top bits from the left until eight are filled. With 3 bits the value 160, binary
    // 10100000, keeps 101 and becomes 10110110, which is 182. With 8 bits each bit maps to itself
    // and the value is unchanged.
    const int source_bit = 7 - (i % bits);
    out |= ((value >> source_bit) & 1) << (7 - i);
  }
  return out;
}

// Floyd-Steinberg written out plainly over the whole picture, with a
// brute-force nearest search: the reference the library is held to.
std::vector<uint8_t> ReferenceDiffusion(const Raster& raster, const std::vector<Rgb>& palette,
                                        int bits) {
  // Signed, because the walk below steps to x = -1 and runs backwards on odd rows.
  const int w = static_cast<int>(raster.width()), h = static_cast<int>(raster.height());
  // Carried error in sixteenths, with a margin of one pixel all round.
  std::vector<long> carried(static_cast<size_t>(w + 2) * (h + 1) * 3, 0);
  // The x + 1 shifts the row so that -1 and w are valid columns, and the extra row takes what the
  // last row sends down. For w = 4 a row has 6 places of 3 channels: at(-1, 0, 0) is element 0,
  // at(4, 0, 0) is 15, and row 1 begins at 18. Error that lands in these margins is never read, so
  // it drops out.
  auto at = [&](int x, int y, int c) -> long& {
    return carried[(static_cast<size_t>(y) * (w + 2) + (x + 1)) * 3 + c];
  };
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Rows alternate in direction, even ones left to right and odd ones right to left. The weights
    // below are mirrored with dir, so the largest share always goes to the pixel visited next.
    const bool forward = y % 2 == 0;
    const int dir = forward ? 1 : -1;
    for (int i = 0; i < w; ++i) {
      const int x = forward ? i : w - 1 - i;
      const Rgb p = raster.Get(x, y);
      const int source[3] = {p.red, p.green, p.blue};
      int wanted[3];
      for (int c = 0; c < 3; ++c) {
        // The carried sum is rounded only here, and lround takes halves away from zero: 8
        // sixteenths add 1 and -8 subtract 1. Rounding each share as it is stored would lose small
        // errors and give other indices.
        const long v = source[c] + lround(at(x, y, c) / 16.0);
        wanted[c] = static_cast<int>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
      const int k = NearestByBruteForce(
          palette, Colour(Widened(wanted[0], bits), Widened(wanted[1], bits), Widened(wanted[2], bits)));
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(k);
      const int got[3] = {palette[k].red, palette[k].green, palette[k].blue};
      for (int c = 0; c < 3; ++c) {
        // Measured from the clamped value before widening. What the clamp cut off is not passed
        // on, while the precision lost to fewer bits is, because the search used the widened
        // colour and this does not.
        const long e = wanted[c] - got[c];
        // The four weights, 7, 3, 5 and 1, add up to 16, so the whole error is handed on in
        // sixteenths. An error of 16 gives the neighbours 7, 3, 5 and 1 whole levels.
        at(x + dir, y, c) += 7 * e;
        at(x - dir, y + 1, c) += 3 * e;
        at(x, y + 1, c) += 5 * e;
        at(x + dir, y + 1, c) += e;
      }
    }
  }
  return out;
}

class Diffusion : public ::testing::Test {
 protected:
  // Checked after every test, including those in which the diffusion is refused, cancelled or
  // fails.
  void TearDown() override { EXPECT_TRUE(NoEngineJobOpen()); }
};

// When the colour is itself an entry each pixel's error is zero, so nothing is carried and a
// single stray index means that error came from nowhere.
TEST_F(Diffusion, AFlatColourInThePaletteStaysOnIt) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    int index;
    uint32_t width, height;
  };
  const Case kCases[] = {
      {"only entry", {Colour(10, 200, 30)}, 0, 9, 4},
      {"white of black and white", {Grey(0), Grey(255)}, 1, 17, 5},
      {"middle of three greys", {Grey(0), Grey(128), Grey(255)}, 1, 33, 7},
      {"one of 256", [] {
         std::vector<Rgb> p = DistinctRandomColours(256, 3);
         return p;
       }(), 200, 31, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Raster raster(c.width, c.height, c.palette[c.index], 2, true);
    const Output out = Diffuse(raster, MakePalette(c.palette));
    // Stops here on a wrong size, since the loop below would pass without checking anything if no
    // row had arrived.
    ASSERT_EQ(out.indices.size(), size_t{c.width} * c.height);
    for (uint8_t i : out.indices) ASSERT_EQ(i, c.index);
  }
}

TEST_F(Diffusion, AGreyBetweenTwoEntriesBecomesTheRightMix) {
  // The share of the brighter entry is the grey's position between the
  // two, up to the error left over at the picture's edges.
  struct Case {
    const char* name;
    int low, high, grey;
  };
  const Case kCases[] = {
      {"mid-grey, black and white", 0, 255, 128},
      {"quarter, black and white", 0, 255, 64},
      {"three quarters, black and white", 0, 255, 191},
      {"half way, 64 and 192", 64, 192, 128},
      {"a tenth, 100 and 200", 100, 200, 110},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t side = 96;
    const Raster raster(side, side, Grey(c.grey));
    const Output out = Diffuse(raster, MakePalette({Grey(c.low), Grey(c.high)}));
    double high = 0;
    // The palette has two entries and the brighter is index 1, so adding up the indices counts its
    // pixels.
    for (uint8_t i : out.indices) high += i;
    const double share = high / out.indices.size();
    // For grey 110 between 100 and 200 this is 10 / 100 = 0.1, and for 64 between black and white
    // 64 / 255, about 0.251.
    const double expected = static_cast<double>(c.grey - c.low) / (c.high - c.low);
    EXPECT_NEAR(share, expected, 0.01);
    // And it is spread out: every 8x8 block holds the mix within 8 pixels.
    for (uint32_t by = 0; by + 8 <= side; by += 8) {
      for (uint32_t bx = 0; bx + 8 <= side; bx += 8) {
        int n = 0;
        for (uint32_t y = by; y < by + 8; ++y) {
          for (uint32_t x = bx; x < bx + 8; ++x) n += out.indices[y * side + x];
        }
        // A tenth expects 6.4 of the 64 pixels, so up to 14 pass. Mid-grey expects about 32.1, so
        // 25 to 40 pass, and a block of one entry alone would fail.
        EXPECT_NEAR(n, 64 * expected, 8.0) << "block " << bx << "," << by;
      }
    }
  }
}

TEST_F(Diffusion, MatchesAPlainReferenceWithBruteForceNearest) {
  std::vector<Rgb> with_repeats = DistinctRandomColours(40, 8);
  with_repeats.push_back(with_repeats[3]);   // a repeat: the lower index must win
  // Inserting at the front moves every index up by one. The colour once at 10 now sits at 0 and
  // 11, and the one at 3 sits at 4 and 41, so one repeat comes before its original and the other
  // after it.
  with_repeats.insert(with_repeats.begin(), with_repeats[10]);
  struct Case {
    const char* name;
    Raster raster;
    std::vector<Rgb> palette;
    int bits;
  };
  // In the one-column picture all sideways and diagonal error falls into the margins, and in the
  // one-row picture all downward error does, so these two rows test the edges alone.
  const Case kCases[] = {
      {"photo-like, 16 random", PhotoLike(61, 37, 2), DistinctRandomColours(16, 1), 8},
      {"noise, 256 random", Noise(45, 29, 3), DistinctRandomColours(256, 2), 8},
      {"photo-like, two colours", PhotoLike(50, 20, 4), {Colour(0, 0, 0), Colour(255, 255, 255)}, 8},
      {"noise, one colour", Noise(13, 5, 5), {Colour(9, 99, 199)}, 8},
      {"photo-like, repeats", PhotoLike(40, 40, 6), with_repeats, 8},
      {"noise, 7 bits", Noise(33, 21, 7), DistinctRandomColours(64, 4), 7},
      {"photo-like, 3 bits", PhotoLike(30, 30, 8), DistinctRandomColours(32, 5), 3},
      {"one column", Noise(1, 17, 9), DistinctRandomColours(8, 6), 8},
      {"one row", Noise(40, 1, 10), DistinctRandomColours(8, 7), 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result r;
    const Output out = Diffuse(c.raster, MakePalette(c.palette), c.bits, &r);
    ASSERT_EQ(r.status, Status::kOk);
    // Every index must agree. An early difference in rounding, direction or tie-breaking changes
    // the error carried on, so it tends to spread; the first mismatch is the one to look at.
    EXPECT_EQ(out.indices, ReferenceDiffusion(c.raster, c.palette, c.bits));
  }
}

TEST_F(Diffusion, RefusesBadArguments) {
  const Raster raster = PhotoLike(4, 4);
  EnginePalette none = MakePalette({});
  EnginePalette two = MakePalette({Grey(0), Grey(255)});
  EnginePalette too_many = two;
  // Only the count is raised. The record has room for 256 entries, so the refusal has to rest on
  // the count and come before the entries are walked.
  too_many.count = 257;
  palette::Picture no_rows = raster.View();
  no_rows.first_row = nullptr;
  palette::Picture huge = raster.View();
  // The product is 2^32, one more than 32 bits can hold, while the rows behind the view are still
  // those of a 4 by 4 raster.
  huge.width = 0x10000;
  huge.height = 0x10000;
  struct Case {
    const char* name;
    palette::Picture picture;
    const EnginePalette* palette;
    int bits;
    bool with_sink;
    Status expected;
  };
  const Case kCases[] = {
      {"no palette", raster.View(), nullptr, 8, true, Status::kBadArgument},
      {"no colours", raster.View(), &none, 8, true, Status::kBadArgument},
      {"257 colours", raster.View(), &too_many, 8, true, Status::kBadArgument},
      {"bits 0", raster.View(), &two, 0, true, Status::kBadArgument},
      {"bits 9", raster.View(), &two, 9, true, Status::kBadArgument},
      {"no sink", raster.View(), &two, 8, false, Status::kBadArgument},
      {"no rows", no_rows, &two, 8, true, Status::kBadArgument},
      {"2^32 pixels", huge, &two, 8, true, Status::kBadArgument},
      {"bits 1", raster.View(), &two, 1, true, Status::kOk},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Output out;
    out.width = c.picture.width;
    const Result r = DiffusePicture(c.picture, c.palette, c.bits, c.with_sink ? Keep : nullptr, &out);
    EXPECT_EQ(r.status, c.expected);
    if (c.expected != Status::kOk) {
      // A refusal must come before the first row is sent, as a sink can't take back rows it has
      // already used.
      EXPECT_TRUE(out.indices.empty());
    }
  }
}

// Cancels by percentage, not by call number. The default of -1 matches none of the percentages
// expected below, so such a run goes to its end.
struct Recorder {
  std::vector<int> seen;
  int cancel_at = -1;  // the percentage that answers cancel
};

bool Record(uintptr_t user, int percent) {
  Recorder* r = reinterpret_cast<Recorder*>(user);
  r->seen.push_back(percent);
  return percent == r->cancel_at;
}

TEST_F(Diffusion, ProgressAfterEachRowAndCancel) {
  struct Case {
    const char* name;
    uint32_t height;
    int cancel_at;
    std::vector<int> expected;
    uint32_t rows_sent;
  };
  // The percentages are 100 * rows / height rounded down: 3 of 7 rows is 42.86 and reports 42. The
  // last row reports nothing, so 100 never appears and a picture of one row is silent. When a
  // report is answered with cancel, one row more than the reports counted has reached the sink:
  // the third report leaves 4 rows sent, the first leaves 2.
  const Case kCases[] = {
      {"7 rows", 7, -1, {14, 28, 42, 57, 71, 85}, 7},
      {"one row: nothing", 1, -1, {}, 1},
      {"cancel at 42", 7, 42, {14, 28, 42}, 4},
      {"cancel at the first", 7, 14, {14}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    rec.cancel_at = c.cancel_at;
    Progress p;
    p.report = Record;
    p.user = reinterpret_cast<uintptr_t>(&rec);
    Result r;
    const Output out = Diffuse(PhotoLike(10, c.height), MakePalette({Grey(0), Grey(255)}), 8, &r, p);
    EXPECT_EQ(r.status, c.cancel_at < 0 ? Status::kOk : Status::kCancelled);
    EXPECT_EQ(rec.seen, c.expected);
    EXPECT_EQ(out.next_row, c.rows_sent);
  }
}

TEST_F(Diffusion, AnEngineFailureIsPassedUp) {
  const EngineColorSpec spec = {20, 8, 0, 255, 0, 255, 0, 255, 0, 0};
  const EnginePalette one = MakePalette({Rgb()});
  EngineHandle jobs[ENGINE_MAX_JOBS] = {};
  for (EngineHandle& job : jobs) ASSERT_EQ(EngineOpen(&spec, &spec, &one, &job), ENGINE_OK);
  Result r;
  const Output out = Diffuse(PhotoLike(8, 8), MakePalette({Grey(0), Grey(255)}), 8, &r);
  // Closes the test's own jobs so that TearDown sees only those the diffusion might have left
  // open.
  for (EngineHandle job : jobs) EngineClose(job);
  EXPECT_EQ(r.status, Status::kEngine);
  EXPECT_EQ(r.engine_code, ENGINE_E_BUSY);
  // The engine refuses the job before any row is diffused, so the sink must not have been called
  // with data.
  EXPECT_TRUE(out.indices.empty());
}

}  // namespace
}  // namespace palette_test
