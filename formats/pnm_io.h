// Netpbm pictures: PPM and PGM, binary (P6, P5) and plain (P3, P2), any
// maxval up to 65535.  Read natively in every build: the format is simple
// enough to need no library.
#ifndef FORMATS_PNM_IO_H
#define FORMATS_PNM_IO_H

#include <string>

#include "formats/byte_buffer.h"
#include "formats/decoded_picture.h"
#include "formats/read_limits.h"

namespace formats {

// True when `file` starts with "P2", "P3", "P5" or "P6" and a blank.
bool LooksLikePnm(const ByteBuffer& file);

// Decodes the first picture of a PPM or PGM file.  Rows grow as the data
// fills them; errors name `name`.
DecodedPicture ReadPnm(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

}  // namespace formats

#endif  // FORMATS_PNM_IO_H
