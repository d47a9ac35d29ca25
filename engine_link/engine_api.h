// How the library reaches the colour-mapping engine.
//
// Every routine that uses the engine (the engine-backed methods and the
// palette subsystem alike) calls it through this table rather than by name,
// so that the native tests can put a counting stand-in in its place and
// check the contract between the library and the engine: which calls, in
// which order, exactly one close.  The table starts out pointing at the real
// engine (the static library natively, TOVA32.DLL by ordinal on Windows).
// Most callers want the job of engine_link/job.h, which closes itself.
#ifndef ENGINE_LINK_ENGINE_API_H
#define ENGINE_LINK_ENGINE_API_H

#include "include/zadir32e.h"
#include "tova32/tova32.h"

namespace engine_link {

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

// A parameter record of `bits` (the source precision, 1 to 8, or the cache
// resolution), its size word the record's own size, which the engine
// insists on, and the full 0-255 range for each channel.
EngineColorSpec MakeColorSpec(int16_t bits);

}  // namespace engine_link

#endif  // ENGINE_LINK_ENGINE_API_H
