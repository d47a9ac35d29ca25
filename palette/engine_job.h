// One job of the colour-mapping engine, held for the length of a scope: the
// job is closed on every way out, so no path can leave one open.
#ifndef PALETTE_ENGINE_JOB_H
#define PALETTE_ENGINE_JOB_H

#include <stdint.h>

#include "palette/colour_math.h"
#include "tova32/tova32.h"

namespace palette {

class EngineJob {
 public:
  EngineJob() = default;
  ~EngineJob() { Close(); }
  EngineJob(const EngineJob&) = delete;
  EngineJob& operator=(const EngineJob&) = delete;

  // Opens a job on `palette` at the source precision `source_bits`.  Any job
  // this object held is closed first.  Answers the engine's code.
  int32_t Open(const EnginePalette& palette, int source_bits);
  // The same for `count` colours (0 to 256) at full precision.
  int32_t Open(const Rgb* colours, int count);

  // Maps `width` pixels (blue, green, red) to `width` indices, in as many
  // engine calls as the engine's row limit needs.  Answers the first
  // non-zero engine code, or 0.
  int32_t Map(uint8_t* indices, const uint8_t* bgr, uint32_t width) const;

  // Maps one pixel; the engine's code.
  int32_t MapOne(uint8_t* index, const uint8_t bgr[3]) const {
    return EngineMapRow(handle_, index, bgr, 1);
  }

  void Close();

 private:
  EngineHandle handle_ = nullptr;
};

}  // namespace palette

#endif  // PALETTE_ENGINE_JOB_H
