// Reading pictures: a BMP of every layout and a PNG of every kind, each
// reduced to a palette that holds the picture's own colours and near
// decoys, so that the result shows the decoded colour of every pixel
// exactly: a decoder that is off by a few steps lands on a decoy.

#include <gtest/gtest.h>

#include <set>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

// Colours that 16-bit pixels hold exactly: the corners of the cube.
const std::vector<Rgb> kCorners = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                   {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// Sixteen colours fill a 4-bit table, and shallower depths take the first two or four. Values such
// as 77 fall between the steps of a 5-bit channel, so the 16-bit layouts use kCorners instead.
const std::vector<Rgb> kOdd = {{12, 200, 77},  {250, 3, 128},  {64, 64, 64},   {1, 2, 3},
                               {200, 180, 20}, {90, 10, 250},  {33, 133, 233}, {170, 85, 0},
                               {255, 255, 254}, {7, 99, 7},    {140, 141, 142}, {0, 40, 80},
                               {222, 111, 55}, {58, 200, 200}, {100, 0, 0},    {9, 240, 160}};
// The greys are spaced evenly: two levels give 0 and 255, sixteen give 0, 17, 34 and so on to 255,
// the values a 4-bit grey sample stands for exactly. `levels` must be at least 2, because the step
// divides by levels - 1.
std::vector<Rgb> Greys(int levels) {
  std::vector<Rgb> greys;
  for (int i = 0; i < levels; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
    greys.push_back(Rgb{v, v, v});
  }
  return greys;
}
std::vector<Rgb> First(const std::vector<Rgb>& colors, size_t n) {
  return std::vector<Rgb>(colors.begin(), colors.begin() + static_cast<long>(n));
}

// A 13 × 7 picture of runs of `colors`, every colour used.
Picture Pattern(const std::vector<Rgb>& colors) {
  Picture picture(13, 7);
  // Columns go in pairs and each row starts three colours further on, so with sixteen colours row
  // 0 shows entries 0 to 6 and row 1 entries 3 to 9. The sum ends at 24, so a list of more than 25
  // colours would not be used whole.
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 13; ++x) picture.at(x, y) = colors[(x / 2 + y * 3) % colors.size()];
  return picture;
}

// Alpha 0 in a diagonal band, 255 elsewhere.
std::vector<uint8_t> BandAlpha() {
  std::vector<uint8_t> alpha(13 * 7, 255);
  // Every fourth diagonal is cleared: row 0 loses columns 0, 4, 8 and 12, row 1 loses 3, 7 and 11.
  // With no value between 0 and 255, no blending has to be predicted.
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 13; ++x)
      if ((x + y) % 4 == 0) alpha[y * 13 + x] = 0;
  return alpha;
}

// The palette of the check: the expected colours first, then for each a
// decoy four steps away along each channel.
std::vector<Rgb> WithDecoys(const std::vector<Rgb>& colors) {
  std::vector<Rgb> palette = colors;
  // The loop walks `colors`, not the palette that grows inside it. A colour adds at most six
  // decoys, so sixteen colours and a background make at most 17 * 7 = 119 entries, within the 256
  // a free palette may have.
  for (const Rgb& c : colors)
    for (int channel = 0; channel < 3; ++channel)
      for (int step : {-4, 4}) {
        Rgb d = c;
        uint8_t* v = channel == 0 ? &d.red : channel == 1 ? &d.green : &d.blue;
        const int moved = *v + step;
        // A step past either end is dropped rather than wrapped: a red of 1 gets the decoy 5 but
        // none at -3, which would come out as 253.
        if (moved < 0 || moved > 255) continue;
        *v = static_cast<uint8_t>(moved);
        palette.push_back(d);
      }
  return palette;
}

