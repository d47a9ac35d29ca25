// The four exported operations: argument checks and the registry of open
// jobs.  Nothing here throws: all memory comes from nothrow new, and a job
// that cannot get its memory answers ENGINE_E_NO_MEMORY.
#include <stdint.h>

#include "tova32/job.h"
#include "tova32/map_avx2.h"
#include "tova32/standard_palettes.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

// A handle is a token naming a registry slot, not the job's address.  So a
// caller's value is never dereferenced, and a closed handle stays unknown
// even when a later job's memory lands at the address the closed one had:
// the token counter is the only thing kept from one job to the next.
struct Slot {
  uintptr_t token;
  tova32::Job* job;
};

Slot g_slots[ENGINE_MAX_JOBS];
uintptr_t g_last_token = 0;

uintptr_t TokenOf(EngineHandle handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

Slot* FindSlot(EngineHandle handle) {
  const uintptr_t token = TokenOf(handle);
  if (token == 0) return nullptr;
  for (Slot& slot : g_slots) {
    if (slot.job != nullptr && slot.token == token) return &slot;
  }
  return nullptr;
}

// The next token not in use.  It wraps after 2^32 opens on a 32-bit system;
// skipping 0 and the open jobs' tokens keeps every open handle distinct.
uintptr_t NextToken() {
  for (;;) {
    ++g_last_token;
    if (g_last_token == 0) continue;
    bool in_use = false;
    for (const Slot& slot : g_slots) {
      if (slot.job != nullptr && slot.token == g_last_token) in_use = true;
    }
    if (!in_use) return g_last_token;
  }
}

bool ValidSpec(const EngineColorSpec* spec) {
  return spec->size == static_cast<int16_t>(sizeof(EngineColorSpec)) &&
         spec->bits >= 1 && spec->bits <= 8;
}

}  // namespace

static_assert(sizeof(EngineColorSpec) == 20, "the parameter record is 20 bytes");
static_assert(sizeof(EngineRgbQuad) == 4, "a palette entry is an RGBQUAD");

extern "C" {

int32_t TOVA32_API EngineOpen(const EngineColorSpec* source_spec,
                              const EngineColorSpec* cache_spec,
                              const EnginePalette* palette,
                              EngineHandle* handle) {
  if (handle != nullptr) *handle = nullptr;
  if (source_spec == nullptr || cache_spec == nullptr || palette == nullptr ||
      handle == nullptr) {
    return ENGINE_E_ARGUMENT;
  }
  if (!ValidSpec(source_spec) || !ValidSpec(cache_spec)) return ENGINE_E_ARGUMENT;
  if (palette->count < 0) return ENGINE_E_ARGUMENT;

  Slot* free_slot = nullptr;
  for (Slot& slot : g_slots) {
    if (slot.job == nullptr) {
      free_slot = &slot;
      break;
    }
  }
  if (free_slot == nullptr) return ENGINE_E_BUSY;

  // The cache spec's resolution changes no result, and the cache always
  // works at its own fixed resolution (job.h says why), so it is checked
  // and otherwise not used.
  const int count = palette->count < ENGINE_MAX_ENTRIES ? palette->count
                                                        : ENGINE_MAX_ENTRIES;
  tova32::Job* job = tova32::Job::Create(source_spec->bits, palette->entries, count);
  if (job == nullptr) return ENGINE_E_NO_MEMORY;

  free_slot->job = job;
  free_slot->token = NextToken();
  *handle = reinterpret_cast<EngineHandle>(free_slot->token);
  return ENGINE_OK;
}

int32_t TOVA32_API EngineMapRow(EngineHandle handle, uint8_t* dst,
                                const uint8_t* src, int32_t width) {
  Slot* slot = FindSlot(handle);
  if (slot == nullptr) return ENGINE_E_HANDLE;
  // Taken as unsigned, a negative width is a huge one.
  if (static_cast<uint32_t>(width) > ENGINE_MAX_WIDTH) return ENGINE_E_WIDTH;
  if (width == 0) return ENGINE_OK;
  if (dst == nullptr || src == nullptr) return ENGINE_E_ARGUMENT;
  slot->job->MapRow(dst, src, width);
  return ENGINE_OK;
}

int32_t TOVA32_API EngineClose(EngineHandle handle) {
  if (handle == nullptr) return ENGINE_OK;
  Slot* slot = FindSlot(handle);
  if (slot == nullptr) return ENGINE_E_HANDLE;
  delete slot->job;
  slot->job = nullptr;
  slot->token = 0;
  return ENGINE_OK;
}

int32_t TOVA32_API EngineStandardPalette(int32_t count, EnginePalette* palette) {
  return tova32::WriteStandardPalette(count, palette) ? ENGINE_OK
                                                      : ENGINE_E_ARGUMENT;
}

}  // extern "C"

namespace tova32 {

int OpenJobCount() {
  int open = 0;
  for (const Slot& slot : g_slots) {
    if (slot.job != nullptr) ++open;
  }
  return open;
}

size_t JobMemoryBytes(EngineHandle handle) {
  const Slot* slot = FindSlot(handle);
  return slot == nullptr ? 0 : slot->job->MemoryBytes();
}

void SetMapPathForTesting(MapPath path) { Job::SetPathForTesting(path); }

MapPath JobMapPath(EngineHandle handle) {
  const Slot* slot = FindSlot(handle);
  return slot == nullptr ? MapPath::kScalar : slot->job->path();
}

bool MapAvx2Available() { return map_avx2::Available(); }

}  // namespace tova32
