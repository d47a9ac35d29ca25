// --stats: the mean and largest colour error of a result against its
// source, its PSNR, and how many table entries the pixels use, on small pictures
// whose errors are worked out by hand, at every depth, bottom-up and
// top-down, with row padding.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tool/stats.h"

namespace cli_test {
namespace {

using formats::Rgb;

// The source of every case: 3 × 2 pixels, rows from the top.
const Rgb kSource[2][3] = {{{10, 0, 0}, {0, 0, 0}, {3, 4, 0}},
                           {{255, 255, 255}, {0, 0, 12}, {0, 0, 0}}};

formats::TruePicture Source() {
  formats::TruePicture picture(3, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) picture.Set(x, y, kSource[y][x]);
  return picture;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A packed DIB of 3 × 2 `indices` (rows from the top) at `bits`, its table
// `palette`, rows stored bottom-up unless `top_down`.
formats::ByteBuffer ResultDib(uint16_t bits, const std::vector<Rgb>& palette, const uint8_t (&indices)[2][3],
                           bool top_down) {
  const size_t stride = (bits * 3 + 31) / 32 * 4;
  const size_t size = 40 + 4 * palette.size() + 2 * stride;
  formats::ByteBuffer dib(size);
  std::memset(dib.data(), 0, size);
  Put32(dib.data(), 40);
  Put32(dib.data() + 4, 3);
  Put32(dib.data() + 8, top_down ? static_cast<uint32_t>(-2) : 2u);
  dib[12] = 1;
  dib[14] = static_cast<uint8_t>(bits);
  Put32(dib.data() + 32, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    dib[40 + 4 * i] = palette[i].blue;
    dib[41 + 4 * i] = palette[i].green;
    dib[42 + 4 * i] = palette[i].red;
  }
  uint8_t* rows = dib.data() + 40 + 4 * palette.size();
  for (uint32_t y = 0; y < 2; ++y) {
    uint8_t* row = rows + (top_down ? y : 1 - y) * stride;
    for (uint32_t x = 0; x < 3; ++x) {
      const uint32_t bit = x * bits;
      row[bit / 8] |= static_cast<uint8_t>(indices[y][x] << (8 - bits - bit % 8));
    }
  }
  return dib;
}

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed10{10, 0, 0}, kGrey1{1, 1, 1};

struct Case {
  const char* name;
  uint16_t bits;
  std::vector<Rgb> palette;
  uint8_t indices[2][3];
  double mean, largest;  // worked out from kSource by hand
  uint32_t used;
  double squared;         // the sum of squared channel errors, by hand
};

const Case kCases[] = {
    // Errors 0, 0, 5 / 0, 12, 0.
    {"8 bits", 8, {kBlack, kWhite, kRed10, kGrey1}, {{2, 0, 0}, {1, 0, 0}}, 17.0 / 6, 12, 3, 25 + 144},
    {"4 bits", 4, {kBlack, kWhite, kRed10, kGrey1}, {{2, 0, 0}, {1, 0, 0}}, 17.0 / 6, 12, 3, 25 + 144},
    // Errors 10, 0, 5 / 0, 12, 0.
    {"1 bit", 1, {kBlack, kWhite}, {{0, 0, 0}, {1, 0, 0}}, 27.0 / 6, 12, 2, 100 + 25 + 144},
    // Everything mapped to white: sqrt(3·245²+255²+255²), sqrt(3·255²), ...
    {"all on one entry", 8, {kWhite, kBlack}, {{0, 0, 0}, {0, 0, 0}},
     (std::sqrt(245.0 * 245 + 2 * 255.0 * 255) + std::sqrt(3 * 255.0 * 255) +
      std::sqrt(252.0 * 252 + 251.0 * 251 + 255.0 * 255) + 0 + std::sqrt(2 * 255.0 * 255 + 243.0 * 243) +
      std::sqrt(3 * 255.0 * 255)) / 6,
     std::sqrt(3 * 255.0 * 255), 1,
     245.0 * 245 + 2 * 255.0 * 255 + 3 * 255.0 * 255 + 252.0 * 252 + 251.0 * 251 + 255.0 * 255 +
         2 * 255.0 * 255 + 243.0 * 243 + 3 * 255.0 * 255},
    // Index 7 lies past a 3-entry table: black, and not counted as used.
    {"an index past the table", 8, {kRed10, kWhite, kGrey1}, {{0, 7, 7}, {1, 7, 7}},
     (0 + 0 + 5 + 0 + 12 + 0) / 6.0, 12, 2, 25 + 144},
};

TEST(Stats, MeanLargestAndEntriesUsed) {
  const formats::TruePicture source = Source();
  for (const Case& c : kCases) {
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (top_down ? ", top-down" : ", bottom-up"));
      const formats::IndexedPicture result(ResultDib(c.bits, c.palette, c.indices, top_down), "test result");
      const tool::ReductionStats stats = tool::CompareResult(source, result);
      EXPECT_NEAR(stats.mean_error, c.mean, 1e-9);
      EXPECT_NEAR(stats.largest_error, c.largest, 1e-9);
      EXPECT_EQ(stats.entries_used, c.used);
      EXPECT_EQ(stats.entries, c.palette.size());
      // 18 channel values in all.
      EXPECT_NEAR(stats.psnr, 10 * std::log10(255.0 * 255.0 * 18 / c.squared), 1e-9);
    }
  }
}

TEST(Stats, AnExactResultHasNoNoise) {
  const uint8_t indices[2][3] = {{0, 1, 2}, {3, 4, 1}};
  const formats::IndexedPicture result(
      ResultDib(8, {kRed10, kBlack, {3, 4, 0}, kWhite, {0, 0, 12}}, indices, false), "test result");
  const tool::ReductionStats stats = tool::CompareResult(Source(), result);
  EXPECT_EQ(stats.mean_error, 0);
  EXPECT_TRUE(std::isinf(stats.psnr) && stats.psnr > 0) << stats.psnr;
  EXPECT_EQ(tool::FormatStats(stats), "mean error 0.000, largest error 0.000, 5 of 5 palette entries used, PSNR inf dB");
}

TEST(Stats, PrintedWithThreeDecimals) {
  tool::ReductionStats stats;
  stats.mean_error = 17.0 / 6;
  stats.largest_error = 12;
  stats.entries_used = 3;
  stats.entries = 4;
  stats.psnr = 10 * std::log10(255.0 * 255.0 * 18 / 169);  // 38.40 dB
  EXPECT_EQ(tool::FormatStats(stats),
            "mean error 2.833, largest error 12.000, 3 of 4 palette entries used, PSNR 38.40 dB");
}

}  // namespace
}  // namespace cli_test
