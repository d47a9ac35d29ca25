// Pictures in files: BMP or PNG in, chosen by the file's first bytes; BMP
// or PNG out, chosen by the output's extension.
#ifndef TOOL_PICTURE_FILES_H
#define TOOL_PICTURE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tool/file_io.h"
#include "tool/picture.h"

namespace tool {

enum class PictureFormat { kBmp, kPng };

// The format of an output named `path`: .bmp (or .dib) or .png.  A usage
// error for any other extension, and for .png in a build without libpng.
PictureFormat OutputFormatOf(const std::string& path);

// Reads a BMP or PNG picture as 24 bits, alpha composited on `background`.
TruePicture ReadPicture(const std::string& path, Rgb background);

// Writes a reduced picture: the DIB behind a file header, or an indexed PNG
// of the smallest depth that holds its colour table.
void WriteIndexed(OutputFile* file, const IndexedPicture& picture, PictureFormat format);

// Writes a 24-bit picture.
void WriteTrue(OutputFile* file, const TruePicture& picture, PictureFormat format);

// The file name without its folder.
std::string BaseName(const std::string& path);

}  // namespace tool

#endif  // TOOL_PICTURE_FILES_H
