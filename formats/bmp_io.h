// BMP files: reading every layout a BMP may have into a 24-bit picture, and
// writing a packed DIB behind its file header.
#ifndef FORMATS_BMP_IO_H
#define FORMATS_BMP_IO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/read_limits.h"

namespace formats {

// What the headers of a BMP file said, for `duviza info`.
struct BmpInfo {
  uint32_t header_size = 0;
  std::string header_kind;       // "BITMAPINFOHEADER (40 bytes)", ...
  uint32_t width = 0, height = 0;
  bool top_down = false;
  uint16_t bits = 0;
  std::string compression;       // "BI_RGB", "BI_RLE8", ...
  bool alpha = false;            // an alpha channel was present and used
};

struct DecodedBmp {
  TruePicture picture;           // alpha composited onto the background
  std::vector<Rgb> palette;      // the colour table of a picture of 1 to 8 bits
  uint32_t used_entries = 0;     // how many of its entries the pixels use
  BmpInfo info;
};

// True when `file` starts with the BMP magic "BM".
bool LooksLikeBmp(const ByteBuffer& file);

// Decodes a BMP file: core, OS/2 2.x, info, V2 to V5 headers; 1, 2, 4, 8,
// 16, 24 and 32 bits per pixel; BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS and
// BI_ALPHABITFIELDS; bottom-up and top-down.  Every field is checked against
// the file's size before it is used; a malformed file throws an input error
// naming `name` and what is wrong.  Pixels an RLE picture skips, and the
// transparent part of a picture with alpha, take the background colour.
// The unused bits of a BI_RGB 16- or 32-bit pixel are ignored; only a
// header that declares an alpha mask gives alpha.  A picture larger than
// `options.max_pixels` is refused from its header; an RLE picture's rows
// are allocated as its data reaches them, and one that leaves most of its
// pixels undefined is refused.  A plain 24-bit bottom-up file becomes the
// picture without a copy.
DecodedBmp ReadBmp(ByteBuffer file, const std::string& name, const ReadOptions& options);
// The same with the default limits.
DecodedBmp ReadBmp(ByteBuffer file, const std::string& name, Rgb background);

// The 14-byte BITMAPFILEHEADER of a BMP file holding the packed DIB `dib`
// (of `size` bytes) unchanged behind it.  The pixel offset is worked out from
// the DIB's header and colour table.
std::vector<uint8_t> BmpFileHeader(const uint8_t* dib, size_t size);

// A packed 8-bit DIB of `indices` (width × height, rows from the top) over
// `palette` (at most 256 entries).
ByteBuffer IndexedDib(uint32_t width, uint32_t height, const std::vector<Rgb>& palette,
                      const std::vector<uint8_t>& indices);

}  // namespace formats

#endif  // FORMATS_BMP_IO_H
