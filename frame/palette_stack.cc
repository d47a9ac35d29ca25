#include "frame/palette_stack.h"

namespace {

const ReductPalette* g_entries[kPaletteStackDepth];
int g_depth = 0;

}  // namespace

StatusCode PaletteStackPush(const ReductPalette* palette) {
  if (g_depth == kPaletteStackDepth) return RDE_BUSY;
  g_entries[g_depth++] = palette;
  return RDE_OK;
}

void PaletteStackPop() {
  // A pop without a push would take the depth below 0 and let the next push
  // write outside the stack.
  if (g_depth > 0) --g_depth;
}

const ReductPalette* PaletteStackTop() {
  return g_depth == 0 ? nullptr : g_entries[g_depth - 1];
}

int PaletteStackDepth() { return g_depth; }
