// The Windows build reads WebP through nothing: Windows has a WebP codec
// only as an optional extension and Wine none, so the format is still told
// by its first bytes and refused plainly.

#include "formats/errors.h"
#include "formats/webp_io.h"

namespace formats {

bool WebpSupported() { return false; }

DecodedPicture ReadWebp(const ByteBuffer&, const std::string& name, const ReadOptions&) {
  throw InputError(name, "WebP pictures are not supported by this build of duviza (the Windows Imaging "
                         "Component has no WebP codec here); convert the picture to PNG or BMP first");
}

}  // namespace formats
