// The readers of the formats beyond BMP and PNG, each on files that the
// formats' own encoders made: every pixel of a lossless file exactly, a
// JPEG within a few steps, the colour table and the notes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/formats/format_fixtures.h"
#include "formats/decoded_picture.h"
#include "formats/errors.h"
#include "formats/picture_files.h"

namespace format_test {
namespace {

// The file goes in from memory under the made-up name in.file, which
// BrokenFilesAreRefusedNamingTheFile expects at the front of each error. The default background is
// white because Cases() paints its uncovered and transparent pixels white; change one and the
// other must follow.
formats::DecodedPicture Decode(const Bytes& bytes, formats::Rgb background = formats::Rgb{255, 255, 255}) {
  formats::ReadOptions options;
  options.background = background;
  return formats::DecodePicture(Buffer(bytes), "in.file", options);
}

// The largest difference of any channel of any pixel; -1 for another size.
int LargestDifference(const formats::TruePicture& got, const Picture& want) {
  // Sizes are compared before any pixel is read, so At is never asked for a pixel outside the
  // smaller picture. The -1 also passes an "at most the tolerance" check, so a caller with such a
  // check has to test for a negative result too.
  if (got.width() != want.width() || got.height() != want.height()) return -1;
  int largest = 0;
  for (uint32_t y = 0; y < want.height(); ++y)
    for (uint32_t x = 0; x < want.width(); ++x) {
      const formats::Rgb g = got.At(x, y);
      const dib::Rgb& w = want.at(x, y);
      largest = std::max({largest, std::abs(g.red - w.red), std::abs(g.green - w.green),
                          std::abs(g.blue - w.blue)});
    }
  return largest;
}

// A picture of flat 8 x 8 blocks, which a JPEG at quality 100 keeps almost
// exactly, in colours far apart.
Picture Blocks(uint32_t width, uint32_t height) {
  Picture picture(width, height);
  const dib::Rgb colors[] = {{200, 30, 40}, {20, 180, 60}, {40, 60, 220}, {240, 240, 240}, {10, 10, 10}};
  // The colour number grows by 1 from block to block across and by 2 down, modulo 5, so touching
  // blocks always differ. Pixel (17, 9) lies in block (2, 1), and 2 + 2 * 1 = 4 picks {10, 10,
  // 10}.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) picture.at(x, y) = colors[(x / 8 + 2 * (y / 8)) % 5];
  return picture;
}

// Grey is the red channel copied, not a weighted lightness, because TiffFile's grey kinds take the
// red channel as well. With any other formula the 16-bit grey TIFF would not match at tolerance 0.
Picture Greys(const Picture& picture) {
  Picture grey = picture;
  for (uint32_t y = 0; y < grey.height(); ++y)
    for (uint32_t x = 0; x < grey.width(); ++x) {
      const uint8_t v = grey.at(x, y).red;
      grey.at(x, y) = {v, v, v};
    }
  return grey;
}

// The colours must stay distinct, since IndicesOf finds an entry by its colour. Entry 1 is the one
// the transparency case makes see-through, and the count of 16 is what the GIF and palette TIFF
// cases expect as palette_entries.
const std::vector<dib::Rgb> kSixteen = {
    {0, 0, 0},     {255, 0, 0},   {0, 255, 0},    {0, 0, 255},   {255, 255, 0},  {255, 0, 255},
    {0, 255, 255}, {255, 255, 255}, {12, 200, 77}, {250, 3, 128}, {64, 64, 64},   {1, 2, 3},
    {200, 180, 20}, {90, 10, 250}, {33, 133, 233}, {170, 85, 0}};

Picture Indexed(uint32_t width, uint32_t height, const std::vector<dib::Rgb>& palette) {
  Picture picture(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) picture.at(x, y) = palette[(x * 7 + y * 3) % palette.size()];
  return picture;
}

// Undoes Indexed by searching the table for each pixel's colour; the first match wins. A colour
// missing from the table adds no index at all, which would shift every later pixel, so the picture
// must be drawn from this same palette.
std::vector<uint8_t> IndicesOf(const Picture& picture, const std::vector<dib::Rgb>& palette) {
  std::vector<uint8_t> indices;
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x)
      for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] == picture.at(x, y)) {
          indices.push_back(static_cast<uint8_t>(i));
          break;
        }
  return indices;
}

// Clears every fourth diagonal: x = 0, 4, 8 in row 0, then x = 3, 7, 11 in row 1. The values are
// only 0 and 255, which is what lets Over replace pixels without blending.
std::vector<uint8_t> BandAlpha(uint32_t width, uint32_t height) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height, 255);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if ((x + y) % 4 == 0) alpha[static_cast<size_t>(y) * width + x] = 0;
  return alpha;
}

// Any alpha other than 0 counts as fully opaque here, so a partly transparent value would give a
// wrong expected picture. `alpha` needs one entry for each pixel, rows from the top.
Picture Over(const Picture& picture, const std::vector<uint8_t>& alpha, dib::Rgb background) {
  Picture out = picture;
  for (uint32_t y = 0; y < out.height(); ++y)
    for (uint32_t x = 0; x < out.width(); ++x)
      if (alpha[static_cast<size_t>(y) * out.width() + x] == 0) out.at(x, y) = background;
  return out;
}

