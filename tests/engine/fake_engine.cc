/*
 * Replaces the engine's four entry points with functions that log each call and answer with the
 * codes held in the global settings. Constructing an Engine copies the settings, clears the log
 * and installs the table; destroying it passes null to the same setter. Settings, log and job
 * count are globals, so a second Engine made while one lives wipes the first one's counts.
 */
#include "tests/engine/fake_engine.h"

#include <cstring>

namespace fake {

namespace {

Settings g_settings;
Log g_log;
int g_open = 0;
int g_job_token;  // its address is the one job handle the stand-in gives out
EngineHandle Job() { return reinterpret_cast<EngineHandle>(&g_job_token); }

int32_t TOVA32_API Open(const EngineColorSpec* source, const EngineColorSpec* cache,
                        const EnginePalette* palette, EngineHandle* handle) {
  g_log.calls.push_back("open");
  ++g_log.opens;
  g_log.open_count = palette->count;
  g_log.source_bits = source->bits;
  g_log.cache_bits = cache->bits;
  // A refused open is still logged and counted in opens, but leaves g_open alone, since no job
  // exists to be closed.
  if (g_settings.open_code != 0) {
    *handle = reinterpret_cast<EngineHandle>(0x1234);  // garbage the caller must not use
    return g_settings.open_code;
  }
  ++g_open;
  *handle = Job();
  return 0;
}

int32_t TOVA32_API MapRow(EngineHandle handle, uint8_t* dst, const uint8_t* src, int32_t width) {
  ++g_log.rows;
  // The row number runs on across jobs and is raised before the fail_row check, so fail_row 1
  // fails the very first row, with dst unwritten.
  g_log.calls.push_back("map " + std::to_string(g_log.rows));
  if (handle != Job()) ++g_log.bad_handles;
  if (g_settings.fail_row == g_log.rows) return g_settings.map_row_code;
  // An index a test can predict: the pixel's blue byte modulo 2.
  for (int32_t x = 0; x < width; ++x) dst[x] = src[3 * x] & 1;
  return 0;
}

int32_t TOVA32_API Close(EngineHandle handle) {
  ++g_log.closes;
  g_log.calls.push_back(handle == nullptr ? "close null" : handle == Job() ? "close job" : "close bad");
  // Closing the job twice after one open leaves open_jobs() at -1, so it shows as plainly as a
  // missing close.
  if (handle == Job()) --g_open;
  return 0;
}

int32_t TOVA32_API StandardPalette(int32_t count, EnginePalette* palette) {
  g_log.calls.push_back("palette " + std::to_string(count));
  if (g_settings.standard_palette_code != 0) return g_settings.standard_palette_code;
  palette->count = count;
  for (int32_t i = 0; i < count; ++i) {
    palette->entries[i].blue = static_cast<uint8_t>(i);
    // Green and red wrap at 256: entry 100 is blue 100, green 200, red 44.
    palette->entries[i].green = static_cast<uint8_t>(2 * i);
    palette->entries[i].red = static_cast<uint8_t>(3 * i);
    palette->entries[i].reserved = 0;
  }
  return 0;
}

const engine_link::EngineApi kFake = {Open, MapRow, Close, StandardPalette};

}  // namespace

Engine::Engine(const Settings& settings) {
  g_settings = settings;
  g_log = Log();
  g_open = 0;
  engine_link::SetEngineForTesting(&kFake);
}

Engine::~Engine() { engine_link::SetEngineForTesting(nullptr); }

const Log& Engine::log() const { return g_log; }

int Engine::open_jobs() const { return g_open; }

}  // namespace fake
