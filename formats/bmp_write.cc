// Writing BMP files: a packed DIB behind a BITMAPFILEHEADER.

#include <cstring>

#include "formats/bmp_io.h"
#include "formats/byte_order.h"

namespace formats {

std::vector<uint8_t> BmpFileHeader(const uint8_t* dib, size_t size) {
  // Only DIBs the tool made or checked come here: a 40-byte header whose
  // colour table holds biClrUsed entries (or none, at 24 bits).
  const uint32_t bits = Get16(dib + 14);
  uint32_t entries = Get32(dib + 32);
  if (entries == 0 && bits <= 8) entries = 1u << bits;
  std::vector<uint8_t> header(14, 0);
  header[0] = 'B';
  header[1] = 'M';
  Put32(header.data() + 2, static_cast<uint32_t>(14 + size));
  Put32(header.data() + 10, 14 + 40 + 4 * entries);
  return header;
}

ByteBuffer IndexedDib(uint32_t width, uint32_t height, const std::vector<Rgb>& palette,
                      const std::vector<uint8_t>& indices) {
  const size_t stride = static_cast<size_t>(DibStride(width, 8));
  const size_t table = 4 * palette.size();
  ByteBuffer dib(40 + table + stride * height);
  std::memset(dib.data(), 0, dib.size());
  uint8_t* h = dib.data();
  Put32(h, 40);
  Put32(h + 4, width);
  Put32(h + 8, height);
  Put16(h + 12, 1);
  Put16(h + 14, 8);
  Put32(h + 20, static_cast<uint32_t>(stride * height));
  Put32(h + 32, static_cast<uint32_t>(palette.size()));
  Put32(h + 36, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    uint8_t* q = h + 40 + 4 * i;
    q[0] = palette[i].blue;
    q[1] = palette[i].green;
    q[2] = palette[i].red;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = h + 40 + table + static_cast<size_t>(height - 1 - y) * stride;
    for (uint32_t x = 0; x < width; ++x) row[x] = indices[static_cast<size_t>(y) * width + x];
  }
  return dib;
}

}  // namespace formats