struct Case {
  const char* name;
  Bytes file;
  Picture expected;
  int tolerance;              // the largest channel difference allowed
  // Only the beginning is compared, so a reader may add further details to its description without
  // breaking the case.
  const char* format_start;   // what `format` begins with
  size_t palette_entries;     // 0: no colour table
};

// Builds each file beside the picture it must decode to, with the expected pixels worked out here
// and not by a reader. The sizes 37 x 23 and 29 x 17 are odd, so rows do not end on convenient
// boundaries.
std::vector<Case> Cases() {
  const Picture photo = dib::PhotoLike(37, 23);
  const Picture blocks = Blocks(48, 40);
  const Picture sixteen = Indexed(29, 17, kSixteen);
  const dib::Rgb white{255, 255, 255};
  const std::vector<uint8_t> band = BandAlpha(37, 23);
  GifFrame plain{IndicesOf(sixteen, kSixteen), 0, 0, 29, 17, false, -1};
  GifFrame interlaced = plain;
  interlaced.interlaced = true;
  // A frame smaller than its screen, placed at (3, 2): the rest of the
  // screen is background.
  const Picture small = Indexed(10, 6, kSixteen);
  // Starts as white everywhere, the background Decode passes by default, and then takes the small
  // picture shifted by (3, 2). The patch covers columns 3 to 12 and rows 2 to 7, so it lies wholly
  // inside the screen.
  Picture on_screen(29, 17, white);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 10; ++x) on_screen.at(x + 3, y + 2) = small.at(x, y);
  GifFrame placed{IndicesOf(small, kSixteen), 3, 2, 10, 6, false, -1};
  // Index 1 transparent.
  GifFrame see_through = plain;
  // The indices stay as they were; only their meaning changes. The expected picture can therefore
  // be made by colour, turning each pixel of entry 1 white, because no other entry shares that
  // colour.
  see_through.transparent = 1;
  Picture with_hole = sixteen;
  for (uint32_t y = 0; y < 17; ++y)
    for (uint32_t x = 0; x < 29; ++x)
      if (with_hole.at(x, y) == kSixteen[1]) with_hole.at(x, y) = white;
  Picture ppm_grey(5, 4);
  // Only the JPEG cases have a tolerance, as their coding loses a little even at quality 100; all
  // others must match exactly. The braces after a JPEG's picture set progressive, grey and
  // quality, in that order.
  return {
      {"JPEG baseline", JpegFile(blocks, {}), blocks, 6, "JPEG, baseline, YCbCr", 0},
      {"JPEG progressive", JpegFile(blocks, {true, false, 100}), blocks, 6, "JPEG, progressive", 0},
      {"JPEG grey", JpegFile(Greys(blocks), {false, true, 100}), Greys(blocks), 3, "JPEG, baseline, grey", 0},
      {"GIF", GifFile(29, 17, kSixteen, {plain}), sixteen, 0, "GIF89a", 16},
      {"GIF interlaced", GifFile(29, 17, kSixteen, {interlaced}), sixteen, 0, "GIF89a, interlaced", 16},
      {"GIF frame inside its screen", GifFile(29, 17, kSixteen, {placed}), on_screen, 0, "GIF89a", 16},
      {"GIF transparency", GifFile(29, 17, kSixteen, {see_through}), with_hole, 0, "GIF89a", 16},
      {"TIFF RGB", TiffFile(photo, TiffKind::kRgb), photo, 0, "TIFF", 0},
      {"TIFF RGBA", TiffFile(photo, TiffKind::kRgba, {}, band), Over(photo, band, white), 0, "TIFF", 0},
      {"TIFF grey 16", TiffFile(photo, TiffKind::kGrey16), Greys(photo), 0, "TIFF", 0},
      {"TIFF palette 4", TiffFile(sixteen, TiffKind::kPalette4, kSixteen), sixteen, 0, "TIFF", 16},
      {"TIFF tiled", TiffFile(photo, TiffKind::kTiledRgb), photo, 0, "TIFF, tiled", 0},
      {"TIFF min-is-white 1 bit", TiffFile(Indexed(21, 9, {{0, 0, 0}, {255, 255, 255}}), TiffKind::kMinIsWhite1),
       Indexed(21, 9, {{0, 0, 0}, {255, 255, 255}}), 0, "TIFF", 0},
      {"WebP lossless", WebpLossless(photo), photo, 0, "WebP, lossless", 0},
      {"WebP lossless with alpha", WebpLossless(photo, band), Over(photo, band, white), 0, "WebP, lossless, with alpha", 0},
      {"PPM binary", PpmFile(photo, true), photo, 0, "PPM, binary", 0},
      {"PPM plain", PpmFile(photo, false), photo, 0, "PPM, plain", 0},
      {"PPM 16-bit", PpmFile(photo, true, 65535), photo, 0, "PPM, binary, maxval 65535", 0},
  };
}

