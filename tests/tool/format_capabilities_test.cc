// The formats list's claims about reading (formats/picture_formats.h: what
// alpha and frames or pages become), which the help and the man page are
// made from, held to what the tool does with real files of each format.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "formats/gif_animation.h"
#include "formats/picture_files.h"
#include "formats/picture_formats.h"
#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

// Files of one format: a plain one, one with alpha (empty for a format
// that has none), and one of two frames or pages (empty for a format that
// holds one picture).
struct FormatFiles {
  // Emptiness is itself checked: the tests compare it with the list's alpha and frames values, so
  // filling or clearing a member here without the matching change in the list fails them.
  std::vector<uint8_t> plain, with_alpha, two;
};

constexpr uint32_t kWidth = 24, kHeight = 16;

// Clear, translucent and opaque pixels, in bands.
std::vector<uint8_t> Alpha() {
  std::vector<uint8_t> alpha(kWidth * kHeight);
  // The remainder is the pixel's column, so the bands stand upright: columns 0 to 7 are clear, 8
  // to 15 translucent, 16 to 23 opaque. Pixel 34, in column 10 of the second row, gets 128.
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = i % kWidth < 8 ? 0 : i % kWidth < 16 ? 128 : 255;
  return alpha;
}

// The keys must match the list's names letter for letter, since both tests look files up by name.
// A format added to the list needs an entry here even if this build cannot read it.
std::map<std::string, FormatFiles> FilesOfEachFormat() {
  const Picture picture = dib::PhotoLike(kWidth, kHeight, 4);
  const std::vector<uint8_t> alpha = Alpha();
  std::map<std::string, FormatFiles> files;

  BmpLayout bmp_alpha;
  bmp_alpha.header_size = 108;
  bmp_alpha.bits = 32;
  bmp_alpha.compression = kBiBitfields;
  // The four masks share out the 32 bits without overlap, alpha taking the top byte.
  bmp_alpha.masks[0] = 0x00FF0000;
  bmp_alpha.masks[1] = 0x0000FF00;
  bmp_alpha.masks[2] = 0x000000FF;
  bmp_alpha.masks[3] = 0xFF000000;
  bmp_alpha.alpha = alpha;
  files["BMP"] = {BmpFile(picture, BmpLayout()), BmpFile(picture, bmp_alpha), {}};

  PngLayout png_alpha;
  png_alpha.kind = PngKind::kRgba;
  png_alpha.alpha = alpha;
  files["PNG"] = {PngFile(picture, PngLayout()), PngFile(picture, png_alpha), {}};

  files["JPEG"] = {format_test::JpegFile(picture, format_test::JpegLayout()), {}, {}};

  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
  format_test::GifFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  // Runs of three pixels take indices 0, 1, 2, 3 in turn. A row of 24 holds two full turns, so
  // every row starts again at 0 and the stripes are vertical.
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) frame.indices.push_back(static_cast<uint8_t>((i / 3) % 4));
  format_test::GifFrame clear = frame;
  // Index 0 covers a quarter of the pixels, so the file really has clear ones and does not merely
  // declare a transparent index.
  clear.transparent = 0;
  format_test::GifFrame second = frame;
  // Swaps 0 with 3 and 1 with 2: each index stays within the palette and no pixel keeps its colour
  // from the first frame.
  for (uint8_t& index : second.indices) index = static_cast<uint8_t>(3 - index);
  second.delay = 10;
  frame.delay = 10;
  files["GIF"] = {format_test::GifFile(kWidth, kHeight, palette, {frame}),
                  format_test::GifFile(kWidth, kHeight, palette, {clear}),
                  format_test::GifFile(kWidth, kHeight, palette, {frame, second}, 0)};

  using format_test::TiffKind;
  files["TIFF"] = {format_test::TiffFile(picture, TiffKind::kRgb), format_test::TiffFile(picture, TiffKind::kRgba, {}, alpha),
                   format_test::TiffFile(picture, TiffKind::kRgb, {}, {}, 2)};
  files["WebP"] = {format_test::WebpLossless(picture), format_test::WebpLossless(picture, alpha), {}};
  files["PPM"] = {format_test::PpmFile(picture, true), {}, {}};
  return files;
}

// Decodes with alpha kept, so that the answer speaks of what the file holds.
bool HasAlpha(const std::string& path) {
  formats::ReadOptions options;
  options.keep_alpha = true;
  return formats::DecodePicture(format_test::Buffer(ReadFile(path)), path, options).picture.has_alpha();
}

