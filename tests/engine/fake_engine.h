// A counting stand-in for the colour-mapping engine, for the tests whose
// point is the contract between the reduction routines and the engine: which
// calls, in which order, with which handle, and exactly one close.
#ifndef TESTS_ENGINE_FAKE_ENGINE_H
#define TESTS_ENGINE_FAKE_ENGINE_H

#include <string>
#include <vector>

#include "engine_link/engine_api.h"

namespace fake {

struct Settings {
  int32_t standard_palette_code = 0;
  int32_t open_code = 0;
  int fail_row = 0;            // map_row number (from 1) that fails; 0 none
  int32_t map_row_code = 4011;
};

struct Log {
  std::vector<std::string> calls;  // "palette 16", "open", "map 3", "close ok", "close null"
  int opens = 0, closes = 0, rows = 0;
  int32_t open_count = -999;   // the palette count EngineOpen received
  int16_t source_bits = 0;     // the first spec's bits
  int16_t cache_bits = 0;
  int bad_handles = 0;         // calls with a handle that was not the open job's
};

// Installs the stand-in for the lifetime of the object.
class Engine {
 public:
  explicit Engine(const Settings& settings = Settings());
  ~Engine();
  const Log& log() const;
  int open_jobs() const;
};

}  // namespace fake

#endif  // TESTS_ENGINE_FAKE_ENGINE_H
