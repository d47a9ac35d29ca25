// Rows that a decoder produces one after another, in memory that grows with
// the rows produced rather than with the size a header declares.
//
// A reader that allocated the whole picture from the header would let a
// 100-byte file that declares 16384 x 16384 pixels cost 768 MiB before its
// first row turned out to be missing.  A RowStore starts small and doubles
// as rows are asked for, so its memory stays within twice what the file has
// really decoded; the doubling costs one extra copy of the picture at most.
//
// RowStore holds rows of any width (a GIF's index rows, an interlaced PNG's
// samples); PictureRows is the 24-bit form that becomes a TruePicture with no
// further copy.
#ifndef FORMATS_ROW_STORE_H
#define FORMATS_ROW_STORE_H

#include <stddef.h>
#include <stdint.h>

#include "formats/byte_buffer.h"
#include "formats/picture.h"

namespace formats {

class RowStore {
 public:
  // `count` rows of `row_bytes` bytes, behind `lead` bytes kept free at the
  // start of the storage.  Nothing is allocated yet.
  RowStore(size_t row_bytes, uint32_t count, size_t lead = 0);

  // Row i (0 <= i < count), growing the storage to hold rows 0 ... i.  Rows
  // the storage gains are zero-filled when `zero_new_rows` is set, and
  // otherwise left undefined.  A pointer stays valid until the next call
  // that grows the store.
  uint8_t* Row(uint32_t i);
  void set_zero_new_rows(bool zero) { zero_new_rows_ = zero; }

  uint32_t rows_held() const { return held_; }
  uint32_t count() const { return count_; }
  size_t row_bytes() const { return row_bytes_; }

  // The storage: `lead` bytes, then the rows held.  The store is empty
  // afterwards.
  ByteBuffer Release();

 private:
  void Grow(uint32_t rows);
  size_t row_bytes_;
  uint32_t count_;
  size_t lead_;
  uint32_t held_ = 0;      // rows handed out so far (rows 0 ... held_ - 1)
  uint32_t capacity_ = 0;  // rows the storage has room for
  bool zero_new_rows_ = false;
  ByteBuffer bytes_;
};

// A 24-bit picture built row by row, in the order the file stores its rows.
class PictureRows {
 public:
  enum class Order { kTopFirst, kBottomFirst };
  PictureRows(uint32_t width, uint32_t height, Order order);

  // The n-th row in the file's order: width x (blue, green, red).
  uint8_t* Row(uint32_t n);
  uint32_t rows_held() const { return rows_.rows_held(); }

  // Rows that a later Row call adds are filled with `color` (an RLE picture
  // leaves pixels undefined, and they take the background).
  void FillNewRows(Rgb color);

  // The picture.  Rows never asked for take the fill colour (black unless
  // FillNewRows named one); the others must all have been written.
  TruePicture Finish();

 private:
  uint32_t width_, height_;
  Order order_;
  bool fill_ = false;
  Rgb fill_color_;
  uint32_t filled_ = 0;  // rows already filled with the fill colour
  RowStore rows_;
};

}  // namespace formats

#endif  // FORMATS_ROW_STORE_H
