// What every method routine shares with the request frame: the row geometry
// of one request and the progress rule.
#ifndef REDUCE_REQUEST_TYPES_H
#define REDUCE_REQUEST_TYPES_H

#include <stdint.h>

#include "include/zadir32e.h"

// The row geometry of one request, worked out once by the frame; the methods
// only add the strides as they move from row to row.
struct ReductGeometry {
  uint32_t source_width;
  uint32_t source_height;  // the header's height taken as unsigned
  uint32_t source_stride;
  uint32_t source_row_bytes;
  uint32_t source_padding;
  uint32_t dest_width;
  uint32_t dest_height;
  uint32_t dest_stride;
  uint32_t dest_row_bytes;
  uint32_t dest_padding;
};

// The form used by the free-palette request: the ten fields, then the
// caller's colour count and the chosen bits per pixel.
struct ReductGeometry12 {
  ReductGeometry rows;
  uint32_t color_count;
  uint32_t bits_per_pixel;
};

// Fills `geometry` for a picture of `width` × `height` at `bits` bits per
// destination pixel.  The caller has checked that every stride fits 32 bits.
void ReductGeometryFill(uint32_t width, uint32_t height, uint32_t bits,
                        ReductGeometry* geometry);

// The number of stored rows.  A top-down picture stores its height as a
// negative number; the built-in methods serve it over |height| rows.
inline uint32_t GeometryRowCount(const ReductGeometry& geometry) {
  int32_t h = static_cast<int32_t>(geometry.source_height);
  return h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
}

// The progress rule shared by every method: a percentage is reported only
// when it has grown since the request's last report, so 0 never is; a reply
// of exactly 1 cancels.
class ProgressReporter {
 public:
  ProgressReporter(int flag, const ReductCallback* hook)
      : hook_(flag && hook != nullptr && hook->proc != nullptr ? hook : nullptr) {}

  bool active() const { return hook_ != nullptr; }
  uint32_t last() const { return last_; }

  // ⌊100 × done ÷ total⌋; 64-bit so that large pictures cannot wrap.
  static uint32_t Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 0u : static_cast<uint32_t>(done * 100u / total);
  }

  // Reports `percent` if it has grown.  True when the caller asked to cancel.
  bool Report(uint32_t percent) {
    if (hook_ == nullptr || percent <= last_) return false;
    last_ = percent;
    return hook_->proc(hook_->user, 1, 1, percent) == 1;
  }

 private:
  const ReductCallback* hook_;
  uint32_t last_ = 0;
};

#endif  // REDUCE_REQUEST_TYPES_H