// Reduces `file` to the colours `expected` should have (plus decoys) and
// checks every pixel; `args` are passed on (e.g. --background).
void CheckDecodes(const std::string& name, const std::vector<uint8_t>& file, const Picture& expected,
                  const std::vector<std::string>& args = {}) {
  TempDir dir;
  const std::string input = dir.Path(name);
  WriteFile(input, file);
  std::set<std::pair<int, int>> seen;
  std::vector<Rgb> colors;
  for (uint32_t y = 0; y < expected.height(); ++y)
    for (uint32_t x = 0; x < expected.width(); ++x) {
      const Rgb& c = expected.at(x, y);
      if (std::find(colors.begin(), colors.end(), c) == colors.end()) colors.push_back(c);
    }
  WriteText(dir.Path("p.gpl"), GimpPalette(WithDecoys(colors)));
  // No --dither is passed, so each pixel maps to its nearest palette entry and no error spreads to
  // its neighbours. A red decoded 3 too high lies 1 from the upper decoy and 3 from the true
  // colour, and comes out wrong.
  std::vector<std::string> all = {"reduce", input, dir.Path("out.bmp"), "--palette", dir.Path("p.gpl")};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult run = RunTool(all);
  // A failed ASSERT leaves only this function; the calling test goes on with its next step.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const dib::DibView view(DibOfBmp(ReadFile(dir.Path("out.bmp"))));
  // The size has to match before pixels are read, since the loop below takes its bounds from
  // `expected`.
  ASSERT_EQ(view.width(), static_cast<int32_t>(expected.width()));
  ASSERT_EQ(view.height(), static_cast<int32_t>(expected.height()));
  for (uint32_t y = 0; y < expected.height(); ++y)
    for (uint32_t x = 0; x < expected.width(); ++x) {
      const Rgb got = DisplayColor(view, x, y), want = expected.at(x, y);
      ASSERT_TRUE(got == want) << "pixel " << x << "," << y << ": " << int(got.red) << " " << int(got.green)
                               << " " << int(got.blue) << ", expected " << int(want.red) << " "
                               << int(want.green) << " " << int(want.blue);
    }
}

// The picture with every transparent pixel replaced by `background`.
Picture Over(const Picture& picture, const std::vector<uint8_t>& alpha, Rgb background) {
  // Only alpha 0 is replaced and other values keep the picture's colour, which is right for masks
  // of 0 and 255 such as BandAlpha makes. `alpha` needs one entry a pixel, row by row from the
  // top.
  Picture out = picture;
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x)
      if (alpha[y * picture.width() + x] == 0) out.at(x, y) = background;
  return out;
}

// One row of the BMP table. `layout` carries no palette, since the test fills it from `colors` for
// depths up to 8 bits. A row with alpha but no `args` expects white behind the picture.
struct BmpCase {
  const char* name;
  BmpLayout layout;
  std::vector<Rgb> colors;  // the picture's colours
  const char* header;       // what duviza info says of the header
  const char* compression;
  std::vector<std::string> args;
};

BmpLayout Bmp(uint32_t header, uint16_t bits, uint32_t compression = kBiRgb, bool top_down = false,
             std::vector<uint32_t> masks = {}) {
  BmpLayout s;
  s.header_size = header;
  s.bits = bits;
  s.compression = compression;
  s.top_down = top_down;
  // Masks come in the order red, green, blue, alpha; those not given keep the layout's defaults.
  for (size_t i = 0; i < masks.size(); ++i) s.masks[i] = masks[i];
  return s;
}

BmpLayout WithAlpha(BmpLayout s) {
  s.alpha = BandAlpha();
  return s;
}

BmpLayout WithClrUsed(BmpLayout s, uint32_t n) {
  s.clr_used = n;
  return s;
}

