// One reduce job in the tool's own process: the settings its options ask
// for, the output format it picks, its phases reported in order with the
// reduction's percentages between them, and the files it leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "include/zadir32e.h"
#include "tests/tool/cli_support.h"
#include "tool/errors.h"
#include "tool/job_files.h"
#include "tool/reduce_job.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Each rule gives the long name, the one-letter form (0 where there is none) and whether the
// option takes a value; stats is the one plain switch here.
const std::vector<tool::OptionRule> kRules = {
    {"method", 'm', true},    {"palette", 'p', true},  {"bits", 0, true},       {"precision", 0, true},
    {"background", 0, true},  {"stats", 0, false},     {"format", 0, true},     {"png-level", 0, true},
    {"max-pixels", 0, true}};

// Where error is set, the row is expected to be refused and the three fields after it are not
// read, so refused rows fill them with "", 0 and 0.
struct SettingsCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;  // null: accepted
  std::string format;
  int png_level;
  uint64_t max_pixels;
};

// All rows pass -m 1, so they differ only in the option under test. Format names are folded to
// lower case, but max is taken only in lower case. SIZE_MAX itself is a valid limit, while
// 99999999999999999999 lies above 2^64 - 1 = 18446744073709551615 and must be refused, not wrapped
// round to some smaller count.
const SettingsCase kSettings[] = {
    {"defaults", {"-m", "1"}, nullptr, "", tool::kDefaultPngLevelOption, tool::MachineMaxPixels()},
    {"a format in capitals", {"-m", "1", "--format", "BMP"}, nullptr, "bmp", tool::kDefaultPngLevelOption,
     tool::MachineMaxPixels()},
    {"levels at both ends", {"-m", "1", "--png-level", "0"}, nullptr, "", 0, tool::MachineMaxPixels()},
    {"level 9", {"-m", "1", "--png-level=9"}, nullptr, "", 9, tool::MachineMaxPixels()},
    {"the smallest level", {"-m", "1", "--png-level", "max"}, nullptr, "", tool::kSmallestPngLevelOption,
     tool::MachineMaxPixels()},
    {"max in capitals", {"-m", "1", "--png-level", "MAX"}, "--png-level takes a whole number from 0 to 9, or max",
     "", 0, 0},
    {"a level with a sign", {"-m", "1", "--png-level", "+9"}, "--png-level takes", "", 0, 0},
    {"a small limit", {"-m", "1", "--max-pixels", "1"}, nullptr, "", tool::kDefaultPngLevelOption, 1},
    {"level 10", {"-m", "1", "--png-level", "10"}, "--png-level takes a whole number from 0 to 9", "", 0, 0},
    {"level -1", {"-m", "1", "--png-level", "-1"}, "--png-level takes a whole number from 0 to 9", "", 0, 0},
    {"no pixels", {"-m", "1", "--max-pixels", "0"}, "--max-pixels takes a whole number from 1", "", 0, 0},
    {"a limit with a unit", {"-m", "1", "--max-pixels", "16M"}, "--max-pixels takes a whole number", "", 0, 0},
    {"a limit above the old largest", {"-m", "1", "--max-pixels", "300000000"}, nullptr, "",
     tool::kDefaultPngLevelOption, 300000000},
    {"the largest count the machine holds", {"-m", "1", "--max-pixels", std::to_string(SIZE_MAX)}, nullptr, "",
     tool::kDefaultPngLevelOption, SIZE_MAX},
    {"a limit past 64 bits", {"-m", "1", "--max-pixels", "99999999999999999999"},
     "--max-pixels takes a whole number", "", 0, 0},
    {"an unknown format", {"-m", "1", "--format", "jpg"}, "--format jpg:", "", 0, 0},
    {"a path as a format", {"-m", "1", "--format", "../x"}, "--format takes a format's name", "", 0, 0},
    {"an empty format", {"-m", "1", "--format="}, "--format takes a format's name", "", 0, 0},
};

