// The habits pngquant users bring: --skip-if-larger and --quality, each
// with its own exit code and nothing written when it says no; --nofs and
// --colours as other spellings.  Run as a user would, on real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"
#include "tool/quality_search.h"

namespace tool_test {
namespace {

namespace fs = std::filesystem;

// One colour: a PNG of a few dozen bytes, whose BMP is far larger.
Picture Flat() { return Picture(64, 64, Rgb{40, 90, 160}); }

// Five colours far apart, in stripes.
Picture Five() {
  const Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 200, 0}, {0, 0, 255}};
  Picture p(40, 20);
  for (uint32_t y = 0; y < p.height(); ++y)
    for (uint32_t x = 0; x < p.width(); ++x) p.at(x, y) = colours[(x / 3 + y) % 5];
  return p;
}

void WriteFixtures(const TempDir& dir) {
  WriteFile(dir.Path("flat.png"), PngFile(Flat(), PngLayout()));
  WriteFile(dir.Path("photo.bmp"), BmpFile(dib::PhotoLike(64, 48, 3), BmpLayout()));
  WriteFile(dir.Path("noise.bmp"), BmpFile(dib::Noise(64, 48, 2), BmpLayout()));
  WriteFile(dir.Path("five.bmp"), BmpFile(Five(), BmpLayout()));
  WriteFile(dir.Path("old.bmp"), BmpFile(Picture(3, 2, Rgb{1, 2, 3}), BmpLayout()));
}

struct HabitCase {
  const char* name;
  std::vector<std::string> args;  // "@x": the file x in the test's folder
  int exit_code;
  const char* message;            // part of stderr
  const char* written;            // the output expected; null when nothing may appear or change
  int entries;                    // its colour-table entries (a BMP); 0: not checked
};

const HabitCase kHabits[] = {
    {"larger than the input", {"@flat.png", "@out.bmp", "--colors", "2", "--skip-if-larger"}, 98,
     "out.bmp: not written: the result would be", nullptr, 0},
    {"larger, over an existing file with --force",
     {"@flat.png", "@old.bmp", "--colors", "2", "--skip-if-larger", "-f"}, 98, "(--skip-if-larger)", nullptr, 0},
    {"larger, in a batch", {"@flat.png", "-o", "@dir", "--format", "bmp", "--colors", "2", "--skip-if-larger"}, 98,
     "not written", nullptr, 0},
    {"smaller than the input", {"@photo.bmp", "@out.png", "--colors", "16", "--skip-if-larger"}, 0, "", "out.png", 0},
    {"--skip-if-larger to standard output", {"@photo.bmp", "-", "--format", "bmp", "-m", "1", "--skip-if-larger"}, 1,
     "takes no standard input or output", nullptr, 0},
    {"quality out of reach", {"@noise.bmp", "@out.bmp", "--quality", "70-90"}, 99,
     "noise.bmp: not written: 256 colours reach quality", nullptr, 0},
    {"quality out of reach with fewer colours", {"@five.bmp", "@out.bmp", "--quality", "90-100", "--colors", "4"},
     99, "4 colours reach quality", nullptr, 0},
    {"quality out of reach, in a batch", {"@noise.bmp", "@photo.bmp", "-o", "@dir", "--quality", "99-100"}, 99,
     "not written", nullptr, 0},
    {"quality reached only exactly", {"@five.bmp", "@out.bmp", "--quality", "90-100"}, 0, "", "out.bmp", 5},
    {"quality 0: the fewest colours", {"@photo.bmp", "@out.bmp", "--quality", "0-0"}, 0, "", "out.bmp", 2},
    {"quality MAX alone", {"@five.bmp", "@out.bmp", "--quality", "100"}, 0, "", "out.bmp", 5},
    {"MIN above MAX", {"@photo.bmp", "@out.bmp", "--quality", "80-60"}, 1, "MIN is above MAX", nullptr, 0},
    {"beyond 100", {"@photo.bmp", "@out.bmp", "--quality", "50-101"}, 1, "each from 0 to 100", nullptr, 0},
    {"not a range", {"@photo.bmp", "@out.bmp", "--quality", "high"}, 1, "--quality takes MIN-MAX", nullptr, 0},
    {"quality with a method", {"@photo.bmp", "@out.bmp", "--quality", "50-80", "-m", "1"}, 1,
     "--quality chooses a palette for the picture", nullptr, 0},
    {"--colours", {"@photo.bmp", "@out.bmp", "--colours", "7"}, 0, "", "out.bmp", 7},
    {"--colours and --colors", {"@photo.bmp", "@out.bmp", "--colours", "7", "--colors", "7"}, 1,
     "--colors is given twice", nullptr, 0},
    // pngquant's shapes and options.
    {"no reduction named: 256 colours", {"@five.bmp", "@out.bmp"}, 0, "", "out.bmp", 5},
    {"a bare count before the input", {"7", "@photo.bmp", "--format", "bmp"}, 0, "", "photo-fs8.bmp", 7},
    {"a bare count before IN OUT", {"7", "@photo.bmp", "@out.bmp"}, 0, "", "out.bmp", 7},
    {"one input, its pngquant name taken", {"@photo.bmp", "--format", "bmp", "--colors", "4"}, 0, "",
     "photo-fs8.bmp", 4},
    {"--speed taken", {"@photo.bmp", "@out.bmp", "--speed", "1", "--colors", "7"}, 0, "", "out.bmp", 7},
    {"-s beyond 11", {"@photo.bmp", "@out.bmp", "-s", "12"}, 1, "--speed takes a whole number from 1 to 11", nullptr,
     0},
    {"--posterize beyond 4", {"@photo.bmp", "@out.bmp", "--posterize", "5"}, 1,
     "--posterize takes a whole number from 0 to 4", nullptr, 0},
    {"-v: the stats", {"@photo.bmp", "@out.bmp", "-v", "--colors", "9"}, 0, "", "out.bmp", 9},
    {"-v and --stats", {"@photo.bmp", "@out.bmp", "-v", "--stats"}, 1, "--stats is given twice", nullptr, 0},
};

