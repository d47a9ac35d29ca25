// The one way the tests build and read DIBs.
//
// A Picture holds 24-bit pixels in storage order (row 0 is the first stored
// row).  MakeDib lays it out as a packed DIB in a new movable block with the
// header, colour table and padding the options ask for; DibView reads a
// result block back.  Both are tested on their own (dib_builder_test.cc), so
// a fixture that is wrong cannot make a wrong result look right.
#ifndef TESTS_SUPPORT_DIB_BUILDER_H
#define TESTS_SUPPORT_DIB_BUILDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "colour/rgb.h"
#include "include/zadir32e.h"

namespace dib {

using Rgb = colour::Rgb;

class Picture {
 public:
  Picture(uint32_t width, uint32_t height, Rgb fill = {0, 0, 0})
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  Rgb& at(uint32_t x, uint32_t y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const Rgb& at(uint32_t x, uint32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 private:
  uint32_t width_, height_;
  std::vector<Rgb> pixels_;
};

// A picture of smooth gradients and some texture, the same for a given size
// and variant.
Picture PhotoLike(uint32_t width, uint32_t height, uint32_t variant = 1);
// Uniform random noise.
Picture Noise(uint32_t width, uint32_t height, uint32_t variant = 1);

struct Layout {
  uint32_t header_size = 40;  // 12 (core), 40, 108 (V4), 124 (V5) ...
  uint16_t bit_count = 24;
  uint32_t clr_used = 0;      // written at offset 32 (not for core headers)
  uint32_t table_entries = 0; // colour-table entries actually stored
  bool top_down = false;      // negative height (rows stay in storage order)
  long size_adjust = 0;       // bytes added to (or, negative, cut from) the block
};

// The packed DIB's bytes.
std::vector<uint8_t> DibBytes(const Picture& picture, const Layout& layout = Layout());
// A new movable block holding exactly `bytes`; the caller frees it.
HGLOBAL BlockFromBytes(const std::vector<uint8_t>& bytes);
// Both at once.
HGLOBAL MakeDib(const Picture& picture, const Layout& layout = Layout());

// A copy of a result block, read as a packed DIB with a 40-byte header.
class DibView {
 public:
  explicit DibView(HGLOBAL block);
  explicit DibView(std::vector<uint8_t> bytes);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint32_t Field32(size_t offset) const;
  uint16_t Field16(size_t offset) const;
  int32_t width() const { return static_cast<int32_t>(Field32(4)); }
  int32_t height() const { return static_cast<int32_t>(Field32(8)); }
  uint16_t bit_count() const { return Field16(14); }
  uint32_t clr_used() const { return Field32(32); }
  uint32_t stride() const;
  // Colour-table entry i as stored (blue, green, red, reserved).
  RGBQUAD Entry(uint32_t i) const;
  // The palette index of pixel (x, y) in storage order, at 8, 4 or 1 bits.
  uint32_t Index(uint32_t x, uint32_t y) const;
  // The byte at `offset` within stored row y's pixel data.
  uint8_t RowByte(uint32_t y, uint32_t offset) const;
  // The colour of pixel (x, y) through the colour table.
  Rgb Color(uint32_t x, uint32_t y) const;

 private:
  size_t PixelOffset() const;
  std::vector<uint8_t> bytes_;
};

// A palette record of `colors` (at least `min_entries` entries, the rest
// black).  The count field is colors.size() unless `count` is 0 or more; it
// is stored as its low 32 bits, so 0xFFFFFFFF stores -1.
std::vector<uint8_t> PaletteRecord(const std::vector<Rgb>& colors, int64_t count = -1,
                                   size_t min_entries = 0);

// A short hexadecimal digest of a byte string (FNV-1a), for expected DIBs.
std::string Digest(const std::vector<uint8_t>& bytes);

}  // namespace dib

#endif  // TESTS_SUPPORT_DIB_BUILDER_H
