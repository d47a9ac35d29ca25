// Pictures in files: BMP, PNG, JPEG, GIF, TIFF, WebP and PPM/PGM in, each
// told by the file's first bytes and never by its name; BMP, PNG or GIF
// out, chosen by the output's extension (or by name, for standard output).
#ifndef FORMATS_PICTURE_FILES_H
#define FORMATS_PICTURE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/decoded_picture.h"
#include "formats/file_io.h"
#include "formats/picture.h"
#include "formats/picture_formats.h"
#include "formats/png_io.h"
#include "formats/read_limits.h"

namespace formats {

// The format of an output named `path`: .bmp (or .dib), .png or .gif.  A
// usage error for any other extension, and for a format this build cannot
// write.
PictureFormat OutputFormatOf(const std::string& path);

// The format named `name` ("bmp", "png", "gif", in any case), for an output
// whose name says nothing (standard output); false for none.
bool OutputFormatNamed(const std::string& name, PictureFormat* format);

struct WriteOptions {
  PngWriteOptions png;  // --png-level, and the chunks kept beside the pixels
  std::vector<std::string> gif_comments;  // a GIF's comment extensions
  // Told how far the encoding (or, for a BMP, the writing) has come; its
  // answer, and Ctrl-C, stop it with a cancel error before the output is
  // put in place.
  RowProgress progress;
};

// True when `bytes` start like a picture of a format the tool knows (it may
// still be one this build cannot decode).
bool LooksLikePicture(const ByteBuffer& bytes);

// What bytes that start like no picture are told, wherever they are met:
// "not a picture duviza reads: neither a BMP nor a PNG file, nor ... (unknown
// magic bytes)".
const std::string& NotAPictureText();

// The limits for reading a picture file under `options`: the size bound,
// and a refusal of a non-regular input that does not start like a picture.
InputLimits PictureInputLimits(const ReadOptions& options);

// Decodes a picture held in memory, the format told by its first bytes.
// Errors name `name`.
DecodedPicture DecodePicture(ByteBuffer bytes, const std::string& name, const ReadOptions& options);

// Reads and decodes the picture in `path` ("-": standard input).
DecodedPicture ReadPictureFile(const std::string& path, const ReadOptions& options);

// Reads a picture as 24 bits, alpha composited on `background`, under the
// default limits.
TruePicture ReadPicture(const std::string& path, Rgb background);

// What a BMP of a picture with alpha is flattened onto: a BMP's colour
// table holds no alpha (the tool says so on stderr, naming the file).
constexpr Rgb kBmpBackdrop = Rgb{255, 255, 255};

// The bytes of a reduced picture: the DIB behind a file header (a picture
// with alpha flattened onto kBmpBackdrop), an indexed PNG of the smallest
// depth that holds the table entries its pixels use (with tRNS for alpha,
// options.png.keep_order keeping the whole table in order), or a GIF (one
// transparent index for alpha).
std::vector<uint8_t> EncodeIndexed(const IndexedPicture& picture, PictureFormat format,
                                   const WriteOptions& options = WriteOptions());

// Writes a reduced picture; an encoder's error names the file.
void WriteIndexed(OutputFile* file, const IndexedPicture& picture, PictureFormat format,
                  const WriteOptions& options = WriteOptions());

// Writes a 24-bit picture (BMP or PNG; a GIF cannot hold one).
void WriteTrue(OutputFile* file, const TruePicture& picture, PictureFormat format,
               const WriteOptions& options = WriteOptions());

// Throws an output error naming `output` unless a picture of width x height
// could be written and read back under `options` (the same limits as the
// readers'): for what the tool makes itself, a contact sheet.
void CheckOutputSize(const std::string& output, uint64_t width, uint64_t height,
                     const ReadOptions& options);

// The file name without its folder.
std::string BaseName(const std::string& path);

}  // namespace formats

#endif  // FORMATS_PICTURE_FILES_H
