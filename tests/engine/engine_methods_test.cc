// The engine-backed methods through the real engine: each method's colour
// table, every pixel on a nearest colour, and the packed depths.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/preset_palettes.h"
#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

namespace {

// Squared distance, with no square root because only the order of distances matters. The byte
// channels widen to int before the subtraction, so a negative difference survives; the largest
// result, 3 * 255 * 255 = 195075, fits a long.
long Distance(const dib::Rgb& a, const RGBQUAD& e) {
  long r = a.red - e.rgbRed, g = a.green - e.rgbGreen, b = a.blue - e.rgbBlue;
  return r * r + g * g + b * b;
}

// Every pixel's index is an entry nearest to it among the first `entries`,
// the lowest such index.
void ExpectNearest(const dib::Picture& picture, const dib::DibView& view, uint32_t entries) {
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) {
      uint32_t best = 0;
      // Entry 0 seeds the search, so the table must hold at least one entry; a palette with count
      // 0 has to be checked some other way.
      long best_distance = Distance(picture.at(x, y), view.Entry(0));
      for (uint32_t i = 1; i < entries; ++i) {
        long d = Distance(picture.at(x, y), view.Entry(i));
        // The strict comparison keeps the earlier entry on a tie, which matters for palettes that
        // repeat a colour.
        if (d < best_distance) best = i, best_distance = d;
      }
      ASSERT_EQ(view.Index(x, y), best) << "pixel " << x << "," << y;
    }
}

TEST(EngineMethods, ColourTablesAndNearestPixels) {
  struct Case {
    MethodCode method;
    uint32_t entries;
    const PresetPalette* preset;
  };
  const Case kCases[] = {
      {RDM_ENGINE_256, 256, nullptr}, {RDM_PRESET_A, 256, &PresetPaletteA},
      {RDM_PRESET_B, 256, &PresetPaletteB}, {RDM_PRESET_C, 256, &PresetPaletteC},
      {RDM_ENGINE_16, 16, nullptr}, {RDM_ENGINE_16_4BIT, 16, nullptr},
  };
  const dib::Picture picture = dib::Noise(37, 11, 5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.method));
    request::Outcome out = request::ReduceDib(picture, c.method);
    // The assertion comes before the view is dereferenced, and out must stay alive as long as v
    // refers to its view.
    ASSERT_EQ(out.status, RDE_OK);
    const dib::DibView& v = *out.view;
    if (c.preset != nullptr) {
      // The table follows the 40-byte header, and 256 entries of 4 bytes make 1024, so the fourth
      // byte of each entry is compared as well.
      EXPECT_EQ(std::memcmp(v.bytes().data() + 40, c.preset->entries, 1024), 0);
    } else if (c.entries == 16) {
      // The VGA colours: entry 1 dark red, 7 light grey, 9 red, 15 white.
      EXPECT_EQ(v.Entry(1).rgbRed, 128);
      EXPECT_EQ(v.Entry(1).rgbBlue, 0);
      EXPECT_EQ(v.Entry(7).rgbGreen, 192);
      EXPECT_EQ(v.Entry(9).rgbRed, 255);
      EXPECT_EQ(v.Entry(12).rgbBlue, 255);
      EXPECT_EQ(v.Entry(15).rgbGreen, 255);
    } else {
      // The standard 256: static colours first, then the cube from entry 10,
      // the greys from 226.
      EXPECT_EQ(v.Entry(0).rgbRed, 0);
      // Red steps fastest in the cube, by 51: entry 11 is one red step, and entry 10 + 36 * 5 =
      // 190 is five blue steps, 5 * 51 = 255. The 6 * 6 * 6 = 216 cube entries end at 225.
      EXPECT_EQ(v.Entry(10 + 1).rgbRed, 51);
      EXPECT_EQ(v.Entry(10 + 36 * 5).rgbBlue, 255);
      EXPECT_EQ(v.Entry(226).rgbGreen, 12);
      EXPECT_EQ(v.Entry(245).rgbRed, 243);
      EXPECT_EQ(v.Entry(255).rgbRed, 255);
    }
    ExpectNearest(picture, v, c.entries);
  }
}

