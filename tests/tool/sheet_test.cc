// duviza sheet: a contact sheet of every method, refused before it is laid
// out when no reader could take it back, and every failure naming its file.

#include <gtest/gtest.h>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 | uint32_t{b.at(at + 3)} << 24;
}

struct SheetCase {
  const char* name;
  uint32_t width, height;  // of the input picture; 0: no input file
  const char* output;
  int exit_code;
  const char* named;    // "IN" or "OUT": the file the message names
  const char* message;  // part of it
};

const SheetCase kCases[] = {
    {"a sheet of a small picture", 60, 40, "sheet.bmp", 0, "", ""},
    {"a PNG sheet", 60, 40, "sheet.png", 0, "", ""},
    {"a picture a million pixels wide", 1u << 20, 1, "sheet.bmp", 8, "OUT", "would be too large to read back"},
    {"the same as PNG", 1u << 20, 1, "sheet.png", 8, "OUT", "would be too large to read back"},
    {"a GIF cannot hold a sheet", 60, 40, "sheet.gif", 1, "OUT", "a GIF holds at most 256 colours"},
    {"a missing input", 0, 0, "sheet.bmp", 2, "IN", "cannot open"},
};

TEST(Sheet, LaidOutOnlyWhenItCanBeReadBack) {
  for (const SheetCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir inputs, dir;
    const std::string in = inputs.Path("in.bmp");
    if (c.width > 0) WriteFile(in, BmpFile(dib::PhotoLike(c.width, c.height), BmpLayout()));
    const std::string out = dir.Path(c.output);
    const RunResult run = RunTool({"sheet", in, "-o", out, "--quiet"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code == 0) {
      ASSERT_TRUE(FileExists(out));
      const std::vector<uint8_t> bytes = ReadFile(out);
      // The original and at least the three built-in methods side by side.
      const uint32_t width = std::string(c.output).find(".png") != std::string::npos
                                 ? ReadPngHeader(bytes).width
                                 : Le32(DibOfBmp(bytes), 4);
      EXPECT_GE(width, 4 * c.width);
      continue;
    }
    const std::string named = std::string(c.named) == "IN" ? in : out;
    EXPECT_NE(run.err.find(named + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(dir.Entries().empty());
  }
}

}  // namespace
}  // namespace tool_test
