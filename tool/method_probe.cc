/*
 * Sends a single mid-grey pixel through Reduce and reads the depth and colour table off the
 * picture that comes back, so the shape is measured from a real result instead of being looked up.
 */
#include "tool/method_probe.h"

#include "include/zadir32e.h"
#include "tool/errors.h"
#include "tool/library.h"

namespace tool {

MethodResultShape ProbeMethod(uint8_t method) {
  const formats::TruePicture pixel(1, 1, formats::Rgb{128, 128, 128});
  Reduction reduction;
  reduction.method = method;
  if (method == RDM_CALLER_PALETTE) {
    reduction.kind = Reduction::kCaller256;
    reduction.palette = {formats::Rgb{}};
  }
  formats::ByteBuffer bytes;
  const uint16_t status = Reduce(pixel, reduction, nullptr, nullptr, &bytes);
  // Checked before the bytes are parsed, since a refused request has no result to describe.
  if (status != RDE_OK)
    throw formats::ToolError(ExitCodeOfStatus(status),
                    "the library refused method " + std::to_string(method) + ": " + StatusMessage(status));
  const formats::IndexedPicture result(std::move(bytes), "the library's result");
  MethodResultShape shape;
  shape.bits = static_cast<uint16_t>(result.bits());
  shape.palette = result.palette();
  return shape;
}

}  // namespace tool
