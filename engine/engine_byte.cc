// Methods 16 to 19, 32 and 255: a fixed palette of 256 or 16 colours, one
// index byte per pixel, every pixel mapped by the engine to its nearest
// palette colour.

#include <cstring>

#include "engine/methods.h"
#include "engine/preset_palettes.h"
#include "engine/row_mapper.h"
#include "engine_link/engine_api.h"
#include "frame/palette_stack.h"

namespace {

constexpr size_t kRecordBytes = 4 + 4 * 256;

// Fills the palette buffer for the request's method; an engine code.
int32_t FillPalette(const ReductRequest& request, EnginePalette* buffer) {
  const void* record = nullptr;
  switch (request.method) {
    case RDM_ENGINE_256: return engine_link::Engine().standard_palette(256, buffer);
    case RDM_ENGINE_16: return engine_link::Engine().standard_palette(16, buffer);
    case RDM_PRESET_A: record = &PresetPaletteA; break;
    case RDM_PRESET_B: record = &PresetPaletteB; break;
    case RDM_PRESET_C: record = &PresetPaletteC; break;
    // The caller's record is read whole, count and 256 entries, whatever
    // its count says: the engine gets the caller's count, the colour table
    // all 256 entries.  A request that carries its palette (the buffer
    // form) uses it; the DIB form finds it on the palette stack.
    case RDM_CALLER_PALETTE:
      record = request.palette != nullptr ? request.palette : PaletteStackTop();
      break;
    default: break;
  }
  if (record == nullptr) return ENGINE_E_ARGUMENT;
  std::memcpy(buffer, record, kRecordBytes);
  return ENGINE_OK;
}

}  // namespace

StatusCode ReductEngineByte(const ReductRequest& request) {
  const StatusCode status = engine::CheckEngineLimits(request);
  if (status != RDE_OK) return status;
  EnginePalette buffer;
  const int32_t code = FillPalette(request, &buffer);
  return engine::MapWithEngineJob(request, code, &buffer, 8);
}
