// ZeDadavaFreePaletteDiffuse_CB through its entry point (natively, and
// through the DLL's ordinal under Wine): the layout of the plain
// free-palette request, colours in the palette kept, a grey between two
// entries diffused to the right mix, the refusals, progress and cancel.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/zadir32e.h"
#include "tests/reduce/diffusion_cases.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

namespace {

using diffusion_test::Greys;

// The result's bytes before its pixels: header and colour table.
std::vector<uint8_t> HeaderAndTable(const dib::DibView& view) {
  const size_t bytes = 40 + 4 * static_cast<size_t>(view.clr_used());
  return std::vector<uint8_t>(view.bytes().begin(), view.bytes().begin() + bytes);
}

TEST(FreePaletteDiffuse, TheLayoutOfThePlainRequest) {
  struct Case {
    const char* name;
    int colours;
    WORD bits_word;
    uint16_t bits;
    uint32_t width, height;
  };
  const Case kCases[] = {
      {"2 colours at 1 bit", 2, 1, 1, 9, 5},     {"2 colours at 4 bits", 2, 4, 4, 9, 5},
      {"2 colours at 8 bits", 2, 8, 8, 9, 5},    {"1 colour at 1 bit", 1, 0, 1, 17, 3},
      {"16 colours at 4 bits", 16, 0, 4, 7, 6},  {"17 colours at 8 bits", 17, 4, 8, 5, 4},
      {"256 colours", 256, 8, 8, 33, 7},         {"no rows", 3, 0, 4, 6, 0},
      {"no columns", 3, 0, 4, 0, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<dib::Rgb> colours;
    for (int i = 0; i < c.colours; ++i)
      colours.push_back({static_cast<uint8_t>(i * 89), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i)});
    const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
    const dib::Picture picture = dib::PhotoLike(c.width, c.height, 3);
    request::Outcome plain = request::ReduceFree(picture, palette, c.bits_word);
    request::Outcome diffused = request::ReduceDiffuse(picture, palette, c.bits_word);
    ASSERT_EQ(plain.status, RDE_OK);
    ASSERT_EQ(diffused.status, RDE_OK);
    const dib::DibView& v = *diffused.view;
    EXPECT_EQ(v.size(), plain.view->size());
    EXPECT_EQ(v.bit_count(), c.bits);
    EXPECT_EQ(HeaderAndTable(v), HeaderAndTable(*plain.view));
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        ASSERT_LT(v.Index(x, y), static_cast<uint32_t>(c.colours)) << x << "," << y;
    // What stands for no pixel is 0: the low bits of a last byte, the
    // padding and the spare row.
    const uint32_t used = (c.bits * c.width + 7) / 8;
    for (uint32_t y = 0; y <= c.height; ++y) {
      for (uint32_t b = (y < c.height ? used : 0); b < v.stride(); ++b)
        ASSERT_EQ(v.RowByte(y, b), 0) << "row " << y << " byte " << b;
      if (y < c.height && c.bits < 8 && c.width % (8 / c.bits) != 0) {
        const uint32_t spare_bits = 8 - (c.bits * c.width) % 8;
        ASSERT_EQ(v.RowByte(y, used - 1) & ((1u << spare_bits) - 1), 0u) << "row " << y;
      }
    }
  }
}

TEST(FreePaletteDiffuse, ThePackedDepthsHoldTheSameIndices) {
  const std::vector<uint8_t> palette = Greys({30, 220});
  const dib::Picture picture = dib::PhotoLike(13, 9, 4);
  request::Outcome eight = request::ReduceDiffuse(picture, palette, 8);
  ASSERT_EQ(eight.status, RDE_OK);
  for (WORD bits : {WORD{1}, WORD{4}}) {
    SCOPED_TRACE(testing::Message() << "bits word " << bits);
    request::Outcome packed = request::ReduceDiffuse(picture, palette, bits);
    ASSERT_EQ(packed.status, RDE_OK);
    for (uint32_t y = 0; y < 9; ++y)
      for (uint32_t x = 0; x < 13; ++x)
        ASSERT_EQ(packed.view->Index(x, y), eight.view->Index(x, y)) << x << "," << y;
  }
}

TEST(FreePaletteDiffuse, ColoursInThePaletteStayPut) {
  // No pixel is off its colour, so no error is carried: a flat picture
  // stays flat, and one whose every colour is an entry maps as plainly.
  const std::vector<dib::Rgb> colours = {{0, 0, 0}, {250, 10, 10}, {12, 240, 30}, {128, 128, 128},
                                         {255, 255, 255}};
  const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
  struct Case {
    const char* name;
    int colour;  // a flat picture of this entry; -1: every entry in turn
    WORD bits_word;
    uint32_t width, height;
  };
  const Case kCases[] = {
      {"flat red at 4 bits", 1, 4, 9, 5},    {"flat grey at 8 bits", 3, 8, 33, 4},
      {"flat white at 4 bits", 4, 0, 7, 7},  {"flat black", 0, 8, 16, 3},
      {"every entry in turn", -1, 4, 11, 6}, {"every entry, 8 bits", -1, 8, 64, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dib::Picture picture(c.width, c.height);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        picture.at(x, y) = colours[c.colour >= 0 ? c.colour : (x * 3 + y) % colours.size()];
    request::Outcome out = request::ReduceDiffuse(picture, palette, c.bits_word);
    ASSERT_EQ(out.status, RDE_OK);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        ASSERT_EQ(out.view->Color(x, y), picture.at(x, y)) << x << "," << y;
    request::Outcome plain = request::ReduceFree(picture, palette, c.bits_word);
    ASSERT_EQ(plain.status, RDE_OK);
    EXPECT_EQ(out.view->bytes(), plain.view->bytes());
  }

  // Two entries of the same colour: the lower index, as the engine maps.
  const std::vector<uint8_t> twice = Greys({90, 90, 200});
  request::Outcome out = request::ReduceDiffuse(dib::Picture(5, 3, {90, 90, 90}), twice, 8);
  ASSERT_EQ(out.status, RDE_OK);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(out.view->Index(x, 2), 0u);
}

TEST(FreePaletteDiffuse, AGreyBetweenTwoEntriesMixesThem) {
  // Floyd-Steinberg carries each pixel's whole error to pixels not yet
  // mapped, so the mean of the result stays within a little of the grey:
  // only what is pushed over the picture's edges is lost.  The carried error
  // never exceeds half the gap, so no pixel reaches an entry beyond the two
  // that bracket the grey.
  struct Case {
    const char* name;
    std::vector<int> levels;
    int grey;
    int low, high;   // the bracketing entries' indices
    double share;    // of `high`, (grey - low level) / (high level - low level)
  };
  const Case kCases[] = {
      {"mid-grey, black and white", {0, 255}, 128, 0, 1, 128.0 / 255},
      {"a quarter, black and white", {0, 255}, 64, 0, 1, 64.0 / 255},
      {"between the upper two of three", {0, 128, 255}, 192, 1, 2, 64.0 / 127},
      {"between the lower two of three", {0, 128, 255}, 40, 0, 1, 40.0 / 128},
      {"close to an entry", {0, 100, 200}, 110, 1, 2, 10.0 / 100},
  };
  const uint32_t kSide = 64;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint8_t g = static_cast<uint8_t>(c.grey);
    request::Outcome out =
        request::ReduceDiffuse(dib::Picture(kSide, kSide, {g, g, g}), Greys(c.levels), 8);
    ASSERT_EQ(out.status, RDE_OK);
    uint32_t high = 0;
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t index = out.view->Index(x, y);
        ASSERT_TRUE(index == static_cast<uint32_t>(c.low) || index == static_cast<uint32_t>(c.high))
            << "pixel " << x << "," << y << " on entry " << index;
        high += index == static_cast<uint32_t>(c.high);
      }
    EXPECT_NEAR(double(high) / (kSide * kSide), c.share, 0.01);
    // And near an even mix it is spread out: every row holds both entries.
    // (Further from even, the first row may hold one only: the share carried
    // along a row alone, 7/16 of each error, need not reach the other.)
    if (c.share > 0.4 && c.share < 0.6) {
      for (uint32_t y = 0; y < kSide; ++y) {
        uint32_t row_high = 0;
        for (uint32_t x = 0; x < kSide; ++x) row_high += out.view->Index(x, y) == static_cast<uint32_t>(c.high);
        EXPECT_GT(row_high, 0u) << "row " << y;
        EXPECT_LT(row_high, kSide) << "row " << y;
      }
    }
  }
}

