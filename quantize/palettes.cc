// The two fixed palettes of the built-in methods.

#include "quantize/methods.h"

namespace {

void PutEntry(RGBQUAD* table, int index, int blue, int green, int red) {
  RGBQUAD& entry = table[index];
  entry.rgbBlue = static_cast<BYTE>(blue);
  entry.rgbGreen = static_cast<BYTE>(green);
  entry.rgbRed = static_cast<BYTE>(red);
  entry.rgbReserved = 0;
}

}  // namespace

void BuildCubePalette(RGBQUAD* table) {
  using quantize::kCubeLevels;
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        PutEntry(table, 36 * b + 6 * g + r, kCubeLevels[b], kCubeLevels[g], kCubeLevels[r]);
  // The 40 spare entries are filled with the complements of the first 40,
  // taken backwards, which keeps the table free of colours outside the cube.
  for (int j = 0; j < 40; ++j) {
    const RGBQUAD& source = table[39 - j];
    PutEntry(table, 216 + j, 255 - source.rgbBlue, 255 - source.rgbGreen, 255 - source.rgbRed);
  }
}

void Build488Palette(RGBQUAD* table) {
  using quantize::kBlue488;
  using quantize::kLevel488;
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r)
        PutEntry(table, 64 * b + 8 * g + r, kBlue488[b], kLevel488[g], kLevel488[r]);
}
