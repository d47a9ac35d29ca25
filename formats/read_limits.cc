/*
 * Turns the limits in the read options into a check on a declared size and a cap on the bytes
 * read. Both weigh the caller's max_pixels against the fixed kMaxPixels.
 */
#include "formats/read_limits.h"

#include "formats/errors.h"
#include "formats/picture.h"

namespace formats {

void CheckDeclaredSize(const std::string& name, uint64_t width, uint64_t height,
                       const ReadOptions& options) {
  if (width == 0 || height == 0)
    throw InputError(name, "the picture has no pixels (" + std::to_string(width) + " x " +
                               std::to_string(height) + ")");
  // The sides are bounded before the checks below multiply them.
  if (width > kMaxSide || height > kMaxSide)
    throw InputError(name, "absurd dimensions " + std::to_string(width) + " x " +
                               std::to_string(height) + " (at most " + std::to_string(kMaxSide) +
                               " a side)");
  // Taken only when the caller's own limit would let the picture through, so the message doesn't
  // point at --max-pixels where raising it cannot help.
  if (width * height > kMaxPixels && width * height <= options.max_pixels)
    throw InputError(name, std::to_string(width) + " x " + std::to_string(height) + " is " +
                               std::to_string(width * height) + " pixels, more than the " +
                               std::to_string(kMaxPixels) + " this build can hand the library");
  if (width * height > options.max_pixels)
    throw InputError(name, std::to_string(width) + " x " + std::to_string(height) + " is " +
                               std::to_string(width * height) + " pixels, more than the limit of " +
                               std::to_string(options.max_pixels) + " (--max-pixels)");
}

uint64_t MaxPictureFileBytes(const ReadOptions& options) {
  // --max-pixels may be far above what a picture can be (any count the
  // machine holds); the bytes stop at what the largest real one needs.
  const uint64_t pixels = options.max_pixels < kMaxPixels ? options.max_pixels : kMaxPixels;
  // With 1,000,000 as the smaller limit this is 4,000,000 + 67,108,864 = 71,108,864 bytes.
  return 4 * pixels + (uint64_t{64} << 20);
}

}  // namespace formats
