#include "formats/read_limits.h"

#include "formats/errors.h"

namespace tool {

void CheckDeclaredSize(const std::string& name, uint64_t width, uint64_t height,
                       const ReadOptions& options) {
  if (width == 0 || height == 0)
    throw InputError(name, "the picture has no pixels (" + std::to_string(width) + " x " +
                               std::to_string(height) + ")");
  if (width > kMaxSide || height > kMaxSide)
    throw InputError(name, "absurd dimensions " + std::to_string(width) + " x " +
                               std::to_string(height) + " (at most " + std::to_string(kMaxSide) +
                               " a side)");
  if (width * height > options.max_pixels)
    throw InputError(name, std::to_string(width) + " x " + std::to_string(height) + " is " +
                               std::to_string(width * height) + " pixels, more than the limit of " +
                               std::to_string(options.max_pixels) + " (--max-pixels)");
}

uint64_t MaxPictureFileBytes(const ReadOptions& options) {
  return 4 * options.max_pixels + (uint64_t{64} << 20);
}

}  // namespace tool
