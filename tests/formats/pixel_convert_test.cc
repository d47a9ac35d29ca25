// The readers' one pixel conversion, seen through each format that uses it:
// alpha laid on the background, the palette-index lookup with its one
// refusal, and samples of other depths scaled to 8 bits.  The expected
// pixels are worked out here in floating point, never by the library's
// integer formulas.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "formats/decoded_picture.h"
#include "formats/errors.h"
#include "formats/picture_files.h"
#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "tests/support/byte_order.h"

namespace format_test {
namespace {

using tool_test::BmpFile;
using tool_test::BmpLayout;
using tool_test::PngFile;
using tool_test::PngKind;
using tool_test::PngLayout;

formats::DecodedPicture Decode(const Bytes& bytes, formats::Rgb background) {
  formats::ReadOptions options;
  options.background = background;
  return formats::DecodePicture(Buffer(bytes), "in.file", options);
}

uint8_t Over(int value, int alpha, int background) {
  return static_cast<uint8_t>(std::lround((value * alpha + background * (255.0 - alpha)) / 255.0));
}

// 16 x 2 pixels of distinct colours; alpha climbs 0, 17, ... 255 along a row.
constexpr uint32_t kWidth = 16, kHeight = 2;
Picture Colours(bool grey) {
  Picture p(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t r = static_cast<uint8_t>(15 * x + 40 * y);
      p.at(x, y) = grey ? dib::Rgb{r, r, r} : dib::Rgb{r, static_cast<uint8_t>(250 - 13 * x), static_cast<uint8_t>(90 + 7 * x)};
    }
  return p;
}
std::vector<uint8_t> Ramp() {
  std::vector<uint8_t> a;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) a.push_back(static_cast<uint8_t>(17 * x));
  return a;
}

Bytes PngRgba() {
  PngLayout l;
  l.kind = PngKind::kRgba;
  l.alpha = Ramp();
  return PngFile(Colours(false), l);
}
Bytes PngGreyAlpha() {
  PngLayout l;
  l.kind = PngKind::kGreyAlpha;
  l.alpha = Ramp();
  return PngFile(Colours(true), l);
}
// Both rows' colours as palette entries, each at its pixel's alpha.
Bytes PngPaletteAlpha() {
  const Picture p = Colours(false);
  PngLayout l;
  l.kind = PngKind::kPalette;
  const std::vector<uint8_t> ramp = Ramp();
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      l.palette.push_back(p.at(x, y));
      l.palette_alpha.push_back(ramp[y * kWidth + x]);
    }
  return PngFile(p, l);
}
Bytes TiffRgba() { return TiffFile(Colours(false), TiffKind::kRgba, {}, Ramp()); }
Bytes WebpAlpha() { return WebpLossless(Colours(false), Ramp()); }
Bytes Bmp32Alpha() {
  BmpLayout l;
  l.header_size = 108;  // V4: the header with an alpha mask
  l.bits = 32;
  l.compression = tool_test::kBiBitfields;
  l.masks[0] = 0x00ff0000, l.masks[1] = 0x0000ff00, l.masks[2] = 0x000000ff, l.masks[3] = 0xff000000;
  l.alpha = Ramp();
  return BmpFile(Colours(false), l);
}

// Each format that holds alpha, with the ramp of alphas over Colours().
struct AlphaFormat {
  const char* name;
  Bytes (*file)();
  bool grey;
};
const AlphaFormat kAlphaFormats[] = {
    {"PNG RGBA", PngRgba, false},         {"PNG grey + alpha", PngGreyAlpha, true},
    {"PNG palette + tRNS", PngPaletteAlpha, false}, {"TIFF RGBA, straight alpha", TiffRgba, false},
    {"WebP with alpha", WebpAlpha, false}, {"BMP 32-bit with an alpha mask", Bmp32Alpha, false},
};

