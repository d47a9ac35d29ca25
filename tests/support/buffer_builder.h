// The one way the tests lay out a picture as a caller's pixel buffer, and
// the index rows a buffer request writes into.
//
// A dib::Picture holds its rows in a DIB's storage order (row 0 is the
// bottom row).  A buffer holds the same rows in memory in the order and
// channel order its layout asks for, `stride` bytes apart; the bytes between
// rows hold kGapByte, and the buffer ends right after the last row's last
// pixel, so that a read past it is caught by AddressSanitizer.  Tested on
// its own (buffer_builder_test.cc).
#ifndef TESTS_SUPPORT_BUFFER_BUILDER_H
#define TESTS_SUPPORT_BUFFER_BUILDER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "include/duviza_buffer.h"
#include "tests/support/dib_builder.h"

namespace buffer {

constexpr uint8_t kGapByte = 0xC3;

struct Layout {
  bool rgb = false;        // red, green, blue; else blue, green, red
  bool top_down = false;   // the top row first in memory; else the bottom row
  size_t extra = 0;        // bytes between rows beyond 3 × width
};

// The flags of `layout` (RDB_RGB, RDB_TOP_DOWN).
DWORD Flags(const Layout& layout);

// The memory row that holds the picture's stored row `y` (0 = the bottom).
size_t MemoryRow(uint32_t y, uint32_t height, bool top_down);

// The bytes of rows that are `stride` apart, the last `row_bytes` long.
size_t SpannedBytes(size_t stride, uint32_t rows, size_t row_bytes);

// A picture's pixels laid out as `layout` asks.
class PixelBuffer {
 public:
  PixelBuffer(const dib::Picture& picture, const Layout& layout);
  // The record that describes it (pixels null for an empty buffer).
  ReductBuffer Record() const;
  size_t stride() const { return stride_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  uint32_t width_, height_;
  size_t stride_;
  DWORD flags_;
  std::vector<uint8_t> bytes_;
};

// Index rows for a result of `height` rows of `row_bytes` bytes, `stride`
// apart, and a colour table of `capacity` entries; every byte starts as
// kGapByte so that a test can tell what the request wrote.
class IndexRows {
 public:
  IndexRows(uint32_t height, size_t row_bytes, size_t stride, uint32_t capacity);
  // The record a request writes into (indices null when there is no byte).
  ReductIndexBuffer Record();
  // The `row_bytes` bytes of memory row r.
  std::vector<uint8_t> Row(uint32_t r) const;
  // Whether every byte between rows still holds kGapByte.
  bool GapsIntact() const;
  // Whether nothing at all was written (rows and colour table).
  bool Untouched() const;
  const std::vector<RGBQUAD>& colors() const { return colors_; }

 private:
  uint32_t height_;
  size_t row_bytes_, stride_;
  std::vector<uint8_t> bytes_;
  std::vector<RGBQUAD> colors_;
};

}  // namespace buffer

#endif  // TESTS_SUPPORT_BUFFER_BUILDER_H