TEST(EngineMethods, NibblesPackTwoPixelsHighFirst) {
  dib::Picture picture(5, 2);
  const dib::Rgb colors[5] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  // Both rows get the same five colours, so the check of row 1 below also shows that it starts
  // after the padding of row 0.
  for (uint32_t x = 0; x < 5; ++x) picture.at(x, 0) = picture.at(x, 1) = colors[x];
  request::Outcome out = request::ReduceDib(picture, RDM_ENGINE_16_4BIT);
  ASSERT_EQ(out.status, RDE_OK);
  const dib::DibView& v = *out.view;
  // Black 0, white 15, red 9, blue 12, green 10.
  EXPECT_EQ(v.RowByte(0, 0), 0x0F);
  EXPECT_EQ(v.RowByte(0, 1), 0x9C);
  EXPECT_EQ(v.RowByte(0, 2), 0xA0) << "the fifth pixel in the high nibble, 0 below it";
  EXPECT_EQ(v.RowByte(0, 3), 0x00) << "padding";
  EXPECT_EQ(v.RowByte(1, 2), 0xA0);
}

// The depth is the larger of what the count needs (1 bit up to 2 colours, 4 up to 16, 8 beyond)
// and what the bits word asks for. Two colours with word 4 give 4 bits, while 17 colours with word
// 4 still give 8. Word 0 leaves the choice to the count, and 0xFFFF does not lift 17 colours above
// 8.
TEST(FreePalette, DepthFromBitsWordAndCount) {
  struct Case {
    uint32_t count;
    WORD bits_word;
    uint16_t bits;
  };
  const Case kCases[] = {
      {2, 0, 1},  {2, 1, 1},   {2, 4, 4},  {2, 8, 8},   {0, 0, 1},    {3, 0, 4},  {16, 1, 4},
      {16, 4, 4}, {16, 8, 8},  {17, 1, 8}, {17, 4, 8},  {17, 0xFFFF, 8}, {300, 4, 8}, {65535, 1, 8},
  };
  const dib::Picture picture = dib::PhotoLike(7, 3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " bits word " << c.bits_word);
    std::vector<dib::Rgb> colors;
    // The casts wrap modulo 256, so the colours repeat from entry 256 on: entry 256 equals entry
    // 0.
    for (uint32_t i = 0; i < c.count; ++i)
      colors.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i)});
    request::Outcome out = request::ReduceFree(picture, dib::PaletteRecord(colors), c.bits_word);
    ASSERT_EQ(out.status, RDE_OK);
    const dib::DibView& v = *out.view;
    // Seven pixels rounded up to whole 32-bit units: 4 bytes at 1 and 4 bits, 8 bytes at 8 bits.
    const uint32_t stride = (c.bits * 7 + 31) / 32 * 4;
    // Three rows plus one spare row, the colour table and the header. For 17 colours at 8 bits
    // that is 8 * 4 + 4 * 17 + 40 = 140 bytes. The image size at offset 20 leaves the spare row
    // out.
    EXPECT_EQ(v.size(), stride * 4 + 4 * c.count + 40);
    EXPECT_EQ(v.bit_count(), c.bits);
    EXPECT_EQ(v.clr_used(), c.count);
    EXPECT_EQ(v.Field32(36), c.count);
    EXPECT_EQ(v.Field32(20), stride * 3);
    if (c.count > 0) {
      EXPECT_EQ(v.Entry(c.count - 1).rgbRed, static_cast<uint8_t>((c.count - 1) * 7));
      // A pixel index is at most 8 bits wide, so entries past 255 cannot be chosen however long
      // the table is.
      ExpectNearest(picture, v, c.count < 256 ? c.count : 256);
    } else {
      // With no entries there is no nearest colour, and index 0 is expected instead.
      for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(v.Index(x, 0), 0u);
    }
  }
}

