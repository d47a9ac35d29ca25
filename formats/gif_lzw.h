// The LZW data of one GIF image, coded here rather than by giflib's
// EGifPutLine: the same code stream, bit for bit, at a fraction of the cost.
#ifndef FORMATS_GIF_LZW_H
#define FORMATS_GIF_LZW_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace formats {

// The least code size of an image whose colour table has 2^table_bits
// entries (1 to 8): GIF's codes start one bit wider than the indices, and
// never below 2 bits of indices.
int GifLzwCodeSize(int table_bits);

// Appends to *out the image data of `count` indices (rows from the top, no
// padding) into a colour table of 2^table_bits entries: the code-size byte,
// the codes in sub-blocks of at most 255 bytes, and the empty block that
// ends them.  An index is taken modulo the table's size, as giflib does.
void AppendGifLzw(const uint8_t* indices, size_t count, int table_bits, std::vector<uint8_t>* out);

}  // namespace formats

#endif  // FORMATS_GIF_LZW_H