TEST(ReduceJob, SettingsFromOptions) {
  for (const SettingsCase& c : kSettings) {
    SCOPED_TRACE(c.name);
    // Declared before the options and in the same scope, so the argument strings live as long as
    // the options parsed from them.
    Argv argv(c.args);
    const tool::ParsedOptions options(argv.argc(), argv.argv(), 2, kRules);
    if (c.error != nullptr) {
      try {
        tool::ParseReduceSettings(options);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and ends the whole test, so the rows after it do not run.
        ADD_FAILURE() << "accepted";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), formats::kExitUsage);
        // A substring match: a row may give only the start of a message, as "--png-level takes"
        // does for "+9".
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      continue;
    }
    // Called outside any try block, so a refusal of a row meant to pass leaves the loop as an
    // exception and fails the test.
    const tool::ReduceSettings settings = tool::ParseReduceSettings(options);
    EXPECT_EQ(settings.format, c.format);
    EXPECT_EQ(settings.png_level, c.png_level);
    EXPECT_EQ(settings.max_pixels, c.max_pixels);
  }
}

// An empty format_option stands for a job without --format. The format field is read only for
// valid rows and error only for the others.
struct FormatCase {
  const char* output;
  const char* format_option;
  bool valid;
  formats::PictureFormat format;
  const char* error;
};

// A known file ending settles the format by itself, in either case of letters. --format settles it
// where the ending says nothing: out.data, out and - all become BMP with bmp. When both speak they
// must agree, so out.png with bmp is refused. The rows that involve PNG are left out of a Windows
// build.
const FormatCase kFormats[] = {
    {"out.bmp", "", true, formats::PictureFormat::kBmp, ""},
    {"OUT.DIB", "", true, formats::PictureFormat::kBmp, ""},
    {"out.bmp", "bmp", true, formats::PictureFormat::kBmp, ""},
    {"out.data", "bmp", true, formats::PictureFormat::kBmp, ""},
    {"out", "bmp", true, formats::PictureFormat::kBmp, ""},
    {"-", "bmp", true, formats::PictureFormat::kBmp, ""},
    {"-", "", false, formats::PictureFormat::kBmp, "standard output (-) needs --format"},
    {"out.data", "", false, formats::PictureFormat::kBmp, "cannot tell the output format"},
#if !defined(_WIN32)
    {"out.png", "", true, formats::PictureFormat::kPng, ""},
    {"-", "png", true, formats::PictureFormat::kPng, ""},
    {"out.png", "bmp", false, formats::PictureFormat::kBmp, "names another format than --format bmp"},
    {"out.bmp", "png", false, formats::PictureFormat::kBmp, "names another format than --format png"},
#endif
};

TEST(ReduceJob, OutputFormat) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(std::string(c.output) + " --format " + c.format_option);
    if (c.valid) {
      EXPECT_EQ(tool::JobOutputFormat(c.output, c.format_option), c.format);
      continue;
    }
    // The returned format is dropped, since only the exception matters for a refused pair.
    try {
      tool::JobOutputFormat(c.output, c.format_option);
      ADD_FAILURE() << "accepted";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitUsage);
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// A 24-bit BMP of `width` × `height` grey ramps, made here byte by byte.
std::string Bmp(uint32_t width, uint32_t height) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 37 needs 111 bytes and takes (111 +
  // 3) / 4 * 4 = 112.
  const uint32_t stride = (3 * width + 3) / 4 * 4;
  // The 54 bytes are the 14-byte file header and the 40-byte info header; 37 × 23 gives 54 + 112 *
  // 23 = 2630 bytes. Filling with zeros also sets the header fields not written below, among them
  // compression 0 for plain pixels, and the row padding.
  std::string file(54 + stride * height, '\0');
  // Writes the low byte first, as BMP requires, whatever the byte order of the machine running the
  // test.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  // A positive height means the rows are stored bottom-up, so y = 0 in the loop below is the
  // lowest row of the picture.
  put32(22, height);
  file[26] = 1;
  file[28] = 24;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < 3 * width; ++x) file[54 + y * stride + x] = static_cast<char>((x * 7 + y * 3) % 256);
  return file;
}

