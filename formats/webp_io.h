// WebP files, through libwebp: still pictures, lossy or lossless, with or
// without alpha.
#ifndef FORMATS_WEBP_IO_H
#define FORMATS_WEBP_IO_H

#include <string>

#include "formats/byte_buffer.h"
#include "formats/decoded_picture.h"
#include "formats/read_limits.h"

namespace formats {

// False in a build without libwebp.
bool WebpSupported();

// True when `file` is a RIFF container of kind "WEBP".
bool LooksLikeWebp(const ByteBuffer& file);

// Decodes a still WebP; an animated one is refused (duviza reads no
// animation).  libwebp decodes incrementally, fed a block at a time so that
// a signal stops it between blocks; it sizes its own output from the header,
// which is checked against `options.max_pixels` first.  Errors name `name`.
DecodedPicture ReadWebp(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

}  // namespace formats

#endif  // FORMATS_WEBP_IO_H