TEST(PixelConversion, AlphaIsLaidOnTheBackgroundAlikeInEveryFormat) {
  const auto& kCases = kAlphaFormats;
  const dib::Rgb kBackgrounds[] = {{255, 255, 255}, {10, 200, 90}};
  for (const AlphaFormat& c : kCases) {
    for (const dib::Rgb& bg : kBackgrounds) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(bg.red) + "," + std::to_string(bg.green) +
                   "," + std::to_string(bg.blue));
      const formats::DecodedPicture got = Decode(c.file(), formats::Rgb{bg.red, bg.green, bg.blue});
      const Picture want = Colours(c.grey);
      const std::vector<uint8_t> alpha = Ramp();
      ASSERT_EQ(got.picture.width(), kWidth);
      ASSERT_EQ(got.picture.height(), kHeight);
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          const int a = alpha[y * kWidth + x];
          const dib::Rgb& w = want.at(x, y);
          const formats::Rgb g = got.picture.At(x, y);
          EXPECT_EQ(g.red, Over(w.red, a, bg.red)) << "pixel " << x << "," << y;
          EXPECT_EQ(g.green, Over(w.green, a, bg.green)) << "pixel " << x << "," << y;
          EXPECT_EQ(g.blue, Over(w.blue, a, bg.blue)) << "pixel " << x << "," << y;
        }
    }
  }
}

// With alpha kept, every format with alpha gives its colours straight and
// its alpha plane, whatever the background; a GIF's transparent index and
// the screen its frame leaves read as clear.
Bytes GifFrameWithHoles() {
  GifFrame f;
  f.left = 2, f.top = 0, f.width = 12, f.height = 2;
  for (uint32_t i = 0; i < 24; ++i) f.indices.push_back(static_cast<uint8_t>(i % 4));
  f.transparent = 1;
  return GifFile(kWidth, kHeight, {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {20, 60, 220}}, {f});
}

TEST(PixelConversion, AlphaIsKeptAlikeInEveryFormat) {
  for (const AlphaFormat& c : kAlphaFormats) {
    SCOPED_TRACE(c.name);
    formats::ReadOptions options;
    options.background = formats::Rgb{10, 200, 90};
    options.keep_alpha = true;
    const formats::DecodedPicture got = formats::DecodePicture(Buffer(c.file()), "in.file", options);
    const Picture want = Colours(c.grey);
    const std::vector<uint8_t> alpha = Ramp();
    ASSERT_TRUE(got.picture.has_alpha());
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const int a = alpha[y * kWidth + x];
        EXPECT_EQ(a, got.picture.Alpha(x, y)) << "pixel " << x << "," << y;
        if (a == 0) continue;  // a clear pixel's colour is the file's own affair
        const dib::Rgb& w = want.at(x, y);
        const formats::Rgb g = got.picture.At(x, y);
        EXPECT_TRUE(g.red == w.red && g.green == w.green && g.blue == w.blue) << "pixel " << x << "," << y;
      }
  }
  formats::ReadOptions options;
  options.keep_alpha = true;
  const formats::DecodedPicture gif = formats::DecodePicture(Buffer(GifFrameWithHoles()), "in.gif", options);
  ASSERT_TRUE(gif.picture.has_alpha());
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool in_frame = x >= 2 && x < 14;
      const bool clear = !in_frame || (y * 12 + (x - 2)) % 4 == 1;
      EXPECT_EQ(clear ? 0 : 255, gif.picture.Alpha(x, y)) << "pixel " << x << "," << y;
    }
  // Without keep_alpha nothing has a plane, as before.
  EXPECT_FALSE(Decode(PngRgba(), formats::Rgb{0, 0, 0}).picture.has_alpha());
}

// Four entries, every pixel the last; `stored` entries of them count.
const std::vector<dib::Rgb> kFour = {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {20, 60, 220}};
Picture AllLast() {
  Picture p(6, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 6; ++x) p.at(x, y) = kFour[3];
  return p;
}
Bytes Bmp8(uint32_t counted, uint32_t compression) {
  BmpLayout l;
  l.bits = 8;
  l.compression = compression;
  l.palette = kFour;
  Bytes b = BmpFile(AllLast(), l);
  le::Put32(b, 14 + 32, counted);  // biClrUsed
  return b;
}
// An 8-bit palette PNG whose PLTE is cut to `counted` entries (CRC kept right).
Bytes Png8(uint32_t counted) {
  PngLayout l;
  l.kind = PngKind::kPalette;
  l.palette = kFour;
  Bytes b = PngFile(AllLast(), l);
  size_t at = 8;
  while (at + 8 <= b.size() && std::memcmp(&b[at + 4], "PLTE", 4) != 0)
    at += 12 + ((uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3]);
  EXPECT_LT(at + 8, b.size()) << "no PLTE";
  const uint32_t length = 3 * counted;
  b.erase(b.begin() + static_cast<long>(at + 8 + length), b.begin() + static_cast<long>(at + 8 + 3 * kFour.size() + 4));
  b[at] = 0, b[at + 1] = 0, b[at + 2] = static_cast<uint8_t>(length >> 8), b[at + 3] = static_cast<uint8_t>(length);
  const uLong crc = crc32(0, &b[at + 4], 4 + length);
  const uint8_t crc_bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  b.insert(b.begin() + static_cast<long>(at + 8 + length), crc_bytes, crc_bytes + 4);
  return b;
}
Bytes Gif4() {
  GifFrame f;
  f.width = 6, f.height = 3;
  f.indices.assign(18, 3);
  f.indices[0] = 1;  // one pixel of another entry, transparent
  f.transparent = 1;
  return GifFile(6, 3, kFour, {f});
}

