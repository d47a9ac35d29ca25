// The library's own palettes, taken from the library itself: the cube and
// 4×8×8 palettes of the built-in methods, the engine's standard 256 and 16
// colours, and the three presets, each the colour table of a method's
// results.
#ifndef TOOL_LIBRARY_PALETTES_H
#define TOOL_LIBRARY_PALETTES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"

namespace tool {

// The palette names, in listing order: cube, 488, standard-256, ...
std::vector<std::string> LibraryPaletteNames();

// The methods whose results carry the palette `name` (empty for none).
std::vector<uint8_t> LibraryPaletteMethods(const std::string& name);

// The palette `name` names: a palette name, or a method (by name or code)
// whose palette it is.  `canonical` gets the palette's own name.  False when
// `name` names none.
bool LibraryPalette(const std::string& name, std::vector<formats::Rgb>* colors, std::string* canonical);

}  // namespace tool

#endif  // TOOL_LIBRARY_PALETTES_H
