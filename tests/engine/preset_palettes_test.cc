// The preset palettes against their construction rules and named entries.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "engine/preset_palettes.h"

namespace {

using Color = std::tuple<int, int, int>;  // blue, green, red

// Gives the components in Color's order, blue first, so they compare with the lattice; the
// reserved byte is left out and has its own check.
Color At(const PresetPalette& p, int i) {
  return Color{p.entries[i].blue, p.entries[i].green, p.entries[i].red};
}

// Every (blue, green, red) of the levels, blue slowest, red fastest, without
// the corners whose components are all 0x00 or 0xFF.
std::vector<Color> LatticeWithoutCorners(const std::vector<int>& blues, const std::vector<int>& others) {
  std::vector<Color> out;
  for (int b : blues)
    for (int g : others)
      for (int r : others) {
        auto corner = [](int c) { return c == 0x00 || c == 0xFF; };
        // Six levels on each axis give 216 colours less 8 corners, 208. Four blues with eight
        // greens and reds give 256 less 8, 248.
        if (corner(b) && corner(g) && corner(r)) continue;
        out.push_back(Color{b, g, r});
      }
  return out;
}

TEST(PresetPalettes, CountReservedBytesAndSharedStaticColours) {
  for (const PresetPalette* p : {&PresetPaletteA, &PresetPaletteB, &PresetPaletteC}) {
    EXPECT_EQ(p->count, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p->entries[i].reserved, 0) << i;
    // Slots 236 to 255 must match the shared static table in all four bytes, the reserved one
    // included.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(std::memcmp(&p->entries[236 + i], &tova32::StaticColors[i], 4), 0) << 236 + i;
    }
  }
  // Named static colours.
  EXPECT_EQ(At(PresetPaletteA, 245), (Color{0xF0, 0xC8, 0xA4}));  // sky blue
  EXPECT_EQ(At(PresetPaletteA, 247), (Color{0xA4, 0xA0, 0xA0}));  // medium grey
  EXPECT_EQ(At(PresetPaletteA, 246), (Color{0xF0, 0xFB, 0xFF}));  // cream
}

TEST(PresetPalettes, PaletteAFollowsItsLevels) {
  for (int e = 0; e < 236; ++e) {
    // Counting from 1 skips n = 0, which would be the grey 0x3F, 0x3F, 0x3F. The three base-7
    // digits of n choose the levels: entry 235 has n = 236, digits 4, 5, 5, so 0xBF, 0xDF, 0xDF.
    const int n = e + 1;
    auto level = [](int k) { return 0x3F + 0x20 * k; };
    EXPECT_EQ(At(PresetPaletteA, e), (Color{level(n / 49), level(n / 7 % 7), level(n % 7)})) << e;
  }
  EXPECT_EQ(At(PresetPaletteA, 0), (Color{0x3F, 0x3F, 0x5F}));
  EXPECT_EQ(At(PresetPaletteA, 235), (Color{0xBF, 0xDF, 0xDF}));
  // The skipped grey must not turn up in the other palettes or among the static colours either.
  for (const PresetPalette* p : {&PresetPaletteA, &PresetPaletteB, &PresetPaletteC})
    for (int e = 0; e < 256; ++e) EXPECT_NE(At(*p, e), (Color{0x3F, 0x3F, 0x3F})) << e;
}

TEST(PresetPalettes, PaletteBFollowsItsLevelsAndTable) {
  std::vector<Color> lattice = LatticeWithoutCorners({0, 0x33, 0x66, 0x99, 0xCC, 0xFF},
                                                     {0, 0x33, 0x66, 0x99, 0xCC, 0xFF});
  ASSERT_EQ(lattice.size(), 208u);
  for (int e = 0; e < 208; ++e) EXPECT_EQ(At(PresetPaletteB, e), lattice[e]) << e;
  // Black is a corner and is skipped, so entry 0 already has red 0x33. Red 0xFF is skipped as
  // well, which is why entry 4 moves on to the next green.
  EXPECT_EQ(At(PresetPaletteB, 0), (Color{0, 0, 0x33}));
  EXPECT_EQ(At(PresetPaletteB, 3), (Color{0, 0, 0xCC}));
  EXPECT_EQ(At(PresetPaletteB, 4), (Color{0, 0x33, 0}));
  EXPECT_EQ(At(PresetPaletteB, 207), (Color{0xFF, 0xFF, 0xCC}));
  EXPECT_EQ(At(PresetPaletteB, 208), (Color{0x20, 0x20, 0x20}));
  EXPECT_EQ(At(PresetPaletteB, 210), (Color{0x60, 0x60, 0x60}));
  const int greens[5] = {0x1A, 0x4D, 0x80, 0xB3, 0xE6};
  const int greys[4] = {0x20, 0x60, 0xA0, 0xE0};
  // Four groups of five fill 211 to 230: group 1 with k = 2 is entry 218, blue and red 0x60, green
  // 0x80.
  for (int group = 0; group < 4; ++group)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(At(PresetPaletteB, 211 + 5 * group + k), (Color{greys[group], greens[k], greys[group]}));
  EXPECT_EQ(At(PresetPaletteB, 231), (Color{0x00, 0xBF, 0xBF}));
  EXPECT_EQ(At(PresetPaletteB, 234), (Color{0xBF, 0xBF, 0x00}));
  EXPECT_EQ(At(PresetPaletteB, 235), (Color{0xC0, 0xC0, 0xC0}));
  // Entry 243 lies in the static range, so the repeat is between the palette's own part and the
  // shared one.
  EXPECT_EQ(At(PresetPaletteB, 235), At(PresetPaletteB, 243)) << "light grey stands twice";
}

TEST(PresetPalettes, PaletteCFollowsItsLevels) {
  std::vector<Color> lattice =
      LatticeWithoutCorners({0, 0x55, 0xAA, 0xFF}, {0, 0x24, 0x48, 0x6C, 0x90, 0xB4, 0xD8, 0xFF});
  ASSERT_EQ(lattice.size(), 248u);
  // Only 236 slots come before the static colours, so the lattice's last 12 colours have no entry.
  for (int e = 0; e < 236; ++e) EXPECT_EQ(At(PresetPaletteC, e), lattice[e]) << e;
  EXPECT_EQ(At(PresetPaletteC, 0), (Color{0, 0, 0x24}));
  EXPECT_EQ(At(PresetPaletteC, 59), (Color{0, 0xFF, 0xD8}));
  EXPECT_EQ(At(PresetPaletteC, 60), (Color{0x55, 0, 0}));
  EXPECT_EQ(At(PresetPaletteC, 235), (Color{0xFF, 0xD8, 0x24}));
}

}  // namespace
