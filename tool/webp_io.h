// WebP files, through libwebp: still pictures, lossy or lossless, with or
// without alpha.
#ifndef TOOL_WEBP_IO_H
#define TOOL_WEBP_IO_H

#include <string>

#include "tool/byte_buffer.h"
#include "tool/decoded_picture.h"
#include "tool/read_limits.h"

namespace tool {

// False in a build without libwebp.
bool WebpSupported();

// True when `file` is a RIFF container of kind "WEBP".
bool LooksLikeWebp(const ByteBuffer& file);

// Decodes a still WebP; an animated one is refused (duviza reads no
// animation).  libwebp decodes incrementally, fed a block at a time so that
// a signal stops it between blocks; it sizes its own output from the header,
// which is checked against `options.max_pixels` first.  Errors name `name`.
DecodedPicture ReadWebp(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

}  // namespace tool

#endif  // TOOL_WEBP_IO_H