TEST(FreePaletteDiffuse, TheSamePictureGivesTheSameBytes) {
  const dib::Picture picture = dib::PhotoLike(50, 20, 7);
  std::vector<dib::Rgb> colours;
  for (int i = 0; i < 40; ++i)
    colours.push_back({static_cast<uint8_t>(i * 6), static_cast<uint8_t>(255 - i * 5), static_cast<uint8_t>(i * 37)});
  const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
  request::Outcome a = request::ReduceDiffuse(picture, palette, 8);
  request::Outcome b = request::ReduceDiffuse(picture, palette, 8);
  ASSERT_EQ(a.status, RDE_OK);
  EXPECT_EQ(a.view->bytes(), b.view->bytes());
  // The precision word changes how pixels are mapped, not the layout.
  request::Outcome coarse = request::ReduceDiffuse(picture, palette, 8, 255);
  ASSERT_EQ(coarse.status, RDE_OK);
  EXPECT_EQ(HeaderAndTable(*coarse.view), HeaderAndTable(*a.view));
}

TEST(FreePaletteDiffuse, Refusals) {
  diffusion_test::ExpectSharedRefusals([](HGLOBAL s, HGLOBAL* r, const ReductPalette* palette) {
    return exports::Get().free_palette_diffuse_cb(s, r, 256, palette, 1, nullptr);
  });
}