TEST(FormatCapabilities, AlphaAsTheListSays) {
  const auto files = FilesOfEachFormat();
  for (const formats::PictureFormatEntry& format : formats::PictureFormats()) {
    SCOPED_TRACE(format.name);
    // Comes before the readable() check, so a missing entry is caught in every build, and at()
    // below cannot throw.
    ASSERT_EQ(files.count(format.name), 1u) << "no files of this format to hold its row to";
    if (!format.readable()) continue;
    const FormatFiles& f = files.at(format.name);
    const bool kept = format.alpha == formats::AlphaOnRead::kKept;
    // A format that can carry alpha has a file with it here, and only then.
    ASSERT_EQ(!f.with_alpha.empty(), kept);
    TempDir dir;
    // The name has no extension, so the format has to be told from the file's contents.
    const std::string in = dir.Path("in");
    WriteFile(in, kept ? f.with_alpha : f.plain);
    const RunResult run = RunTool({"reduce", in, dir.Path("out.png"), "--colors", "16", "-q"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Holds both ways: alpha must survive where the list says kept, and must not appear where the
    // input had none.
    EXPECT_EQ(HasAlpha(dir.Path("out.png")), kept);
    if (!kept) continue;
    // Composited when --background is given.
    const RunResult flat = RunTool({"reduce", in, dir.Path("flat.png"), "--colors", "16", "-q", "--background", "black"});
    ASSERT_EQ(flat.exit_code, 0) << flat.err;
    EXPECT_FALSE(HasAlpha(dir.Path("flat.png")));
  }
}

TEST(FormatCapabilities, FramesAndPagesAsTheListSays) {
  const auto files = FilesOfEachFormat();
  for (const formats::PictureFormatEntry& format : formats::PictureFormats()) {
    SCOPED_TRACE(format.name);
    ASSERT_EQ(files.count(format.name), 1u) << "no files of this format to hold its row to";
    if (!format.readable()) continue;
    const FormatFiles& f = files.at(format.name);
    ASSERT_EQ(!f.two.empty(), format.frames != formats::FramesOnRead::kOne);
    TempDir dir;
    const std::string in = dir.Path("in");
    WriteFile(in, f.two.empty() ? f.plain : f.two);
    // Frames count from 0, so 1 asks for the second picture. The same run is judged differently by
    // each case below.
    const RunResult second = RunTool({"reduce", in, dir.Path("second.png"), "--colors", "16", "-q", "--frame", "1"});
    switch (format.frames) {
      case formats::FramesOnRead::kOne:
        // Asking one picture for its second is an input error (2), while several frames bound for
        // a PNG are a usage error (1).
        EXPECT_EQ(second.exit_code, 2) << second.err;
        EXPECT_NE(second.err.find("holds one picture"), std::string::npos) << second.err;
        break;
      case formats::FramesOnRead::kAnimation: {
        EXPECT_EQ(second.exit_code, 0) << second.err;
        const RunResult whole = RunTool({"reduce", in, dir.Path("all.gif"), "--colors", "16", "-q"});
        ASSERT_EQ(whole.exit_code, 0) << whole.err;
        // Counts the frames in the written file: without --frame, a GIF output takes the whole
        // animation.
        const formats::GifAnimationInfo info = formats::ScanGifAnimation(
            format_test::Buffer(ReadFile(dir.Path("all.gif"))), "all.gif", formats::ReadOptions());
        EXPECT_EQ(info.frames.size(), 2u);
        const RunResult one = RunTool({"reduce", in, dir.Path("one.png"), "--colors", "16", "-q"});
        EXPECT_EQ(one.exit_code, 1) << one.err;
        EXPECT_NE(one.err.find("can hold one picture only"), std::string::npos) << one.err;
        break;
      }
      case formats::FramesOnRead::kPages: {
        EXPECT_EQ(second.exit_code, 0) << second.err;
        const RunResult first = RunTool({"reduce", in, dir.Path("first.png"), "--colors", "16", "-q"});
        EXPECT_EQ(first.exit_code, 0) << first.err;
        // Unlike an animation, pages bound for a PNG are not refused: the first is taken, and
        // stderr says so even under -q.
        EXPECT_NE(first.err.find("the first of 2 pages was read"), std::string::npos) << first.err;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace tool_test
