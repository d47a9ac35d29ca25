// The row geometry of one request, worked out once by the frame; the methods
// only add the strides as they move from row to row.
#ifndef FRAME_GEOMETRY_H
#define FRAME_GEOMETRY_H

#include <stdint.h>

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

#endif  // FRAME_GEOMETRY_H
