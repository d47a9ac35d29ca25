/*
 * Finds and unpacks the rows of a DIB into one index byte per pixel, and settles how colour-table
 * entries that are not opaque are numbered. PackedRow locates a row whichever way up the DIB is
 * stored; UnpackRow reads through it, and both UnpackGifRow and TranslucentFirst start from
 * UnpackRow's bytes. The source picture is only read: TranslucentFirst builds its result in a
 * copy.
 */
#include "formats/indexed_rows.h"

#include <cstring>
#include <vector>

#include "formats/byte_order.h"

namespace formats {

const uint8_t* PackedRow(const IndexedPicture& picture, uint32_t y) {
  // The picture checked its DIB when it was made: a 40-byte header, then as
  // many table entries as its palette has, then every row.
  const uint8_t* dib = picture.dib_data();
  const bool top_down = static_cast<int32_t>(Get32(dib + 8)) < 0;
  const size_t stride = static_cast<size_t>(DibStride(picture.width(), picture.bits()));
  // A negative height marks rows stored from the top. Otherwise the last row comes first: at
  // height 10, row 0 is stored row 9.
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
    // Any depth but 8 and 4 is read as 1 bit: pixel 9 is bit 6 of byte 1.
    default:
      for (uint32_t x = 0; x < width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
      break;
  }
}

int GifTransparentIndex(const IndexedPicture& picture) {
  for (size_t i = 0; i < picture.alphas().size(); ++i)
    if (picture.alphas()[i] < 128) return static_cast<int>(i);
  return -1;
}

bool GifRoundsAlpha(const IndexedPicture& picture) {
  for (uint8_t a : picture.alphas())
    if (a != 0 && a != 255) return true;
  return false;
}

void UnpackGifRow(const IndexedPicture& picture, uint32_t y, uint8_t* out) {
  UnpackRow(picture, y, out);
  const int transparent = GifTransparentIndex(picture);
  if (transparent < 0) return;
  // Entries below half opacity merge into one index: with alphas 255, 0, 100, index 2 becomes 1.
  for (uint32_t x = 0; x < picture.width(); ++x)
    if (picture.AlphaOf(out[x]) < 128) out[x] = static_cast<uint8_t>(transparent);
}

size_t TranslucentEntries(const IndexedPicture& picture) {
  size_t count = 0;
  for (uint8_t a : picture.alphas()) count += a != 255;
  return count;
}

IndexedPicture TranslucentFirst(const IndexedPicture& picture) {
  const size_t entries = picture.palette().size();
  std::vector<uint8_t> order(entries);
  // Opaque entries are numbered from where the others end: alphas 255, 0, 255, 128 start back at 2
  // and give order 2, 0, 3, 1 (old index to new).
  size_t front = 0, back = TranslucentEntries(picture);
  for (size_t i = 0; i < entries; ++i)
    order[i] = static_cast<uint8_t>(picture.AlphaOf(static_cast<uint32_t>(i)) != 255 ? front++ : back++);
  ByteBuffer dib(picture.dib_size());
  std::memcpy(dib.data(), picture.dib_data(), picture.dib_size());
  std::vector<uint8_t> alphas(entries);
  for (size_t i = 0; i < entries; ++i) {
    std::memcpy(dib.data() + 40 + 4 * order[i], picture.dib_data() + 40 + 4 * i, 4);
    alphas[order[i]] = picture.AlphaOf(static_cast<uint32_t>(i));
  }
  // Rows renumbered in place in the copy, at the picture's own depth.
  const bool top_down = static_cast<int32_t>(Get32(dib.data() + 8)) < 0;
  const size_t stride = static_cast<size_t>(DibStride(picture.width(), picture.bits()));
  std::vector<uint8_t> row(picture.width() + 8);
  for (uint32_t y = 0; y < picture.height(); ++y) {
    UnpackRow(picture, y, row.data());
    const size_t stored = top_down ? y : picture.height() - 1 - y;
    uint8_t* to = dib.data() + 40 + 4 * entries + stored * stride;
    // The packed cases below OR their pixels in, so the old indices must be cleared first. The row
    // was unpacked from the source, not from this copy, so nothing is lost.
    std::memset(to, 0, stride);
    for (uint32_t x = 0; x < picture.width(); ++x) {
      const uint8_t index = order[row[x]];
      switch (picture.bits()) {
        case 8: to[x] = index; break;
        case 4: to[x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4)); break;
        default: to[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8)); break;
      }
    }
  }
  IndexedPicture out(std::move(dib), "a result in tRNS order");
  out.SetAlphas(std::move(alphas));
  return out;
}

}  // namespace formats
