/*
 * Lays out pictures as pixel buffers and prepares index rows for a request to fill. Both classes
 * size their storage with SpannedBytes and fill it with kGapByte first; PixelBuffer then writes
 * its pixels, while IndexRows keeps the fill to check later what was written. The records point
 * into the objects' own vectors, so an object must outlive its record.
 */
#include "tests/support/buffer_builder.h"

#include <cstring>

namespace buffer {

DWORD Flags(const Layout& layout) {
  return (layout.rgb ? RDB_RGB : 0u) | (layout.top_down ? RDB_TOP_DOWN : 0u);
}

// Top-down reverses the order: with height 3, stored row 0 goes to memory row 2.
size_t MemoryRow(uint32_t y, uint32_t height, bool top_down) {
  return top_down ? height - 1 - y : y;
}

// Three rows of 2 bytes with stride 5 take 5 * 2 + 2 = 12 bytes. Zero rows are handled apart
// because rows - 1 would wrap.
size_t SpannedBytes(size_t stride, uint32_t rows, size_t row_bytes) {
  return rows == 0 ? 0 : stride * (rows - 1) + row_bytes;
}

PixelBuffer::PixelBuffer(const dib::Picture& picture, const Layout& layout)
    : width_(picture.width()),
      height_(picture.height()),
      stride_(3 * static_cast<size_t>(picture.width()) + layout.extra),
      flags_(Flags(layout)) {
  const size_t row_bytes = 3 * static_cast<size_t>(width_);
  // Width 0 needs its own case: with extra bytes the stride is not 0, and SpannedBytes would still
  // count gaps.
  bytes_.assign(width_ == 0 ? 0 : SpannedBytes(stride_, height_, row_bytes), kGapByte);
  if (width_ == 0) return;
  for (uint32_t y = 0; y < height_; ++y) {
    uint8_t* row = bytes_.data() + MemoryRow(y, height_, layout.top_down) * stride_;
    for (uint32_t x = 0; x < width_; ++x) {
      const dib::Rgb& c = picture.at(x, y);
      row[3 * x] = layout.rgb ? c.red : c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = layout.rgb ? c.blue : c.red;
    }
  }
}

ReductBuffer PixelBuffer::Record() const {
  ReductBuffer record;
  record.pixels = bytes_.empty() ? nullptr : bytes_.data();
  record.width = width_;
  record.height = height_;
  record.stride = stride_;
  record.flags = flags_;
  return record;
}

IndexRows::IndexRows(uint32_t height, size_t row_bytes, size_t stride, uint32_t capacity)
    : height_(height),
      row_bytes_(row_bytes),
      stride_(stride),
      bytes_(SpannedBytes(stride, height, row_bytes), kGapByte),
      colors_(capacity) {
  // Fills the reserved byte too, since Untouched compares all the bytes of an entry.
  for (RGBQUAD& c : colors_) std::memset(&c, kGapByte, sizeof c);
}

ReductIndexBuffer IndexRows::Record() {
  ReductIndexBuffer record;
  std::memset(&record, 0, sizeof record);
  record.indices = bytes_.empty() ? nullptr : bytes_.data();
  record.stride = stride_;
  record.colors = colors_.empty() ? nullptr : colors_.data();
  record.colors_capacity = static_cast<DWORD>(colors_.size());
  return record;
}

std::vector<uint8_t> IndexRows::Row(uint32_t r) const {
  const uint8_t* row = bytes_.data() + r * stride_;
  return std::vector<uint8_t>(row, row + row_bytes_);
}

bool IndexRows::GapsIntact() const {
  // The last row has no gap after it. Writing r + 1 < height_ also keeps height 0 from wrapping.
  for (uint32_t r = 0; r + 1 < height_; ++r)
    for (size_t i = row_bytes_; i < stride_; ++i)
      if (bytes_[r * stride_ + i] != kGapByte) return false;
  return true;
}

// A written byte that happens to equal kGapByte cannot be told from an untouched one.
bool IndexRows::Untouched() const {
  for (uint8_t b : bytes_)
    if (b != kGapByte) return false;
  for (const RGBQUAD& c : colors_) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
    for (size_t i = 0; i < sizeof c; ++i)
      if (p[i] != kGapByte) return false;
  }
  return true;
}

}  // namespace buffer
