/*
 * Derives the row sizes of both pictures from one width, the source at 24 bits and the destination
 * at the requested depth.
 */
#include "frame/geometry.h"

#include "frame/dib_layout.h"

void ReductGeometryFill(uint32_t width, uint32_t height, uint32_t bits,
                        ReductGeometry* geometry) {
  geometry->source_width = width;
  geometry->source_height = height;
  geometry->source_stride = static_cast<uint32_t>(frame::RowStride(width, 24));
  geometry->source_row_bytes = static_cast<uint32_t>((24ull * width + 7) / 8);
  // Width 5 needs 15 bytes in a 16-byte stride, so 1 byte of padding.
  geometry->source_padding = geometry->source_stride - geometry->source_row_bytes;
  geometry->dest_width = width;
  geometry->dest_height = height;
  geometry->dest_stride = static_cast<uint32_t>(frame::RowStride(width, bits));
  geometry->dest_row_bytes = static_cast<uint32_t>((static_cast<uint64_t>(bits) * width + 7) / 8);
  geometry->dest_padding = geometry->dest_stride - geometry->dest_row_bytes;
}