TEST(Habits, ExitCodesAndNothingWrittenWhenRefused) {
  for (const HabitCase& c : kHabits) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFixtures(dir);
    const std::vector<uint8_t> old = ReadFile(dir.Path("old.bmp"));
    const std::vector<std::string> before = dir.Entries();
    std::vector<std::string> args = {"reduce", "-q"};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.Path(a.substr(1)) : a);
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir.Path("old.bmp")), old);
    std::vector<std::string> expected = before;
    if (c.written != nullptr) {
      expected.push_back(c.written);
      std::sort(expected.begin(), expected.end());
    }
    // A batch's folder is made before its files are tried, and stays empty.
    if (fs::exists(dir.Path("dir"))) {
      EXPECT_TRUE(fs::is_empty(dir.Path("dir")));
      expected.push_back("dir");
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(dir.Entries(), expected);
    if (c.written != nullptr && c.entries != 0) {
      const dib::DibView view(DibOfBmp(ReadFile(dir.Path(c.written))));
      EXPECT_EQ(view.clr_used(), static_cast<uint32_t>(c.entries));
    }
  }
}

double PrintedPsnr(const std::string& out) {
  const size_t at = out.find("PSNR ");
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 5);
}

// The quality the search holds a result of PSNR `psnr` to, on a picture
// whose result at the most colours has PSNR `psnr_at_most`.
double SearchQuality(double psnr, double psnr_at_most) {
  const double mse = std::isinf(psnr) ? 0 : 255.0 * 255.0 / std::pow(10.0, psnr / 10);
  return tool::QualityOfError(tool::ScaleForPicture(psnr_at_most).search * mse);
}

