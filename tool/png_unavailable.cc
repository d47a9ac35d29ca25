// The Windows build: there is no libpng for it, so PNG is refused plainly.

#include "tool/errors.h"
#include "tool/png_io.h"

namespace tool {

namespace {

// One text for reading and writing; it names the way out, BMP.
const char kWhy[] =
    "PNG files are not supported by this build of duviza (it was built without libpng); "
    "use BMP files";

}  // namespace

// OutputFormatOf asks this first, so a .png output is refused while only its name is known.
bool PngSupported() { return false; }

// Recognises PNG without the library, so that ReadPicture reaches ReadPng's explanation instead of
// reporting unknown magic bytes.
bool LooksLikePng(const ByteBuffer& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8) return false;
  for (int i = 0; i < 8; ++i)
    if (file[i] != kSignature[i]) return false;
  return true;
}

DecodedPng ReadPng(const ByteBuffer&, const std::string& name, const ReadOptions&) {
  throw InputError(name, kWhy);
}

DecodedPng ReadPng(const ByteBuffer&, const std::string& name, Rgb) { throw InputError(name, kWhy); }

// Asking for PNG output is a usage error, whereas a PNG input is reported as an input error under
// its file name.
std::vector<uint8_t> IndexedPng(const IndexedPicture&, const PngWriteOptions&, const RowProgress&) {
  throw UsageError(kWhy);
}

std::vector<uint8_t> TruePng(const TruePicture&, const PngWriteOptions&, const RowProgress&) {
  throw UsageError(kWhy);
}

}  // namespace tool
