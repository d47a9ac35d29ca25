/*
 * Finds the orientation value in EXIF metadata held in memory, overwrites it in place, and builds
 * the upright copy of a picture. One walk over the first TIFF directory serves reading and writing
 * alike, so both accept the same blocks. The JPEG and WebP walkers just locate the EXIF bytes and
 * hand them to that reader. A failed read comes out as 1, so callers need no error path.
 */
#include "formats/orientation.h"

#include <cstring>
#include <vector>

namespace formats {

namespace {

uint32_t Read16(const uint8_t* p, bool little) { return little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]; }

uint32_t Read32(const uint8_t* p, bool little) {
  return little ? Read16(p, true) | Read16(p + 2, true) << 16 : Read16(p, false) << 16 | Read16(p + 2, false);
}

}  // namespace

namespace {

// The orientation entry's value field in IFD0 (SHORT, one value), or null.
uint8_t* OrientationValue(uint8_t* block, size_t size, bool* little_endian) {
  if (block == nullptr) return nullptr;
  // TIFF offsets count from the byte-order mark, so the prefix must be stepped over before an
  // offset is used.
  if (size >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0) {
    block += 6;
    size -= 6;
  }
  if (size < 8) return nullptr;
  const bool little = block[0] == 'I' && block[1] == 'I';
  if (!little && !(block[0] == 'M' && block[1] == 'M')) return nullptr;
  if (Read16(block + 2, little) != 42) return nullptr;
  const uint32_t ifd = Read32(block + 4, little);
  // The first test keeps the subtraction from wrapping; the second leaves room for the two-byte
  // entry count.
  if (ifd > size || size - ifd < 2) return nullptr;
  const uint32_t entries = Read16(block + ifd, little);
  for (uint32_t i = 0; i < entries; ++i) {
    // 64-bit arithmetic keeps a huge offset from wrapping past the check. With the directory at 8,
    // entry 1 starts at 8 + 2 + 12 = 22 and needs 34 bytes.
    const uint64_t at = uint64_t{ifd} + 2 + 12 * uint64_t{i};
    if (at + 12 > size) return nullptr;
    uint8_t* entry = block + at;
    if (Read16(entry, little) != 0x0112) continue;
    // A single SHORT (type 3) sits inside the entry itself, at byte 8; other shapes end the
    // search.
    if (Read16(entry + 2, little) != 3 || Read32(entry + 4, little) != 1) return nullptr;
    *little_endian = little;
    return entry + 8;
  }
  return nullptr;
}

}  // namespace

bool SetExifOrientation(uint8_t* block, size_t size, int orientation) {
  bool little = false;
  uint8_t* value = OrientationValue(block, size, &little);
  if (value == nullptr) return false;
  // The low byte goes where the block's byte order wants it: 6 is 06 00 in an "II" block, 00 06 in
  // an "MM" one.
  value[little ? 0 : 1] = static_cast<uint8_t>(orientation);
  value[little ? 1 : 0] = 0;
  return true;
}

int ExifOrientation(const uint8_t* block, size_t size) {
  bool little = false;
  // Only read through: the pointer is not written.
  const uint8_t* value = OrientationValue(const_cast<uint8_t*>(block), size, &little);
  if (value == nullptr) return 1;
  const uint32_t v = Read16(value, little);
  return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

int WebpExifOrientation(const uint8_t* file, size_t size) {
  if (file == nullptr || size < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WEBP", 4) != 0)
    return 1;
  size_t at = 12;
  while (size - at >= 8) {
    const uint32_t length = Read32(file + at + 4, true);
    if (length > size - at - 8) return 1;
    if (std::memcmp(file + at, "EXIF", 4) == 0) return ExifOrientation(file + at + 8, length);
    // RIFF chunks are padded to even length: a 5-byte payload advances 8 + 5 + 1 = 14.
    at += 8 + static_cast<size_t>(length) + (length & 1);
    // The padding can carry the position one past the end, where the loop's unsigned subtraction
    // would wrap.
    if (at > size) return 1;
  }
  return 1;
}

int JpegExifOrientation(const uint8_t* file, size_t size) {
  if (file == nullptr || size < 4 || file[0] != 0xFF || file[1] != 0xD8) return 1;
  size_t at = 2;
  while (size - at >= 4) {
    if (file[at] != 0xFF) return 1;
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // fill bytes
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // the scan, or the end: no EXIF before it
    // The length counts its own two bytes but not the marker's, hence the step of 2 + length and
    // the EXIF size of length - 2.
    const uint32_t length = Read16(file + at + 2, false);
    if (length < 2 || length > size - at - 2) return 1;
    if (marker == 0xE1 && length >= 8 && std::memcmp(file + at + 4, "Exif\0\0", 6) == 0)
      return ExifOrientation(file + at + 4, length - 2);
    at += 2 + length;
  }
  return 1;
}

int FileOrientation(const uint8_t* file, size_t size) {
  if (size >= 2 && file[0] == 0xFF && file[1] == 0xD8) return JpegExifOrientation(file, size);
  return WebpExifOrientation(file, size);
}

TruePicture Oriented(const TruePicture& picture, int orientation) {
  const uint32_t w = picture.width(), h = picture.height();
  if (orientation < 2 || orientation > 8) {
    TruePicture copy(w, h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(copy.Row(y), picture.Row(y), 3 * static_cast<size_t>(w));
    copy.SetAlphaPlane(picture.alpha_plane());
    return copy;
  }
  const bool swapped = orientation >= 5;
  const uint32_t out_w = swapped ? h : w, out_h = swapped ? w : h;
  TruePicture out(out_w, out_h);
  // The alpha plane, when the picture keeps one, turns with the colours.
  std::vector<uint8_t> alpha(picture.has_alpha() ? size_t{out_w} * out_h : 0);
  for (uint32_t y = 0; y < out_h; ++y) {
    uint8_t* row = out.Row(y);
    for (uint32_t x = 0; x < out_w; ++x) {
      // The stored pixel shown at (x, y).
      uint32_t sx = x, sy = y;
      // Works backwards from each output pixel, so none is left unfilled. Under 6, a 3 by 2
      // picture becomes 2 by 3, and output (0, 0) takes stored (0, 1), the bottom left corner.
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::memcpy(row + 3 * static_cast<size_t>(x), picture.Row(sy) + 3 * static_cast<size_t>(sx), 3);
      if (!alpha.empty()) alpha[size_t{y} * out_w + x] = picture.Alpha(sx, sy);
    }
  }
  out.SetAlphaPlane(std::move(alpha));
  return out;
}

const char* OrientationName(int orientation) {
  switch (orientation) {
    case 2: return "mirrored left to right";
    case 3: return "turned half round";
    case 4: return "mirrored top to bottom";
    case 5: return "mirrored along its diagonal";
    case 6: return "turned a quarter clockwise";
    case 7: return "mirrored along its other diagonal";
    case 8: return "turned a quarter anticlockwise";
  }
  return "as stored";
}

}  // namespace formats
