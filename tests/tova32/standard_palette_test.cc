// EngineStandardPalette: the 16 VGA colours and the 256-colour palette.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tova32/tova32.h"

namespace {

// One expected entry. The name only labels failures, and index picks the entry, so a table can
// list a subset in whatever order it likes.
struct Named {
  const char* name;
  int index, red, green, blue;
};

// Reads only the entry at n.index, unchecked, so the index must lie within what the palette's
// storage really holds. It also demands a zero reserved byte, which the tables leave unsaid.
void ExpectEntry(const EnginePalette& palette, const Named& n) {
  SCOPED_TRACE(n.name);
  const EngineRgbQuad& e = palette.entries[n.index];
  EXPECT_EQ(e.red, n.red);
  EXPECT_EQ(e.green, n.green);
  EXPECT_EQ(e.blue, n.blue);
  EXPECT_EQ(e.reserved, 0);
}

// Tries the neighbours of both accepted counts and their negatives, so a range check or a lost
// sign would show up as a wrong answer.
TEST(StandardPalette, AnswersOnlyForSixteenAnd256) {
  struct Case {
    const char* name;
    int32_t count;
    bool null_buffer;
    int32_t expected;
  };
  const Case kCases[] = {
      {"16", 16, false, ENGINE_OK},
      {"256", 256, false, ENGINE_OK},
      {"0", 0, false, ENGINE_E_ARGUMENT},
      {"1", 1, false, ENGINE_E_ARGUMENT},
      {"15", 15, false, ENGINE_E_ARGUMENT},
      {"17", 17, false, ENGINE_E_ARGUMENT},
      {"255", 255, false, ENGINE_E_ARGUMENT},
      {"257", 257, false, ENGINE_E_ARGUMENT},
      {"-16", -16, false, ENGINE_E_ARGUMENT},
      {"-256", -256, false, ENGINE_E_ARGUMENT},
      {"16, null buffer", 16, true, ENGINE_E_ARGUMENT},
      {"256, null buffer", 256, true, ENGINE_E_ARGUMENT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnginePalette palette;
    // The fill makes untouched bytes recognisable, both past a short palette and in the whole
    // record after a refusal.
    memset(&palette, 0xEE, sizeof palette);
    EXPECT_EQ(EngineStandardPalette(c.count, c.null_buffer ? nullptr : &palette),
              c.expected);
    if (c.expected == ENGINE_OK) {
      EXPECT_EQ(palette.count, c.count);
      // A count that fills the array has no tail, and indexing entries by it would point past the
      // end.
      if (c.count < ENGINE_MAX_ENTRIES) {
        // Nothing past the entries the count names.
        const unsigned char* rest =
            reinterpret_cast<const unsigned char*>(&palette.entries[c.count]);
        const size_t rest_size = sizeof(EngineRgbQuad) * (ENGINE_MAX_ENTRIES - c.count);
        // ASSERT stops at the first overwritten byte instead of reporting each one of a long run.
        for (size_t i = 0; i < rest_size; ++i) ASSERT_EQ(rest[i], 0xEE) << i;
      }
    } else {
      // A refusal writes nothing.
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&palette);
      // Starts at the record's first byte, so a count written before the refusal is caught too.
      for (size_t i = 0; i < sizeof palette; ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
    }
  }
}

TEST(StandardPalette, SixteenAreTheVgaColours) {
  // A record just long enough for 16 entries, so that writing past it is
  // caught by the address sanitizer.
  const size_t size = sizeof(int32_t) + 16 * sizeof(EngineRgbQuad);
  std::unique_ptr<unsigned char[]> record(new unsigned char[size]);
  // The storage ends after entry 15. Reach only count and entries 0 to 15 through this pointer,
  // and never copy the record whole, since that would read past the allocation.
  EnginePalette* palette = reinterpret_cast<EnginePalette*>(record.get());
  // The array from new is uninitialised, so the checks below mean something only after a
  // successful call.
  ASSERT_EQ(EngineStandardPalette(16, palette), ENGINE_OK);
  EXPECT_EQ(palette->count, 16);
  // Indices 1 to 6 read as bits: 1 is red, 2 green, 4 blue, each at 128. Adding 8 raises them to
  // 255: 5 = 1 + 4 is purple (128, 0, 128) and 13 = 8 + 5 is fuchsia (255, 0, 255). The greys 7
  // and 8 stand outside this pattern.
  const Named kEntries[] = {
      {"black", 0, 0, 0, 0},          {"maroon", 1, 128, 0, 0},
      {"green", 2, 0, 128, 0},        {"olive", 3, 128, 128, 0},
      {"navy", 4, 0, 0, 128},         {"purple", 5, 128, 0, 128},
      {"teal", 6, 0, 128, 128},       {"silver", 7, 192, 192, 192},
      {"grey", 8, 128, 128, 128},     {"red", 9, 255, 0, 0},
      {"lime", 10, 0, 255, 0},        {"yellow", 11, 255, 255, 0},
      {"blue", 12, 0, 0, 255},        {"fuchsia", 13, 255, 0, 255},
      {"aqua", 14, 0, 255, 255},      {"white", 15, 255, 255, 255},
  };
  for (const Named& n : kEntries) ExpectEntry(*palette, n);
}

// Pins literal values at the joints of the layout: fixed colours at 0 to 9, the cube at 10 to 225,
// greys at 226 to 245, and fixed colours again from 246.
TEST(StandardPalette, Named256Entries) {
  EnginePalette palette;
  ASSERT_EQ(EngineStandardPalette(256, &palette), ENGINE_OK);
  EXPECT_EQ(palette.count, 256);
  const Named kEntries[] = {
      {"static black", 0, 0, 0, 0},
      {"static dark red", 1, 128, 0, 0},
      {"static light grey", 7, 192, 192, 192},
      {"static pale green", 8, 192, 220, 192},
      {"static sky blue", 9, 164, 200, 240},
      {"cube black", 10, 0, 0, 0},
      {"cube red 1", 11, 51, 0, 0},
      {"cube red 5", 15, 255, 0, 0},
      {"cube green 1", 16, 0, 51, 0},
      {"cube blue 1", 46, 0, 0, 51},
      {"cube b2 g3 r4", 10 + 72 + 18 + 4, 204, 153, 102},
      {"cube white", 225, 255, 255, 255},
      {"grey 1", 226, 12, 12, 12},
      {"grey 2", 227, 24, 24, 24},
      {"grey 3", 228, 36, 36, 36},
      {"grey 4", 229, 49, 49, 49},
      {"grey 10", 235, 121, 121, 121},
      {"grey 20", 245, 243, 243, 243},
      {"static cream", 246, 255, 251, 240},
      {"static medium grey", 247, 160, 160, 164},
      {"static grey", 248, 128, 128, 128},
      {"static red", 249, 255, 0, 0},
      {"static cyan", 254, 0, 255, 255},
      {"static white", 255, 255, 255, 255},
  };
  for (const Named& n : kEntries) ExpectEntry(palette, n);
}

// Checks the cube and the greys by formula, entry by entry. The fixed colours at both ends get
// only the reserved check here; their values rest on the named samples.
TEST(StandardPalette, The256FollowTheirRules) {
  EnginePalette palette;
  ASSERT_EQ(EngineStandardPalette(256, &palette), ENGINE_OK);
  for (int b = 0; b < 6; ++b) {
    for (int g = 0; g < 6; ++g) {
      for (int r = 0; r < 6; ++r) {
        // Red varies fastest and blue slowest. The last entry, b = g = r = 5, is 10 + 180 + 30 + 5
        // = 225, just before the first grey.
        const int i = 10 + 36 * b + 6 * g + r;
        SCOPED_TRACE("cube entry " + std::to_string(i));
        EXPECT_EQ(palette.entries[i].red, 51 * r);
        EXPECT_EQ(palette.entries[i].green, 51 * g);
        EXPECT_EQ(palette.entries[i].blue, 51 * b);
      }
    }
  }
  // The greys step by 12 or 13, strictly rising, all between the cube's
  // black and white and none of them a cube grey.
  int previous = 0;
  for (int k = 1; k <= 20; ++k) {
    const EngineRgbQuad& e = palette.entries[225 + k];
    SCOPED_TRACE("grey " + std::to_string(k));
    EXPECT_EQ(e.red, e.green);
    EXPECT_EQ(e.green, e.blue);
    EXPECT_GE(e.red - previous, 12);
    EXPECT_LE(e.red - previous, 13);
    // Cube greys are the multiples of 51, so a remainder of zero would mean a duplicate.
    EXPECT_NE(e.red % 51, 0);
    // Nearest integer to 255k/21.
    EXPECT_LE(21 * e.red, 255 * k + 10);
    // Whole numbers avoid rounding: the error times 21 must lie from -10 to 10. For k = 4, 21 * 49
    // - 1020 = 9 passes, while 48 would give -12 and fail.
    EXPECT_GT(21 * e.red, 255 * k - 11);
    previous = e.red;
  }
  // The loop checks the gap below each grey, so the one between the last grey and white is left
  // for here.
  EXPECT_GE(255 - previous, 12);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(palette.entries[i].reserved, 0) << i;
}

}  // namespace
