// Method 33: the engine's 16 standard colours at 4 bits per pixel.  The
// engine maps each row into a work row of index bytes, which are packed two
// to a byte, the first pixel in the high nibble.

#include "engine/methods.h"
#include "engine/row_mapper.h"
#include "engine_link/engine_api.h"

StatusCode ReductEngineNibble(const ReductRequest& request) {
  const StatusCode status = engine::CheckEngineLimits(request);
  if (status != RDE_OK) return status;
  EnginePalette buffer;
  const int32_t code = engine_link::Engine().standard_palette(16, &buffer);
  return engine::MapWithEngineJob(request, code, &buffer, 8);
}
