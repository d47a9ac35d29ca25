// Picture files of the formats the tool reads through libraries (JPEG, GIF,
// TIFF, WebP) and of PPM, written here through the libraries' own encoders
// or laid out by hand, never through the tool's code, so that a fault in a
// reader cannot hide behind the same fault in the fixture.  Pictures are
// dib::Picture, row 0 at the top.
#ifndef TESTS_FORMATS_FORMAT_FIXTURES_H
#define TESTS_FORMATS_FORMAT_FIXTURES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/byte_buffer.h"
#include "tests/support/dib_builder.h"

namespace format_test {

using Bytes = std::vector<uint8_t>;

// `bytes` as the buffer the readers take.
formats::ByteBuffer Buffer(const Bytes& bytes);
using dib::Picture;

struct JpegLayout {
  bool progressive = false;
  bool grey = false;
  int quality = 100;
  int orientation = 0;          // an APP1 Exif block with this orientation tag when not 0
  bool big_endian_exif = false; // its TIFF structure in Motorola order
  Bytes icc_profile = {};       // written in APP2 pieces (libjpeg's own writer) when not empty
  std::string comment = {};     // a COM segment when not empty
  // CMYK samples (libjpeg writes the Adobe marker, so they are stored as
  // 255 minus each ink): each pixel's red, green, blue and (red + blue) / 2
  // as its c, m, y, k.
  bool cmyk = false;
};

// An EXIF block (no "Exif\0\0"): a TIFF header and IFD0 of one entry, the
// orientation tag.
Bytes ExifBlock(int orientation, bool big_endian);
Bytes JpegFile(const Picture& picture, const JpegLayout& layout);

struct GifFrame {
  std::vector<uint8_t> indices;  // width x height, rows from the top
  uint32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
  int delay = 0;                 // hundredths of a second
  int disposal = 0;              // 0 to 3
  std::vector<dib::Rgb> local = {};  // a local colour table when not empty
};
// A GIF89a of `frames` on a screen of width x height over `palette` (2, 4,
// ... 256 entries), with a NETSCAPE2.0 loop count unless `loop` < 0.  A
// graphics control block goes before each frame with a transparent index,
// a delay or a disposal.
Bytes GifFile(uint32_t width, uint32_t height, const std::vector<dib::Rgb>& palette,
              const std::vector<GifFrame>& frames, int loop = -1);

enum class TiffKind { kRgb, kRgba, kGrey16, kPalette4, kTiledRgb, kMinIsWhite1 };
// A TIFF of `picture` (grey kinds take the red channel; kPalette4 takes the
// index of each pixel's colour in `palette`), LZW-compressed, with `pages`
// pages (the later ones copies).
Bytes TiffFile(const Picture& picture, TiffKind kind, const std::vector<dib::Rgb>& palette = {},
               const std::vector<uint8_t>& alpha = {}, int pages = 1, int orientation = 0);

// A lossless WebP (alpha when `alpha` is not empty).
Bytes WebpLossless(const Picture& picture, const std::vector<uint8_t>& alpha = {});

// "P6" binary or "P3" plain PPM text with a comment in its header.
Bytes PpmFile(const Picture& picture, bool binary, int maxval = 255);

}  // namespace format_test

#endif  // TESTS_FORMATS_FORMAT_FIXTURES_H
