// TIFF files, through libtiff: the first page of any TIFF libtiff reads.
#ifndef FORMATS_TIFF_IO_H
#define FORMATS_TIFF_IO_H

#include <string>

#include "formats/byte_buffer.h"
#include "formats/decoded_picture.h"
#include "formats/read_limits.h"

namespace formats {

// False in a build without libtiff.
bool TiffSupported();

// True when `file` starts with a TIFF or BigTIFF byte-order mark and magic.
bool LooksLikeTiff(const ByteBuffer& file);

// Decodes the first page.  Stripped pictures of the common kinds (grey,
// palette, RGB and RGBA, 1 to 16 bits a sample, one plane) are read a
// scanline at a time into rows that grow with them; the others (tiles,
// separate planes, YCbCr, CMYK, ...) go through libtiff's RGBA reader one
// strip or tile row at a time, and a strip or tile row of more than 256 MiB
// is refused.  libtiff allocates at most 256 MiB at once.  Errors name
// `name` and give libtiff's message.
DecodedPicture ReadTiff(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

}  // namespace formats

#endif  // FORMATS_TIFF_IO_H
