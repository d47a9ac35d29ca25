// The stack of caller palettes that method 255 reads.
//
// A caller-palette request pushes its palette for exactly the duration of
// its reduction, so that requests nested inside a progress report each find
// their own palette on top.  Process-wide and unguarded: one thread at a time.
#ifndef FRAME_PALETTE_STACK_H
#define FRAME_PALETTE_STACK_H

#include "include/zadir32e.h"

constexpr int kPaletteStackDepth = 20;

// Pushes `palette` (null is pushed like any other address).  RDE_BUSY and no
// change when the stack is full.
StatusCode PaletteStackPush(const ReductPalette* palette);

// Removes the top entry; nothing when the stack is empty.
void PaletteStackPop();

// The top entry, or null when the stack is empty.
const ReductPalette* PaletteStackTop();

// The number of entries (for tests).
int PaletteStackDepth();

#endif  // FRAME_PALETTE_STACK_H