// This table copies kOdd and kCorners while the program starts, so it must stay below them: such
// objects are initialised in the order the file defines them. An indexed row may list no more
// colours than its depth holds. The B-G-R-x row keeps red in bits 8 to 15, green in 16 to 23 and
// blue in 24 to 31, so its lowest byte is unused.
const BmpCase kBmpCases[] = {
    {"1 bit", Bmp(40, 1), First(kOdd, 2), "BITMAPINFOHEADER", "BI_RGB", {}},
    {"2 bits", Bmp(40, 2), First(kOdd, 4), "BITMAPINFOHEADER", "BI_RGB", {}},
    {"4 bits", Bmp(40, 4), kOdd, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"4 bits RLE4", Bmp(40, 4, kBiRle4), kOdd, "BITMAPINFOHEADER", "BI_RLE4", {}},
    {"8 bits", Bmp(40, 8), kOdd, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"8 bits, 5-entry table", WithClrUsed(Bmp(40, 8), 5), First(kOdd, 5), "BITMAPINFOHEADER", "BI_RGB", {}},
    {"8 bits RLE8", Bmp(40, 8, kBiRle8), kOdd, "BITMAPINFOHEADER", "BI_RLE8", {}},
    {"8 bits top-down", Bmp(40, 8, kBiRgb, true), kOdd, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"8 bits core header", Bmp(12, 8), kOdd, "BITMAPCOREHEADER", "BI_RGB", {}},
    {"4 bits core header", Bmp(12, 4), kOdd, "BITMAPCOREHEADER", "BI_RGB", {}},
    {"16 bits 5-5-5", Bmp(40, 16), kCorners, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"16 bits 5-6-5 bitfields", Bmp(40, 16, kBiBitfields, false, {0xF800, 0x07E0, 0x001F}), kCorners,
     "BITMAPINFOHEADER", "BI_BITFIELDS", {}},
    {"16 bits 4-4-4 V4", Bmp(108, 16, kBiBitfields, true, {0x0F00, 0x00F0, 0x000F}), kCorners,
     "BITMAPV4HEADER", "BI_BITFIELDS", {}},
    {"24 bits", Bmp(40, 24), kOdd, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"24 bits top-down", Bmp(40, 24, kBiRgb, true), kOdd, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"24 bits core header", Bmp(12, 24), kOdd, "BITMAPCOREHEADER", "BI_RGB", {}},
    {"24 bits V5", Bmp(124, 24), kOdd, "BITMAPV5HEADER", "BI_RGB", {}},
    {"32 bits", Bmp(40, 32), kOdd, "BITMAPINFOHEADER", "BI_RGB", {}},
    {"32 bits bitfields B-G-R-x", Bmp(40, 32, kBiBitfields, false, {0x0000FF00, 0x00FF0000, 0xFF000000}),
     kOdd, "BITMAPINFOHEADER", "BI_BITFIELDS", {}},
    {"32 bits V5 with alpha", WithAlpha(Bmp(124, 32, kBiBitfields, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})),
     kOdd, "BITMAPV5HEADER", "BI_BITFIELDS", {}},
    {"32 bits V5 with alpha on a colour",
     WithAlpha(Bmp(124, 32, kBiBitfields, true, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), kOdd,
     "BITMAPV5HEADER", "BI_BITFIELDS", {"--background", "#204060"}},
};

TEST(ReadPictures, EveryBmpLayout) {
  for (const BmpCase& c : kBmpCases) {
    SCOPED_TRACE(c.name);
    BmpLayout layout = c.layout;
    if (layout.bits <= 8) layout.palette = c.colors;
    const Picture picture = Pattern(c.colors);
    Picture expected = picture;
    if (!layout.alpha.empty()) {
      // Any `args` are taken to ask for #204060, so a row with another background needs this line
      // changed too.
      const Rgb background = c.args.empty() ? Rgb{255, 255, 255} : Rgb{0x20, 0x40, 0x60};
      expected = Over(picture, layout.alpha, background);
    }
    // The file keeps the picture's own colours under the transparent pixels, so a reader that
    // ignored the alpha would show them and fail.
    const std::vector<uint8_t> file = BmpFile(picture, layout);
    CheckDecodes("in.bmp", file, expected, c.args);

    TempDir dir;
    WriteFile(dir.Path("in.bmp"), file);
    const RunResult info = RunTool({"info", dir.Path("in.bmp")});
    // Here the ASSERT stands in the test body, so a failure ends the whole table, not just this
    // row.
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find(c.header), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.compression), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(layout.top_down ? "top-down" : "bottom-up"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("13 x 7 pixels"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(std::to_string(layout.bits) + " bits per pixel"), std::string::npos) << info.out;
    // An indexed file should report as many entries as the row lists: 5 for the 8-bit row with the
    // short table and 16 for the other 8-bit rows, not 256.
    if (layout.bits <= 8) {
      const std::string table = std::to_string(c.colors.size()) + "-entry colour table, " +
                                std::to_string(c.colors.size()) + " used";
      EXPECT_NE(info.out.find(table), std::string::npos) << info.out;
    }
  }
}

