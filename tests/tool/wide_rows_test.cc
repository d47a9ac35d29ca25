// Pictures wider than the engine's 16384-pixel rows, through the tool: the
// rows are mapped in pieces by the library's buffer entry points, so the
// result is exactly that of the picture cut into halves side by side and
// each half mapped to the same palette; diffusion runs over the whole row.

#include <gtest/gtest.h>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

constexpr uint32_t kWidth = 20000, kHeight = 100, kHalf = kWidth / 2;

Picture Columns(const Picture& picture, uint32_t from, uint32_t width) {
  Picture part(width, picture.height());
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < width; ++x) part.at(x, y) = picture.at(from + x, y);
  return part;
}

// The index bytes of stored row y of an 8-bit result.
std::vector<uint8_t> Row(const dib::DibView& view, uint32_t y, uint32_t width) {
  const size_t start = 40 + 4 * static_cast<size_t>(view.clr_used()) + y * view.stride();
  return std::vector<uint8_t>(view.bytes().begin() + static_cast<long>(start),
                              view.bytes().begin() + static_cast<long>(start + width));
}

struct WideCase {
  const char* name;
  std::vector<std::string> whole;  // the options for the wide picture
  std::vector<std::string> halves; // the options for each half ("@p.gpl": the chosen palette)
};

const WideCase kCases[] = {
    {"--colors 256, nearest", {"--colors", "256", "--nofs"}, {"--palette", "@p.gpl"}},
    {"--colors 16, nearest", {"--colors", "16", "--dither", "none"}, {"--palette", "@p16.gpl"}},
    {"--palette", {"--palette", "@p.gpl"}, {"--palette", "@p.gpl"}},
    {"an engine method", {"-m", "standard-256"}, {"-m", "standard-256"}},
};

TEST(WideRows, MappedInPiecesAsTheHalvesSideBySide) {
  TempDir dir;
  const Picture picture = dib::PhotoLike(kWidth, kHeight, 5);
  WriteFile(dir.Path("wide.bmp"), BmpFile(picture, BmpLayout()));
  WriteFile(dir.Path("left.bmp"), BmpFile(Columns(picture, 0, kHalf), BmpLayout()));
  WriteFile(dir.Path("right.bmp"), BmpFile(Columns(picture, kHalf, kHalf), BmpLayout()));
  ASSERT_EQ(RunTool({"palette", "--from", dir.Path("wide.bmp"), "--colors", "256", "-o", dir.Path("p.gpl")}).exit_code, 0);
  ASSERT_EQ(RunTool({"palette", "--from", dir.Path("wide.bmp"), "--colors", "16", "-o", dir.Path("p16.gpl")}).exit_code,
            0);
  for (const WideCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = [&](const std::string& in, const std::string& out, const std::vector<std::string>& options) {
      std::vector<std::string> args = {"reduce", dir.Path(in), dir.Path(out), "-f", "--bits", "8"};
      if (options[0] == "-m") args = {"reduce", dir.Path(in), dir.Path(out), "-f"};
      for (const std::string& o : options) args.push_back(o[0] == '@' ? dir.Path(o.substr(1)) : o);
      const RunResult result = RunTool(args);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      return dib::DibView(DibOfBmp(ReadFile(dir.Path(out))));
    };
    const dib::DibView whole = run("wide.bmp", "w.bmp", c.whole);
    const dib::DibView left = run("left.bmp", "l.bmp", c.halves);
    const dib::DibView right = run("right.bmp", "r.bmp", c.halves);
    ASSERT_EQ(whole.bit_count(), 8);
    ASSERT_EQ(TableOf(whole), TableOf(left));
    ASSERT_EQ(TableOf(whole), TableOf(right));
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::vector<uint8_t> halves = Row(left, y, kHalf);
      const std::vector<uint8_t> second = Row(right, y, kHalf);
      halves.insert(halves.end(), second.begin(), second.end());
      ASSERT_EQ(Row(whole, y, kWidth), halves) << "stored row " << y;
    }
  }
}

// Diffused, the error crosses the cut: the right half is not what it would
// be diffused on its own, and the result is as close to the picture there
// as anywhere.
TEST(WideRows, DiffusedWithoutASeam) {
  TempDir dir;
  const Picture picture = dib::PhotoLike(kWidth, kHeight, 6);
  WriteFile(dir.Path("wide.bmp"), BmpFile(picture, BmpLayout()));
  WriteFile(dir.Path("right.bmp"), BmpFile(Columns(picture, 16384, kWidth - 16384), BmpLayout()));
  ASSERT_EQ(RunTool({"palette", "--from", dir.Path("wide.bmp"), "--colors", "32", "-o", dir.Path("p.gpl")}).exit_code, 0);
  const RunResult wide = RunTool({"reduce", dir.Path("wide.bmp"), dir.Path("w.bmp"), "--palette", dir.Path("p.gpl"),
                                  "--dither", "fs", "--bits", "8"});
  ASSERT_EQ(wide.exit_code, 0) << wide.err;
  const RunResult right = RunTool({"reduce", dir.Path("right.bmp"), dir.Path("r.bmp"), "--palette", dir.Path("p.gpl"),
                                   "--dither", "fs", "--bits", "8"});
  ASSERT_EQ(right.exit_code, 0) << right.err;
  const dib::DibView w(DibOfBmp(ReadFile(dir.Path("w.bmp")))), r(DibOfBmp(ReadFile(dir.Path("r.bmp"))));
  bool differs = false;
  for (uint32_t y = 0; y < kHeight && !differs; ++y) {
    const std::vector<uint8_t> row = Row(w, y, kWidth);
    differs = std::vector<uint8_t>(row.begin() + 16384, row.end()) != Row(r, y, kWidth - 16384);
  }
  EXPECT_TRUE(differs) << "the right part was diffused on its own";
  // Each 32-column band's mean colour against the picture's: the band at the
  // cut no worse than the worst elsewhere.
  auto band_error = [&](uint32_t from) {
    double sum[3] = {0, 0, 0};
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = from; x < from + 32; ++x) {
        const Rgb a = picture.at(x, kHeight - 1 - y), b = w.Color(x, y);
        sum[0] += a.red - b.red;
        sum[1] += a.green - b.green;
        sum[2] += a.blue - b.blue;
      }
    return (std::abs(sum[0]) + std::abs(sum[1]) + std::abs(sum[2])) / (32.0 * kHeight);
  };
  double worst = 0;
  for (uint32_t from = 1024; from + 32 < kWidth; from += 2048) worst = std::max(worst, band_error(from));
  EXPECT_LE(band_error(16384 - 16), worst + 0.5);
}

}  // namespace
}  // namespace tool_test
