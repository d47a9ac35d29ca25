// ZeDadavaFreePaletteDither_CB and its buffer form through their entry
// points (natively, and through the DLL's ordinals under Wine): the layout
// of the plain free-palette request, strength 0 as nearest mapping, clean
// flat areas where plain diffusion specks, a mid-grey still dithered, the
// refusals (the strength among them), progress and cancel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "tests/reduce/diffusion_cases.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

namespace {

using diffusion_test::Greys;

std::vector<uint8_t> Pixels(const dib::DibView& v) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < static_cast<uint32_t>(v.height()); ++y)
    for (uint32_t x = 0; x < static_cast<uint32_t>(v.width()); ++x) out.push_back(static_cast<uint8_t>(v.Index(x, y)));
  return out;
}

dib::Picture Flat(uint32_t width, uint32_t height, uint8_t grey) {
  dib::Picture p(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) p.at(x, y) = dib::Rgb{grey, grey, grey};
  return p;
}

TEST(FreePaletteDither, LayoutOfThePlainRequestAndStrengthZeroIsNearest) {
  struct Case {
    const char* name;
    int colours;
    WORD bits_word;
    uint32_t width, height;
  };
  const Case kCases[] = {
      {"2 colours at 1 bit", 2, 1, 9, 5},  {"1 colour", 1, 0, 17, 3},
      {"16 colours at 4 bits", 16, 0, 7, 6}, {"256 colours", 256, 8, 33, 7},
      {"no rows", 3, 0, 6, 0},             {"no columns", 3, 0, 0, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<dib::Rgb> colours;
    for (int i = 0; i < c.colours; ++i)
      colours.push_back({static_cast<uint8_t>(i * 89), static_cast<uint8_t>(i * 7),
                         static_cast<uint8_t>(255 - i)});
    const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
    const dib::Picture picture = dib::PhotoLike(c.width, c.height, 3);
    request::Outcome nearest = request::ReduceFree(picture, palette, c.bits_word);
    request::Outcome none = request::ReduceDither(picture, palette, c.bits_word, 0);
    request::Outcome full = request::ReduceDither(picture, palette, c.bits_word, 100);
    ASSERT_EQ(nearest.status, RDE_OK);
    ASSERT_EQ(none.status, RDE_OK);
    ASSERT_EQ(full.status, RDE_OK);
    // Strength 0 carries nothing: the bytes of nearest mapping.
    EXPECT_EQ(none.view->bytes(), nearest.view->bytes());
    // Any strength: the same size, header and table.
    ASSERT_EQ(full.view->size(), nearest.view->size());
    const size_t head = 40 + 4 * static_cast<size_t>(nearest.view->clr_used());
    EXPECT_TRUE(std::equal(full.view->bytes().begin(), full.view->bytes().begin() + head,
                           nearest.view->bytes().begin()));
  }
}

TEST(FreePaletteDither, FlatAreasStayCleanAndAMidGreyStillDithers) {
  // Near an entry, plain diffusion (ordinal 10) lets the error build up
  // into specks of a far entry; this one keeps every pixel on its own
  // entry.  Half way between two entries it still mixes them evenly.
  struct Case {
    const char* name;
    std::vector<int> palette;
    uint8_t grey;
    bool plain_moves;   // plain diffusion moves pixels off their own entry
    double mean_low, mean_high;  // bounds on the mean grey of the result
  };
  const Case kCases[] = {
      {"on white", {0, 255}, 255, false, 255, 255},
      {"4 below white", {0, 255}, 251, true, 255, 255},
      {"5 above black of three", {0, 128, 255}, 5, true, 0, 0},
      {"mid-grey on black and white", {0, 255}, 128, true, 124, 132},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const dib::Picture picture = Flat(64, 48, c.grey);
    const std::vector<uint8_t> palette = Greys(c.palette);
    request::Outcome dithered = request::ReduceDither(picture, palette, 8);
    request::Outcome plain = request::ReduceDiffuse(picture, palette, 8);
    request::Outcome nearest = request::ReduceFree(picture, palette, 8);
    ASSERT_EQ(dithered.status, RDE_OK);
    ASSERT_EQ(plain.status, RDE_OK);
    ASSERT_EQ(nearest.status, RDE_OK);
    EXPECT_EQ(Pixels(*plain.view) != Pixels(*nearest.view), c.plain_moves);
    double sum = 0;
    const std::vector<uint8_t> indices = Pixels(*dithered.view);
    for (uint8_t i : indices) sum += c.palette[i];
    const double mean = sum / indices.size();
    EXPECT_GE(mean, c.mean_low);
    EXPECT_LE(mean, c.mean_high);
  }
}

TEST(FreePaletteDither, Refusals) {
  diffusion_test::ExpectSharedRefusals([](HGLOBAL s, HGLOBAL* r, const ReductPalette* palette) {
    return exports::Get().free_palette_dither_cb(s, r, 256, palette, 1, 100, nullptr);
  });
  // The strength: 0 (nearest) to 100.
  const dib::Picture picture = dib::PhotoLike(4, 4);
  const std::vector<uint8_t> two = Greys({0, 255});
  struct Case {
    WORD strength;
    StatusCode status;
  };
  const Case kCases[] = {{100, RDE_OK}, {0, RDE_OK}, {101, RDE_BAD_METHOD}, {65535, RDE_BAD_METHOD}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("strength " + std::to_string(c.strength));
    const request::Outcome out = request::Run(dib::DibBytes(picture), [&](HGLOBAL s, HGLOBAL* r) {
      return exports::Get().free_palette_dither_cb(s, r, 256, reinterpret_cast<const ReductPalette*>(two.data()),
                                                   1, c.strength, nullptr);
    });
    EXPECT_EQ(out.status, c.status);
  }

  // The buffer form refuses a strength out of range the same way, and
  // writes nothing.
  const ReductPalette* record = reinterpret_cast<const ReductPalette*>(two.data());
  std::vector<uint8_t> pixels(3 * 16, 100);
  std::vector<uint8_t> indices(16, 0xEE);
  std::vector<uint8_t> table(4 * 2, 0xEE);
  ReductBuffer buffer = {};
  buffer.pixels = pixels.data();
  buffer.width = 4;
  buffer.height = 4;
  buffer.stride = 12;
  ReductIndexBuffer rows = {};
  rows.indices = indices.data();
  rows.stride = 4;
  rows.colors = reinterpret_cast<RGBQUAD*>(table.data());
  rows.colors_capacity = 2;
  for (WORD strength : {WORD{101}, WORD{65535}}) {
    SCOPED_TRACE(strength);
    EXPECT_EQ(exports::Get().buffer_free_palette_dither_cb(&buffer, &rows, 256, record, 8, strength,
                                                           nullptr),
              RDE_BAD_METHOD);
    EXPECT_EQ(indices, std::vector<uint8_t>(16, 0xEE));
  }
  EXPECT_EQ(exports::Get().buffer_free_palette_dither_cb(&buffer, &rows, 256, record, 8, 100,
                                                         nullptr),
            RDE_OK);
}

TEST(FreePaletteDither, ProgressAndCancel) {
  const std::vector<uint8_t> two = Greys({0, 255});
  {
    // The first pass is the first fifth, then each row but the last.
    request::ProgressLog log;
    ReductCallback hook = log.Hook();
    request::Outcome out = request::ReduceDither(dib::PhotoLike(5, 5), two, 1, 100, 256, &hook);
    ASSERT_EQ(out.status, RDE_OK);
    EXPECT_EQ(log.percentages, (std::vector<ULONG>{20, 36, 52, 68, 84}));
  }
  struct Case {
    const char* name;
    WORD bits_word;
    int cancel_at;
    LONG reply;
    StatusCode status;
  };
  const Case kCases[] = {
      {"cancel after the first pass, 1 bit", 1, 1, 1, RDE_CANCELED},
      {"cancel at the third report, 4 bits", 4, 3, 1, RDE_CANCELED},
      {"cancel at the last report, 8 bits", 8, 5, 1, RDE_CANCELED},
      {"reply 2 goes on", 4, 1, 2, RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    request::ProgressLog log;
    log.cancel_at = c.cancel_at;
    log.cancel_reply = c.reply;
    ReductCallback hook = log.Hook();
    request::Outcome out =
        request::ReduceDither(dib::PhotoLike(5, 5), two, c.bits_word, 100, 256, &hook);
    EXPECT_EQ(out.status, c.status);
    if (c.status == RDE_CANCELED) {
      EXPECT_EQ(log.percentages.size(), static_cast<size_t>(c.cancel_at));
      EXPECT_EQ(out.view, nullptr);
    }
  }
}

}  // namespace
