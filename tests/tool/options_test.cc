// The command line: options among the operands in any order, both value
// forms, one-letter forms, "--" and "-", and each way a command line can be
// wrong; whole numbers and colours given as option values.

#include <gtest/gtest.h>

#include <map>

#include "tests/tool/cli_support.h"
#include "tool/errors.h"
#include "tool/options.h"

namespace cli_test {
namespace {

// The fields are the long name, the letter (0 for none), whether a value is taken, then the option
// that a second spelling is stored under and the value a flag stands for. So --colours 16 is
// stored as colors = 16 and --nofs as dither = none, which makes either one clash with the option
// it stands for.
const std::vector<tool::OptionRule> kRules = {
    {"method", 'm', true}, {"quiet", 'q', false}, {"bits", 0, true},
    {"colors", 0, true},   {"colours", 0, true, "colors"},
    {"dither", 0, true},   {"nofs", 0, false, "dither", "none"}};

// One command line and its outcome. Operands and values are compared only when error is null, so
// the refused rows leave both empty.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> operands;
  // Keys are the names options are stored under, so "colours" and "nofs" never appear here. A
  // plain flag that was given maps to an empty string.
  std::map<std::string, std::string> values;  // every option given, with its value
  const char* error;                          // part of the usage error; null when none
};

const Case kCases[] = {
    {"operands and options interleaved", {"in", "-m", "x", "out", "--quiet"}, {"in", "out"},
     {{"method", "x"}, {"quiet", ""}}, nullptr},
    {"long form with =", {"--method=a=b", "in"}, {"in"}, {{"method", "a=b"}}, nullptr},
    {"an empty value after =", {"--method="}, {}, {{"method", ""}}, nullptr},
    {"a value that looks like an option", {"-m", "-q"}, {}, {{"method", "-q"}}, nullptr},
    {"-- ends the options", {"--", "-m", "--quiet"}, {"-m", "--quiet"}, {}, nullptr},
    {"a lone dash is an operand", {"-", "out"}, {"-", "out"}, {}, nullptr},
    {"no arguments", {}, {}, {}, nullptr},
    {"unknown long option", {"in", "--fast"}, {}, {}, "unknown option --fast"},
    {"unknown letter", {"-x"}, {}, {}, "unknown option -x"},
    {"letters are not grouped", {"-qm", "x"}, {}, {}, "unknown option -qm"},
    {"a long option needs its whole name", {"--meth", "x"}, {}, {}, "unknown option --meth"},
    {"a letter only for options that have one", {"-b", "4"}, {}, {}, "unknown option -b"},
    {"missing value at the end", {"in", "--method"}, {}, {}, "--method needs a value"},
    {"a value given to a flag", {"--quiet=yes"}, {}, {}, "--quiet takes no value"},
    {"given twice, both forms", {"-m", "a", "--method", "b"}, {}, {}, "--method is given twice"},
    {"a flag given twice", {"-q", "--quiet"}, {}, {}, "--quiet is given twice"},
    {"another spelling, stored under the first", {"--colours", "16", "in"}, {"in"}, {{"colors", "16"}}, nullptr},
    {"a flag that stands for a value", {"--nofs"}, {}, {{"dither", "none"}}, nullptr},
    {"both spellings", {"--colors", "8", "--colours=16"}, {}, {}, "--colors is given twice"},
    {"the flag and the option it stands for", {"--dither", "fs", "--nofs"}, {}, {}, "--dither is given twice"},
    {"that flag takes no value either", {"--nofs=fs"}, {}, {}, "--nofs takes no value"},
};

// Parsing happens in the constructor of ParsedOptions, so a refusal shows as a ToolError thrown
// from it and an accepted line as an object to query.
TEST(Options, ParsesOrRefusesEachCommandLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Argv argv(c.args);
    if (c.error != nullptr) {
      try {
        tool::ParsedOptions(argv.argc(), argv.argv(), 2, kRules);
        // Reached only when nothing was thrown. It records the failure without leaving the test,
        // so the remaining rows still run.
        ADD_FAILURE() << "accepted";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), formats::kExitUsage);
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      continue;
    }
    const tool::ParsedOptions options(argv.argc(), argv.argv(), 2, kRules);
    EXPECT_EQ(options.operands(), c.operands);
    // Going through the rules instead of the expected values also catches an option that is set
    // without having been given. For the row "--colours 16", Has must be true for colors and false
    // for colours.
    for (const tool::OptionRule& rule : kRules) {
      const auto expected = c.values.find(rule.name);
      EXPECT_EQ(options.Has(rule.name), expected != c.values.end()) << rule.name;
      EXPECT_EQ(options.Value(rule.name, "<none>"),
                expected != c.values.end() ? expected->second : std::string("<none>"))
          << rule.name;
    }
  }
}

