// The cube and 4×8×8 palettes, checked against their construction rules.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "quantize/methods.h"

namespace {

// The tests run each palette builder on a raw buffer, read the 256 four-byte entries back as plain
// ints and compare them with the arithmetic that defines the lattice. Table does the building and
// reading for both tests and also checks that the bytes ahead of the table keep their fill.
struct Entry {
  int blue, green, red, reserved;
};

std::vector<Entry> Table(void (*build)(RGBQUAD*)) {
  // The table as it lies in a result, behind a 40-byte header.
  std::vector<BYTE> buffer(40 + 1024, 0xCD);
  // The 0xCD fill also exposes an entry byte the builder skips: a reserved byte left alone reads
  // 205, not 0.
  build(reinterpret_cast<RGBQUAD*>(buffer.data() + 40));
  std::vector<Entry> t;
  for (int i = 0; i < 256; ++i) {
    const BYTE* e = buffer.data() + 40 + 4 * i;
    t.push_back({e[0], e[1], e[2], e[3]});
  }
  // Nothing before the table is touched.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(buffer[i], 0xCD) << "header byte " << i;
  return t;
}

TEST(CubePalette, LatticeAndComplementEntries) {
  std::vector<Entry> t = Table(BuildCubePalette);
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        // Blue is the slowest digit in base 6: b = 1, g = 2, r = 3 gives entry 36 + 12 + 3 = 51,
        // colour (51, 102, 153).
        const Entry& e = t[36 * b + 6 * g + r];
        EXPECT_EQ(e.blue, 51 * b);
        EXPECT_EQ(e.green, 51 * g);
        EXPECT_EQ(e.red, 51 * r);
      }
  // Entry 215 - i is the complement of entry i, so complementing 39 - j gives 176 + j. For j = 0,
  // entry 39 is blue 51, green 0, red 153, whose complement is 204, 255, 102.
  for (int j = 0; j < 40; ++j) {
    const Entry& e = t[216 + j];
    const Entry& source = t[39 - j];
    EXPECT_EQ(e.blue, 255 - source.blue);
    EXPECT_EQ(e.green, 255 - source.green);
    EXPECT_EQ(e.red, 255 - source.red);
    // ...which is the same as entries 176 to 215 again.
    const Entry& repeat = t[176 + j];
    EXPECT_EQ(e.blue, repeat.blue);
    EXPECT_EQ(e.green, repeat.green);
    EXPECT_EQ(e.red, repeat.red);
  }
  EXPECT_EQ(t[216].blue, 204);
  EXPECT_EQ(t[216].green, 255);
  EXPECT_EQ(t[216].red, 102);
  for (const Entry& e : t) EXPECT_EQ(e.reserved, 0);
}

TEST(Palette488, LatticeWithDistinctEntries) {
  // Steps of 36 would end at 252, so the last level is 255 to reach full white.
  const int kLevels[8] = {0, 36, 72, 108, 144, 180, 216, 255};
  const int kBlues[4] = {0, 85, 170, 255};
  std::vector<Entry> t = Table(Build488Palette);
  std::set<int> distinct;
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r) {
        const Entry& e = t[64 * b + 8 * g + r];
        EXPECT_EQ(e.blue, kBlues[b]);
        EXPECT_EQ(e.green, kLevels[g]);
        EXPECT_EQ(e.red, kLevels[r]);
        EXPECT_EQ(e.reserved, 0);
        // Each channel gets its own 8 bits, so two entries share a key only if their colours are
        // equal, and one duplicate would bring the count below 4 * 8 * 8 = 256.
        distinct.insert(e.blue << 16 | e.green << 8 | e.red);
      }
  EXPECT_EQ(distinct.size(), 256u);
  EXPECT_EQ(t[255].blue + t[255].green + t[255].red, 3 * 255);
}

}  // namespace
