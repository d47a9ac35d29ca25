// The DIB builder and reader are what every other test trusts, so they are
// checked here against layouts worked out by hand.

#include "tests/support/dib_builder.h"

#include <gtest/gtest.h>

namespace {

TEST(DibBuilder, LaysOutHeaderTableAndPaddedRows) {
  dib::Picture picture(3, 2);
  picture.at(0, 0) = {10, 20, 30};
  picture.at(2, 1) = {1, 2, 3};
  dib::Layout layout;
  layout.clr_used = 5;
  layout.table_entries = 5;
  std::vector<uint8_t> b = dib::DibBytes(picture, layout);
  // 40 header + 20 table + 2 rows of 12 (9 bytes of pixels, 3 of padding).
  ASSERT_EQ(b.size(), 40u + 20u + 24u);
  EXPECT_EQ(b[0], 40);
  EXPECT_EQ(b[4], 3);
  EXPECT_EQ(b[8], 2);
  EXPECT_EQ(b[14], 24);
  EXPECT_EQ(b[32], 5);
  // Pixel (0,0) is stored blue, green, red at the start of the rows.
  EXPECT_EQ(b[60], 30);
  EXPECT_EQ(b[61], 20);
  EXPECT_EQ(b[62], 10);
  // Row padding is filled (not zero) so that a reader of padding shows.
  EXPECT_EQ(b[60 + 9], 0xEE);
  // Pixel (2,1): second row, third pixel.
  EXPECT_EQ(b[60 + 12 + 6], 3);
  EXPECT_EQ(b[60 + 12 + 8], 1);
}

TEST(DibBuilder, CoreHeaderTopDownAndSizeAdjust) {
  dib::Picture picture(2, 2);
  dib::Layout core;
  core.header_size = 12;
  core.table_entries = 2;
  std::vector<uint8_t> b = dib::DibBytes(picture, core);
  ASSERT_EQ(b.size(), 12u + 6u + 2u * 8u);
  EXPECT_EQ(b[4], 2);   // bcWidth
  EXPECT_EQ(b[6], 2);   // bcHeight
  EXPECT_EQ(b[10], 24); // bcBitCount

  dib::Layout top_down;
  top_down.top_down = true;
  top_down.size_adjust = -1;
  b = dib::DibBytes(picture, top_down);
  EXPECT_EQ(b.size(), 40u + 16u - 1u);
  EXPECT_EQ(static_cast<int32_t>(b[8] | b[9] << 8 | b[10] << 16 | b[11] << 24), -2);
}

TEST(DibView, ReadsIndicesAtEveryDepth) {
  struct Case {
    uint16_t bits;
    std::vector<uint8_t> row;  // the stored bytes of row 0
    std::vector<uint32_t> indices;
  };
  const Case kCases[] = {
      {8, {7, 200, 3, 0}, {7, 200, 3}},
      {4, {0x1F, 0x20, 0, 0}, {1, 15, 2}},
      {1, {0x81, 0x80, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 1, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    std::vector<uint8_t> b(40 + 4 * 2, 0);
    b[0] = 40;
    b[4] = static_cast<uint8_t>(c.indices.size());
    b[8] = 1;
    b[14] = static_cast<uint8_t>(c.bits);
    b[32] = 2;
    b.insert(b.end(), c.row.begin(), c.row.end());
    dib::DibView view(b);
    ASSERT_EQ(view.stride(), 4u);
    for (size_t x = 0; x < c.indices.size(); ++x)
      EXPECT_EQ(view.Index(static_cast<uint32_t>(x), 0), c.indices[x]) << "x=" << x;
  }
}

TEST(DibBuilder, BlockRoundTrip) {
  dib::Picture picture = dib::PhotoLike(5, 4);
  std::vector<uint8_t> bytes = dib::DibBytes(picture);
  HGLOBAL block = dib::BlockFromBytes(bytes);
  dib::DibView view(block);
  EXPECT_EQ(view.bytes(), bytes);
  GlobalFree(block);
  EXPECT_EQ(dib::Digest(bytes), dib::Digest(dib::DibBytes(dib::PhotoLike(5, 4))));
  EXPECT_NE(dib::Digest(bytes), dib::Digest(dib::DibBytes(dib::PhotoLike(5, 4, 2))));
}

}  // namespace
