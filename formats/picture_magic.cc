// The first bytes by which each picture format is told, in every build
// (a build without a format's library still names what it cannot read).

#include <cstring>

#include "formats/gif_io.h"
#include "formats/jpeg_io.h"
#include "formats/tiff_io.h"
#include "formats/webp_io.h"

namespace formats {

bool LooksLikeJpeg(const ByteBuffer& file) {
  return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

bool LooksLikeGif(const ByteBuffer& file) {
  return file.size() >= 6 &&
         (std::memcmp(file.data(), "GIF87a", 6) == 0 || std::memcmp(file.data(), "GIF89a", 6) == 0);
}

bool LooksLikeTiff(const ByteBuffer& file) {
  if (file.size() < 4) return false;
  const uint8_t* p = file.data();
  return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43));
}

bool LooksLikeWebp(const ByteBuffer& file) {
  return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
         std::memcmp(file.data() + 8, "WEBP", 4) == 0;
}

}  // namespace formats
