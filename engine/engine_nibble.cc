// Method 33: the engine's 16 standard colours at 4 bits per pixel.  The
// engine maps each row into a work row of index bytes, which are packed two
// to a byte, the first pixel in the high nibble.

#include <cstring>

#include "engine/engine_api.h"
#include "engine/methods.h"
#include "engine/row_mapper.h"

StatusCode ReductEngineNibble(MethodCode, const ReductGeometry* geometry,
                              const BYTE* source_pixels, BYTE* result_pixels,
                              BYTE* result_header, int progress_flag,
                              const ReductCallback* hook) {
  if (geometry->source_width > kEngineMaxWidth) return RDE_WIDTH_LIMIT;
  if (geometry->source_height > kEngineMaxHeight) return RDE_HEIGHT_LIMIT;

  const engine::EngineApi& api = engine::Engine();
  const EngineColorSpec source_spec = engine::MakeColorSpec(8);
  const EngineColorSpec cache_spec = engine::MakeColorSpec(6);
  EnginePalette buffer;
  EngineHandle handle = nullptr;

  int32_t code = api.standard_palette(16, &buffer);
  if (code == ENGINE_OK) {
    std::memcpy(result_header + 40, buffer.entries, 4 * 16);
    code = api.open(&source_spec, &cache_spec, &buffer, &handle);
    if (code != ENGINE_OK) handle = nullptr;
  }
  if (code != ENGINE_OK) {
    api.close(handle);
    return engine::StatusFromEngine(code);
  }

  // The job is closed first, then the work row goes with `work`.
  engine::WorkRow work(geometry->source_width, true);
  StatusCode status = RDE_NO_MEMORY;
  if (work.bytes() != nullptr) {
    engine::RowLoopResult rows = engine::MapRows(handle, *geometry, source_pixels,
                                                 result_pixels, 4, work.bytes(),
                                                 progress_flag, hook);
    status = rows.canceled ? RDE_CANCELED : engine::StatusFromEngine(rows.engine_code);
  }
  api.close(handle);
  return status;
}
