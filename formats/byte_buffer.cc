#include "formats/byte_buffer.h"

#include <new>

// AddressSanitizer cannot see overruns inside a private mapping; its builds
// keep every buffer on the heap, where it can.
#if defined(__SANITIZE_ADDRESS__)
#define TOOL_HUGE_PAGES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOOL_HUGE_PAGES 0
#endif
#endif
#if !defined(TOOL_HUGE_PAGES) && defined(__linux__)
#define TOOL_HUGE_PAGES 1
#endif
#if !defined(TOOL_HUGE_PAGES)
#define TOOL_HUGE_PAGES 0
#endif

#if TOOL_HUGE_PAGES
#include <sys/mman.h>
#endif

#include <cstring>
#include <utility>

namespace formats {

namespace {

#if TOOL_HUGE_PAGES
constexpr size_t kHugePage = size_t{2} << 20;
// Below this a buffer gains too little from huge pages to round it up.
constexpr size_t kHugeThreshold = size_t{4} << 20;

// The length of a mapping for `size` bytes: whole huge pages, and one more
// so that the bytes can start on a huge-page boundary.
size_t MappingLength(size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage; }
#endif

}  // namespace

ByteBuffer::ByteBuffer(size_t size) : size_(size) {
  if (size == 0) return;
#if TOOL_HUGE_PAGES
  if (size >= kHugeThreshold) {
    // Over-allocate by one huge page so that the buffer can start on a
    // huge-page boundary, where the kernel can back it with huge pages.
    const size_t length = MappingLength(size);
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) / kHugePage * kHugePage;
    data_ = reinterpret_cast<uint8_t*>(start);
    madvise(data_, length - (start - reinterpret_cast<uintptr_t>(mapping)), MADV_HUGEPAGE);
    mapping_ = mapping;
    mapping_size_ = length;
    return;
  }
#endif
  data_ = new uint8_t[size];
}

ByteBuffer::~ByteBuffer() { Release(); }

void ByteBuffer::Grow(size_t size) {
  if (size <= size_) {
    Shrink(size);
    return;
  }
#if TOOL_HUGE_PAGES
  if (mapping_ != nullptr) {
    // The pages move with the mapping (the bytes keep their offset in it);
    // none is copied, and the old ones are not held beside the new.
    const size_t offset = static_cast<size_t>(data_ - static_cast<uint8_t*>(mapping_));
    const size_t length = MappingLength(size);
    if (length > mapping_size_) {
      void* moved = mremap(mapping_, mapping_size_, length, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) throw std::bad_alloc();
      mapping_ = moved;
      mapping_size_ = length;
      data_ = static_cast<uint8_t*>(moved) + offset;
    }
    size_ = size;
    return;
  }
#endif
  ByteBuffer bigger(size);
  if (size_ > 0) std::memcpy(bigger.data(), data_, size_);
  *this = std::move(bigger);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), mapping_(other.mapping_), mapping_size_(other.mapping_size_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapping_ = nullptr;
  other.mapping_size_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    mapping_ = other.mapping_;
    mapping_size_ = other.mapping_size_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapping_ = nullptr;
    other.mapping_size_ = 0;
  }
  return *this;
}

void ByteBuffer::Release() {
#if TOOL_HUGE_PAGES
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_size_);
    mapping_ = nullptr;
    data_ = nullptr;
    return;
  }
#endif
  delete[] data_;
  data_ = nullptr;
}

}  // namespace formats
