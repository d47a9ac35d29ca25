// Rows of a reduced picture as the writers want them.
#ifndef FORMATS_INDEXED_ROWS_H
#define FORMATS_INDEXED_ROWS_H

#include <stdint.h>

#include "formats/picture.h"

namespace formats {

// The packed row y (counted from the top) as the DIB stores it: bits() bits
// a pixel, the leftmost in the high bits of the first byte.
const uint8_t* PackedRow(const IndexedPicture& picture, uint32_t y);

// Row y unpacked into `out`: one index byte per pixel, width() bytes.
void UnpackRow(const IndexedPicture& picture, uint32_t y, uint8_t* out);

// The number of colour-table entries of `picture` that are not opaque.
size_t TranslucentEntries(const IndexedPicture& picture);

// `picture` with its entries that are not opaque moved to the front (each
// group in its own order) and every index renumbered to match, at the same
// depth and with the same pixels: what an indexed PNG's tRNS chunk wants,
// which lists alphas from entry 0 on and leaves the rest opaque.
IndexedPicture TranslucentFirst(const IndexedPicture& picture);

// The transparent index a GIF of `picture` gets: its first entry below half
// opacity (alpha 128), or -1 for none.  Every entry below half opacity is
// written as that index, every other as opaque.
int GifTransparentIndex(const IndexedPicture& picture);

// True when `picture` has entries neither clear nor opaque, whose alpha a
// GIF rounds (the tool says so).
bool GifRoundsAlpha(const IndexedPicture& picture);

// Row y unpacked as UnpackRow does, every entry below half opacity written
// as GifTransparentIndex: the row a GIF holds.
void UnpackGifRow(const IndexedPicture& picture, uint32_t y, uint8_t* out);

}  // namespace formats

#endif  // FORMATS_INDEXED_ROWS_H
