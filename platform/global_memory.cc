// Movable global-memory blocks for the native build.
//
// A handle is the address of a bookkeeping record, checked against the set of
// live records before any use, so a stale or foreign handle is answered like
// an unknown one instead of being dereferenced.  The storage lives apart from
// the record; with moving switched on it is reallocated at every first lock,
// which is what lets AddressSanitizer catch a pointer kept across an unlock.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/testing.h"
#include "platform/win32_compat.h"

namespace {

struct Block {
  size_t size = 0;
  long locks = 0;
  unsigned char* storage = nullptr;
  bool locked_before = false;
};

struct Heap {
  std::mutex mutex;
  std::unordered_set<Block*> live;
  bool moving = false;
  int fail_countdown = 0;
  size_t largest = 0;  // 0: no limit
  long allocations = 0;
  long locks = 0;
  size_t bytes = 0;
};

Heap& TheHeap() {
  static Heap* heap = new Heap;  // never destroyed: blocks may outlive statics
  return *heap;
}

Block* Find(Heap& heap, HGLOBAL handle) {
  auto it = heap.live.find(static_cast<Block*>(handle));
  return it == heap.live.end() ? nullptr : *it;
}

}  // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  ++heap.allocations;
  if (heap.fail_countdown > 0 && --heap.fail_countdown == 0) return nullptr;
  if (heap.largest != 0 && bytes > heap.largest) return nullptr;
  Block* block = new (std::nothrow) Block;
  if (block == nullptr) return nullptr;
  // The storage is exactly as large as asked, so that AddressSanitizer
  // catches a read or write even one byte past the end.  An empty block has
  // no storage at all: it cannot be locked.
  if (bytes != 0) {
    block->storage = static_cast<unsigned char*>(std::malloc(bytes));
    if (block->storage == nullptr) {
      delete block;
      return nullptr;
    }
    if (flags & GMEM_ZEROINIT) std::memset(block->storage, 0, bytes);
  }
  block->size = bytes;
  heap.live.insert(block);
  heap.bytes += bytes;
  return block;
}

extern "C" LPVOID GlobalLock(HGLOBAL handle) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  Block* block = Find(heap, handle);
  if (block == nullptr || block->size == 0) return nullptr;
  if (block->locks == 0 && heap.moving && block->locked_before) {
    auto* moved = static_cast<unsigned char*>(std::malloc(block->size));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block->storage, block->size);
    std::free(block->storage);
    block->storage = moved;
  }
  block->locked_before = true;
  ++block->locks;
  ++heap.locks;
  return block->storage;
}

extern "C" BOOL GlobalUnlock(HGLOBAL handle) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  Block* block = Find(heap, handle);
  if (block == nullptr || block->locks == 0) return FALSE;
  --block->locks;
  --heap.locks;
  return block->locks > 0 ? TRUE : FALSE;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL handle) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  Block* block = Find(heap, handle);
  if (block == nullptr) return handle;
  heap.live.erase(block);
  heap.locks -= block->locks;
  heap.bytes -= block->size;
  std::free(block->storage);
  delete block;
  return nullptr;
}

extern "C" SIZE_T GlobalSize(HGLOBAL handle) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  Block* block = Find(heap, handle);
  return block == nullptr ? 0 : block->size;
}

namespace platform {

void SetMovingBlocks(bool on) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  heap.moving = on;
}

void FailAllocationAfter(int n) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  heap.fail_countdown = n < 0 ? 0 : n;
}

void SetLargestBlock(size_t bytes) {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  heap.largest = bytes;
}

long AllocationCount() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  return heap.allocations;
}

long LiveBlockCount() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  return static_cast<long>(heap.live.size());
}

long LockCount() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  return heap.locks;
}

size_t LiveBytes() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.mutex);
  return heap.bytes;
}

}  // namespace platform
