// A build without libjpeg, giflib, libtiff and libwebp (the Windows build):
// those formats are still recognised by their first bytes, and refused
// plainly.

#include "tool/errors.h"
#include "tool/gif_io.h"
#include "tool/jpeg_io.h"
#include "tool/tiff_io.h"
#include "tool/webp_io.h"

namespace tool {

namespace {

// Joins the format's name and the missing library's into the one sentence the four readers share.
std::string Why(const char* format, const char* library) {
  return std::string(format) + " pictures are not supported by this build of duviza (it was built without " +
         library + "); convert the picture to BMP first";
}

}  // namespace

// These four answers must agree with the functions below: each says no, and each reader throws
// whatever it is given.
bool JpegSupported() { return false; }
bool GifSupported() { return false; }
bool TiffSupported() { return false; }
bool WebpSupported() { return false; }

// The bytes and options are ignored; the name is used so that the error tells which input was
// refused.
DecodedPicture ReadJpeg(const ByteBuffer&, const std::string& name, const ReadOptions&) {
  throw InputError(name, Why("JPEG", "libjpeg"));
}
DecodedPicture ReadGif(const ByteBuffer&, const std::string& name, const ReadOptions&) {
  throw InputError(name, Why("GIF", "giflib"));
}
DecodedPicture ReadTiff(const ByteBuffer&, const std::string& name, const ReadOptions&) {
  throw InputError(name, Why("TIFF", "libtiff"));
}
DecodedPicture ReadWebp(const ByteBuffer&, const std::string& name, const ReadOptions&) {
  throw InputError(name, Why("WebP", "libwebp"));
}

// A usage error, unlike the readers: the input may be sound, and it is the requested output that
// cannot be made.
std::vector<uint8_t> IndexedGif(const IndexedPicture&, const RowProgress&) {
  throw UsageError("GIF output is not supported by this build of duviza (it was built without giflib); "
                   "name a .bmp output");
}

}  // namespace tool
