// What the readers accept: the options every picture reader takes, and the
// limits that keep a small hostile file from costing much.
//
// A picture header can declare any size; a decompression bomb is a small
// file whose header declares a huge picture.  The readers hold three lines
// against it:
// - a declared size above `max_pixels` is refused before anything is
//   allocated (the default, kDefaultMaxPixels, is 2^28 = 268,435,456 pixels,
//   a 16384 x 16384 picture: 768 MiB of 24-bit rows);
// - below it, nothing proportional to the declared size is allocated before
//   the file has shown data that could fill it: every reader decodes row by
//   row into a RowStore, which grows with the rows decoded;
// - what is read from a file is bounded (MaxPictureFileBytes), and a file
//   that does not start like a picture is refused after its first block, so
//   that /dev/zero or an endless pipe ends quickly.
#ifndef FORMATS_READ_LIMITS_H
#define FORMATS_READ_LIMITS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "formats/picture.h"
#include "formats/row_progress.h"

namespace formats {

constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

struct ReadOptions {
  // The colour that transparent pixels are composited onto, and that pixels
  // a file leaves undefined (an RLE skip, a GIF frame smaller than its
  // screen) take.
  Rgb background = Rgb{255, 255, 255};
  // Keep alpha instead: the picture's colours straight and its alpha plane
  // beside them (readers of formats without alpha, and a picture whose
  // every alpha is 255, give no plane).  Pixels a file leaves undefined are
  // then clear.
  bool keep_alpha = false;
  // The largest picture accepted, in pixels (--max-pixels).
  uint64_t max_pixels = kDefaultMaxPixels;
  // Told how far the decoding has come; its answer, and Ctrl-C, stop it
  // with a cancel error.
  RowProgress progress;
  // The page of a multi-page TIFF to read, 0 for the first (--frame).
  uint32_t page = 0;
};

// Throws an input error naming `name` unless width x height is a picture the
// reader may decode: at least one pixel, at most kMaxSide a side and at most
// `options.max_pixels` pixels.
void CheckDeclaredSize(const std::string& name, uint64_t width, uint64_t height,
                       const ReadOptions& options);

// The most bytes read from a picture file: what the largest uncompressed
// picture of `options.max_pixels` pixels could need (4 bytes a pixel, as a
// 32-bit BMP), plus room for headers and metadata.
uint64_t MaxPictureFileBytes(const ReadOptions& options);

// The most bytes read from a palette file: far more than 65535 colours in
// any text form need.
constexpr uint64_t kMaxPaletteFileBytes = uint64_t{16} << 20;

}  // namespace formats

#endif  // FORMATS_READ_LIMITS_H
