#include "engine/engine_api.h"

namespace engine {

namespace {

const EngineApi kRealEngine = {EngineOpen, EngineMapRow, EngineClose, EngineStandardPalette};
const EngineApi* g_engine = &kRealEngine;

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
  return EngineColorSpec{20, bits, 0, 255, 0, 255, 0, 255, 0, 0};
}

}  // namespace engine
