// The caller-palette stack.

#include <gtest/gtest.h>

#include "frame/palette_stack.h"

namespace {

TEST(PaletteStack, TwentyDeepThenBusy) {
  // One palette more than the stack takes, for the push that must be refused.
  ReductPalette palettes[21] = {};
  // The calls name no stack, so the tests here share one: each needs it empty at the start and
  // pops what it pushed.
  ASSERT_EQ(PaletteStackDepth(), 0);
  EXPECT_EQ(PaletteStackTop(), nullptr);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(PaletteStackPush(&palettes[i]), RDE_OK) << i;
    EXPECT_EQ(PaletteStackTop(), &palettes[i]);
  }
  EXPECT_EQ(PaletteStackPush(&palettes[20]), RDE_BUSY);
  EXPECT_EQ(PaletteStackTop(), &palettes[19]) << "a refused push changes nothing";
  EXPECT_EQ(PaletteStackDepth(), 20);
  for (int i = 19; i >= 0; --i) {
    EXPECT_EQ(PaletteStackTop(), &palettes[i]);
    PaletteStackPop();
  }
  EXPECT_EQ(PaletteStackDepth(), 0);
  EXPECT_EQ(PaletteStackTop(), nullptr);
  PaletteStackPop();  // an extra pop does not take the depth below 0
  EXPECT_EQ(PaletteStackDepth(), 0);
}

TEST(PaletteStack, NullEntryIsPushedLikeAnyOther) {
  ReductPalette palette = {};
  ASSERT_EQ(PaletteStackPush(&palette), RDE_OK);
  ASSERT_EQ(PaletteStackPush(nullptr), RDE_OK);
  // A null top can mean an empty stack or a pushed null; the depth tells them apart.
  EXPECT_EQ(PaletteStackTop(), nullptr);
  EXPECT_EQ(PaletteStackDepth(), 2);
  PaletteStackPop();
  EXPECT_EQ(PaletteStackTop(), &palette);
  PaletteStackPop();
}

}  // namespace
