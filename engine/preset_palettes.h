// The preset palettes of methods 17, 18 and 19.
#ifndef ENGINE_PRESET_PALETTES_H
#define ENGINE_PRESET_PALETTES_H

#include <stdint.h>

#include "tova32/static_colors.h"

// A full 256-entry palette record, 1028 bytes, laid out as a ReductPalette:
// the count, then the entries as blue, green, red, 0.
struct PresetPalette {
  int32_t count;
  tova32::StaticColor entries[256];
};
static_assert(sizeof(PresetPalette) == 1028, "a palette record is 1028 bytes");

constexpr int kStaticColorsFirstEntry = 236;

extern const PresetPalette PresetPaletteA;
extern const PresetPalette PresetPaletteB;
extern const PresetPalette PresetPaletteC;

#endif  // ENGINE_PRESET_PALETTES_H
