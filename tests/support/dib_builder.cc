/*
 * Makes test pictures, stores them as packed DIBs and reads DIBs back. PhotoLike or Noise fills a
 * Picture, DibBytes turns it into bytes, and BlockFromBytes copies those into a global block.
 * DibView goes the other way: it keeps its own copy of the bytes, and Color finds a pixel's index
 * through RowByte and looks it up with Entry. Reads beyond the copied bytes throw instead of
 * returning a value.
 */
#include "tests/support/dib_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include "tests/support/byte_order.h"

namespace dib {

namespace {

using le::Put16;
using le::Put32;

}  // namespace

// The seed is `variant` alone, and grain is drawn in red, green, blue order for each pixel, so
// changing the loops or the draws changes every later pixel. The standard fixes mt19937's numbers
// but not how the distribution maps them, so exact pixels may differ between standard libraries.
Picture PhotoLike(uint32_t width, uint32_t height, uint32_t variant) {
  Picture picture(width, height);
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // A single column or row would divide by zero, so its position is taken as 0.
      double u = width > 1 ? double(x) / (width - 1) : 0.0;
      double v = height > 1 ? double(y) / (height - 1) : 0.0;
      double wave = std::sin(6.0 * u + 3.0 * v) * 0.5 + 0.5;
      auto channel = [&](double value) {
        int c = static_cast<int>(value * 255.0) + grain(random);
        // With the factors below, values run from 0.15 to 0.9, or 38 to 229 before grain, so the
        // clamp matters only if the factors or the grain grow.
        return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
      };
      picture.at(x, y) = {channel(0.2 + 0.7 * u * wave), channel(0.15 + 0.6 * v),
                          channel(0.9 - 0.6 * u * v)};
    }
  }
  return picture;
}

Picture Noise(uint32_t width, uint32_t height, uint32_t variant) {
  Picture picture(width, height);
  std::mt19937 random(variant);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // One draw serves a whole pixel: the low three bytes become red, green and blue, and the top
      // byte is dropped.
      uint32_t v = random();
      picture.at(x, y) = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16)};
    }
  return picture;
}

std::vector<uint8_t> DibBytes(const Picture& picture, const Layout& layout) {
  const bool core = layout.header_size == 12;
  const size_t entry_size = core ? 3 : 4;
  // Rows are rounded up to 4 bytes: width 3 needs 72 bits, and (72 + 31) / 32 * 4 gives 12 bytes.
  const size_t stride = (24 * static_cast<size_t>(picture.width()) + 31) / 32 * 4;
  const size_t table = entry_size * layout.table_entries;
  const size_t size = layout.header_size + table + stride * picture.height();
  // The zero fill also supplies the header fields not written below, such as the compression field
  // at offset 16, where 0 means uncompressed.
  std::vector<uint8_t> b(size, 0);
  Put32(b, 0, layout.header_size);
  if (core) {
    Put16(b, 4, static_cast<uint16_t>(picture.width()));
    Put16(b, 6, static_cast<uint16_t>(picture.height()));
    Put16(b, 8, 1);
    Put16(b, 10, layout.bit_count);
  } else {
    int32_t height = static_cast<int32_t>(picture.height());
    Put32(b, 4, picture.width());
    // A negative height is stored as two's complement, so 2 rows become 0xFFFFFFFE. Only the sign
    // changes; the rows below keep their order.
    Put32(b, 8, static_cast<uint32_t>(layout.top_down ? -height : height));
    Put16(b, 12, 1);
    Put16(b, 14, layout.bit_count);
    Put32(b, 20, static_cast<uint32_t>(stride * picture.height()));
    Put32(b, 24, 2835);
    Put32(b, 28, 2835);
    // Independent of table_entries, so a test can make the header claim a different number of
    // colours than the block stores.
    Put32(b, 32, layout.clr_used);
  }
  // A colour table whose entries are recognisable, so that a reader that
  // takes them for pixels gives visibly wrong results.
  for (size_t i = 0; i < table; ++i) b[layout.header_size + i] = static_cast<uint8_t>(0xA5 ^ i);
  size_t at = layout.header_size + table;
  for (uint32_t y = 0; y < picture.height(); ++y, at += stride) {
    for (uint32_t x = 0; x < picture.width(); ++x) {
      const Rgb& p = picture.at(x, y);
      b[at + 3 * x] = p.blue;
      b[at + 3 * x + 1] = p.green;
      b[at + 3 * x + 2] = p.red;
    }
    // Padding bytes that are not 0, so that a method reading them shows.
    for (size_t k = 3 * static_cast<size_t>(picture.width()); k < stride; ++k) b[at + k] = 0xEE;
  }
  // Done last, so the header still describes the full picture while the block is shorter or
  // longer. A cut larger than the DIB leaves no bytes.
  if (layout.size_adjust < 0) {
    size_t cut = static_cast<size_t>(-layout.size_adjust);
    b.resize(cut > b.size() ? 0 : b.size() - cut);
  } else {
    b.resize(b.size() + static_cast<size_t>(layout.size_adjust), 0);
  }
  return b;
}

