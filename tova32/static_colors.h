/*
 * The twenty static colours of a 256-colour display palette, in palette
 * order.  They are the last twenty entries (236 to 255) of every preset
 * palette of the reduction library, and they frame the engine's standard
 * 256-colour palette (its entries 0-9 and 246-255).  One table, used by both.
 *
 * Entries are stored as blue, green, red, 0, the byte order of an RGBQUAD.
 * Note sky blue (red 164, green 200, blue 240) and medium grey (red 160,
 * green 160, blue 164): they are not the values some systems use.
 */
#ifndef TOVA32_STATIC_COLORS_H
#define TOVA32_STATIC_COLORS_H

#include <stdint.h>

#ifdef __cplusplus
namespace tova32 {

struct StaticColor {
  uint8_t blue, green, red, reserved;
};

constexpr int kStaticColorCount = 20;

// Index 0 here is palette entry 236.
constexpr StaticColor StaticColors[kStaticColorCount] = {
    {0x00, 0x00, 0x00, 0},  // 236 black
    {0x00, 0x00, 0x80, 0},  // 237 dark red
    {0x00, 0x80, 0x00, 0},  // 238 dark green
    {0x00, 0x80, 0x80, 0},  // 239 dark yellow
    {0x80, 0x00, 0x00, 0},  // 240 dark blue
    {0x80, 0x00, 0x80, 0},  // 241 dark magenta
    {0x80, 0x80, 0x00, 0},  // 242 dark cyan
    {0xC0, 0xC0, 0xC0, 0},  // 243 light grey
    {0xC0, 0xDC, 0xC0, 0},  // 244 pale green
    {0xF0, 0xC8, 0xA4, 0},  // 245 sky blue
    {0xF0, 0xFB, 0xFF, 0},  // 246 cream
    {0xA4, 0xA0, 0xA0, 0},  // 247 medium grey
    {0x80, 0x80, 0x80, 0},  // 248 grey
    {0x00, 0x00, 0xFF, 0},  // 249 red
    {0x00, 0xFF, 0x00, 0},  // 250 green
    {0x00, 0xFF, 0xFF, 0},  // 251 yellow
    {0xFF, 0x00, 0x00, 0},  // 252 blue
    {0xFF, 0x00, 0xFF, 0},  // 253 magenta
    {0xFF, 0xFF, 0x00, 0},  // 254 cyan
    {0xFF, 0xFF, 0xFF, 0},  // 255 white
};

}  // namespace tova32
#endif

#endif /* TOVA32_STATIC_COLORS_H */
