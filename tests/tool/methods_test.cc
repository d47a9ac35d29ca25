// Every method of the library through duviza reduce: the BMP it writes is
// the library's own result behind a file header, the PNG holds the same
// pixels at the smallest depth, --stats tells the truth, and the methods the
// engine maps give every pixel its nearest palette colour.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "include/zadir32e.h"
#include "tests/support/request.h"
#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"
#include "tool/methods.h"

namespace tool_test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;  // after IN OUT
  int exit_code;
  MethodCode code;       // the request the output must equal
  uint16_t bits;         // of the result
  uint32_t entries;      // colour-table entries of the result
  int png_depth;         // the smallest PNG depth holding them
  bool nearest;          // every pixel is its nearest palette colour
  const char* message;   // part of the error message
};

const Case kCases[] = {
    {"cube-pattern", {"--method", "cube-pattern"}, 0, RDM_CUBE_PATTERN, 8, 256, 8, false, ""},
    {"cube-diffuse", {"--method", "cube-diffuse"}, 0, RDM_CUBE_DIFFUSE, 8, 256, 8, false, ""},
    {"488-diffuse", {"--method", "488-diffuse"}, 0, RDM_488_DIFFUSE, 8, 256, 8, false, ""},
    {"standard-256", {"--method", "standard-256"}, 0, RDM_ENGINE_256, 8, 256, 8, true, ""},
    {"preset-a", {"--method", "preset-a"}, 0, RDM_PRESET_A, 8, 256, 8, true, ""},
    {"preset-b", {"--method", "preset-b"}, 0, RDM_PRESET_B, 8, 256, 8, true, ""},
    {"preset-c", {"--method", "preset-c"}, 0, RDM_PRESET_C, 8, 256, 8, true, ""},
    {"standard-16", {"--method", "standard-16"}, 0, RDM_ENGINE_16, 8, 16, 4, true, ""},
    {"standard-16-4bit", {"--method", "standard-16-4bit"}, 0, RDM_ENGINE_16_4BIT, 4, 16, 4, true, ""},
    {"a code", {"-m", "1"}, 0, RDM_CUBE_DIFFUSE, 8, 256, 8, false, ""},
    {"a hex code", {"--method=0x21"}, 0, RDM_ENGINE_16_4BIT, 4, 16, 4, true, ""},
    {"an RDM_ name", {"--method", "rdm_preset_b"}, 0, RDM_PRESET_B, 8, 256, 8, true, ""},
    {"unknown name", {"--method", "nope"}, 1, 0, 0, 0, 0, false, "unknown method \"nope\""},
    {"unknown code", {"--method", "3"}, 1, 0, 0, 0, 0, false, "unknown method \"3\""},
    {"diffusion strength with a method", {"--method", "cube-diffuse", "--floyd"}, 1, 0, 0, 0, 0, false,
     "--floyd belongs to --colors"},
    {"caller-256 without palette", {"--method", "caller-256"}, 1, 0, 0, 0, 0, false, "needs the caller's palette"},
    {"bits with a method", {"--method", "cube-diffuse", "--bits", "4"}, 1, 0, 0, 0, 0, false, "free palette"},
    {"unknown option", {"--method", "cube-diffuse", "--fast"}, 1, 0, 0, 0, 0, false, "unknown option --fast"},
};

// The tool's --stats line, taken apart.
struct PrintedStats {
  double mean = -1, largest = -1;
  unsigned used = 0, entries = 0;
};

PrintedStats ParseStats(const std::string& out) {
  PrintedStats s;
  std::sscanf(out.c_str(), "mean error %lf, largest error %lf, %u of %u palette entries used", &s.mean,
              &s.largest, &s.used, &s.entries);
  return s;
}

