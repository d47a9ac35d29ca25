// Why the rows are written where they end up: a bottom-up DIB puts the
// picture's row r at memory row height - 1 - r, so with the room counted
// from the end the memory row of every picture row is known before the
// height is (memory row rows_ - 1 - r), and the finished picture is the
// room's last `height` rows with its header just before them.  Gathering
// into a vector and copying it into a picture cost the sample twice over
// in memory and, on this machine, more time in page faults than the copy.

#include "tool/palette_sample.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tool {

PaletteSample::PaletteSample(uint64_t most)
    : rows_(std::max<uint64_t>(1, (most + kSampleWidth - 1) / kSampleWidth)), bytes_(40 + kStride * rows_) {}

void PaletteSample::Append(const uint8_t* bgr, size_t count) {
  count = static_cast<size_t>(std::min<uint64_t>(count, rows_ * kSampleWidth - count_));
  while (count > 0) {
    const size_t column = count_ % kSampleWidth;
    const size_t take = std::min(count, kSampleWidth - column);
    std::memcpy(MemoryRow(count_ / kSampleWidth) + 3 * column, bgr, 3 * take);
    bgr += 3 * take;
    count_ += take;
    count -= take;
  }
}

formats::TruePicture PaletteSample::Finish() {
  const size_t n = count_;
  if (n == 0) return formats::TruePicture();
  if (n < kSampleWidth) {
    formats::TruePicture one(static_cast<uint32_t>(n), 1);
    std::memcpy(one.Row(0), MemoryRow(0), 3 * n);
    return one;
  }
  const uint64_t height = (n + kSampleWidth - 1) / kSampleWidth;
  const size_t filled = n - static_cast<size_t>(height - 1) * kSampleWidth;  // of the last row
  if (filled < kSampleWidth)
    std::memcpy(MemoryRow(height - 1) + 3 * filled, MemoryRow(0), 3 * (kSampleWidth - filled));
  const size_t offset = static_cast<size_t>(rows_ - height) * kStride;
  return formats::TruePicture(std::move(bytes_), offset, kSampleWidth, static_cast<uint32_t>(height));
}

}  // namespace tool
