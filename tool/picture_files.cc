/*
 * Connects picture files with the BMP and PNG code. Reading goes by the content of the file,
 * whatever its name; writing goes by a format that OutputFormatOf derives from the name
 * beforehand. The two writers send a BMP straight from the picture's memory, but build a whole PNG
 * before passing it on.
 */
#include "tool/picture_files.h"

#include "tool/bmp_io.h"
#include "tool/errors.h"
#include "tool/file_io.h"
#include "tool/png_io.h"

namespace tool {

PictureFormat OutputFormatOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == "bmp" || ext == "dib") return PictureFormat::kBmp;
  if (ext == "png") {
    if (!PngSupported())
      throw UsageError(path + ": PNG output is not supported by this build of duviza (it was "
                              "built without libpng); name a .bmp output");
    return PictureFormat::kPng;
  }
  throw UsageError(path + ": cannot tell the output format from the extension (use .bmp or .png)");
}

TruePicture ReadPicture(const std::string& path, Rgb background) {
  ByteBuffer bytes = ReadWholeFile(path);
  // The buffer is given away only once the BMP test has succeeded, so the tests below still see
  // its bytes.
  if (LooksLikeBmp(bytes)) return std::move(ReadBmp(std::move(bytes), path, background).picture);
  if (LooksLikePng(bytes)) return ReadPng(bytes, path, background).picture;
  if (bytes.empty()) throw InputError(path, "the file is empty");
  throw InputError(path, "neither a BMP nor a PNG file (unknown magic bytes)");
}

namespace {

// The DIB as it is behind its file header, written straight from where it
// lies.
void WriteBmp(OutputFile* file, const uint8_t* dib, size_t size) {
  file->Write(BmpFileHeader(dib, size));
  file->Write(dib, size);
}

}  // namespace

void WriteIndexed(OutputFile* file, const IndexedPicture& picture, PictureFormat format) {
  // The PNG is complete before Write is called, so an encoding error throws before any of it
  // reaches the file.
  if (format == PictureFormat::kBmp) WriteBmp(file, picture.dib_data(), picture.dib_size());
  else file->Write(IndexedPng(picture));
}

void WriteTrue(OutputFile* file, const TruePicture& picture, PictureFormat format) {
  if (format == PictureFormat::kBmp) WriteBmp(file, picture.dib_data(), picture.dib_size());
  else file->Write(TruePng(picture));
}

std::string BaseName(const std::string& path) {
  // Either slash counts: "a/b\c.bmp" gives "c.bmp", and a path ending in a slash gives an empty
  // name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tool