TEST(ReduceMethods, EveryMethodWritesTheLibrarysResult) {
  // Every method but the caller's palette (see the palette tests) has a row.
  for (const tool::ToolMethod& method : tool::AllMethods()) {
    if (method.caller_palette) continue;
    bool covered = false;
    for (const Case& c : kCases) covered = covered || (c.args.size() == 2 && c.args[1] == method.tool_name);
    EXPECT_TRUE(covered) << method.tool_name << " has no test row";
  }

  // An odd width, so that rows carry padding at every depth.
  const Picture picture = dib::PhotoLike(67, 41, 7);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = dir.Path("in.bmp");
    WriteFile(input, BmpOfPicture(picture));
    std::vector<std::string> args = {"reduce", input, dir.Path("out.bmp"), "--stats"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult bmp_run = RunTool(args);
    ASSERT_EQ(bmp_run.exit_code, c.exit_code) << bmp_run.err;
    if (c.exit_code != 0) {
      EXPECT_NE(bmp_run.err.find(c.message), std::string::npos) << bmp_run.err;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bmp"});
      continue;
    }
    const dib::DibView view(DibOfBmp(ReadFile(dir.Path("out.bmp"))));
    EXPECT_EQ(view.bit_count(), c.bits);
    EXPECT_EQ(view.clr_used(), c.entries);
    EXPECT_EQ(view.width(), 67);
    EXPECT_EQ(view.height(), 41);
    EXPECT_EQ(view.size(), 40 + 4 * c.entries + view.stride() * 41u) << "header, table and rows";

    // The library's own answer to the same picture, asked directly.
    const request::Outcome direct = request::ReduceDib(picture, c.code);
    ASSERT_EQ(direct.status, RDE_OK);
    ASSERT_GE(direct.view->size(), view.size());
    EXPECT_TRUE(std::equal(view.bytes().begin(), view.bytes().end(), direct.view->bytes().begin()))
        << "the BMP's DIB is not the library's result";

    const std::vector<Rgb> palette = TableOf(view);
    double total = 0;
    int largest = 0;
    std::set<uint32_t> used;
    for (uint32_t y = 0; y < 41; ++y)
      for (uint32_t x = 0; x < 67; ++x) {
        ASSERT_LT(view.Index(x, y), c.entries);
        used.insert(view.Index(x, y));
        const Rgb source = picture.at(x, y), result = view.Color(x, y);
        const int d2 = Distance2(source, result);
        total += std::sqrt(static_cast<double>(d2));
        largest = std::max(largest, d2);
        if (c.nearest) {
          ASSERT_EQ(d2, NearestDistance2(source, palette)) << "pixel " << x << "," << y;
        }
      }
    const PrintedStats stats = ParseStats(bmp_run.out);
    EXPECT_NEAR(stats.mean, total / (67 * 41), 0.0006) << bmp_run.out;
    EXPECT_NEAR(stats.largest, std::sqrt(static_cast<double>(largest)), 0.0006) << bmp_run.out;
    EXPECT_EQ(stats.used, used.size()) << bmp_run.out;
    EXPECT_EQ(stats.entries, c.entries) << bmp_run.out;

    // The same request to PNG: the same pixels, indexed at the smallest depth
    // that holds the entries they use (the unused ones are left out).
    args[2] = dir.Path("out.png");
    args.erase(args.begin() + 3);  // no --stats
    const RunResult png_run = RunTool(args);
    ASSERT_EQ(png_run.exit_code, 0) << png_run.err;
    const std::vector<uint8_t> png = ReadFile(dir.Path("out.png"));
    const PngHeader header = ReadPngHeader(png);
    EXPECT_EQ(header.color_type, 3) << "a palette PNG";
    const int used_depth = used.size() <= 2 ? 1 : used.size() <= 4 ? 2 : used.size() <= 16 ? 4 : 8;
    EXPECT_EQ(header.bit_depth, used_depth);
    EXPECT_LE(header.bit_depth, c.png_depth) << "never deeper than the result's entries need";
    EXPECT_EQ(header.palette_entries, used.size());
    const Picture decoded = DecodePng(png);
    ASSERT_EQ(decoded.width(), 67u);
    ASSERT_EQ(decoded.height(), 41u);
    for (uint32_t y = 0; y < 41; ++y)
      for (uint32_t x = 0; x < 67; ++x) ASSERT_EQ(decoded.at(x, y), DisplayColor(view, x, y));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bmp", "out.bmp", "out.png"}));
  }
}

}  // namespace
}  // namespace tool_test
