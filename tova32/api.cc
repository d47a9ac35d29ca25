// The four exported operations: argument checks and the registry of open
// jobs.  Nothing here throws: all memory comes from nothrow new, and a job
// that cannot get its memory answers ENGINE_E_NO_MEMORY.
#include <stdint.h>

#include <atomic>
#include <thread>

#include "tova32/job.h"
#include "tova32/map_avx2.h"
#include "tova32/standard_palettes.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

// The registry of open jobs.  A handle is a token naming a registry slot,
// not the job's address: its low 8 bits are the slot, the bits above a
// serial number.  So a caller's value is never dereferenced, and a closed
// handle stays unknown even when a later job lands in its slot or at the
// address the closed one had (until the serial wraps, after 2^24 opens of
// one slot on a 32-bit system).
//
// Threads.  Each thread may hold ENGINE_MAX_JOBS jobs at once (a caller on
// one thread sees exactly the limit of three it always had); the registry
// has room for that many on each of kMaxThreads threads.  Opens and closes
// take a spin lock (they are rare and short; a spin lock needs nothing from
// the runtime, which matters in a DLL); a row's lookup takes none: the
// slot's token is published after its job and withdrawn before the job is
// deleted, and a job is used by one thread at a time, its owner's business.
constexpr int kMaxThreads = 64;
constexpr int kSlotBits = 8;
constexpr int kSlotCount = ENGINE_MAX_JOBS * kMaxThreads;
static_assert(kSlotCount <= (1 << kSlotBits), "a slot number fits the token's low bits");

struct Slot {
  std::atomic<uintptr_t> token;
  std::atomic<tova32::Job*> job;
  uintptr_t owner;  // the opening thread's mark (ThreadMark)
};

Slot g_slots[kSlotCount];
uintptr_t g_serial = 0;
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;

class RegistryLock {
 public:
  RegistryLock() {
    while (g_lock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~RegistryLock() { g_lock.clear(std::memory_order_release); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
};

// A number that tells the calling thread from every other thread the
// process has run, never reused (an address of thread-local storage would
// be: a thread that has ended may leave open jobs, closed later elsewhere,
// and a new thread could find its storage where the old one's was).
std::atomic<uintptr_t> g_last_thread{0};

uintptr_t ThreadMark() {
  static thread_local uintptr_t mark = 0;
  if (mark == 0) {
    do {
      mark = g_last_thread.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (mark == 0);
  }
  return mark;
}

// What a slot holds while its job is being built: taken, but not yet found
// by any lookup (its token is still 0).  Never dereferenced.
tova32::Job* Reserved() {
  static char mark;
  return reinterpret_cast<tova32::Job*>(&mark);
}

uintptr_t TokenOf(EngineHandle handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

Slot* FindSlot(EngineHandle handle) {
  const uintptr_t token = TokenOf(handle);
  if (token == 0) return nullptr;
  const uintptr_t index = token & ((uintptr_t{1} << kSlotBits) - 1);
  if (index >= static_cast<uintptr_t>(kSlotCount)) return nullptr;
  Slot* slot = &g_slots[index];
  if (slot->token.load(std::memory_order_acquire) != token) return nullptr;
  return slot;
}

// The next token for `index`; never 0 (the serial starts at 1 and skips
// 0 when it wraps).  Called under the lock.
uintptr_t NextToken(int index) {
  ++g_serial;
  if ((g_serial << kSlotBits) == 0) g_serial = 1;
  return (g_serial << kSlotBits) | static_cast<uintptr_t>(index);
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

  // The cache spec's resolution changes no result, and the cache always
  // works at its own fixed resolution (job.h says why), so it is checked
  // and otherwise not used.
  const int count = palette->count < ENGINE_MAX_ENTRIES ? palette->count
                                                        : ENGINE_MAX_ENTRIES;
  const uintptr_t me = ThreadMark();
  int free_index = -1;
  {
    RegistryLock lock;
    int mine = 0;
    for (int i = 0; i < kSlotCount; ++i) {
      if (g_slots[i].job.load(std::memory_order_relaxed) == nullptr) {
        if (free_index < 0) free_index = i;
      } else if (g_slots[i].owner == me) {
        ++mine;
      }
    }
    if (mine >= ENGINE_MAX_JOBS || free_index < 0) return ENGINE_E_BUSY;
    // Held for this open while the job is built outside the lock.
    g_slots[free_index].job.store(Reserved(), std::memory_order_relaxed);
    g_slots[free_index].owner = me;
  }

  tova32::Job* job = tova32::Job::Create(source_spec->bits, palette->entries, count);
  RegistryLock lock;
  Slot& slot = g_slots[free_index];
  if (job == nullptr) {
    slot.job.store(nullptr, std::memory_order_relaxed);
    slot.owner = 0;
    return ENGINE_E_NO_MEMORY;
  }
  slot.job.store(job, std::memory_order_relaxed);
  const uintptr_t token = NextToken(free_index);
  slot.token.store(token, std::memory_order_release);
  *handle = reinterpret_cast<EngineHandle>(token);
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
  slot->job.load(std::memory_order_relaxed)->MapRow(dst, src, width);
  return ENGINE_OK;
}

int32_t TOVA32_API EngineClose(EngineHandle handle) {
  if (handle == nullptr) return ENGINE_OK;
  tova32::Job* job = nullptr;
  {
    RegistryLock lock;
    Slot* slot = FindSlot(handle);
    if (slot == nullptr) return ENGINE_E_HANDLE;
    // The token goes first, so that no lookup finds the job being deleted.
    slot->token.store(0, std::memory_order_release);
    job = slot->job.load(std::memory_order_relaxed);
    slot->job.store(nullptr, std::memory_order_relaxed);
    slot->owner = 0;
  }
  delete job;
  return ENGINE_OK;
}

int32_t TOVA32_API EngineStandardPalette(int32_t count, EnginePalette* palette) {
  return tova32::WriteStandardPalette(count, palette) ? ENGINE_OK
                                                      : ENGINE_E_ARGUMENT;
}

}  // extern "C"

namespace tova32 {

int OpenJobCount() {
  RegistryLock lock;
  int open = 0;
  for (const Slot& slot : g_slots) {
    if (slot.token.load(std::memory_order_relaxed) != 0) ++open;
  }
  return open;
}

size_t JobMemoryBytes(EngineHandle handle) {
  const Slot* slot = FindSlot(handle);
  return slot == nullptr ? 0 : slot->job.load(std::memory_order_relaxed)->MemoryBytes();
}

void SetMapPathForTesting(MapPath path) { Job::SetPathForTesting(path); }

void SetZeroedAllocatorForTesting(ZeroedAllocator allocate, ZeroedRelease release) {
  Job::SetZeroedAllocatorForTesting(allocate, release);
}

MapPath JobMapPath(EngineHandle handle) {
  const Slot* slot = FindSlot(handle);
  return slot == nullptr ? MapPath::kScalar : slot->job.load(std::memory_order_relaxed)->path();
}

bool MapAvx2Available() { return map_avx2::Available(); }

}  // namespace tova32
