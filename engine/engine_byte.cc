// Methods 16 to 19, 32 and 255: a fixed palette of 256 or 16 colours, one
// index byte per pixel, every pixel mapped by the engine to its nearest
// palette colour.

#include <cstring>

#include "engine/engine_api.h"
#include "engine/methods.h"
#include "engine/preset_palettes.h"
#include "engine/row_mapper.h"
#include "reduce/palette_stack.h"

namespace {

constexpr size_t kRecordBytes = 4 + 4 * 256;

// Fills the palette buffer for `method`; an engine code.
int32_t FillPalette(MethodCode method, EnginePalette* buffer) {
  const void* record = nullptr;
  switch (method) {
    case RDM_ENGINE_256: return engine::Engine().standard_palette(256, buffer);
    case RDM_ENGINE_16: return engine::Engine().standard_palette(16, buffer);
    case RDM_PRESET_A: record = &PresetPaletteA; break;
    case RDM_PRESET_B: record = &PresetPaletteB; break;
    case RDM_PRESET_C: record = &PresetPaletteC; break;
    // The caller's record is read whole, count and 256 entries, whatever
    // its count says: the engine gets the caller's count, the colour table
    // all 256 entries.
    case RDM_CALLER_PALETTE: record = PaletteStackTop(); break;
    default: break;
  }
  if (record == nullptr) return ENGINE_E_ARGUMENT;
  std::memcpy(buffer, record, kRecordBytes);
  return ENGINE_OK;
}

}  // namespace

StatusCode ReductEngineByte(MethodCode method, const ReductGeometry* geometry,
                            const BYTE* source_pixels, BYTE* result_pixels,
                            BYTE* result_header, int progress_flag,
                            const ReductCallback* hook) {
  if (geometry->source_width > kEngineMaxWidth) return RDE_WIDTH_LIMIT;
  if (geometry->source_height > kEngineMaxHeight) return RDE_HEIGHT_LIMIT;

  const engine::EngineApi& api = engine::Engine();
  const int entries = method == RDM_ENGINE_16 ? 16 : 256;
  const EngineColorSpec source_spec = engine::MakeColorSpec(8);
  const EngineColorSpec cache_spec = engine::MakeColorSpec(6);
  EnginePalette buffer;
  EngineHandle handle = nullptr;

  int32_t code = FillPalette(method, &buffer);
  if (code == ENGINE_OK) {
    std::memcpy(result_header + 40, buffer.entries, 4 * static_cast<size_t>(entries));
    code = api.open(&source_spec, &cache_spec, &buffer, &handle);
    if (code != ENGINE_OK) handle = nullptr;
  }
  if (code == ENGINE_OK) {
    engine::RowLoopResult rows = engine::MapRows(handle, *geometry, source_pixels,
                                                 result_pixels, 8, nullptr, progress_flag, hook);
    if (rows.canceled) {
      api.close(handle);
      return RDE_CANCELED;
    }
    code = rows.engine_code;
  }
  api.close(handle);
  return engine::StatusFromEngine(code);
}
