// The two fixed palettes of the built-in methods.

#include "quantize/methods.h"

namespace {

void PutEntry(BYTE* table, int index, int blue, int green, int red) {
  BYTE* entry = table + 4 * index;
  entry[0] = static_cast<BYTE>(blue);
  entry[1] = static_cast<BYTE>(green);
  entry[2] = static_cast<BYTE>(red);
  entry[3] = 0;
}

}  // namespace

void BuildCubePalette(BYTE* result_header) {
  using quantize::kCubeLevels;
  BYTE* table = result_header + 40;
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        PutEntry(table, 36 * b + 6 * g + r, kCubeLevels[b], kCubeLevels[g], kCubeLevels[r]);
  // The 40 spare entries are filled with the complements of the first 40,
  // taken backwards, which keeps the table free of colours outside the cube.
  for (int j = 0; j < 40; ++j) {
    const BYTE* source = table + 4 * (39 - j);
    PutEntry(table, 216 + j, 255 - source[0], 255 - source[1], 255 - source[2]);
  }
}

void Build488Palette(BYTE* result_header) {
  using quantize::kBlue488;
  using quantize::kLevel488;
  BYTE* table = result_header + 40;
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r)
        PutEntry(table, 64 * b + 8 * g + r, kBlue488[b], kLevel488[g], kLevel488[r]);
}
