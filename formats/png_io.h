// PNG files, through libpng.  The Windows build has no libpng: there these
// calls are answered through the Windows Imaging Component (wic_io.cc).
#ifndef FORMATS_PNG_IO_H
#define FORMATS_PNG_IO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/picture_metadata.h"
#include "formats/read_limits.h"

namespace formats {

// What the header of a PNG file said, for `duviza info`.
struct PngInfo {
  uint32_t width = 0, height = 0;
  int bit_depth = 0;
  std::string color_type;   // "RGB", "RGBA", "grey", "grey + alpha", "palette"
  bool interlaced = false;
  bool transparency = false;  // an alpha channel or a tRNS chunk
};

struct DecodedPng {
  TruePicture picture;       // alpha composited onto the background, or kept (ReadOptions)
  std::vector<Rgb> palette;  // the PLTE entries of a palette picture
  uint32_t used_entries = 0; // how many of them the pixels use
  PngInfo info;
  // Its colour chunks, text, EXIF and XMP (within formats/metadata_budget.h).
  PictureMetadata metadata;
  std::vector<std::string> notes;  // metadata dropped at the budget
};

// False in a build without libpng.
bool PngSupported();

// True when `file` starts with the PNG signature.
bool LooksLikePng(const ByteBuffer& file);

// Decodes any PNG: every colour type and bit depth, interlaced or not.
// 16-bit samples are scaled to 8 bits; alpha (and tRNS) is composited onto
// the background, or with options.keep_alpha kept as the picture's alpha
// plane (RGBA, grey + alpha, and palette or grey or RGB with tRNS).  The rows are decoded one at a time into memory that grows
// with them (an interlaced picture's as its first pass reaches them), so a
// small file that declares a huge picture fails at its first missing row; a
// picture above `options.max_pixels` is refused from its header.  A libpng
// error (a broken chunk, a truncated file) throws an input error naming
// `name` with libpng's message; `options.progress` is told the rows decoded
// (of every pass), and it or a signal stops the decoding between rows.
DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, const ReadOptions& options);
// The same with the default limits.
DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, Rgb background);

// The compression level of the PNGs the tool writes (--png-level): zlib's
// 0 (stored) to 9, or kSmallestPngLevel for zopfli (formats/
// parallel_deflate.h).  Every level compresses in fixed pieces on up to
// `threads` cores, so level 9 costs about what level 2 did on one, and the
// bytes are the same for any thread count.
constexpr int kDefaultPngLevel = 9;
constexpr int kSmallestPngLevel = 10;

struct PngWriteOptions {
  int png_level = kDefaultPngLevel;  // 0 (store) to 9, or kSmallestPngLevel
  int threads = 1;                   // the most threads the compression uses
  // Keep the colour table in its order and every entry (a palette file,
  // whose order is part of what it says): the tRNS chunk then runs to the
  // last entry that is not opaque.
  bool keep_order = false;
  // Ancillary chunks to write as they are, each at its place (what the
  // input carried beside its pixels: formats/picture_metadata.h).
  std::vector<PngChunk> chunks;
  // zlib's allocator for an indexed PNG's compression (null: zlib's own),
  // so that memory running out in a worker can be tried.
  void* (*zalloc)(void* opaque, unsigned items, unsigned size) = nullptr;
  void (*zfree)(void* opaque, void* address) = nullptr;
  void* opaque = nullptr;
};

// The picture as a palette PNG at 1, 2, 4 or 8 bits per pixel, the smallest
// depth that holds the colour-table entries its pixels use (the others are
// left out).  The entries that are not opaque are written first, so that
// the tRNS chunk holds just those, and each group by how often it is used,
// the indices renumbered to match: the pixels are the same.  With
// options.keep_order every entry is kept in its order, and the tRNS chunk
// runs to the last entry that is not opaque.  Rows are unfiltered (indices
// are not samples) unless, at 8 bits, a sample of them compresses smaller
// with the entries in order of lightness and the rows filtered (one filter
// type for all, or each row's own).
// `progress` is told the rows encoded; it, or a signal,
// stops the encoding with a cancel error.  Out of memory (in any worker) is
// a resources error, never a broken file.
std::vector<uint8_t> IndexedPng(const IndexedPicture& picture,
                                const PngWriteOptions& options = PngWriteOptions(),
                                const RowProgress& progress = RowProgress());

// The picture as an 8-bit RGB PNG (adaptive filters: its rows are samples).
std::vector<uint8_t> TruePng(const TruePicture& picture,
                             const PngWriteOptions& options = PngWriteOptions(),
                             const RowProgress& progress = RowProgress());

}  // namespace formats

#endif  // FORMATS_PNG_IO_H
