// The engine job holder.
#include "palette/engine_job.h"

#include <stddef.h>

namespace palette {
namespace {

// Source and cache are described alike except for the bit depth, so both specs come from here.
EngineColorSpec Spec(int bits) {
  EngineColorSpec spec = {static_cast<int16_t>(sizeof(EngineColorSpec)),
                          static_cast<int16_t>(bits), 0, 255, 0, 255, 0, 255, 0, 0};
  return spec;
}

// The engine's cache resolution changes no result; 6 is what it works at.
constexpr int kCacheBits = 6;

}  // namespace

int32_t EngineJob::Open(const EnginePalette& palette, int source_bits) {
  // EngineOpen overwrites handle_, so a job still held must be closed first or its handle would be
  // lost.
  Close();
  const EngineColorSpec source = Spec(source_bits);
  const EngineColorSpec cache = Spec(kCacheBits);
  const int32_t code = EngineOpen(&source, &cache, &palette, &handle_);
  // A failed open leaves the handle null, so Close and the destructor have nothing to release.
  if (code != ENGINE_OK) handle_ = nullptr;
  return code;
}

int32_t EngineJob::Open(const Rgb* colours, int count) {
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

// Zero width answers ENGINE_OK without calling the engine. A row of ENGINE_MAX_WIDTH + 10 pixels
// takes two calls, the second for 10 pixels. After a failure, indices from earlier parts stay
// written.
int32_t EngineJob::Map(uint8_t* indices, const uint8_t* bgr, uint32_t width) const {
  while (width > 0) {
    const uint32_t part = width < ENGINE_MAX_WIDTH ? width : uint32_t{ENGINE_MAX_WIDTH};
    const int32_t code = EngineMapRow(handle_, indices, bgr, static_cast<int32_t>(part));
    if (code != ENGINE_OK) return code;
    indices += part;
    bgr += size_t{3} * part;
    width -= part;
  }
  return ENGINE_OK;
}

void EngineJob::Close() {
  if (handle_ != nullptr) EngineClose(handle_);
  // Clearing the handle lets Close run again harmlessly, as the destructor does after an explicit
  // Close.
  handle_ = nullptr;
}

}  // namespace palette
