// What a method's results look like, learnt from the library itself: one
// request on a one-pixel picture answers the result's bits per pixel and
// its colour table.  The listings and the library palettes the tool prints
// come from here, so they are by construction what the library writes, in
// the native build and through ZaDIR32E.dll alike, and the tool keeps no
// copy of any palette.
#ifndef TOOL_METHOD_PROBE_H
#define TOOL_METHOD_PROBE_H

#include <stdint.h>

#include <vector>

#include "formats/picture.h"

namespace tool {

struct MethodResultShape {
  uint16_t bits = 0;         // bits per pixel of the result
  std::vector<formats::Rgb> palette;  // its colour table (biClrUsed entries)
};

// Asks the library for `method` on one grey pixel (method 255 with a
// palette of one black colour, which the request reads as 256 entries).
// A status other than 0 throws the ToolError of its class, naming the
// method; a library that cannot be loaded throws as Reduce does.
MethodResultShape ProbeMethod(uint8_t method);

}  // namespace tool

#endif  // TOOL_METHOD_PROBE_H
