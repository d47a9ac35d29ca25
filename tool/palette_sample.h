// The picture an animation's palette is chosen from: the pixels gathered
// from its frames laid row after row, kSampleWidth to a row.
#ifndef TOOL_PALETTE_SAMPLE_H
#define TOOL_PALETTE_SAMPLE_H

#include <stddef.h>
#include <stdint.h>

#include "formats/byte_buffer.h"
#include "formats/picture.h"

namespace tool {

// Rows of the sample picture: wide enough to be few, narrow enough for any
// request.
constexpr uint32_t kSampleWidth = 4096;

// Pixels appended in order straight into the rows of the picture they
// make, so that gathering costs no copy of its own: room is taken (not
// touched) for the most pixels that can come, as a bottom-up DIB whose
// first rows, the ones the picture does not reach, are never written.
class PaletteSample {
 public:
  // Room for at least `most` pixels (whole rows of them).
  explicit PaletteSample(uint64_t most);
  // Appends `count` pixels of blue, green, red (beyond the room: dropped).
  void Append(const uint8_t* bgr, size_t count);
  size_t size() const { return count_; }
  // The pixels as a picture, row after row (fewer than a row: one row of
  // them), the last row filled up with the first pixels again (a few pixels
  // counted twice); empty when there are none.  The sample is done.
  formats::TruePicture Finish();

 private:
  uint8_t* MemoryRow(uint64_t row) { return bytes_.data() + 40 + (rows_ - 1 - row) * kStride; }
  static constexpr size_t kStride = 3 * size_t{kSampleWidth};
  uint64_t rows_;
  size_t count_ = 0;
  formats::ByteBuffer bytes_;
};

}  // namespace tool

#endif  // TOOL_PALETTE_SAMPLE_H
