// The self-closing engine job.
#include "engine_link/job.h"

#include <stddef.h>

#include "engine_link/engine_api.h"

namespace engine_link {

namespace {

// The cache resolution the engine works at; it changes no result.
constexpr int16_t kCacheBits = 6;

}  // namespace

int32_t Job::Open(const EnginePalette& palette, int source_bits) {
  // An earlier open of this object gets its own close first.
  if (opened_) Close();
  opened_ = true;
  closed_ = false;
  const EngineApi& api = Engine();
  const EngineColorSpec source = MakeColorSpec(static_cast<int16_t>(source_bits));
  const EngineColorSpec cache = MakeColorSpec(kCacheBits);
  EngineHandle opened = nullptr;
  const int32_t code = api.open(&source, &cache, &palette, &opened);
  // What a failed open leaves in the handle is not the caller's to use.
  if (code == ENGINE_OK) handle_ = opened;
  return code;
}

int32_t Job::Open(const colour::Rgb* colours, int count) {
  EnginePalette record;
  record.count = count;
  for (int i = 0; i < count; ++i) {
    record.entries[i].red = colours[i].red;
    record.entries[i].green = colours[i].green;
    record.entries[i].blue = colours[i].blue;
    record.entries[i].reserved = 0;
  }
  return Open(record, 8);
}

int32_t Job::MapRow(uint8_t* indices, const uint8_t* bgr, int32_t width) const {
  return Engine().map_row(handle_, indices, bgr, width);
}

int32_t Job::Map(uint8_t* indices, const uint8_t* bgr, uint32_t width) const {
  while (width > 0) {
    const uint32_t part = width < ENGINE_MAX_WIDTH ? width : uint32_t{ENGINE_MAX_WIDTH};
    const int32_t code = MapRow(indices, bgr, static_cast<int32_t>(part));
    if (code != ENGINE_OK) return code;
    indices += part;
    bgr += size_t{3} * part;
    width -= part;
  }
  return ENGINE_OK;
}

void Job::Close() {
  if (closed_) return;
  Engine().close(handle_);
  handle_ = nullptr;
  closed_ = true;
}

}  // namespace engine_link
