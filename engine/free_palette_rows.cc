// The rows of a free-palette request: the caller's palette of any number of
// colours, mapped by the engine at 8, 4 or 1 bits per pixel.

#include "engine/methods.h"
#include "engine/row_mapper.h"

StatusCode ReductFreePaletteRows(const ReductRequest& request) {
  const StatusCode status = engine::CheckEngineLimits(request);
  if (status != RDE_OK) return status;
  // The caller's own record goes to the engine, without a copy; below 256
  // the precision word asks for 7 bits a channel.
  return engine::MapWithEngineJob(request, ENGINE_OK,
                                  reinterpret_cast<const EnginePalette*>(request.palette),
                                  request.precision >= 256 ? 8 : 7);
}
