// JPEG files, through libjpeg-turbo: baseline and progressive, grey, YCbCr,
// RGB, CMYK and YCCK.
#ifndef FORMATS_JPEG_IO_H
#define FORMATS_JPEG_IO_H

#include <string>

#include "formats/byte_buffer.h"
#include "formats/decoded_picture.h"
#include "formats/read_limits.h"

namespace formats {

// False in a build without libjpeg.
bool JpegSupported();

// True when `file` starts with a JPEG's start-of-image marker.
bool LooksLikeJpeg(const ByteBuffer& file);

// Decodes a JPEG.  A baseline picture is decoded one band of rows at a time
// into memory that grows with them.  A progressive one needs its whole
// coefficient buffer before the first row comes out; libjpeg may take for
// it at most 64 MiB or 512 times the file's size, whichever is more (a real
// photograph needs far less than that ratio), more than 1000 scans are
// refused, and data that ends before the picture does (libjpeg would make
// up grey rows) is an error, not a warning.  Errors name `name`.
DecodedPicture ReadJpeg(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

}  // namespace formats

#endif  // FORMATS_JPEG_IO_H