TEST(FormatReaders, EachFileDecodesToItsPicture) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    formats::DecodedPicture decoded;
    try {
      decoded = Decode(c.file);
    } catch (const formats::ToolError& e) {
      // FAIL leaves the whole test, so the cases after one that throws are not run.
      FAIL() << e.what();
    }
    EXPECT_LE(LargestDifference(decoded.picture, c.expected), c.tolerance);
    // Catches the -1 of a wrong size, which the check above lets through.
    EXPECT_GE(LargestDifference(decoded.picture, c.expected), 0) << "the picture's size";
    EXPECT_EQ(decoded.format.compare(0, std::strlen(c.format_start), c.format_start), 0) << decoded.format;
    EXPECT_EQ(decoded.palette.size(), c.palette_entries);
    EXPECT_TRUE(decoded.notes.empty());
  }
}

TEST(FormatReaders, TheBackgroundFillsWhatIsTransparent) {
  const Picture photo = dib::PhotoLike(37, 23);
  const std::vector<uint8_t> band = BandAlpha(37, 23);
  const dib::Rgb black{0, 0, 0};
  // The same kind of file as in Cases(), but over black: a reader that ignored the option and
  // always filled with white would pass there and fail here.
  const formats::DecodedPicture decoded = Decode(WebpLossless(photo, band), formats::Rgb{0, 0, 0});
  EXPECT_EQ(LargestDifference(decoded.picture, Over(photo, band, black)), 0);
}

struct NoteCase {
  const char* name;
  Bytes file;
  const char* note;
};

TEST(FormatReaders, MoreFramesOrPagesAreNoted) {
  const Picture sixteen = Indexed(29, 17, kSixteen);
  GifFrame frame{IndicesOf(sixteen, kSixteen), 0, 0, 29, 17, false, -1};
  Bytes cut = GifFile(29, 17, kSixteen, {frame, frame, frame});
  // Taking 40 bytes off the end also removes the trailer. The total can no longer be counted, so
  // the expected note says only that more follows, while the first frame must still decode in
  // full.
  cut.resize(cut.size() - 40);  // the third frame cut short
  const NoteCase kCases[] = {
      {"three GIF frames", GifFile(29, 17, kSixteen, {frame, frame, frame}), "the first of 3 frames was read"},
      {"GIF with a broken later frame", cut, "the file holds more after it"},
      {"two TIFF pages", TiffFile(dib::PhotoLike(9, 7), TiffKind::kRgb, {}, {}, 2), "the first of 2 pages was read"},
  };
  for (const NoteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::DecodedPicture decoded = Decode(c.file);
    // Fatal on purpose: the next check reads notes[0], which must exist.
    ASSERT_EQ(decoded.notes.size(), 1u);
    EXPECT_NE(decoded.notes[0].find(c.note), std::string::npos) << decoded.notes[0];
    // The case's name decides whether pixels are compared, because the TIFF is made from another
    // picture. A new GIF case needs "GIF" in its name to get this check.
    if (std::string(c.name).find("GIF") != std::string::npos) {
      EXPECT_EQ(LargestDifference(decoded.picture, sixteen), 0);
    }
  }
}

struct BrokenCase {
  const char* name;
  Bytes file;
  const char* message;
};

Bytes Cut(Bytes bytes, size_t keep) {
  // Without the minimum, a `keep` beyond the end would make resize pad the file with zeros instead
  // of leaving it alone.
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

TEST(FormatReaders, BrokenFilesAreRefusedNamingTheFile) {
  const Picture photo = dib::PhotoLike(64, 48);
  Bytes animated = WebpLossless(photo);
  // Each cut leaves less than the picture needs: the 64 x 48 PPM, for one, calls for 9216 bytes of
  // samples and keeps 200 bytes in all.
  const BrokenCase kCases[] = {
      {"JPEG cut in half", Cut(JpegFile(photo, {}), JpegFile(photo, {}).size() / 2), "broken JPEG"},
      {"progressive JPEG cut", Cut(JpegFile(photo, {true, false, 90}), 700), "broken JPEG"},
      {"GIF cut in its first frame", Cut(GifFile(29, 17, kSixteen, {{IndicesOf(Indexed(29, 17, kSixteen), kSixteen), 0, 0, 29, 17, false, -1}}), 60), "broken GIF"},
      {"TIFF cut", Cut(TiffFile(photo, TiffKind::kRgb), 300), "TIFF"},
      {"WebP cut", Cut(WebpLossless(photo), 100), "broken WebP"},
      {"PPM cut", Cut(PpmFile(photo, true), 200), "truncated"},
      {"unknown", Bytes{'h', 'e', 'l', 'l', 'o'}, "unknown magic bytes"},
  };
  for (const BrokenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      Decode(c.file);
      // Reached only when nothing was thrown. Unlike FAIL, it lets the remaining cases run.
      ADD_FAILURE() << "decoded";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitInput);
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(std::string(e.what()).rfind("in.file: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace format_test
