/*
 * Carries a checked source through to its reduction: method lookup, geometry, result header, then
 * the method's own routine over the pixels.
 */
#include "reduce/dispatch.h"

#include "reduce/method_table.h"
#include "reduce/request_types.h"

StatusCode ReductDispatch(const reduce::SourceLayout& source, BYTE* result_header,
                          BYTE* result_pixels, MethodCode method, int progress_flag,
                          const ReductCallback* hook) {
  const MethodInfo* info = FindMethod(method);
  if (info == nullptr) return RDE_BAD_METHOD;

  ReductGeometry geometry;
  ReductGeometryFill(source.width, source.height, info->bits_per_pixel, &geometry);
  // The geometry has to be filled first, since its stride sizes the image. The row count is
  // |biHeight|, so a top-down source also gets a positive size.
  reduce::WriteResultHeader(source, result_header, info->bits_per_pixel, info->colors_used,
                            info->colors_important, source.rows * geometry.dest_stride);
  if (info->builtin != nullptr)
    return info->builtin(&geometry, source.header, result_header, source.pixels,
                         result_pixels, progress_flag, hook);
  return info->engine(method, &geometry, source.pixels, result_pixels, result_header,
                      progress_flag, hook);
}