// `args` is empty or exactly an option and its value, because the test reads the background from
// args[1].
struct PngCase {
  const char* name;
  PngLayout layout;
  std::vector<Rgb> colors;
  std::vector<std::string> args;
};

PngLayout Png(PngKind kind, int depth, bool interlaced = false) {
  PngLayout s;
  s.kind = kind;
  s.bit_depth = depth;
  s.interlaced = interlaced;
  return s;
}

PngLayout PngAlpha(PngKind kind) {
  PngLayout s = Png(kind, 8);
  s.alpha = BandAlpha();
  return s;
}

PngLayout PaletteWithTrns() {
  // Two alpha entries serve sixteen colours: PNG lets tRNS be shorter than the palette and takes
  // the rest as opaque.
  PngLayout s = Png(PngKind::kPalette, 8);
  s.palette_alpha = {255, 0};  // entry 1 transparent, the others opaque
  return s;
}

// Greys(16) goes with 4, 8 and 16 bits alike, as each depth holds multiples of 17 exactly; 1 bit
// gets black and white only. Like the BMP table, this one must stay below kOdd.
const PngCase kPngCases[] = {
    {"RGB 8", Png(PngKind::kRgb, 8), kOdd, {}},
    {"RGB 16", Png(PngKind::kRgb, 16), kOdd, {}},
    {"RGB interlaced", Png(PngKind::kRgb, 8, true), kOdd, {}},
    {"RGBA on white", PngAlpha(PngKind::kRgba), kOdd, {}},
    {"RGBA on a colour", PngAlpha(PngKind::kRgba), kOdd, {"--background", "#204060"}},
    {"grey 1", Png(PngKind::kGrey, 1), Greys(2), {}},
    {"grey 4", Png(PngKind::kGrey, 4), Greys(16), {}},
    {"grey 8", Png(PngKind::kGrey, 8), Greys(16), {}},
    {"grey 16", Png(PngKind::kGrey, 16), Greys(16), {}},
    {"grey + alpha", PngAlpha(PngKind::kGreyAlpha), Greys(16), {"--background", "black"}},
    {"palette 1", Png(PngKind::kPalette, 1), First(kOdd, 2), {}},
    {"palette 2", Png(PngKind::kPalette, 2), First(kOdd, 4), {}},
    {"palette 4", Png(PngKind::kPalette, 4), kOdd, {}},
    {"palette 8 with tRNS", PaletteWithTrns(), kOdd, {}},
};

TEST(ReadPictures, EveryPngKind) {
  for (const PngCase& c : kPngCases) {
    SCOPED_TRACE(c.name);
    PngLayout layout = c.layout;
    if (layout.kind == PngKind::kPalette) layout.palette = c.colors;
    const Picture picture = Pattern(c.colors);
    Rgb background{255, 255, 255};
    if (!c.args.empty()) background = c.args[1] == "black" ? Rgb{0, 0, 0} : Rgb{0x20, 0x40, 0x60};
    Picture expected = picture;
    if (!layout.alpha.empty()) expected = Over(picture, layout.alpha, background);
    // Transparency follows the colour here, not the position: each pixel of entry 1 turns into the
    // background, such as columns 2 and 3 of row 0. This relies on the colours being distinct.
    if (!layout.palette_alpha.empty())
      for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 13; ++x)
          if (picture.at(x, y) == c.colors[1]) expected.at(x, y) = background;
    CheckDecodes("in.png", PngFile(picture, layout), expected, c.args);
  }
}

}  // namespace
}  // namespace tool_test
