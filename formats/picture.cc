/*
 * Builds and checks the two in-memory pictures, both kept as packed DIBs with a 40-byte header at
 * the front. A true-colour picture writes its own header and may carry a separate alpha plane,
 * which flattening composites into the rows and then drops. An indexed picture trusts nothing in
 * the header it is given: its constructor validates the fields before the palette and pixel
 * pointer are derived from them. Flattening an indexed picture goes back through that constructor,
 * so the copy meets the same checks.
 */
#include "formats/picture.h"

#include <cstring>

#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/pixel_convert.h"

namespace formats {


// The sides are tested before the product, so width * height is at most 2^40 when it is computed
// and cannot wrap in 64 bits.
void CheckPictureSize(const std::string& file, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0)
    throw InputError(file, "the picture has no pixels (" + std::to_string(width) + " x " +
                               std::to_string(height) + ")");
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    throw InputError(file, "absurd dimensions " + std::to_string(width) + " x " +
                               std::to_string(height) + " (at most " +
                               std::to_string(kMaxSide) + " a side and " +
                               std::to_string(kMaxPixels) + " pixels)");
}

TruePicture::TruePicture(uint32_t width, uint32_t height, Rgb fill)
    : width_(width), height_(height), stride_(static_cast<size_t>(DibStride(width, 24))),
      bytes_(40 + stride_ * height) {
  WriteHeader();
  Put32(Dib() + 24, 0);
  Put32(Dib() + 28, 0);
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = Row(y);
    if (fill.red == fill.green && fill.green == fill.blue) {
      std::memset(p, fill.red, row_bytes);
    } else {
      for (uint32_t x = 0; x < width; ++x) Set(x, y, fill);
    }
    // The padding is part of what dib_data() exposes, so it gets a fixed value. At width 5 a row
    // has 15 colour bytes in a stride of 16, leaving one byte to clear.
    std::memset(p + row_bytes, 0, stride_ - row_bytes);
  }
}

// Nothing here checks the buffer's length: the caller must ensure that it holds 40 + stride *
// height bytes from the offset on. The resolution fields keep the bytes already there until
// SetResolution is called.
TruePicture::TruePicture(ByteBuffer bytes, size_t offset, uint32_t width, uint32_t height)
    : width_(width), height_(height), stride_(static_cast<size_t>(DibStride(width, 24))),
      offset_(offset), bytes_(std::move(bytes)) {
  WriteHeader();
}

// Every field but the resolution, which the caller sets.
void TruePicture::WriteHeader() {
  uint8_t* h = Dib();
  Put32(h, 40);
  Put32(h + 4, width_);
  Put32(h + 8, height_);
  Put16(h + 12, 1);
  Put16(h + 14, 24);
  Put32(h + 16, 0);
  Put32(h + 20, static_cast<uint32_t>(stride_ * height_));
  Put32(h + 32, 0);
  Put32(h + 36, 0);
}

void TruePicture::SetResolution(int32_t x_per_metre, int32_t y_per_metre) {
  Put32(Dib() + 24, static_cast<uint32_t>(x_per_metre));
  Put32(Dib() + 28, static_cast<uint32_t>(y_per_metre));
}

// The plane's size is not checked, yet Alpha and Flatten index it as width * height values. An
// empty plane leaves the picture opaque.
void TruePicture::SetAlphaPlane(std::vector<uint8_t> plane) {
  alpha_.clear();
  for (uint8_t a : plane) {
    if (a != 255) {
      alpha_ = std::move(plane);
      return;
    }
  }
}

void TruePicture::Flatten(Rgb background) {
  if (alpha_.empty()) return;
  for (uint32_t y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    const uint8_t* a = &alpha_[static_cast<size_t>(y) * width_];
    for (uint32_t x = 0; x < width_; ++x, p += 3) {
      p[0] = Composite(p[0], a[x], background.blue);
      p[1] = Composite(p[1], a[x], background.green);
      p[2] = Composite(p[2], a[x], background.red);
    }
  }
  alpha_.clear();
}

IndexedPicture::IndexedPicture(ByteBuffer dib, const std::string& what) {
  auto fail = [&](const std::string& why) {
    return ToolError(kExitUnexpected, what + " is not a DIB the tool can use: " + why);
  };
  if (dib.size() < 40 || Get32(dib.data()) != 40) throw fail("no 40-byte header");
  const uint8_t* h = dib.data();
  const int32_t width = static_cast<int32_t>(Get32(h + 4));
  const int32_t height = static_cast<int32_t>(Get32(h + 8));
  bits_ = Get16(h + 14);
  if (bits_ != 1 && bits_ != 4 && bits_ != 8) throw fail(std::to_string(bits_) + " bits per pixel");
  if (Get32(h + 16) != 0) throw fail("compressed");
  // INT32_MIN is refused because negating it for a top-down picture would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN) throw fail("bad dimensions");
  width_ = static_cast<uint32_t>(width);
  top_down_ = height < 0;
  height_ = static_cast<uint32_t>(top_down_ ? -height : height);
  uint32_t entries = Get32(h + 32);
  // Zero means a full table: 16 entries at 4 bits.
  if (entries == 0) entries = 1u << bits_;
  if (entries > 256) throw fail(std::to_string(entries) + " colour-table entries");
  stride_ = static_cast<size_t>(DibStride(width_, bits_));
  const uint64_t table_end = 40 + 4ull * entries;
  // For 5 x 2 pixels at 8 bits with 256 entries, the table ends at 1064 and two rows of 8 bytes
  // make 1080.
  const uint64_t needed = table_end + static_cast<uint64_t>(stride_) * height_;
  if (needed > dib.size()) throw fail("shorter than its rows");
  dib.Shrink(static_cast<size_t>(needed));
  bytes_ = std::move(dib);
  palette_.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* q = bytes_.data() + 40 + 4 * i;
    palette_[i] = Rgb{q[2], q[1], q[0]};
  }
  // Set after the move, so it points into the buffer this object owns.
  pixels_ = bytes_.data() + table_end;
}

// Unlike the true-colour plane, a list of nothing but 255 is kept, and has_alpha() is then true.
void IndexedPicture::SetAlphas(std::vector<uint8_t> alphas) {
  if (!alphas.empty() && alphas.size() != palette_.size())
    throw ToolError(kExitUnexpected, "an alpha for each of " + std::to_string(palette_.size()) +
                                         " entries was wanted, not " + std::to_string(alphas.size()));
  alphas_ = std::move(alphas);
}

IndexedPicture IndexedPicture::Flattened(Rgb background) const {
  ByteBuffer copy(bytes_.size());
  std::memcpy(copy.data(), bytes_.data(), bytes_.size());
  for (size_t i = 0; i < palette_.size(); ++i) {
    uint8_t* q = copy.data() + 40 + 4 * i;
    const uint8_t a = AlphaOf(static_cast<uint32_t>(i));
    q[0] = Composite(q[0], a, background.blue);
    q[1] = Composite(q[1], a, background.green);
    q[2] = Composite(q[2], a, background.red);
    q[3] = 0;
  }
  return IndexedPicture(std::move(copy), "a flattened result");
}

int32_t IndexedPicture::x_per_metre() const { return static_cast<int32_t>(Get32(bytes_.data() + 24)); }
int32_t IndexedPicture::y_per_metre() const { return static_cast<int32_t>(Get32(bytes_.data() + 28)); }

}  // namespace formats
