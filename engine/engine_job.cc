/*
 * Takes a request from a finished palette to mapped rows through a single engine handle. The size
 * check is separate and MapWithEngineJob does not repeat it, so a caller runs it first. After that
 * the order is fixed: colour table, open, work row, row loop, close, and a failure at one step
 * skips the later ones apart from the close.
 */
#include "engine/engine_job.h"

#include <cstring>

#include "engine/engine_api.h"
#include "engine/row_mapper.h"

namespace engine {

StatusCode CheckEngineLimits(const ReductGeometry& geometry) {
  if (geometry.source_width > kEngineMaxWidth) return RDE_WIDTH_LIMIT;
  if (geometry.source_height > kEngineMaxHeight) return RDE_HEIGHT_LIMIT;
  return RDE_OK;
}

StatusCode MapWithEngineJob(const ReductRequest& request, int32_t palette_code,
                            const EnginePalette* palette, int16_t source_bits) {
  const EngineApi& api = Engine();
  if (palette_code != ENGINE_OK) {
    api.close(nullptr);
    return StatusFromEngine(palette_code);
  }
  // Four bytes an entry, so 16 colours copy 64 bytes; both the palette and the table must hold
  // color_count entries.
  std::memcpy(request.color_table, palette->entries, 4 * static_cast<size_t>(request.color_count));

  const EngineColorSpec source_spec = MakeColorSpec(source_bits);
  const EngineColorSpec cache_spec = MakeColorSpec(6);
  EngineHandle handle = nullptr;
  const int32_t code = api.open(&source_spec, &cache_spec, palette, &handle);
  if (code != ENGINE_OK) {
    api.close(nullptr);
    return StatusFromEngine(code);
  }

  // The job is closed first, then the work row goes with `work`.
  const uint32_t bits = request.bits_per_pixel;
  WorkRow work(request.geometry.source_width, bits != 8);
  if (bits != 8 && work.bytes() == nullptr) {
    api.close(handle);
    return RDE_NO_MEMORY;
  }
  const RowLoopResult rows = MapRows(handle, request.geometry, request.source_pixels,
                                     request.result_pixels, bits, work.bytes(), request.hook);
  // The handle is a plain value that nothing releases by itself, so a new return added above needs
  // its own close.
  api.close(handle);
  return rows.canceled ? RDE_CANCELED : StatusFromEngine(rows.engine_code);
}

}  // namespace engine
