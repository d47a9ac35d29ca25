// Little-endian field access into packed DIBs and palette records: the one
// set of helpers the library uses.  A DIB's fields are read byte by byte
// rather than through a struct, so that a header at any alignment, or one
// shorter than a struct would need, is never read past its end.
#ifndef FRAME_BYTE_ORDER_H
#define FRAME_BYTE_ORDER_H

#include <stdint.h>

namespace frame {

inline uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void Write32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void Write16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace frame

#endif  // FRAME_BYTE_ORDER_H
