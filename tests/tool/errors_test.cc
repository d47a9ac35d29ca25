// Files that lie, break or are missing, requests the library refuses, and
// Ctrl-C: each ends with its documented exit code and a message naming the
// file, and leaves no output (nor a temporary file) behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Bmp24() { return BmpFile(dib::PhotoLike(40, 30), BmpLayout()); }

std::vector<uint8_t> Truncated() {
  std::vector<uint8_t> b = Bmp24();
  b.resize(b.size() - 100);
  return b;
}
std::vector<uint8_t> WrongMagic() {
  std::vector<uint8_t> b = Bmp24();
  b[0] = 'X';
  return b;
}
std::vector<uint8_t> Empty() { return {}; }
std::vector<uint8_t> LyingSize() {
  std::vector<uint8_t> b = Bmp24();
  Set32(b, 18, 5000);
  Set32(b, 22, 5000);
  return b;
}
std::vector<uint8_t> AbsurdSize() {
  std::vector<uint8_t> b = Bmp24();
  Set32(b, 18, 1u << 21);
  return b;
}
std::vector<uint8_t> ZeroWidth() {
  std::vector<uint8_t> b = Bmp24();
  Set32(b, 18, 0);
  return b;
}
std::vector<uint8_t> UnknownHeader() {
  std::vector<uint8_t> b = Bmp24();
  Set32(b, 14, 200);
  return b;
}
std::vector<uint8_t> HeaderPastEnd() {
  std::vector<uint8_t> b = Bmp24();
  Set32(b, 14, 124);
  b.resize(60);
  return b;
}
std::vector<uint8_t> OffsetPastEnd() {
  std::vector<uint8_t> b = Bmp24();
  Set32(b, 10, 1000000);
  return b;
}
std::vector<uint8_t> IndexPastTable() {
  BmpLayout layout;
  layout.bits = 8;
  layout.palette = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  Picture picture(8, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) picture.at(x, y) = layout.palette[(x + y) % 5];
  std::vector<uint8_t> b = BmpFile(picture, layout);
  Set32(b, 14 + 32, 2);  // biClrUsed: only 2 of the 5 stored entries count
  return b;
}
std::vector<uint8_t> RleCut() {
  BmpLayout layout;
  layout.bits = 8;
  layout.compression = kBiRle8;
  layout.palette = {{0, 0, 0}, {255, 255, 255}};
  Picture picture(20, 10);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 20; ++x) picture.at(x, y) = layout.palette[(x / 3 + y) % 2];
  std::vector<uint8_t> b = BmpFile(picture, layout);
  b.resize(b.size() - 30);
  return b;
}
std::vector<uint8_t> OverlappingMasks() {
  BmpLayout layout;
  layout.bits = 16;
  layout.compression = kBiBitfields;
  layout.masks[0] = 0xF800;
  layout.masks[1] = 0x0FE0;
  layout.masks[2] = 0x001F;
  return BmpFile(Picture(4, 4), layout);
}
std::vector<uint8_t> Png() {
  PngLayout layout;
  return PngFile(dib::PhotoLike(40, 30), layout);
}
// A PNG whose first IDAT chunk has one byte flipped: at `offset` from the
// start of its data, or in its CRC when `offset` is negative.
std::vector<uint8_t> PngFlipped(long offset) {
  std::vector<uint8_t> b = Png();
  for (size_t at = 8; at + 12 < b.size();) {
    const uint32_t length = b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    if (std::equal(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 8, "IDAT")) {
      b.at(offset < 0 ? at + 8 + length : at + 8 + static_cast<size_t>(offset)) ^= 0x55;
      break;
    }
    at += 12 + length;
  }
  return b;
}
std::vector<uint8_t> PngBadCrc() { return PngFlipped(-1); }
std::vector<uint8_t> PngBadData() { return PngFlipped(40); }
std::vector<uint8_t> PngTruncated() {
  std::vector<uint8_t> b = Png();
  b.resize(b.size() / 2);
  return b;
}
std::vector<uint8_t> TooWide() { return BmpFile(dib::PhotoLike(16385, 1), BmpLayout()); }
std::vector<uint8_t> TooHigh() { return BmpFile(dib::PhotoLike(1, 65535), BmpLayout()); }

struct Case {
  const char* name;
  std::vector<uint8_t> (*make)();  // null: no input file at all
  const char* input;
  std::vector<std::string> args;   // after IN OUT
  const char* output;
  int exit_code;
  const char* message;
};