// Records what a job reports, and checks the order as it goes.
class Recorder : public tool::JobProgress {
 public:
  // The percentages start afresh with each phase, so the growth check in Percent never compares
  // across two phases. After a job, percents therefore holds only those of the last phase, while
  // rows and reported keep an entry per phase.
  void Phase(tool::JobPhase phase) override {
    phases.push_back(phase);
    percents.clear();
  }
  void SetRows(uint32_t r) override {
    EXPECT_FALSE(phases.empty()) << "rows before any phase";
    // EXPECT_FALSE does not stop the method, so this guard is needed: back() on an empty vector is
    // undefined. A second call in the same phase replaces the first count.
    if (!phases.empty()) rows[phases.back()] = r;
  }
  void Percent(unsigned percent) override {
    EXPECT_FALSE(phases.empty()) << "a percentage before any phase";
    EXPECT_LE(percent, 100u);
    if (!percents.empty()) {
      // Strictly greater, so reporting the same percentage twice in one phase fails too. The first
      // one of a phase has nothing to be compared with.
      EXPECT_GT(percent, percents.back()) << "a phase's percentages only grow";
    }
    percents.push_back(percent);
    if (!phases.empty()) reported[phases.back()] = true;
  }
  // Every call is kept, so a job that finished twice would leave two entries and fail the
  // comparison with a single true.
  void Finish(bool completed) override { finishes.push_back(completed); }
  std::vector<tool::JobPhase> phases;
  std::vector<unsigned> percents;
  std::vector<bool> finishes;
  std::map<tool::JobPhase, uint32_t> rows;  // the rows each phase's percentage stood for
  // Read through operator[], as rows is: a phase that reported nothing yields false, or 0 rows,
  // and gains an entry by being asked.
  std::map<tool::JobPhase, bool> reported;
};

std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path(""))) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before they are compared with
  // a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

struct JobCase {
  const char* name;
  uint8_t method;
  uint64_t max_pixels;
  int exit_code;  // 0: done
  // What follows the input's path and ": " in the message. It is compared in full, not as a
  // substring.
  const char* error;
};

// The limit is inclusive: 37 * 23 = 851 pixels pass at a limit of 851 and are refused at 850.
const JobCase kJobs[] = {
    {"built-in method", RDM_CUBE_DIFFUSE, tool::MachineMaxPixels(), 0, ""},
    {"engine method", RDM_ENGINE_16_4BIT, tool::MachineMaxPixels(), 0, ""},
    {"at the pixel limit", RDM_ENGINE_256, 37 * 23, 0, ""},
    {"past the pixel limit", RDM_ENGINE_256, 37 * 23 - 1, formats::kExitInput, "37 x 23 is 851 pixels, more than the limit of 850 (--max-pixels)"},
};

TEST(ReduceJob, ReportsEachPhaseInOrderAndLeavesOnlyItsOutput) {
  for (const JobCase& c : kJobs) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so the listing at the end shows only what this one job left.
    TempDir dir;
    const std::string input = dir.Write("in.bmp", Bmp(37, 23));
    tool::ReduceSettings settings;
    settings.reduction.method = c.method;
    settings.max_pixels = c.max_pixels;
    // Asks for the statistics line, which RunReduceJob returns and the accepted cases check below.
    settings.stats = true;
    Recorder recorder;
    const tool::ReduceJob job{input, dir.Path("out.bmp")};
    if (c.exit_code != 0) {
      try {
        tool::RunReduceJob(job, settings, &recorder, false);
        ADD_FAILURE() << "done";
      } catch (const formats::ToolError& e) {
        EXPECT_EQ(e.exit_code(), c.exit_code);
        EXPECT_EQ(std::string(e.what()), input + ": " + c.error);
      }
      // The pixel limit must stop the job while it is still reading: no later phase is announced,
      // Finish is not called, and no output or temporary file stays beside the input.
      EXPECT_EQ(recorder.phases, std::vector<tool::JobPhase>{tool::JobPhase::kReading});
      EXPECT_TRUE(recorder.finishes.empty());
      EXPECT_EQ(Entries(dir), std::vector<std::string>{"in.bmp"});
      continue;
    }
    const std::string stats = tool::RunReduceJob(job, settings, &recorder, false);
    EXPECT_EQ(recorder.phases, (std::vector<tool::JobPhase>{tool::JobPhase::kReading, tool::JobPhase::kReducing,
                                                            tool::JobPhase::kWriting}));
    // The picture's height: the reducing phase counts its progress in rows of the 37 × 23 input.
    EXPECT_EQ(recorder.rows[tool::JobPhase::kReducing], 23u);
    EXPECT_TRUE(recorder.reported[tool::JobPhase::kReducing]);
    EXPECT_EQ(recorder.finishes, std::vector<bool>{true});
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(stats.rfind("mean error ", 0), 0u) << stats;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.bmp", "out.bmp"}));
    // The output is the library's answer behind a file header: its DIB
    // starts with a 40-byte header of the input's size.
    std::ifstream in(dir.Path("out.bmp"), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fatal, because the lines below index into the bytes; a shorter file ends the test here.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bytes[14]), 40);
    // Only the low byte of each little-endian field is looked at, which is enough as 37 and 23
    // both fit in one byte.
    EXPECT_EQ(static_cast<uint8_t>(bytes[18]), 37);
    EXPECT_EQ(static_cast<uint8_t>(bytes[22]), 23);
  }
}

