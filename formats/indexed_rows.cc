#include "formats/indexed_rows.h"

#include <cstring>

#include "formats/byte_order.h"

namespace tool {

const uint8_t* PackedRow(const IndexedPicture& picture, uint32_t y) {
  // The picture checked its DIB when it was made: a 40-byte header, then as
  // many table entries as its palette has, then every row.
  const uint8_t* dib = picture.dib_data();
  const bool top_down = static_cast<int32_t>(Get32(dib + 8)) < 0;
  const size_t stride = static_cast<size_t>(DibStride(picture.width(), picture.bits()));
  const size_t stored = top_down ? y : picture.height() - 1 - y;
  return dib + 40 + 4 * picture.palette().size() + stored * stride;
}

void UnpackRow(const IndexedPicture& picture, uint32_t y, uint8_t* out) {
  const uint8_t* row = PackedRow(picture, y);
  const uint32_t width = picture.width();
  switch (picture.bits()) {
    case 8:
      std::memcpy(out, row, width);
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x) out[x] = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      break;
    default:
      for (uint32_t x = 0; x < width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
      break;
  }
}

}  // namespace tool