TEST(FreePalette, BitPacking) {
  // Two colours; a row of 9 pixels white, black × 6, white, white.
  std::vector<uint8_t> palette = dib::PaletteRecord({{0, 0, 0}, {255, 255, 255}});
  dib::Picture picture(9, 1);
  picture.at(0, 0) = picture.at(7, 0) = picture.at(8, 0) = {255, 255, 255};
  request::Outcome out = request::ReduceFree(picture, palette, 1);
  ASSERT_EQ(out.status, RDE_OK);
  // Pixels 0 and 7 take the top and bottom bits: 0x80 + 0x01.
  EXPECT_EQ(out.view->RowByte(0, 0), 0x81);
  EXPECT_EQ(out.view->RowByte(0, 1), 0x80) << "pixel 8 in bit 7, the bits for no pixel 0";
  EXPECT_EQ(out.view->RowByte(0, 2), 0x00);
  EXPECT_EQ(out.view->RowByte(0, 3), 0x00);
}

TEST(FreePalette, ArgumentsAndSourceFailures) {
  const dib::Picture picture = dib::PhotoLike(4, 4);
  std::vector<uint8_t> two = dib::PaletteRecord({{0, 0, 0}, {255, 255, 255}});
  struct Case {
    const char* name;
    std::vector<uint8_t> palette;  // empty: a null palette
    dib::Layout layout;
    StatusCode status;
  };
  dib::Layout eight_bit;
  eight_bit.bit_count = 8;
  // A count of 65535 is accepted by the depth test above, so 65536 is the first one refused.
  const Case kCases[] = {
      {"null palette", {}, {}, RDE_BAD_METHOD},
      {"count -1", dib::PaletteRecord({{0, 0, 0}}, int64_t{0xFFFFFFFF}), {}, RDE_BAD_METHOD},
      {"count 65536", dib::PaletteRecord({{0, 0, 0}}, 65536), {}, RDE_BAD_METHOD},
      {"8-bit source", two, eight_bit, RDE_NOT_24BIT},
      {"valid", two, {}, RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    request::Outcome out = request::Run(dib::DibBytes(picture, c.layout), [&](HGLOBAL s, HGLOBAL* r) {
      return exports::Get().free_palette_cb(
          s, r, 256, c.palette.empty() ? nullptr : reinterpret_cast<const ReductPalette*>(c.palette.data()),
          1, nullptr);
    });
    EXPECT_EQ(out.status, c.status);
  }
  // The non-null start value gives the last check its point: the failing call itself has to clear
  // the result.
  HGLOBAL result = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(exports::Get().free_palette_cb(nullptr, &result, 256,
                                           reinterpret_cast<const ReductPalette*>(two.data()), 1, nullptr),
            RDE_BAD_DIB);
  EXPECT_EQ(result, nullptr);
}

TEST(FreePalette, HeightZeroWritesTheTable) {
  std::vector<uint8_t> palette = dib::PaletteRecord({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
  request::ProgressLog log;
  ReductCallback hook = log.Hook();
  request::Outcome out = request::ReduceFree(dib::Picture(6, 0), palette, 0, 256, &hook);
  ASSERT_EQ(out.status, RDE_OK);
  EXPECT_EQ(out.view->size(), 4u + 12u + 40u);  // the spare row of 4 bytes at 4 bits
  EXPECT_EQ(out.view->Entry(2).rgbRed, 70);
  EXPECT_TRUE(log.percentages.empty());
}

TEST(FreePalette, ProgressNeverReachesOneHundred) {
  request::ProgressLog log;
  ReductCallback hook = log.Hook();
  request::Outcome out =
      request::ReduceFree(dib::PhotoLike(5, 7), dib::PaletteRecord({{0, 0, 0}, {9, 9, 9}}), 1, 256, &hook);
  ASSERT_EQ(out.status, RDE_OK);
  // Seven rows give 100 * k / 7 rounded down for k from 1 to 6; the last row, which would give
  // 100, brings no report.
  EXPECT_EQ(log.percentages, (std::vector<ULONG>{14, 28, 42, 57, 71, 85}));
}

}  // namespace