TEST(PixelConversion, PaletteIndicesAreCheckedCountedAndLookedUpAlike) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t used;        // entries the pixels use; 0 for a refusal
    const char* refusal;  // in the message, or nullptr
  };
  const Case kCases[] = {
      {"BMP 8-bit", Bmp8(4, tool_test::kBiRgb), 1, nullptr},
      {"BMP 8-bit, 2 entries counted", Bmp8(2, tool_test::kBiRgb), 0, "a pixel uses colour 3 of a 2-entry colour table"},
      {"BMP RLE8", Bmp8(4, tool_test::kBiRle8), 1, nullptr},
      {"BMP RLE8, 2 entries counted", Bmp8(2, tool_test::kBiRle8), 0, "a pixel uses colour 3 of a 2-entry colour table"},
      {"PNG palette", Png8(4), 1, nullptr},
      {"PNG palette, PLTE of 2", Png8(2), 0, "a pixel uses colour 3 of a 2-entry colour table"},
      {"GIF, a transparent pixel", Gif4(), 2, nullptr},
  };
  const formats::Rgb background{1, 2, 3};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.refusal != nullptr) {
      try {
        Decode(c.file, background);
        ADD_FAILURE() << "read without a refusal";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), formats::kExitInput);
        EXPECT_EQ(std::string(e.what()), std::string("in.file: ") + c.refusal);
      }
      continue;
    }
    const formats::DecodedPicture got = Decode(c.file, background);
    EXPECT_EQ(got.used_entries, c.used);
    ASSERT_EQ(got.palette.size(), kFour.size());
    for (uint32_t y = 0; y < got.picture.height(); ++y)
      for (uint32_t x = 0; x < got.picture.width(); ++x) {
        const bool transparent = c.used == 2 && x == 0 && y == 0;
        const formats::Rgb want = transparent ? background : formats::Rgb{kFour[3].red, kFour[3].green, kFour[3].blue};
        EXPECT_EQ(got.picture.At(x, y), want) << "pixel " << x << "," << y;
      }
  }
}

// Samples of other depths: each 8-bit value v is stored as the nearest
// s = v * maxval / 255 (or v * 257) and must come back as the nearest
// s * 255 / maxval.
TEST(PixelConversion, SamplesOfOtherDepthsAreScaledToEightBits) {
  struct Case {
    const char* name;
    Bytes (*file)(const Picture&);
    int maxval;
    bool times257;  // the fixture stores v * 257 (exact), not the nearest
  };
  const Case kCases[] = {
      {"PPM P3, maxval 15", [](const Picture& p) { return PpmFile(p, false, 15); }, 15, false},
      {"PPM P6, maxval 1000", [](const Picture& p) { return PpmFile(p, true, 1000); }, 1000, false},
      {"PPM P6, maxval 65535", [](const Picture& p) { return PpmFile(p, true, 65535); }, 65535, false},
      {"TIFF grey, 16 bits", [](const Picture& p) { return TiffFile(p, TiffKind::kGrey16); }, 65535, true},
  };
  const Picture picture = Colours(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::DecodedPicture got = Decode(c.file(picture), formats::Rgb{0, 0, 0});
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const int v = picture.at(x, y).red;
        const double stored = c.times257 ? v * 257.0 : std::floor(v * c.maxval / 255.0 + 0.5);
        const uint8_t want = static_cast<uint8_t>(std::lround(stored * 255.0 / c.maxval));
        EXPECT_EQ(got.picture.At(x, y).red, want) << "pixel " << x << "," << y;
        EXPECT_EQ(got.picture.At(x, y).blue, want) << "pixel " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace format_test
