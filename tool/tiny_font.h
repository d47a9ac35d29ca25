// A 5 × 7 bitmap font, with a row below the line for g, j, p, q and y, for
// the labels of the contact sheet, so that the tool needs no font library.
#ifndef TOOL_TINY_FONT_H
#define TOOL_TINY_FONT_H

#include <string>

#include "formats/picture.h"

namespace tool {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;

// The width in pixels of `text` drawn at `scale` (one blank column between
// glyphs).
int TextWidth(const std::string& text, int scale);

// Draws `text` with its top left corner at (x, y), each font pixel a
// `scale` × `scale` square; whatever falls outside the picture is clipped.
// Characters outside printable ASCII are drawn as a box.
void DrawText(formats::TruePicture* picture, int x, int y, const std::string& text, formats::Rgb color, int scale);

}  // namespace tool

#endif  // TOOL_TINY_FONT_H
