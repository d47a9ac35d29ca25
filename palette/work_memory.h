// The palette subsystem's working memory: nothrow allocation with a running
// count of the bytes held and their peak, so that a call can report how much
// it needed and the tests can hold it to a bound.  Nothing here throws.
// Threads of one search may take and give back memory at once: the counts
// are atomic.
#ifndef PALETTE_WORK_MEMORY_H
#define PALETTE_WORK_MEMORY_H

#include <stddef.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

namespace palette {

class WorkMemory {
 public:
  WorkMemory() = default;
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;

  // `count` default-initialised objects, or null when memory runs out (or
  // the size would not fit in a size_t).  Release them with Release.
  template <typename T>
  T* Allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) return nullptr;
    T* p = new (std::nothrow) T[count == 0 ? 1 : count];
    if (p != nullptr) Add(sizeof(T) * count);
    return p;
  }

  // Room for `count` objects of T, none of them made yet: the caller makes
  // each (placement new) before it reads it.  A large table filled slot by
  // slot then costs memory only as far as it is filled, where Allocate
  // would write every byte of it up front.  Give it back with
  // ReleaseStorage.
  template <typename T>
  T* AllocateStorage(size_t count) {
    static_assert(std::is_trivially_destructible<T>::value, "storage is freed without destructors");
    static_assert(alignof(T) <= alignof(std::max_align_t), "operator new aligns to max_align_t");
    if (count > static_cast<size_t>(-1) / sizeof(T)) return nullptr;
    void* p = ::operator new(sizeof(T) * (count == 0 ? 1 : count), std::nothrow);
    if (p != nullptr) Add(sizeof(T) * count);
    return static_cast<T*>(p);
  }

  template <typename T>
  void ReleaseStorage(T* p, size_t count) {
    if (p == nullptr) return;
    ::operator delete(static_cast<void*>(p));
    held_.fetch_sub(sizeof(T) * count, std::memory_order_relaxed);
  }

  template <typename T>
  void Release(T* p, size_t count) {
    if (p == nullptr) return;
    delete[] p;
    held_.fetch_sub(sizeof(T) * count, std::memory_order_relaxed);
  }

  size_t peak() const { return peak_.load(std::memory_order_relaxed); }

 private:
  void Add(size_t bytes) {
    const size_t held = held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    size_t peak = peak_.load(std::memory_order_relaxed);
    while (held > peak && !peak_.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
  }

  std::atomic<size_t> held_{0};
  std::atomic<size_t> peak_{0};
};

}  // namespace palette

#endif  // PALETTE_WORK_MEMORY_H
