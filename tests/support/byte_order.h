// Little-endian fields for the tests, the fuzz targets and the benchmarks:
// the one set of helpers they share.  Deliberately not the library's own
// (frame/byte_order.h): what builds the test inputs and reads the results
// back must not be the code under test.
#ifndef TESTS_SUPPORT_BYTE_ORDER_H
#define TESTS_SUPPORT_BYTE_ORDER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace le {

// The `bytes` bytes at `p`, lowest first.
template <int bytes>
uint32_t GetBytes(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
template <int bytes>
void PutBytes(uint8_t* p, uint32_t v) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

inline uint32_t Get32(const uint8_t* p) { return GetBytes<4>(p); }
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(GetBytes<2>(p)); }
inline void Put32(uint8_t* p, uint32_t v) { PutBytes<4>(p, v); }
inline void Put16(uint8_t* p, uint16_t v) { PutBytes<2>(p, v); }

// The same at an offset into a byte vector, which must be long enough.
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get32(b.data() + at); }
inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return Get16(b.data() + at); }
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { Put32(b.data() + at, v); }
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { Put16(b.data() + at, v); }

// Fields added at the end of a byte vector.
inline void Append32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}
inline void Append16(std::vector<uint8_t>& b, uint16_t v) {
  b.resize(b.size() + 2);
  Put16(b, b.size() - 2, v);
}

}  // namespace le

#endif  // TESTS_SUPPORT_BYTE_ORDER_H
