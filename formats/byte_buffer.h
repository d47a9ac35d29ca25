// The tool's large byte buffers: a file's contents, a picture, a result.
//
// Unlike a std::vector the bytes are not zeroed when allocated, and on Linux
// a buffer of megabytes is placed on transparent huge pages where the system
// offers them (madvise mode): a 16-megapixel picture then costs a few dozen
// page faults instead of tens of thousands, which is most of the tool's own
// time on large pictures.
#ifndef FORMATS_BYTE_BUFFER_H
#define FORMATS_BYTE_BUFFER_H

#include <stddef.h>
#include <stdint.h>

namespace formats {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // `size` bytes of undefined content; std::bad_alloc when there is no memory.
  explicit ByteBuffer(size_t size);
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

  // Grows the buffer to `size` bytes (a smaller size is Shrink's), keeping
  // its bytes; the new ones are undefined.  A mapped buffer grows where the
  // system can move its pages rather than copy them, so that growing a
  // picture row by row never holds two copies of it.  std::bad_alloc when
  // there is no memory (the buffer is then as it was).
  void Grow(size_t size);

  // Forgets the bytes from `size` on (the memory stays until destruction).
  void Shrink(size_t size) {
    if (size < size_) size_ = size;
  }

 private:
  void Release();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // a huge-page mapping, or null for new[]
  size_t mapping_size_ = 0;
};

}  // namespace formats

#endif  // FORMATS_BYTE_BUFFER_H
