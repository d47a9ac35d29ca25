// The engine's two standard palettes.
#include <stddef.h>

#include "tova32/standard_palettes.h"

#include "colour/rgb.h"
#include "tova32/static_colors.h"

namespace tova32 {
namespace {

EngineRgbQuad Quad(int red, int green, int blue) {
  EngineRgbQuad q;
  q.blue = static_cast<uint8_t>(blue);
  q.green = static_cast<uint8_t>(green);
  q.red = static_cast<uint8_t>(red);
  q.reserved = 0;
  return q;
}

using colour::Rgb;

// The sixteen VGA colours in their usual order.
constexpr Rgb kVga[16] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128},   {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

void Write16(EnginePalette* palette) {
  palette->count = 16;
  for (int i = 0; i < 16; ++i) {
    palette->entries[i] = Quad(kVga[i].red, kVga[i].green, kVga[i].blue);
  }
}

EngineRgbQuad FromStatic(const StaticColor& c) {
  return Quad(c.red, c.green, c.blue);
}

// Ten static colours, the 6x6x6 cube in steps of 51, twenty greys between
// the cube's greys, then the other ten static colours.
void Write256(EnginePalette* palette) {
  palette->count = 256;
  EngineRgbQuad* e = palette->entries;
  for (int i = 0; i < 10; ++i) e[i] = FromStatic(StaticColors[i]);
  for (int b = 0; b < 6; ++b) {
    for (int g = 0; g < 6; ++g) {
      for (int r = 0; r < 6; ++r) {
        e[10 + 36 * b + 6 * g + r] = Quad(51 * r, 51 * g, 51 * b);
      }
    }
  }
  // Greys k/21 of the way from black to white; adding 10 before dividing
  // rounds 255k/21 to nearest rather than down: 12, 24, 36, 49 ... 243.
  for (int k = 1; k <= 20; ++k) {
    const int v = (255 * k + 10) / 21;
    e[225 + k] = Quad(v, v, v);
  }
  for (int i = 0; i < 10; ++i) e[246 + i] = FromStatic(StaticColors[10 + i]);
}

}  // namespace

bool WriteStandardPalette(int count, EnginePalette* palette) {
  if (palette == nullptr) return false;
  if (count == 16) {
    Write16(palette);
    return true;
  }
  if (count == 256) {
    Write256(palette);
    return true;
  }
  return false;
}

}  // namespace tova32