// --quality 0-MAX keeps the fewest colours that reach MAX: the result
// reaches it, one colour fewer does not.
TEST(Habits, QualityIsTheFewestColoursThatReachMax) {
  struct Case {
    const char* name;
    int share;  // MAX as a share, in percent, of what 256 colours reach
  };
  const Case kCases[] = {{"a third", 33}, {"a half", 50}, {"nine tenths", 90}};
  TempDir dir;
  WriteFixtures(dir);
  const RunResult full = RunTool({"reduce", dir.Path("photo.bmp"), dir.Path("full.bmp"), "--colors", "256", "--stats"});
  ASSERT_EQ(full.exit_code, 0) << full.err;
  const double at_most = PrintedPsnr(full.out);
  const double best = SearchQuality(at_most, at_most);
  ASSERT_GT(best, 10);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int max = static_cast<int>(best * c.share / 100);
    const std::string out = dir.Path(std::string("q") + std::to_string(max) + ".bmp");
    const RunResult run =
        RunTool({"reduce", dir.Path("photo.bmp"), out, "--quality", "0-" + std::to_string(max), "--stats"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // --stats prints two decimals: a little room for the rounding.
    EXPECT_GE(SearchQuality(PrintedPsnr(run.out) + 0.005, at_most), max) << run.out;
    const uint32_t colours = dib::DibView(DibOfBmp(ReadFile(out))).clr_used();
    ASSERT_GT(colours, 2u);
    const RunResult fewer = RunTool({"reduce", dir.Path("photo.bmp"), dir.Path("fewer.bmp"), "--colors",
                                     std::to_string(colours - 1), "--stats", "-f"});
    ASSERT_EQ(fewer.exit_code, 0) << fewer.err;
    EXPECT_LT(SearchQuality(PrintedPsnr(fewer.out) - 0.005, at_most), max) << fewer.out;
  }
}

// --posterize N: every colour of the result has 8 - N significant bits a
// channel (its low N bits repeat its top ones), and the pixels keep their
// entries: only the colour table differs from the same run without it.
TEST(Habits, PosterizeRoundsTheColourTable) {
  const int kBits[] = {1, 2, 3, 4};
  TempDir dir;
  WriteFixtures(dir);
  ASSERT_EQ(RunTool({"reduce", dir.Path("photo.bmp"), dir.Path("plain.bmp"), "--colors", "40"}).exit_code, 0);
  const std::vector<uint8_t> plain = DibOfBmp(ReadFile(dir.Path("plain.bmp")));
  const size_t table_end = 40 + 4 * dib::DibView(plain).clr_used();
  for (int bits : kBits) {
    SCOPED_TRACE(bits);
    const std::string out = dir.Path("p" + std::to_string(bits) + ".bmp");
    const RunResult run =
        RunTool({"reduce", dir.Path("photo.bmp"), out, "--colors", "40", "--posterize", std::to_string(bits)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<uint8_t> posterized = DibOfBmp(ReadFile(out));
    ASSERT_EQ(posterized.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin() + table_end, plain.end(), posterized.begin() + table_end));
    bool changed = false;
    for (size_t at = 40; at < table_end; at += 4)
      for (size_t channel = 0; channel < 3; ++channel) {
        const unsigned value = posterized[at + channel], was = plain[at + channel];
        const unsigned top = value >> bits;
        EXPECT_EQ(value, (top << bits | top >> (8 - 2 * bits)));
        // The nearest level to what it was.
        for (unsigned q = 0; q < (1u << (8 - bits)); ++q) {
          const int level = static_cast<int>(q << bits | q >> (8 - 2 * bits));
          EXPECT_LE(std::abs(static_cast<int>(value) - static_cast<int>(was)),
                    std::abs(level - static_cast<int>(was)));
        }
        changed = changed || value != was;
      }
    EXPECT_TRUE(changed);
  }
}

// --nofs is --dither none, byte for byte.
TEST(Habits, NofsIsDitherNone) {
  TempDir dir;
  WriteFixtures(dir);
  ASSERT_EQ(RunTool({"reduce", dir.Path("photo.bmp"), dir.Path("a.bmp"), "--colors", "9", "--nofs"}).exit_code, 0);
  ASSERT_EQ(RunTool({"reduce", dir.Path("photo.bmp"), dir.Path("b.bmp"), "--colors", "9", "--dither", "none"}).exit_code,
            0);
  ASSERT_EQ(RunTool({"reduce", dir.Path("photo.bmp"), dir.Path("c.bmp"), "--colors", "9"}).exit_code, 0);
  EXPECT_EQ(ReadFile(dir.Path("a.bmp")), ReadFile(dir.Path("b.bmp")));
  EXPECT_NE(ReadFile(dir.Path("a.bmp")), ReadFile(dir.Path("c.bmp")));
}

}  // namespace
}  // namespace tool_test
