// PNG files, through libpng.  The Windows build has no libpng: there every
// call answers that PNG is not supported (png_unavailable.cc).
#ifndef TOOL_PNG_IO_H
#define TOOL_PNG_IO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tool/picture.h"

namespace tool {

// What the header of a PNG file said, for `duviza info`.
struct PngInfo {
  uint32_t width = 0, height = 0;
  int bit_depth = 0;
  std::string color_type;   // "RGB", "RGBA", "grey", "grey + alpha", "palette"
  bool interlaced = false;
  bool transparency = false;  // an alpha channel or a tRNS chunk
};

struct DecodedPng {
  TruePicture picture;       // alpha composited onto the background
  std::vector<Rgb> palette;  // the PLTE entries of a palette picture
  uint32_t used_entries = 0; // how many of them the pixels use
  PngInfo info;
};

// False in a build without libpng.
bool PngSupported();

// True when `file` starts with the PNG signature.
bool LooksLikePng(const ByteBuffer& file);

// Decodes any PNG: every colour type and bit depth, interlaced or not.
// 16-bit samples are scaled to 8 bits; alpha (and tRNS) is composited onto
// `background`.  A libpng error (a broken chunk, a truncated file) throws an
// input error naming `name` with libpng's message.
DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, Rgb background);

// The picture as a palette PNG at 1, 2, 4 or 8 bits per pixel, the smallest
// depth that holds its colour-table entries.
std::vector<uint8_t> IndexedPng(const IndexedPicture& picture);

// The picture as an 8-bit RGB PNG.
std::vector<uint8_t> TruePng(const TruePicture& picture);

}  // namespace tool

#endif  // TOOL_PNG_IO_H
