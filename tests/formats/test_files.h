// Picture and palette files for the tool's tests, written and read here
// without any of the tool's code, so that a fault in the tool's readers or
// writers cannot hide behind the same fault in the test.
//
// Pictures are dib::Picture in display order here: row 0 is the top row.
#ifndef TESTS_FORMATS_TEST_FILES_H
#define TESTS_FORMATS_TEST_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/dib_builder.h"

namespace tool_test {

using dib::Picture;
using dib::Rgb;

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

struct BmpLayout {
  uint32_t header_size = 40;  // 12, 40, 108 (V4) or 124 (V5)
  uint16_t bits = 24;         // 1, 2, 4, 8, 16, 24 or 32
  uint32_t compression = kBiRgb;
  bool top_down = false;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha: BI_BITFIELDS
  std::vector<Rgb> palette;          // the colour table at 8 bits or fewer
  uint32_t clr_used = 0;
  std::vector<uint8_t> alpha;        // per pixel, for a mask with alpha
};

// A BMP file of `picture`.  At 8 bits or fewer every pixel's colour must be
// in the palette; 16- and 32-bit pixels keep the top bits of each channel.
std::vector<uint8_t> BmpFile(const Picture& picture, const BmpLayout& layout);

// A BMP file of the 24-bit DIB the DIB builder makes of `picture`: the
// library's own input form behind a 14-byte file header.
std::vector<uint8_t> BmpOfPicture(const Picture& picture);

enum class PngKind { kRgb, kRgba, kGrey, kGreyAlpha, kPalette };

struct PngLayout {
  PngKind kind = PngKind::kRgb;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<Rgb> palette;          // kPalette
  std::vector<uint8_t> palette_alpha;  // kPalette: a tRNS chunk when not empty
  std::vector<uint8_t> alpha;        // kRgba, kGreyAlpha: per pixel
};

// A PNG file of `picture` (grey kinds take the red channel).
std::vector<uint8_t> PngFile(const Picture& picture, const PngLayout& layout);

struct PngHeader {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  size_t palette_entries = 0;
};

// The IHDR fields and the PLTE size, read from the chunks.
PngHeader ReadPngHeader(const std::vector<uint8_t>& png);

// The pixels of a PNG, through libpng's simplified reader.
Picture DecodePng(const std::vector<uint8_t>& png);

// The packed DIB of a BMP file; the test fails unless the file header is
// sound (magic, size, pixel offset behind the colour table).
std::vector<uint8_t> DibOfBmp(const std::vector<uint8_t>& bmp);

// Colour (x, y) of a bottom-up result DIB, y from the top.
Rgb DisplayColor(const dib::DibView& view, uint32_t x, uint32_t y);

// A GIMP palette file's text.
std::string GimpPalette(const std::vector<Rgb>& colors);

// The squared distance of two colours, and the smallest from `c` to any of
// `palette`.
int Distance2(const Rgb& a, const Rgb& b);
int NearestDistance2(const Rgb& c, const std::vector<Rgb>& palette);

// The colour table of a result DIB.
std::vector<Rgb> TableOf(const dib::DibView& view);

}  // namespace tool_test

#endif  // TESTS_FORMATS_TEST_FILES_H