const std::vector<std::string> kStandard = {"--method", "standard-256"};

const Case kCases[] = {
    {"truncated BMP", Truncated, "in.bmp", kStandard, "out.bmp", 2, "truncated: the pixel rows need"},
    {"wrong magic", WrongMagic, "in.bmp", kStandard, "out.bmp", 2, "neither a BMP nor a PNG file"},
    {"empty file", Empty, "in.bmp", kStandard, "out.bmp", 2, "the file is empty"},
    {"dimensions the file cannot hold", LyingSize, "in.bmp", kStandard, "out.bmp", 2, "truncated: the pixel rows need"},
    {"absurd dimensions", AbsurdSize, "in.bmp", kStandard, "out.bmp", 2, "absurd dimensions 2097152 x 30"},
    {"zero width", ZeroWidth, "in.bmp", kStandard, "out.bmp", 2, "width 0"},
    {"unknown header size", UnknownHeader, "in.bmp", kStandard, "out.bmp", 2, "unknown DIB header size 200"},
    {"header past the end", HeaderPastEnd, "in.bmp", kStandard, "out.bmp", 2, "runs past the end of the file"},
    {"pixel offset past the end", OffsetPastEnd, "in.bmp", kStandard, "out.bmp", 2, "lies beyond the end of the file"},
    {"index past the colour table", IndexPastTable, "in.bmp", kStandard, "out.bmp", 2, "of a 2-entry colour table"},
    {"RLE8 cut short", RleCut, "in.bmp", kStandard, "out.bmp", 2, "before its end-of-bitmap mark"},
    {"overlapping masks", OverlappingMasks, "in.bmp", kStandard, "out.bmp", 2, "masks overlap"},
    {"PNG chunk with a bad CRC", PngBadCrc, "in.png", kStandard, "out.png", 2, "broken PNG: IDAT: CRC error"},
    {"PNG chunk with bad data", PngBadData, "in.png", kStandard, "out.png", 2, "broken PNG: "},
    {"PNG cut short", PngTruncated, "in.png", kStandard, "out.png", 2, "broken PNG"},
    {"no such input", nullptr, "missing.bmp", kStandard, "out.bmp", 2, "cannot open"},
    {"output folder missing", Bmp24, "in.bmp", kStandard, "no/such/folder/out.bmp", 8, "cannot be written: its folder"},
    {"output extension unknown", Bmp24, "in.bmp", kStandard, "out.jpg", 1, "cannot tell the output format"},
    // Rows wider than the engine's are mapped in pieces (wide_rows_test.cc).
    {"wider than the engine's rows, an engine method", TooWide, "in.bmp", kStandard, "out.bmp", 0, ""},
    {"as wide, a palette chosen", TooWide, "in.bmp", {"--colors", "16"}, "out.bmp", 0, ""},
    {"too high: the methods that serve it are named", TooHigh, "in.bmp", {"--method", "preset-a"}, "out.bmp", 7,
     "error 0044: "},
    {"too high, the hint", TooHigh, "in.bmp", {"--method", "preset-a"}, "out.bmp", 7,
     "map at most 65534 rows; the built-in methods cube-pattern, cube-diffuse and 488-diffuse have no such limit"},
    {"as wide, built-in method", TooWide, "in.bmp", {"--method", "cube-diffuse"}, "out.bmp", 0, ""},
    {"as high, built-in method", TooHigh, "in.bmp", {"--method", "cube-pattern"}, "out.bmp", 0, ""},
};

TEST(Errors, EachFailureHasItsExitCodeAndLeavesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = dir.Path(c.input);
    if (c.make != nullptr) WriteFile(input, c.make());
    std::vector<std::string> args = {"reduce", input, dir.Path(c.output)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code == 0) {
      EXPECT_TRUE(FileExists(dir.Path(c.output)));
      continue;
    }
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The message names the file at fault.
    const std::string named = c.exit_code == 2 || c.exit_code == 7 ? input : dir.Path(c.output);
    EXPECT_NE(run.err.find(named + ": "), std::string::npos) << run.err;
    const std::vector<std::string> left = dir.Entries();
    EXPECT_EQ(left, c.make != nullptr ? std::vector<std::string>{c.input} : std::vector<std::string>{});
  }
}

// Ctrl-C during a request: the progress procedure answers 1, the request
// ends with status 1 and nothing is written.  The tool pauses at each
// progress report (DUVIZA_PROGRESS_PAUSE_MS) and announces it, so the
// signal arrives while the request runs.
struct CancelCase {
  const char* name;
  std::vector<std::string> args;
};

