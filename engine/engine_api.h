// How the engine-backed methods reach the colour-mapping engine.
//
// The routines call the engine through this table rather than by name, so
// that the native tests can put a counting stand-in in its place and check
// the contract between the frame and the engine: which calls, in which order,
// exactly one close.  The table starts out pointing at the real engine (the
// static library natively, TOVA32.DLL by ordinal on Windows).
#ifndef ENGINE_ENGINE_API_H
#define ENGINE_ENGINE_API_H

#include "include/zadir32e.h"
#include "tova32/tova32.h"

namespace engine {

struct EngineApi {
  int32_t(TOVA32_API* open)(const EngineColorSpec* source_spec,
                            const EngineColorSpec* cache_spec,
                            const EnginePalette* palette, EngineHandle* handle);
  int32_t(TOVA32_API* map_row)(EngineHandle handle, uint8_t* dst, const uint8_t* src,
                               int32_t width);
  int32_t(TOVA32_API* close)(EngineHandle handle);
  int32_t(TOVA32_API* standard_palette)(int32_t count, EnginePalette* palette);
};

// The engine in use.
const EngineApi& Engine();

// Puts `api` in the real engine's place; null puts the real engine back.
void SetEngineForTesting(const EngineApi* api);

// The status for an engine code: 0 → 0, 4000 → 66, 4003 → 32, -1 → 70,
// 4001, 4011, 4012, 4020 and every other code → 69.
StatusCode StatusFromEngine(int32_t code);

// The parameter records: the source precision (bits 8 or 7) and the cache
// resolution (bits 6).
EngineColorSpec MakeColorSpec(int16_t bits);

}  // namespace engine

#endif  // ENGINE_ENGINE_API_H
