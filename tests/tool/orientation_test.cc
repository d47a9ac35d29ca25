// The EXIF orientation of a photograph applied by default and kept as
// stored with --no-orient (and said): a picture of four coloured quarters,
// stored in JPEG with an Exif block (both byte orders) or in TIFF with its
// orientation tag, must come out with each quarter where a viewer shows it.

#include <gtest/gtest.h>

#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

const Rgb kRed{230, 20, 20}, kGreen{20, 200, 20}, kBlue{20, 20, 230}, kWhite{250, 250, 250};

// 32 x 16 as stored: red, green on top; blue, white below.
Picture Quarters() {
  Picture p(32, 16);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 32; ++x) p.at(x, y) = y < 8 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite);
  return p;
}

enum class File { kJpeg, kJpegBigEndian, kTiff };

struct OrientCase {
  const char* name;
  File file;
  int orientation;
  bool no_orient;
  uint32_t width, height;  // as written
  Rgb top_left, top_right, bottom_left, bottom_right;
};

const OrientCase kCases[] = {
    {"1: as stored", File::kJpeg, 1, false, 32, 16, kRed, kGreen, kBlue, kWhite},
    {"3: half round", File::kJpeg, 3, false, 32, 16, kWhite, kBlue, kGreen, kRed},
    {"6: a quarter clockwise", File::kJpeg, 6, false, 16, 32, kBlue, kRed, kWhite, kGreen},
    {"8: a quarter anticlockwise", File::kJpeg, 8, false, 16, 32, kGreen, kWhite, kRed, kBlue},
    {"6, Motorola byte order", File::kJpegBigEndian, 6, false, 16, 32, kBlue, kRed, kWhite, kGreen},
    {"6 kept with --no-orient", File::kJpeg, 6, true, 32, 16, kRed, kGreen, kBlue, kWhite},
    {"3 in a TIFF", File::kTiff, 3, false, 32, 16, kWhite, kBlue, kGreen, kRed},
    {"8 in a TIFF", File::kTiff, 8, false, 16, 32, kGreen, kWhite, kRed, kBlue},
};

bool Near(const Rgb& a, const Rgb& b) { return Distance2(a, b) <= 3 * 24 * 24; }

TEST(Orientation, AppliedUnlessNoOrient) {
  for (const OrientCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string in;
    if (c.file == File::kTiff) {
      in = dir.Path("in.tif");
      WriteFile(in, format_test::TiffFile(Quarters(), format_test::TiffKind::kRgb, {}, {}, 1, c.orientation));
    } else {
      in = dir.Path("in.jpg");
      format_test::JpegLayout layout;
      layout.orientation = c.orientation;
      layout.big_endian_exif = c.file == File::kJpegBigEndian;
      WriteFile(in, format_test::JpegFile(Quarters(), layout));
    }
    std::vector<std::string> args = {"reduce", in, dir.Path("out.png"), "--colors", "8", "--nofs"};
    if (c.no_orient) args.push_back("--no-orient");
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("kept as stored (--no-orient)") != std::string::npos, c.no_orient) << run.err;
    const Picture out = DecodePng(ReadFile(dir.Path("out.png")));
    ASSERT_EQ(out.width(), c.width);
    ASSERT_EQ(out.height(), c.height);
    // The middle of each quarter.
    const uint32_t qx = c.width / 4, qy = c.height / 4;
    EXPECT_TRUE(Near(out.at(qx, qy), c.top_left));
    EXPECT_TRUE(Near(out.at(3 * qx, qy), c.top_right));
    EXPECT_TRUE(Near(out.at(qx, 3 * qy), c.bottom_left));
    EXPECT_TRUE(Near(out.at(3 * qx, 3 * qy), c.bottom_right));
  }
}

}  // namespace
}  // namespace tool_test
