// The buffer builder against layouts worked out by hand, so that a wrong
// fixture cannot make a wrong buffer request look right.

#include "tests/support/buffer_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint8_t G = buffer::kGapByte;

// Stored row 0 is the bottom row: (1,2,3) (4,5,6); the top row is (7,8,9)
// (10,11,12), each as red, green, blue.
dib::Picture TwoByTwo() {
  dib::Picture p(2, 2);
  p.at(0, 0) = {1, 2, 3};
  p.at(1, 0) = {4, 5, 6};
  p.at(0, 1) = {7, 8, 9};
  p.at(1, 1) = {10, 11, 12};
  return p;
}

TEST(BufferBuilder, LaysOutRowsAndChannelsAsAsked) {
  struct Case {
    const char* name;
    buffer::Layout layout;
    DWORD flags;
    std::vector<uint8_t> bytes;
  };
  const Case kCases[] = {
      {"bgr bottom-up", {false, false, 0}, 0, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"bgr top-down", {false, true, 0}, RDB_TOP_DOWN, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      {"rgb bottom-up, one gap byte", {true, false, 1}, RDB_RGB,
       {1, 2, 3, 4, 5, 6, G, 7, 8, 9, 10, 11, 12}},
      {"rgb top-down, two gap bytes", {true, true, 2}, RDB_RGB | RDB_TOP_DOWN,
       {7, 8, 9, 10, 11, 12, G, G, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    buffer::PixelBuffer b(TwoByTwo(), c.layout);
    EXPECT_EQ(b.bytes(), c.bytes);
    const ReductBuffer record = b.Record();
    EXPECT_EQ(record.pixels, b.bytes().data());
    EXPECT_EQ(record.width, 2u);
    EXPECT_EQ(record.height, 2u);
    EXPECT_EQ(record.stride, 6 + c.layout.extra);
    EXPECT_EQ(record.flags, c.flags);
  }
}

TEST(BufferBuilder, EmptyPictureHasNoPixels) {
  buffer::PixelBuffer b(dib::Picture(0, 5), buffer::Layout());
  EXPECT_TRUE(b.bytes().empty());
  EXPECT_EQ(b.Record().pixels, nullptr);
}

TEST(BufferBuilder, IndexRowsTellWhatWasWritten) {
  buffer::IndexRows rows(3, 2, 5, 4);
  EXPECT_TRUE(rows.Untouched());
  EXPECT_TRUE(rows.GapsIntact());
  ReductIndexBuffer record = rows.Record();
  ASSERT_NE(record.indices, nullptr);
  EXPECT_EQ(record.stride, 5u);
  EXPECT_EQ(record.colors_capacity, 4u);
  uint8_t* bytes = static_cast<uint8_t*>(record.indices);
  bytes[5] = 1;  // memory row 1, byte 0
  bytes[6] = 2;
  EXPECT_FALSE(rows.Untouched());
  EXPECT_TRUE(rows.GapsIntact());
  EXPECT_EQ(rows.Row(1), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(rows.Row(0), (std::vector<uint8_t>{G, G}));
  bytes[7] = 0;  // a gap byte after row 1
  EXPECT_FALSE(rows.GapsIntact());
}

}  // namespace