TEST(FreePaletteDiffuse, ProgressAndCancel) {
  const std::vector<uint8_t> two = Greys({0, 255});
  {
    request::ProgressLog log;
    ReductCallback hook = log.Hook();
    request::Outcome out = request::ReduceDiffuse(dib::PhotoLike(5, 7), two, 1, 256, &hook);
    ASSERT_EQ(out.status, RDE_OK);
    EXPECT_EQ(log.percentages, (std::vector<ULONG>{14, 28, 42, 57, 71, 85}));
    for (LONG a : log.middle_args) EXPECT_EQ(a, 1);
  }
  struct Case {
    const char* name;
    WORD bits_word;  // 1 and 4 hold a work row, 8 none
    int cancel_at;
    LONG reply;
    StatusCode status;
  };
  const Case kCases[] = {
      {"cancel at the first report, 1 bit", 1, 1, 1, RDE_CANCELED},
      {"cancel at the third report, 4 bits", 4, 3, 1, RDE_CANCELED},
      {"cancel at the last report, 8 bits", 8, 6, 1, RDE_CANCELED},
      {"reply 2 goes on", 4, 1, 2, RDE_OK},
      {"reply -1 goes on", 8, 1, -1, RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    request::ProgressLog log;
    log.cancel_at = c.cancel_at;
    log.cancel_reply = c.reply;
    ReductCallback hook = log.Hook();
    request::Outcome out = request::ReduceDiffuse(dib::PhotoLike(5, 7), two, c.bits_word, 256, &hook);
    EXPECT_EQ(out.status, c.status);
    if (c.status == RDE_CANCELED) {
      EXPECT_EQ(log.percentages.size(), static_cast<size_t>(c.cancel_at));
    }
  }
}

}  // namespace