HGLOBAL BlockFromBytes(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block == nullptr) throw std::runtime_error("no block for a test DIB");
  // A movable block of size 0 has no memory to lock, so the copy is skipped.
  if (!bytes.empty()) {
    void* p = GlobalLock(block);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

HGLOBAL MakeDib(const Picture& picture, const Layout& layout) {
  return BlockFromBytes(DibBytes(picture, layout));
}

// Copies everything GlobalSize reports and unlocks again. The block stays the caller's to free,
// and the view remains usable afterwards.
DibView::DibView(HGLOBAL block) {
  size_t size = GlobalSize(block);
  const void* p = GlobalLock(block);
  if (p == nullptr) throw std::runtime_error("result block cannot be locked");
  bytes_.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
  GlobalUnlock(block);
}

DibView::DibView(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

uint32_t DibView::Field32(size_t offset) const {
  if (offset + 4 > bytes_.size()) throw std::out_of_range("header field");
  return le::Get32(bytes_, offset);
}

uint16_t DibView::Field16(size_t offset) const {
  if (offset + 2 > bytes_.size()) throw std::out_of_range("header field");
  return le::Get16(bytes_, offset);
}

uint32_t DibView::stride() const {
  return (bit_count() * static_cast<uint32_t>(width()) + 31) / 32 * 4;
}

RGBQUAD DibView::Entry(uint32_t i) const {
  // The table starts right after the 40-byte header. The limit checked is the end of the bytes,
  // not clr_used().
  size_t at = 40 + 4 * static_cast<size_t>(i);
  if (at + 4 > bytes_.size()) throw std::out_of_range("colour table entry");
  RGBQUAD q;
  q.rgbBlue = bytes_[at];
  q.rgbGreen = bytes_[at + 1];
  q.rgbRed = bytes_[at + 2];
  q.rgbReserved = bytes_[at + 3];
  return q;
}

// Takes clr_used() literally: 2 entries put the pixels at 48, and 0 puts them at 40, with no
// implied full table.
size_t DibView::PixelOffset() const { return 40 + 4 * static_cast<size_t>(clr_used()); }

uint8_t DibView::RowByte(uint32_t y, uint32_t offset) const {
  size_t at = PixelOffset() + static_cast<size_t>(y) * stride() + offset;
  if (at >= bytes_.size()) throw std::out_of_range("pixel byte");
  return bytes_[at];
}

uint32_t DibView::Index(uint32_t x, uint32_t y) const {
  switch (bit_count()) {
    case 8: return RowByte(y, x);
    // The left pixel is in the high bits: bytes 0x1F 0x20 hold indices 1, 15, 2. At 1 bit, x = 0
    // is bit 7 of the first byte and x = 8 is bit 7 of the second.
    case 4: return (RowByte(y, x / 2) >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
    case 1: return (RowByte(y, x / 8) >> (7 - x % 8)) & 1;
    default: throw std::logic_error("unexpected bit count");
  }
}

Rgb DibView::Color(uint32_t x, uint32_t y) const {
  RGBQUAD q = Entry(Index(x, y));
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

std::vector<uint8_t> PaletteRecord(const std::vector<Rgb>& colors, int64_t count,
                                   size_t min_entries) {
  // Space and count are separate: 2 colours with min_entries 256 make 4 + 4 * 256 = 1028 bytes,
  // yet the count field says 2 by default.
  size_t entries = colors.size() < min_entries ? min_entries : colors.size();
  std::vector<uint8_t> b(4 + 4 * entries, 0);
  Put32(b, 0, static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(colors.size()) : count));
  for (size_t i = 0; i < colors.size(); ++i) {
    b[4 + 4 * i] = colors[i].blue;
    b[5 + 4 * i] = colors[i].green;
    b[6 + 4 * i] = colors[i].red;
  }
  return b;
}

std::string Digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
  // Sixteen hex digits and the terminator; the zero padding keeps every digest the same length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace dib