// Both bounds are inclusive, and value is read only when valid is true.
struct NumberCase {
  const char* text;
  long low, high;
  bool valid;
  long value;
};

// With the range 0 to 100, 100 passes and 101 is refused. The last row has more digits than a long
// can hold and must be refused like any other number out of range.
const NumberCase kNumberCases[] = {
    {"12", 0, 100, true, 12},
    {"0", 0, 100, true, 0},
    {"100", 0, 100, true, 100},
    {"101", 0, 100, false, 0},
    {"-1", 0, 100, false, 0},
    {"-5", -10, 10, true, -5},
    {"", 0, 100, false, 0},
    {"12x", 0, 100, false, 0},
    {"1.5", 0, 100, false, 0},
    {"0x10", 0, 100, false, 0},
    {"99999999999999999999999", 0, 65535, false, 0},
};

TEST(Options, WholeNumbersWithinTheirRange) {
  for (const NumberCase& c : kNumberCases) {
    // The quotes keep the empty text visible in a failure message.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    if (c.valid) {
      EXPECT_EQ(tool::ParseNumber("level", c.text, c.low, c.high), c.value);
      continue;
    }
    try {
      tool::ParseNumber("level", c.text, c.low, c.high);
      ADD_FAILURE() << "accepted";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitUsage);
      // The whole message is compared, so bad syntax and a number out of range must read alike:
      // "12x" and "101" both give "--level takes a whole number from 0 to 100, not ..." with the
      // text quoted.
      const std::string expected = "--level takes a whole number from " + std::to_string(c.low) +
                                   " to " + std::to_string(c.high) + ", not \"" + c.text + "\"";
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

struct ColorCase {
  const char* text;
  bool valid;
  formats::Rgb color;
};

// Hex colours need exactly six digits in either case, with an optional #, so ff8000 reads as 255,
// 128, 0. Names are matched in lower case only, hence "White" is refused.
const ColorCase kColorCases[] = {
    {"#ff8000", true, {255, 128, 0}},
    {"FF8000", true, {255, 128, 0}},
    {"#0a0B0c", true, {10, 11, 12}},
    {"white", true, {255, 255, 255}},
    {"black", true, {0, 0, 0}},
    {"#fff", false, {}},
    {"#gg0000", false, {}},
    {"ff80000", false, {}},
    {"0x102030", false, {}},
    {"", false, {}},
    {"#", false, {}},
    {"White", false, {}},
};

TEST(Options, ColoursAsHexOrByName) {
  for (const ColorCase& c : kColorCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    if (c.valid) {
      const formats::Rgb got = tool::ParseColor("background", c.text);
      EXPECT_EQ(got.red, c.color.red);
      EXPECT_EQ(got.green, c.color.green);
      EXPECT_EQ(got.blue, c.color.blue);
      continue;
    }
    try {
      tool::ParseColor("background", c.text);
      ADD_FAILURE() << "accepted";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitUsage);
      // Only the start of the explanation is fixed here, unlike the number test, which compares
      // the full text.
      EXPECT_NE(std::string(e.what()).find("--background takes a colour"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace cli_test