const CancelCase kCancelCases[] = {
    {"built-in method", {"--method", "cube-diffuse"}},
    {"engine method", {"--method", "standard-256"}},
    {"free palette", {"--palette", "PALETTE"}},
};

TEST(Errors, InterruptCancelsTheRequestAndWritesNothing) {
  for (const CancelCase& c : kCancelCases) {
    SCOPED_TRACE(c.name);
    TempDir dir, capture;
    WriteFile(dir.Path("in.bmp"), BmpFile(dib::PhotoLike(200, 300), BmpLayout()));
    WriteText(dir.Path("p.gpl"), GimpPalette({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}));
    std::vector<std::string> args = {"reduce", dir.Path("in.bmp"), dir.Path("out.bmp")};
    for (const std::string& a : c.args) args.push_back(a == "PALETTE" ? dir.Path("p.gpl") : a);
    const pid_t pid = StartTool(args, {{"DUVIZA_PROGRESS_PAUSE_MS", "40"}}, capture.Path("out"),
                                capture.Path("err"));
    // Wait for the first report: the request is under way.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!FileExists(capture.Path("err")) ||
            ReadText(capture.Path("err")).find("progress") == std::string::npos) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitTool(pid), 3);
    const std::string err = ReadText(capture.Path("err"));
    EXPECT_NE(err.find("cancelled: The process was canceled."), std::string::npos) << err;
    EXPECT_EQ(err.find("progress 99%"), std::string::npos) << "the request ran to its end";
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bmp", "p.gpl"}));
  }
}

// Ctrl-C while a large PNG is decoded, and while one is encoded, with no
// pause put in: the reader or writer stops within its next rows, before
// the phase ends, and nothing is left.  The tool runs as a batch worker,
// whose reports on stderr ("@phase ...", "@percent N") show where it is.
struct PhaseCancelCase {
  const char* name;
  const char* phase;  // the phase the signal is sent in
  std::vector<std::string> args;
};

const PhaseCancelCase kPhaseCancels[] = {
    {"while decoding", "reading", {"--method", "cube-diffuse"}},
    {"while encoding", "writing", {"--method", "cube-diffuse", "--png-level", "9"}},
};

// The percentages reported in `phase`, in order.
std::vector<unsigned> PercentsIn(const std::string& err, const std::string& phase) {
  std::vector<unsigned> percents;
  bool inside = false;
  size_t at = 0;
  while (at < err.size()) {
    const size_t end = std::min(err.find('\n', at), err.size());
    const std::string line = err.substr(at, end - at);
    if (line.rfind("@phase ", 0) == 0) inside = line == "@phase " + phase;
    else if (inside && line.rfind("@percent ", 0) == 0) percents.push_back(std::stoul(line.substr(9)));
    at = end + 1;
  }
  return percents;
}

TEST(Errors, InterruptStopsDecodingAndEncodingMidway) {
  TempDir inputs;
  // Big enough that each phase takes a good part of a second.
  WriteFile(inputs.Path("big.png"), PngFile(dib::PhotoLike(3000, 3000), PngLayout()));
  for (const PhaseCancelCase& c : kPhaseCancels) {
    SCOPED_TRACE(c.name);
    TempDir dir, capture;
    std::vector<std::string> args = {"reduce", inputs.Path("big.png"), dir.Path("out.png"), "--worker"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const pid_t pid = StartTool(args, {}, capture.Path("out"), capture.Path("err"));
    // Wait for the phase to have reported some progress.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!FileExists(capture.Path("err")) || PercentsIn(ReadText(capture.Path("err")), c.phase).empty()) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(WaitTool(pid), 3);
    const std::string err = ReadText(capture.Path("err"));
    const std::vector<unsigned> percents = PercentsIn(err, c.phase);
    ASSERT_FALSE(percents.empty()) << err;
    EXPECT_LT(percents.back(), 100u) << "the phase ran to its end:\n" << err;
    if (std::string(c.phase) == "reading") {
      EXPECT_EQ(err.find("@phase reducing"), std::string::npos) << err;
    }
    // Worded as a cancel of the library's request is.
    EXPECT_NE(err.find("cancelled: The process was canceled."), std::string::npos) << err;
    EXPECT_TRUE(dir.Entries().empty()) << "an output or a temporary file was left";
  }
}

}  // namespace
}  // namespace tool_test
