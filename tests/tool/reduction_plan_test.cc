// From options to a request: which kind, which method, which depth and
// precision for a free palette, and every combination that makes no
// request refused as a usage error before a pixel is read.

#include <gtest/gtest.h>

#include "include/zadir32e.h"
#include "tests/tool/cli_support.h"
#include "tool/errors.h"
#include "tool/reduction_plan.h"

namespace cli_test {
namespace {

// `n` distinct colours as a hex list, one a line.
std::string HexList(size_t n) {
  // Colour i has red i % 256 and blue 255 - i % 256, so the first 256 differ in red. From 256 on
  // red repeats and green tells them apart: colour 0 is #0000ff and colour 256 is #0028ff. Green
  // fits two hex digits up to i / 256 = 6, so the list is good for 1792 colours.
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    // A line takes 8 characters and the closing null, 9 bytes in all.
    char line[16];
    // The casts are needed because %x reads an unsigned int, and size_t may be wider.
    std::snprintf(line, sizeof line, "#%02x%02x%02x\n", static_cast<unsigned>(i % 256),
                  static_cast<unsigned>(i / 256 * 40), static_cast<unsigned>(255 - i % 256));
    text += line;
  }
  return text;
}

const std::vector<tool::OptionRule> kRules = {
    {"method", 'm', true}, {"palette", 'p', true}, {"bits", 0, true}, {"precision", 0, true}};

// A refused row is checked only for its exit code and message, so its kind, method, bits and
// precision are mere fillers.
struct Case {
  const char* name;
  // Also the expected size of the plan's palette, so 0 means that an accepted plan must carry
  // none.
  size_t colors;                  // in the palette file; 0 for no file
  std::vector<std::string> args;  // PALETTE stands for the file's path
  int exit_code;                  // 0: planned
  tool::Reduction::Kind kind;
  // Compared for every kind but the free palette, which has no method and puts 0 here.
  uint8_t method;
  // Compared only for free palettes. Without --bits the depth is the smallest of 1, 4 and 8 that
  // holds the colours: 2 give 1, 3 and 16 give 4, 17 gives 8. An asked depth is kept even if a
  // smaller one would do, and precision is 256 unless given.
  uint16_t bits, precision;
  const char* error;
};

using K = tool::Reduction::Kind;

// Limits are tried on both sides: 256 colours pass and 257 do not, precision 65535 passes and
// 65536 does not. --bits is refused in two ways: 9 is outside the range 1 to 8, while 2 is inside
// it but is not one of 1, 4 and 8. The two refusals of 257 colours differ in wording, as each
// names the use the palette was meant for.
const Case kCases[] = {
    {"a method by name", 0, {"-m", "cube-pattern"}, 0, K::kMethod, RDM_CUBE_PATTERN, 8, 256, ""},
    {"a method by code", 0, {"-m", "33"}, 0, K::kMethod, RDM_ENGINE_16_4BIT, 8, 256, ""},
    {"caller-256 with a palette", 100, {"-m", "caller-256", "-p", "PALETTE"}, 0, K::kCaller256,
     RDM_CALLER_PALETTE, 8, 256, ""},
    {"caller-256 with 256 colours", 256, {"-m", "255", "-p", "PALETTE"}, 0, K::kCaller256,
     RDM_CALLER_PALETTE, 8, 256, ""},
    {"free palette of 1 colour", 1, {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 1, 256, ""},
    {"free palette of 2 colours", 2, {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 1, 256, ""},
    {"free palette of 3 colours", 3, {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 4, 256, ""},
    {"free palette of 16 colours", 16, {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 4, 256, ""},
    {"free palette of 17 colours", 17, {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 8, 256, ""},
    {"free palette of 256 colours", 256, {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 8, 256, ""},
    {"2 colours asked at 8 bits", 2, {"-p", "PALETTE", "--bits", "8"}, 0, K::kFreePalette, 0, 8, 256, ""},
    {"16 colours at 4 bits", 16, {"-p", "PALETTE", "--bits=4"}, 0, K::kFreePalette, 0, 4, 256, ""},
    {"reduced precision", 5, {"-p", "PALETTE", "--precision", "0"}, 0, K::kFreePalette, 0, 4, 0, ""},
    {"largest precision", 5, {"-p", "PALETTE", "--precision", "65535"}, 0, K::kFreePalette, 0, 4, 65535, ""},

    {"nothing asked: a palette of 256 chosen for the picture", 0, {}, 0, K::kChosenPalette, 0, 0, 0, ""},
    {"unknown method", 0, {"-m", "nope"}, formats::kExitUsage, K::kMethod, 0, 0, 0, "unknown method \"nope\""},
    {"caller-256 alone", 0, {"-m", "caller-256"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "--method caller-256 needs the caller's palette"},
    {"a palette with another method", 4, {"-m", "cube-diffuse", "-p", "PALETTE"}, formats::kExitUsage,
     K::kMethod, 0, 0, 0, "--palette goes with --method caller-256 or alone"},
    {"--bits with a method", 0, {"-m", "cube-diffuse", "--bits", "4"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "--bits and --precision belong to a free palette"},
    {"--precision with caller-256", 4, {"-m", "caller-256", "-p", "PALETTE", "--precision", "7"},
     formats::kExitUsage, K::kMethod, 0, 0, 0, "--bits and --precision belong to a free palette"},
    {"caller-256 of 257 colours", 257, {"-m", "caller-256", "-p", "PALETTE"}, formats::kExitUsage,
     K::kMethod, 0, 0, 0, "257 colours; --method caller-256 takes at most 256"},
    {"257 colours, free", 257, {"-p", "PALETTE"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "257 colours; a free palette can use at most 256"},
    {"3 colours at 1 bit", 3, {"-p", "PALETTE", "--bits", "1"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "3 colours do not fit --bits 1 (at most 2)"},
    {"17 colours at 4 bits", 17, {"-p", "PALETTE", "--bits", "4"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "17 colours do not fit --bits 4 (at most 16)"},
    {"bits 2", 2, {"-p", "PALETTE", "--bits", "2"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "--bits takes 1, 4 or 8"},
    {"bits 9", 2, {"-p", "PALETTE", "--bits", "9"}, formats::kExitUsage, K::kMethod, 0, 0, 0,
     "--bits takes a whole number from 1 to 8"},
    {"precision past its range", 2, {"-p", "PALETTE", "--precision", "65536"}, formats::kExitUsage,
     K::kMethod, 0, 0, 0, "--precision takes a whole number from 0 to 65535"},
    {"palette file missing", 0, {"-p", "PALETTE"}, formats::kExitInput, K::kMethod, 0, 0, 0, "cannot open"},
};

TEST(ReductionPlan, MakesEachRequestOrRefusesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // With 0 colours the path is formed but no file is written. Only the last row, which passes
    // PALETTE all the same, ever tries to open it.
    const std::string palette =
        c.colors > 0 ? dir.Write("colours.txt", HexList(c.colors)) : dir.Path("missing.txt");
    std::vector<std::string> args;
    // Only an argument that is exactly PALETTE is replaced, so a row must give the path as an
    // argument of its own and not as --palette=PALETTE.
    for (const std::string& a : c.args) args.push_back(a == "PALETTE" ? palette : a);
    Argv argv(args);
    const tool::ParsedOptions options(argv.argc(), argv.argv(), 2, kRules);
    if (c.exit_code != 0) {
      try {
        tool::PlanReduction(options);
        ADD_FAILURE() << "planned";
      } catch (const formats::ToolError& e) {
        // The code separates a request that makes no sense, kExitUsage, from a palette file that
        // cannot be opened, kExitInput.
        EXPECT_EQ(e.exit_code(), c.exit_code) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      continue;
    }
    // Outside the try block: a refusal of a row meant to pass ends the test with the exception.
    const tool::Reduction plan = tool::PlanReduction(options);
    EXPECT_EQ(plan.kind, c.kind);
    // The fields that have no meaning for a kind are left unchecked, so a row's values there do
    // not bind the plan.
    if (c.kind != K::kFreePalette) {
      EXPECT_EQ(plan.method, c.method);
    } else {
      EXPECT_EQ(plan.bits, c.bits);
      EXPECT_EQ(plan.precision, c.precision);
    }
    EXPECT_EQ(plan.palette.size(), c.colors);
    if (c.colors > 0) {
      // The palette as the file lists it, in its order.
      ASSERT_FALSE(plan.palette.empty());
      // The first line of HexList is #0000ff, so red and blue swapped while reading would show
      // here.
      EXPECT_EQ(plan.palette[0], (formats::Rgb{0, 0, 255}));
      // The last colour's red is its index: 99 for 100 colours, 255 for 256. With the size and the
      // first colour it shows that the list was neither cut nor reversed.
      EXPECT_EQ(plan.palette.back().red, (c.colors - 1) % 256);
    }
  }
}

TEST(ReductionPlan, ChosenPalettesAndDiffusion) {
  // The last field of floyd makes its value optional: it can stand alone or be written
  // --floyd=0.5. In "--floyd --dither none" the next argument is therefore not taken as its value,
  // and the row gets the error about both options.
  const std::vector<tool::OptionRule> rules = {{"method", 'm', true}, {"palette", 'p', true},
                                               {"bits", 0, true},     {"precision", 0, true},
                                               {"colors", 0, true},   {"dither", 0, true},
                                               {"floyd", 0, true, nullptr, nullptr, true}};
  // The last two fields have defaults, so a row names them only when it is about plain diffusion
  // or strength.
  struct Plan {
    const char* name;
    std::vector<std::string> args;  // PALETTE stands for a file of 5 colours
    int exit_code;                  // 0: planned
    // Accepted rows are either kChosenPalette or kFreePalette; kMethod appears only as a filler in
    // refused ones.
    K kind;
    // colours counts only for a chosen palette, where 0 bits means that no depth was asked. A free
    // palette gets a real depth: its 5 colours need 4 bits.
    uint16_t colours, bits;
    // The default depends on the kind: on for a chosen palette, off for a free one, which maps to
    // the nearest colour until --dither or --floyd asks for more.
    bool dither;
    const char* error;
    bool plain = false;  // with dither: plain Floyd-Steinberg
    // The level of --floyd in hundredths: 0.5 gives 50, .25 gives 25, and --floyd without a value
    // gives 100.
    uint16_t strength = 100;  // with dither: the selective diffusion's strength
  };
  // --colors starts at 2, although a palette file of one colour is accepted. It excludes --method,
  // --palette and --precision but goes with --bits, provided the colours fit: 2 at 4 bits pass, 16
  // at 1 bit do not.
  const Plan kPlans[] = {
      {"--colors diffuses by default", {"--colors", "16"}, 0, K::kChosenPalette, 16, 0, true, ""},
      {"--colors without diffusion", {"--colors", "200", "--dither", "none"}, 0, K::kChosenPalette, 200,
       0, false, ""},
      {"--colors at a depth", {"--colors", "2", "--bits", "4"}, 0, K::kChosenPalette, 2, 4, true, ""},
      {"--colors 256 at 8 bits", {"--colors", "256", "--bits", "8"}, 0, K::kChosenPalette, 256, 8, true, ""},
      {"a free palette maps to the nearest by default", {"-p", "PALETTE"}, 0, K::kFreePalette, 0, 4, false,
       ""},
      {"a free palette diffused", {"-p", "PALETTE", "--dither", "fs"}, 0, K::kFreePalette, 0, 4, true, ""},
      {"a free palette, plain diffusion", {"-p", "PALETTE", "--dither", "fs-plain"}, 0, K::kFreePalette,
       0, 4, true, "", true},
      {"--colors, plain diffusion", {"--colors", "16", "--dither=fs-plain"}, 0, K::kChosenPalette, 16,
       0, true, "", true},
      {"a free palette at 8 bits diffused", {"-p", "PALETTE", "--dither=fs", "--bits", "8"}, 0,
       K::kFreePalette, 0, 8, true, ""},

      {"nothing asked: 256 colours, diffused", {}, 0, K::kChosenPalette, 256, 0, true, ""},
      {"--floyd alone: full strength", {"--colors", "16", "--floyd"}, 0, K::kChosenPalette, 16, 0, true, "",
       false, 100},
      {"--floyd=0.5: half strength", {"--floyd=0.5"}, 0, K::kChosenPalette, 256, 0, true, "", false, 50},
      {"--floyd=0: no diffusion", {"--colors", "8", "--floyd=0"}, 0, K::kChosenPalette, 8, 0, false, "", false,
       0},
      {"--floyd on a free palette", {"-p", "PALETTE", "--floyd=.25"}, 0, K::kFreePalette, 0, 4, true, "", false,
       25},

      {"--floyd and --dither", {"--floyd", "--dither", "none"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "both say how to dither"},
      {"--floyd beyond 1", {"--floyd=1.5"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "--floyd takes a dither level from 0 to 1"},
      {"--floyd not a number", {"--floyd=half"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "--floyd takes a dither level"},
      {"--floyd with a method", {"-m", "standard-16", "--floyd"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "--floyd belongs"},
      {"one colour", {"--colors", "1"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "--colors takes a whole number from 2 to 256"},
      {"257 colours", {"--colors", "257"}, formats::kExitUsage, K::kMethod, 0, 0, false, "from 2 to 256"},
      {"16 at 1 bit", {"--colors", "16", "--bits", "1"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "16 colours do not fit --bits 1"},
      {"with a method", {"--colors", "16", "-m", "cube-diffuse"}, formats::kExitUsage, K::kMethod, 0, 0,
       false, "goes with neither --method nor --palette"},
      {"with a palette", {"--colors", "16", "-p", "PALETTE"}, formats::kExitUsage, K::kMethod, 0, 0, false,
       "goes with neither --method nor --palette"},
      {"with a precision", {"--colors", "16", "--precision", "7"}, formats::kExitUsage, K::kMethod, 0, 0,
       false, "--precision belongs to a free palette"},
      {"diffusion by a method", {"-m", "standard-16", "--dither", "fs"}, formats::kExitUsage, K::kMethod, 0,
       0, false, "--dither belongs"},
      {"diffusion by caller-256", {"-m", "caller-256", "-p", "PALETTE", "--dither", "fs"},
       formats::kExitUsage, K::kMethod, 0, 0, false, "--dither belongs"},
      {"an unknown diffusion", {"-p", "PALETTE", "--dither", "atkinson"}, formats::kExitUsage, K::kMethod, 0,
       0, false, "--dither takes fs (selective Floyd-Steinberg), fs-plain (plain Floyd-Steinberg) or none"},
  };
  for (const Plan& c : kPlans) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Written for every row, even those that do not name it, so a row without PALETTE also proves
    // that the file has no effect on its plan.
    const std::string palette = dir.Write("colours.txt", HexList(5));
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "PALETTE" ? palette : a);
    Argv argv(args);
    // Uses the local rules, not kRules, which does not know --colors, --dither or --floyd.
    const tool::ParsedOptions options(argv.argc(), argv.argv(), 2, rules);
    if (c.exit_code != 0) {
      try {
        tool::PlanReduction(options);
        ADD_FAILURE() << "planned";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), c.exit_code) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      continue;
    }
    const tool::Reduction plan = tool::PlanReduction(options);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.bits, c.bits);
    EXPECT_EQ(plan.dither, c.dither);
    EXPECT_EQ(plan.plain_diffusion, c.plain);
    // Without diffusion the strength has no effect and is not compared, except in the --floyd=0
    // row, where it must be 0 as well as dither being off.
    if (plan.dither || c.strength == 0) {
      EXPECT_EQ(plan.dither_strength, c.strength);
    }
    if (c.kind == K::kChosenPalette) {
      EXPECT_EQ(plan.colours, c.colours);
      // The colours are not known yet at this point: the plan carries only their number, and the
      // job picks them from the picture later.
      EXPECT_TRUE(plan.palette.empty());
    } else {
      // The other accepted rows are all free palettes, and each must carry the 5 colours of the
      // file.
      EXPECT_EQ(plan.palette.size(), 5u);
    }
  }
}

}  // namespace
}  // namespace cli_test
