// The tool's method table against the library: every code the library
// serves has a row and no other code has one, each row's RDM_ name is the
// public header's, the result depths and colour counts the listing prints
// are those the library answers, and every way of naming a method finds the
// right one.

#include <gtest/gtest.h>

#include <set>

#include "include/zadir32e.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "tool/library.h"
#include "tool/method_probe.h"
#include "tool/methods.h"

namespace cli_test {
namespace {

TEST(MethodTable, HoldsExactlyTheCodesTheLibraryServes) {
  std::set<unsigned> tool_codes;
  for (const tool::ToolMethod& m : tool::AllMethods()) {
    EXPECT_TRUE(tool_codes.insert(m.code).second) << "code " << unsigned{m.code} << " twice";
  }
  const formats::TruePicture pixel(1, 1, formats::Rgb{10, 200, 30});
  for (unsigned code = 0; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    tool::Reduction reduction;
    reduction.method = static_cast<uint8_t>(code);
    tool::ToolMethod method;
    const bool in_table = tool::FindMethodByText(std::to_string(code), &method);
    EXPECT_EQ(in_table, tool_codes.count(code) == 1);
    // The caller's palette goes with its own entry point; every other code
    // is asked of the plain one.
    if (in_table && method.caller_palette) {
      reduction.kind = tool::Reduction::kCaller256;
      reduction.palette = {formats::Rgb{1, 2, 3}};
    }
    formats::ByteBuffer result;
    const uint16_t status = tool::Reduce(pixel, reduction, nullptr, nullptr, &result);
    EXPECT_EQ(status, in_table ? RDE_OK : RDE_BAD_METHOD);
  }
}

#define HEADER_NAME(code) \
  { code, #code }

struct NameCase {
  unsigned code;
  const char* rdm_name;
};

// The names as the public header spells them, by the preprocessor.
const NameCase kHeaderNames[] = {
    HEADER_NAME(RDM_CUBE_PATTERN), HEADER_NAME(RDM_CUBE_DIFFUSE), HEADER_NAME(RDM_488_DIFFUSE),
    HEADER_NAME(RDM_ENGINE_256),   HEADER_NAME(RDM_PRESET_A),     HEADER_NAME(RDM_PRESET_B),
    HEADER_NAME(RDM_PRESET_C),     HEADER_NAME(RDM_ENGINE_16),    HEADER_NAME(RDM_ENGINE_16_4BIT),
    HEADER_NAME(RDM_CALLER_PALETTE),
};

TEST(MethodTable, RdmNamesAreTheHeadersAndToolNamesAreUnique) {
  ASSERT_EQ(tool::AllMethods().size(), sizeof kHeaderNames / sizeof kHeaderNames[0]);
  std::set<std::string> tool_names;
  unsigned previous = 0;
  for (size_t i = 0; i < tool::AllMethods().size(); ++i) {
    const tool::ToolMethod& m = tool::AllMethods()[i];
    SCOPED_TRACE(m.tool_name);
    EXPECT_EQ(m.code, kHeaderNames[i].code);
    EXPECT_STREQ(m.rdm_name, kHeaderNames[i].rdm_name);
    EXPECT_TRUE(tool_names.insert(m.tool_name).second);
    EXPECT_GT(std::string(m.description).size(), 10u);
    if (i > 0) {
      EXPECT_GT(unsigned{m.code}, previous) << "listed in code order";
    }
    previous = m.code;
    EXPECT_EQ(m.caller_palette, m.code == RDM_CALLER_PALETTE);
  }
  EXPECT_EQ(tool::CallerPaletteMethodName(), "caller-256");
}

struct ShapeCase {
  unsigned code;
  uint16_t bits;
  size_t colors;
};

// What the public interface promises of each method's result: the engine's
// 16 colours at 8 or 4 bits, everything else 256 colours at 8 bits.
const ShapeCase kShapes[] = {
    {RDM_CUBE_PATTERN, 8, 256}, {RDM_CUBE_DIFFUSE, 8, 256}, {RDM_488_DIFFUSE, 8, 256},
    {RDM_ENGINE_256, 8, 256},   {RDM_PRESET_A, 8, 256},     {RDM_PRESET_B, 8, 256},
    {RDM_PRESET_C, 8, 256},     {RDM_ENGINE_16, 8, 16},     {RDM_ENGINE_16_4BIT, 4, 16},
    {RDM_CALLER_PALETTE, 8, 256},
};

TEST(MethodTable, ListingShowsWhatTheLibraryAnswers) {
  const std::string listing = tool::MethodListing();
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    const tool::MethodResultShape shape = tool::ProbeMethod(static_cast<uint8_t>(c.code));
    EXPECT_EQ(shape.bits, c.bits);
    EXPECT_EQ(shape.palette.size(), c.colors);
    tool::ToolMethod m;
    ASSERT_TRUE(tool::FindMethodByText(std::to_string(c.code), &m));
    char line[200];
    std::snprintf(line, sizeof line, "  %3u  %-17s %u bits, %3u colours  %s\n", c.code, m.tool_name,
                  unsigned{c.bits}, static_cast<unsigned>(c.colors), m.description);
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
  }
}

TEST(MethodTable, ProbingAnUnservedCodeIsAnError) {
  try {
    tool::ProbeMethod(3);
    ADD_FAILURE() << "code 3 answered";
  } catch (const formats::ToolError& e) {
    EXPECT_EQ(e.exit_code(), tool::ExitCodeOfStatus(RDE_BAD_METHOD));
    EXPECT_NE(std::string(e.what()).find("method 3: error 0011"), std::string::npos) << e.what();
  }
}

struct FindCase {
  const char* text;
  int code;  // -1: names no method
};

const FindCase kFindCases[] = {
    {"cube-pattern", RDM_CUBE_PATTERN},
    {"cube-diffuse", RDM_CUBE_DIFFUSE},
    {"488-diffuse", RDM_488_DIFFUSE},
    {"standard-16-4bit", RDM_ENGINE_16_4BIT},
    {"caller-256", RDM_CALLER_PALETTE},
    {"RDM_PRESET_B", RDM_PRESET_B},
    {"rdm_preset_b", RDM_PRESET_B},
    {"Rdm_Engine_16_4Bit", RDM_ENGINE_16_4BIT},
    {"0", RDM_CUBE_PATTERN},
    {"16", RDM_ENGINE_256},
    {"255", RDM_CALLER_PALETTE},
    {"0x21", RDM_ENGINE_16_4BIT},
    {"0X1f", -1},
    {"0X13", RDM_PRESET_C},
    {"0xff", RDM_CALLER_PALETTE},
    {"020", -1},   // twenty, not octal sixteen
    {"019", RDM_PRESET_C},
    {"0016", RDM_ENGINE_256},
    {"3", -1},
    {"256", -1},
    {"4294967312", -1},  // 2^32 + 16: no wrap to 16
    {"-1", -1},
    {" 1", -1},
    {"1 ", -1},
    {"1x", -1},
    {"0x", -1},
    {"0x1g", -1},
    {"", -1},
    {"Cube-Diffuse", -1},  // the tool's own names are exact
    {"cube", -1},          // a palette, not a method
    {"RDM_CUBE", -1},
    {"RDM_CUBE_PATTERNS", -1},
};

TEST(MethodTable, FindsMethodsByNameOrCode) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    tool::ToolMethod m;
    m.code = 77;
    const bool found = tool::FindMethodByText(c.text, &m);
    EXPECT_EQ(found, c.code >= 0);
    if (found) {
      EXPECT_EQ(m.code, c.code);
    } else {
      EXPECT_EQ(m.code, 77) << "left alone when nothing is found";
    }
  }
}

}  // namespace
}  // namespace cli_test
