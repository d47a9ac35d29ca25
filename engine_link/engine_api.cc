#include "engine_link/engine_api.h"

namespace engine_link {

namespace {

const EngineApi kRealEngine = {EngineOpen, EngineMapRow, EngineClose, EngineStandardPalette};
const EngineApi* g_engine = &kRealEngine;

// The engine refuses a record whose size word is anything but 20.
static_assert(sizeof(EngineColorSpec) == 20, "the engine's parameter record is 20 bytes");

}  // namespace

const EngineApi& Engine() { return *g_engine; }

void SetEngineForTesting(const EngineApi* api) { g_engine = api != nullptr ? api : &kRealEngine; }

StatusCode StatusFromEngine(int32_t code) {
  switch (code) {
    case ENGINE_OK: return RDE_OK;
    case ENGINE_E_BUSY: return RDE_ENGINE_BUSY;
    case ENGINE_E_NO_MEMORY: return RDE_NO_MEMORY;
    case ENGINE_E_INTERNAL: return RDE_ENGINE_INTERNAL;
    // 4001, 4011, 4012, 4020, and codes this library does not know: the
    // engine met an error while it worked on the picture.
    default: return RDE_ENGINE_ERROR;
  }
}

EngineColorSpec MakeColorSpec(int16_t bits) {
  return EngineColorSpec{static_cast<int16_t>(sizeof(EngineColorSpec)), bits, 0, 255, 0, 255,
                         0, 255, 0, 0};
}

}  // namespace engine_link
