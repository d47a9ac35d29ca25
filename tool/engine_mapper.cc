// Why a job of its own: a free-palette request opens an engine job (and
// fills its cache anew) for each picture, which for the frames of an
// animation, each a few ten thousand pixels on one palette, cost more than
// the mapping, and the memory of a job for every frame in flight.  Kept
// from frame to frame, the job's cache also carries what the frames before
// filled in.  The results are the engine's, exact whatever the cache holds.

#include "tool/engine_mapper.h"

namespace tool {

int32_t EngineMapper::Map(const std::vector<formats::Rgb>& palette, const formats::TruePicture& picture,
                          std::vector<uint8_t>* indices) {
  if (!open_ || palette != palette_) {
    const int32_t code = job_.Open(palette.data(), static_cast<int>(palette.size()));
    open_ = code == ENGINE_OK;
    if (!open_) return code;
    palette_ = palette;
  }
  const uint32_t width = picture.width();
  indices->resize(static_cast<size_t>(width) * picture.height());
  for (uint32_t y = 0; y < picture.height(); ++y) {
    const int32_t code = job_.Map(indices->data() + static_cast<size_t>(y) * width, picture.Row(y), width);
    if (code != ENGINE_OK) return code;
  }
  return ENGINE_OK;
}

}  // namespace tool
