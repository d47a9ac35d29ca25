// One colour of 8 bits a channel, as the library, the engine and the tests
// hand colours to each other: red, green, blue, compared channel by channel.
//
// A plain aggregate with no layout promise: it is never the bytes of a DIB
// or of the engine's palette record (those are blue-green-red and carry a
// fourth byte), so every place that writes one of those names each channel.
#ifndef COLOUR_RGB_H
#define COLOUR_RGB_H

#include <stdint.h>

namespace colour {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;

  bool operator==(const Rgb& o) const {
    return red == o.red && green == o.green && blue == o.blue;
  }
  bool operator!=(const Rgb& o) const { return !(*this == o); }

  // 0xRRGGBB: red the most significant, so that sorting by it orders
  // colours by red, then green, then blue.
  uint32_t Packed() const { return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue; }
};

}  // namespace colour

#endif  // COLOUR_RGB_H
