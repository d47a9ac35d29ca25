#include "formats/row_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace formats {

namespace {

// The first allocation holds this much at least, so that small pictures
// allocate once.
constexpr size_t kFirstBytes = size_t{1} << 20;

}  // namespace

RowStore::RowStore(size_t row_bytes, uint32_t count, size_t lead)
    : row_bytes_(row_bytes), count_(count), lead_(lead) {}

void RowStore::Grow(uint32_t rows) {
  uint64_t wanted = std::max<uint64_t>(uint64_t{capacity_} * 2, rows);
  if (row_bytes_ > 0) wanted = std::max<uint64_t>(wanted, kFirstBytes / row_bytes_);
  wanted = std::min<uint64_t>(wanted, count_);
  const uint32_t capacity = static_cast<uint32_t>(wanted);
  const bool fresh = bytes_.empty();
  bytes_.Grow(lead_ + row_bytes_ * capacity);
  if (fresh && lead_ > 0) std::memset(bytes_.data(), 0, lead_);  // a header to be, never stale memory
  capacity_ = capacity;
}

uint8_t* RowStore::Row(uint32_t i) {
  if (i >= held_) {
    if (i >= capacity_) Grow(i + 1);
    if (zero_new_rows_)
      std::memset(bytes_.data() + lead_ + row_bytes_ * held_, 0, row_bytes_ * (i + 1 - held_));
    held_ = i + 1;
  }
  return bytes_.data() + lead_ + row_bytes_ * i;
}

ByteBuffer RowStore::Release() {
  if (bytes_.empty()) Grow(0);
  bytes_.Shrink(lead_ + row_bytes_ * held_);
  held_ = capacity_ = 0;
  return std::move(bytes_);
}

PictureRows::PictureRows(uint32_t width, uint32_t height, Order order)
    : width_(width), height_(height), order_(order),
      rows_(static_cast<size_t>(DibStride(width, 24)), height, 40) {
  // The padding at the end of every row must be 0, and a fresh row costs
  // little to clear next to decoding it.
  rows_.set_zero_new_rows(true);
}

void PictureRows::FillNewRows(Rgb color) {
  fill_ = true;
  fill_color_ = color;
  filled_ = rows_.rows_held();
}

uint8_t* PictureRows::Row(uint32_t n) {
  uint8_t* row = rows_.Row(n);
  if (fill_ && n >= filled_) {
    // New rows are zero; only a colour other than black needs writing.
    if ((fill_color_.red | fill_color_.green | fill_color_.blue) != 0)
      for (uint32_t k = filled_; k <= n; ++k) {
        uint8_t* p = rows_.Row(k);
        for (uint32_t x = 0; x < width_; ++x, p += 3) {
          p[0] = fill_color_.blue;
          p[1] = fill_color_.green;
          p[2] = fill_color_.red;
        }
      }
    filled_ = n + 1;
  }
  return row;
}

TruePicture PictureRows::Finish() {
  if (height_ > 0) Row(height_ - 1);
  const size_t stride = rows_.row_bytes();
  ByteBuffer bytes = rows_.Release();
  if (order_ == Order::kTopFirst && height_ > 1) {
    // The picture keeps its rows bottom-up; the rows came top first, so they
    // change places in pairs, one row of scratch.
    std::vector<uint8_t> scratch(stride);
    for (uint32_t a = 0, b = height_ - 1; a < b; ++a, --b) {
      uint8_t* pa = bytes.data() + 40 + stride * a;
      uint8_t* pb = bytes.data() + 40 + stride * b;
      std::memcpy(scratch.data(), pa, stride);
      std::memcpy(pa, pb, stride);
      std::memcpy(pb, scratch.data(), stride);
    }
  }
  return TruePicture(std::move(bytes), 0, width_, height_);
}

}  // namespace formats
