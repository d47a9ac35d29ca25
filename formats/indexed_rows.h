// Rows of a reduced picture as the writers want them.
#ifndef FORMATS_INDEXED_ROWS_H
#define FORMATS_INDEXED_ROWS_H

#include <stdint.h>

#include "formats/picture.h"

namespace tool {

// The packed row y (counted from the top) as the DIB stores it: bits() bits
// a pixel, the leftmost in the high bits of the first byte.
const uint8_t* PackedRow(const IndexedPicture& picture, uint32_t y);

// Row y unpacked into `out`: one index byte per pixel, width() bytes.
void UnpackRow(const IndexedPicture& picture, uint32_t y, uint8_t* out);

}  // namespace tool

#endif  // FORMATS_INDEXED_ROWS_H
