// The library palettes the tool prints are the colour tables of the
// library's results: each checked against the palette's own definition
// (the 6x6x6 cube, the 4x8x8 palette, the engine's standard colours), each
// palette the same from every method that carries it, and every name and
// method name leading to the right one.

#include <gtest/gtest.h>

#include "include/zadir32e.h"
#include "tool/library_palettes.h"
#include "tool/method_probe.h"

namespace cli_test {
namespace {

using formats::Rgb;

std::vector<Rgb> Cube() {
  std::vector<Rgb> colors(256);
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        colors[36 * b + 6 * g + r] = Rgb{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                         static_cast<uint8_t>(51 * b)};
  // The 40 entries behind the cube repeat its last 40.
  for (int j = 0; j < 40; ++j) colors[216 + j] = colors[176 + j];
  return colors;
}

std::vector<Rgb> Palette488() {
  const uint8_t kEight[8] = {0, 36, 72, 108, 144, 180, 216, 255};
  std::vector<Rgb> colors(256);
  for (int b = 0; b < 4; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r)
        colors[64 * b + 8 * g + r] = Rgb{kEight[r], kEight[g], static_cast<uint8_t>(85 * b)};
  return colors;
}

std::vector<Rgb> Standard16() {
  return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
          {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// The parts of the standard 256 colours that follow a rule: the cube in
// entries 10 to 225 and the 20 greys in 226 to 245.
void ExpectStandard256Rules(const std::vector<Rgb>& colors) {
  ASSERT_EQ(colors.size(), 256u);
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        const Rgb& c = colors[10 + 36 * b + 6 * g + r];
        EXPECT_TRUE(c.red == 51 * r && c.green == 51 * g && c.blue == 51 * b) << "cube entry " << b << g << r;
      }
  for (int k = 1; k <= 20; ++k) {
    const uint8_t v = static_cast<uint8_t>((255 * k + 10) / 21);
    EXPECT_EQ(colors[225 + k], (Rgb{v, v, v})) << "grey " << k;
  }
}

std::string Show(const Rgb& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

void ExpectSame(const std::vector<Rgb>& got, const std::vector<Rgb>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], expected[i]) << "entry " << i << ": " << Show(got[i]) << " not " << Show(expected[i]);
}

struct Case {
  const char* name;
  size_t entries;
  std::vector<Rgb> (*definition)();  // null when no rule defines it here
};

const Case kCases[] = {
    {"cube", 256, Cube},          {"488", 256, Palette488},  {"standard-256", 256, nullptr},
    {"standard-16", 16, Standard16}, {"preset-a", 256, nullptr}, {"preset-b", 256, nullptr},
    {"preset-c", 256, nullptr},
};

TEST(LibraryPalettes, AreTheColourTablesOfTheMethods) {
  std::vector<std::string> names;
  for (const Case& c : kCases) names.push_back(c.name);
  EXPECT_EQ(tool::LibraryPaletteNames(), names);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Rgb> colors;
    std::string canonical;
    ASSERT_TRUE(tool::LibraryPalette(c.name, &colors, &canonical));
    EXPECT_EQ(canonical, c.name);
    ASSERT_EQ(colors.size(), c.entries);
    if (c.definition != nullptr) ExpectSame(colors, c.definition());
    if (std::string(c.name) == "standard-256") ExpectStandard256Rules(colors);
    // Every method said to carry the palette writes exactly it.
    const std::vector<uint8_t> methods = tool::LibraryPaletteMethods(c.name);
    ASSERT_FALSE(methods.empty());
    for (uint8_t method : methods) {
      SCOPED_TRACE("method " + std::to_string(method));
      ExpectSame(tool::ProbeMethod(method).palette, colors);
    }
  }
}

TEST(LibraryPalettes, PresetsDifferFromEachOtherAndFromTheStandard) {
  std::vector<std::vector<Rgb>> palettes;
  for (const char* name : {"standard-256", "preset-a", "preset-b", "preset-c"}) {
    std::vector<Rgb> colors;
    std::string canonical;
    ASSERT_TRUE(tool::LibraryPalette(name, &colors, &canonical));
    palettes.push_back(colors);
  }
  for (size_t i = 0; i < palettes.size(); ++i)
    for (size_t j = i + 1; j < palettes.size(); ++j) EXPECT_NE(palettes[i], palettes[j]) << i << " " << j;
}

struct NameCase {
  const char* text;
  const char* palette;  // null: none
};

const NameCase kNames[] = {
    {"cube-pattern", "cube"},       {"cube-diffuse", "cube"},
    {"1", "cube"},                  {"488-diffuse", "488"},
    {"RDM_ENGINE_256", "standard-256"}, {"standard-16-4bit", "standard-16"},
    {"0x21", "standard-16"},        {"32", "standard-16"},
    {"preset-b", "preset-b"},       {"19", "preset-c"},
    {"caller-256", nullptr},        {"255", nullptr},
    {"Cube", nullptr},              {"standard", nullptr},
    {"", nullptr},
};

TEST(LibraryPalettes, NamedByPaletteOrByMethod) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    std::vector<Rgb> colors;
    std::string canonical = "untouched";
    const bool found = tool::LibraryPalette(c.text, &colors, &canonical);
    EXPECT_EQ(found, c.palette != nullptr);
    if (!found) {
      EXPECT_EQ(canonical, "untouched");
      continue;
    }
    EXPECT_EQ(canonical, c.palette);
    std::vector<Rgb> direct;
    std::string same;
    ASSERT_TRUE(tool::LibraryPalette(c.palette, &direct, &same));
    EXPECT_EQ(colors, direct);
  }
}

}  // namespace
}  // namespace cli_test