// --colors: the palette chosen is a phase of its own, and each phase's
// rows are its own: a reader's rows, the picture's while it is mapped, a
// writer's; none jumps into another's count.
TEST(ReduceJob, ChosenPaletteIsAPhaseOfItsOwn) {
  TempDir dir;
  const std::string input = dir.Write("in.bmp", Bmp(37, 300));
  tool::ReduceSettings settings;
  // Filled in by hand to equal the plan that --colors 16 makes without --bits: bits 0 stands for
  // no depth asked, and diffusion is on.
  settings.reduction.kind = tool::Reduction::kChosenPalette;
  settings.reduction.colours = 16;
  settings.reduction.bits = 0;
  settings.reduction.dither = true;
  Recorder recorder;
  tool::RunReduceJob(tool::ReduceJob{input, dir.Path("out.bmp")}, settings, &recorder, false);
  // A job with a given method goes straight from reading to reducing; here kChoosing must come
  // between them.
  EXPECT_EQ(recorder.phases, (std::vector<tool::JobPhase>{tool::JobPhase::kReading, tool::JobPhase::kChoosing,
                                                          tool::JobPhase::kReducing, tool::JobPhase::kWriting}));
  for (tool::JobPhase phase : tool::kJobPhases) {
    SCOPED_TRACE(tool::JobPhaseName(phase));
    // A BMP is taken over and written whole, so its reading and writing may
    // report nothing; what is told is of the picture's own rows.  The
    // choice's percentage is of its own passes, so it tells no rows.
    const bool library_phase = phase == tool::JobPhase::kChoosing || phase == tool::JobPhase::kReducing;
    if (phase == tool::JobPhase::kChoosing) {
      // Holds both when SetRows was not called in this phase and when it was called with 0.
      EXPECT_EQ(recorder.rows[phase], 0u);
    } else if (library_phase || recorder.reported[phase]) {
      EXPECT_EQ(recorder.rows[phase], 300u);
    }
    if (library_phase) {
      EXPECT_TRUE(recorder.reported[phase]);
    }
  }
  EXPECT_EQ(recorder.finishes, std::vector<bool>{true});
}

TEST(ReduceJob, MissingInputIsNamed) {
  TempDir dir;
  tool::ReduceSettings settings;
  Recorder recorder;
  try {
    // Nothing is written to the directory first, so the input does not exist and the job must fail
    // as an input error, not a usage error.
    tool::RunReduceJob({dir.Path("none.bmp"), dir.Path("out.bmp")}, settings, &recorder, false);
    ADD_FAILURE() << "done";
  } catch (const formats::ToolError& e) {
    EXPECT_EQ(e.exit_code(), formats::kExitInput);
    EXPECT_EQ(std::string(e.what()).rfind(dir.Path("none.bmp") + ": ", 0), 0u) << e.what();
  }
  // The failed job must not have created out.bmp or anything else before it found the input
  // missing.
  EXPECT_TRUE(Entries(dir).empty());
}

}  // namespace
}  // namespace cli_test
