// The nearest palette entry of every pixel of a run of pictures (the frames
// of an animation), through one job of the library's colour-mapping engine
// kept from picture to picture while the palette stays the same.
#ifndef TOOL_ENGINE_MAPPER_H
#define TOOL_ENGINE_MAPPER_H

#include <stdint.h>

#include <vector>

#include "engine_link/job.h"
#include "formats/picture.h"

namespace tool {

// One per thread: a job is used by one thread at a time.
class EngineMapper {
 public:
  // The index of the nearest of `palette` (1 to 256 colours) for each pixel
  // of `picture`, rows from the top, into *indices: exactly what a
  // free-palette request at full precision maps.  The engine's code (0:
  // done).  The job is opened on the first call and again only for another
  // palette.
  int32_t Map(const std::vector<formats::Rgb>& palette, const formats::TruePicture& picture,
              std::vector<uint8_t>* indices);

 private:
  engine_link::Job job_;
  std::vector<formats::Rgb> palette_;
  bool open_ = false;
};

}  // namespace tool

#endif  // TOOL_ENGINE_MAPPER_H
