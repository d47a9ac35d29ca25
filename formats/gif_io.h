// GIF files, through giflib: the first frame of any GIF read as a picture
// (a note tells when there are more), and a reduced picture written as a
// one-frame GIF with its palette and no transparency.
#ifndef FORMATS_GIF_IO_H
#define FORMATS_GIF_IO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/byte_buffer.h"
#include "formats/decoded_picture.h"
#include "formats/read_limits.h"

namespace formats {

// False in a build without giflib.
bool GifSupported();

// True when `file` starts with "GIF87a" or "GIF89a".
bool LooksLikeGif(const ByteBuffer& file);

// Decodes the first frame onto the logical screen (its comment extensions,
// wherever they stand, into the metadata's comments) (the part of the screen
// the frame leaves, and its transparent pixels, take the background).  The
// other frames are counted, not decoded.  Rows are allocated as the data
// reaches them; a screen or frame above `options.max_pixels` is refused.
// Errors name `name`.
DecodedPicture ReadGif(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

// The picture as a GIF file: a global colour table of the palette (padded
// with black to a power of two), one frame; GIF87a without transparency, or
// for a picture with alpha GIF89a with a graphic control extension naming
// GifTransparentIndex (formats/indexed_rows.h).  A usage error for a picture wider or taller than the
// 65535 pixels a GIF can say.  `progress` is told the rows encoded; it, or a
// signal, stops the encoding with a cancel error.  Each of `comments` is
// written as a comment extension before the frame (the file is then GIF89a).
std::vector<uint8_t> IndexedGif(const IndexedPicture& picture, const RowProgress& progress = RowProgress(),
                                const std::vector<std::string>& comments = {});

}  // namespace formats

#endif  // FORMATS_GIF_IO_H
