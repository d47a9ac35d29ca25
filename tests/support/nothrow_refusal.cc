// The global allocation functions of a test program that refuses nothrow
// allocations on demand (nothrow_refusal.h).
#include "tests/support/nothrow_refusal.h"

#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

// Atomic, since the subsystems under test may allocate on several threads.
std::atomic<long> g_calls{0};
std::atomic<long> g_refuse_at{-1};  // -1: refuse none
std::atomic<bool> g_refuse_after{false};

// malloc(0) may answer null, which callers would take for exhausted memory, while operator new
// must give a non-null pointer even for size 0. One byte is asked for instead.
void* Take(size_t size) { return malloc(size == 0 ? 1 : size); }

void* TakeOrThrow(size_t size) {
  void* p = Take(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Calls are numbered from 0, and a refused call uses up its number too. After Refuse(5, false)
// only call 5 gets null and call 6 succeeds; after Refuse(5, true) calls 5, 6, 7 and so on get
// null.
void* TakeUnlessRefused(size_t size) {
  const long call = g_calls++;
  const long refuse_at = g_refuse_at;
  if (refuse_at >= 0 && (call == refuse_at || (g_refuse_after && call > refuse_at))) {
    return nullptr;
  }
  return Take(size);
}

}  // namespace

namespace nothrow_refusal {

long Calls() { return g_calls; }

void Refuse(long call, bool and_after) {
  g_refuse_at = call;
  g_refuse_after = and_after;
}

// A negative number fails the refuse_at >= 0 test, so nothing is refused whatever g_refuse_after
// holds.
void RefuseNone() { Refuse(-1, false); }

}  // namespace nothrow_refusal

void* operator new(size_t size) { return TakeOrThrow(size); }
void* operator new[](size_t size) { return TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return TakeUnlessRefused(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return TakeUnlessRefused(size);
}
// Memory from each operator new here comes from malloc, so each delete form must hand it to free.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
