// duviza reduce --colors N and --dither, and duviza palette --from: the
// output is the library's own answer to the same requests (a palette chosen
// for the picture, then the picture mapped or diffused to it), the defaults
// are the documented ones, --stats prints the PSNR the output really has,
// and the combinations that make no request are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "tests/support/buffer_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"
#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

// The PSNR of `view` against `picture`, worked out here.
double Psnr(const Picture& picture, const dib::DibView& view) {
  double squared = 0;
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) {
      const Rgb a = picture.at(x, y), b = view.Color(x, y);
      // The differences are signed ints, so a channel that came out brighter gives a negative
      // value, and squaring removes the sign.
      const int d[3] = {a.red - b.red, a.green - b.green, a.blue - b.blue};
      for (int v : d) squared += v * v;
    }
  // The mean runs over all three channels of each pixel. With each channel off by exactly 1, mse
  // is 1 and the result is 10 * log10(65025), about 48.13 dB.
  const double mse = squared / (3.0 * picture.width() * picture.height());
  // Identical pictures would divide by zero, so they give HUGE_VAL, the same infinity that the
  // tool is expected to print as "inf" for an exact result.
  return mse == 0 ? HUGE_VAL : 10 * std::log10(255.0 * 255.0 / mse);
}

// The text after "PSNR " in a --stats line.
std::string PrintedPsnr(const std::string& out) {
  const size_t at = out.find("PSNR ");
  // Without the marker the result is an empty string, which equals no formatted number, so the
  // caller's comparison fails and shows the output.
  if (at == std::string::npos) return "";
  const size_t end = out.find(" dB", at);
  // The 5 skips "PSNR " itself. In "PSNR 31.25 dB" at is 0 and end is 10, so 10 - 0 - 5 = 5
  // characters are taken, "31.25". If no " dB" follows, the rest of the text is returned.
  return out.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// Diffused: the library's selective diffusion (the default); plain: its
// plain Floyd-Steinberg (--dither fs-plain).
enum class Expect {
  // The kChosen kinds expect a palette picked from the picture, the kFile kinds the colours
  // written to the palette file. The rest of the name decides which library call the output is
  // compared with: ReduceFree, ReduceDither or ReduceDiffuse.
  kChosenNearest,
  kChosenDiffused,
  kChosenPlain,
  kFileNearest,
  kFileDiffused,
  kFilePlain
};

// The palette chosen for the eye, as the buffer entry point gives it with
// RDB_PERCEPTUAL for the picture's DIB rows.
std::vector<uint8_t> ChosenForTheEye(const Picture& picture, WORD colours) {
  // Held in a named variable so that it outlives the call below, which works on the record made
  // from it.
  const buffer::PixelBuffer pixels(picture, buffer::Layout{});
  ReductBuffer source = pixels.Record();
  // Or-ed in, so the flags that Record() set are kept.
  source.flags |= RDB_PERCEPTUAL;
  // Room for a 4-byte header and 256 entries of 4 bytes, the largest palette a caller here asks
  // for. It starts zeroed, so entries the library does not write compare equal between runs.
  std::vector<uint8_t> record(4 + 256 * 4, 0);
  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value. On failure the test is marked failed and the record is still returned.
  EXPECT_EQ(exports::Get().buffer_optimal_palette_cb(
                &source, colours, reinterpret_cast<ReductPalette*>(record.data()), nullptr),
            RDE_OK);
  return record;
}

// Each case runs the tool once, then puts the same request to the library and compares depth, DIB
// bytes and printed PSNR. The expected bytes come from the library at run time, so no stored
// reference image has to be kept in step.
TEST(ReduceColors, TheLibrarysAnswerWithTheDocumentedDefaults) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after IN OUT; PALETTE is the palette file
    Expect expect;
    // Left 0 in the file cases, where it is not read.
    WORD colours;  // asked of the library (the chosen kinds)
    // Without --bits, the smallest of 1, 4 and 8 that holds the colours: 2 colours give 1, 16 give
    // 4, and 64 give 8. The six-colour file therefore gives 4.
    WORD bits;     // of the result
  };
  // The default dithering depends on where the palette comes from: diffused for --colors, nearest
  // for --palette. The cases without --dither pin that down. The "--colors=256" case also covers
  // the joined spelling of an option and its value.
  const Case kCases[] = {
      {"--colors 16, diffused by default", {"--colors", "16"}, Expect::kChosenDiffused, 16, 4},
      {"--colors 16 --dither fs", {"--colors", "16", "--dither", "fs"}, Expect::kChosenDiffused, 16, 4},
      {"--colors 16 --dither none", {"--colors", "16", "--dither", "none"}, Expect::kChosenNearest, 16, 4},
      {"--colors 256", {"--colors=256"}, Expect::kChosenDiffused, 256, 8},
      {"--colors 2", {"--colors", "2", "--dither", "none"}, Expect::kChosenNearest, 2, 1},
      {"--colors 2 at 8 bits", {"--colors", "2", "--bits", "8"}, Expect::kChosenDiffused, 2, 8},
      {"--colors 64", {"--colors", "64"}, Expect::kChosenDiffused, 64, 8},
      {"--colors 64 --dither fs-plain", {"--colors", "64", "--dither", "fs-plain"},
       Expect::kChosenPlain, 64, 8},
      // The palette of least squared error (ordinal 9) by name.
      {"--colors 16 --palette-choice mse", {"--colors", "16", "--palette-choice", "mse"},
       Expect::kChosenDiffused, 16, 4},
      {"--colors 64 --palette-choice mse --dither none",
       {"--colors", "64", "--palette-choice", "mse", "--dither", "none"}, Expect::kChosenNearest, 64, 8},
      {"--colors 16 --palette-choice perceptual",
       {"--colors", "16", "--palette-choice", "perceptual"}, Expect::kChosenDiffused, 16, 4},
      {"a palette, nearest by default", {"--palette", "PALETTE"}, Expect::kFileNearest, 0, 4},
      {"a palette --dither fs", {"--palette", "PALETTE", "--dither", "fs"}, Expect::kFileDiffused, 0, 4},
      {"a palette --dither none", {"--palette", "PALETTE", "--dither", "none"}, Expect::kFileNearest, 0, 4},
      {"a palette --dither fs-plain", {"--palette", "PALETTE", "--dither", "fs-plain"},
       Expect::kFilePlain, 0, 4},
  };
  // The odd width makes rows need padding at each depth in the table: 53 pixels take 53 bytes at 8
  // bits, padded to 56, and 27 bytes at 4 bits, padded to 28.
  const Picture picture = dib::PhotoLike(53, 37, 9);
  const std::vector<dib::Rgb> file_colours = {{0, 0, 0},     {255, 255, 255}, {200, 40, 40},
                                              {40, 160, 60}, {50, 60, 210},   {128, 128, 128}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so the out.bmp read below comes from this case's run.
    TempDir dir;
    const std::string input = dir.Path("in.bmp");
    WriteFile(input, BmpOfPicture(picture));
    std::string palette_text;
    for (const dib::Rgb& rgb : file_colours) {
      char line[16];
      // One colour a line: {200, 40, 40} becomes "#c82828". With the line break and the terminator
      // that is 9 bytes, within the 16 of the buffer.
      std::snprintf(line, sizeof line, "#%02x%02x%02x\n", rgb.red, rgb.green, rgb.blue);
      palette_text += line;
    }
    WriteText(dir.Path("colours.txt"), palette_text);
    std::vector<std::string> args = {"reduce", input, dir.Path("out.bmp"), "--stats"};
    // The folder's name is known only at run time, so the table holds the word PALETTE and the
    // real path goes in here.
    for (const std::string& a : c.args) args.push_back(a == "PALETTE" ? dir.Path("colours.txt") : a);
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const dib::DibView view(DibOfBmp(ReadFile(dir.Path("out.bmp"))));
    EXPECT_EQ(view.bit_count(), c.bits);

    // The same requests made of the library directly.
    std::vector<uint8_t> palette = dib::PaletteRecord(file_colours);
    if (c.expect == Expect::kChosenNearest || c.expect == Expect::kChosenDiffused ||
        c.expect == Expect::kChosenPlain) {
      // The eye's palette (ordinal 13 with RDB_PERCEPTUAL) unless the
      // least squared error is asked for (ordinal 9).
      bool mse = false;
      // Stopping one short of the end keeps c.args[i + 1] in range. "perceptual" leaves mse false,
      // so naming that choice must give the same result as giving none.
      for (size_t i = 0; i + 1 < c.args.size(); ++i) mse |= c.args[i] == "--palette-choice" && c.args[i + 1] == "mse";
      // Also made for the perceptual cases, where its record is the one the eye's palette must
      // differ from.
      const request::ChosenPalette chosen = request::Choose(dib::DibBytes(picture), c.colours);
      ASSERT_EQ(chosen.status, RDE_OK);
      EXPECT_EQ(chosen.count(), c.colours) << "a photograph has more colours than asked";
      palette = mse ? chosen.record : ChosenForTheEye(picture, c.colours);
      // Without this check, a perceptual flag that changed nothing would still let the byte
      // comparison pass.
      if (!mse) {
        EXPECT_NE(palette, chosen.record) << "the eye's palette is the least-squares one";
      }
    }
    const bool diffused = c.expect == Expect::kChosenDiffused || c.expect == Expect::kFileDiffused;
    const bool plain = c.expect == Expect::kChosenPlain || c.expect == Expect::kFilePlain;
    const request::Outcome direct = diffused ? request::ReduceDither(picture, palette, c.bits)
                                    : plain  ? request::ReduceDiffuse(picture, palette, c.bits)
                                             : request::ReduceFree(picture, palette, c.bits);
    ASSERT_EQ(direct.status, RDE_OK);
    // The three-iterator std::equal takes the second range's length on trust, so this check must
    // be fatal and come first. The library's buffer may be the longer one; its extra bytes are not
    // compared.
    ASSERT_GE(direct.view->size(), view.size());
    EXPECT_TRUE(std::equal(view.bytes().begin(), view.bytes().end(), direct.view->bytes().begin()))
        << "the BMP's DIB is not the library's result";

    char want[32];
    // Compared as text, so the value must agree to the two decimals the tool prints.
    std::snprintf(want, sizeof want, "%.2f", Psnr(picture, view));
    EXPECT_EQ(PrintedPsnr(run.out), want) << run.out;
  }
}

TEST(ReduceColors, FewEnoughColoursAreKeptExactly) {
  Picture picture(20, 9);
  const Rgb colours[5] = {{9, 9, 9}, {250, 0, 10}, {0, 200, 0}, {30, 40, 250}, {255, 255, 0}};
  // Stripes three pixels wide that move on one colour with each row: at x = 4, y = 2 the index is
  // (1 + 2) % 5 = 3.
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 20; ++x) picture.at(x, y) = colours[(x / 3 + y) % 5];
  // With each colour in the palette there is no error to spread, so both settings must give the
  // same exact picture.
  for (const char* dither : {"fs", "none"}) {
    SCOPED_TRACE(dither);
    TempDir dir;
    WriteFile(dir.Path("in.bmp"), BmpOfPicture(picture));
    const RunResult run = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("out.bmp"), "--colors", "8",
                                   "--dither", dither, "--stats"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(PrintedPsnr(run.out), "inf") << run.out;
    const dib::DibView view(DibOfBmp(ReadFile(dir.Path("out.bmp"))));
    // The table holds the 5 colours present, not the 8 allowed. Five entries are too many for 1
    // bit, hence the 4 bits.
    EXPECT_EQ(view.clr_used(), 5u);
    EXPECT_EQ(view.bit_count(), 4);
    for (uint32_t y = 0; y < 9; ++y)
      for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(view.Color(x, y), picture.at(x, y)) << x << "," << y;
  }
}

TEST(ReduceColors, ABatchsWorkersMakeTheSameRequest) {
  TempDir dir;
  WriteFile(dir.Path("a.bmp"), BmpOfPicture(dib::PhotoLike(31, 17, 2)));
  WriteFile(dir.Path("b.bmp"), BmpOfPicture(dib::PhotoLike(19, 23, 3)));
  // The suffix "-c" goes before the extension, so a.bmp is written to a-c.bmp.
  const RunResult batch = RunTool({"reduce", dir.Path("a.bmp"), dir.Path("b.bmp"), "--suffix", "-c",
                                   "--colors", "12", "--dither", "none", "-j", "2", "-q"});
  ASSERT_EQ(batch.exit_code, 0) << batch.err;
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::string in = dir.Path(std::string(name) + ".bmp");
    // --force is needed because the second pass writes over the one.bmp left by the first.
    const RunResult one =
        RunTool({"reduce", in, dir.Path("one.bmp"), "--colors", "12", "--dither", "none", "--force"});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(ReadFile(dir.Path(std::string(name) + "-c.bmp")), ReadFile(dir.Path("one.bmp")));
    const dib::DibView view(DibOfBmp(ReadFile(dir.Path("one.bmp"))));
    EXPECT_EQ(view.clr_used(), 12u);
  }
}

TEST(PaletteFrom, WritesTheChosenColours) {
  const Picture picture = dib::PhotoLike(40, 30, 4);
  struct Case {
    const char* file;
    std::string colours;
  };
  // Each case pairs another extension with another count, including both ends of the range, 1 and
  // 256.
  const Case kCases[] = {{"p.txt", "16"}, {"p.gpl", "256"}, {"p.rec", "1"}, {"p.png", "64"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteFile(dir.Path("in.bmp"), BmpOfPicture(picture));
    const RunResult run =
        RunTool({"palette", "--from", dir.Path("in.bmp"), "--colors", c.colours, "-o", dir.Path(c.file)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Read back by the tool itself, as a hex list.
    const RunResult convert = RunTool({"palette", dir.Path(c.file), "-o", dir.Path("back.txt")});
    ASSERT_EQ(convert.exit_code, 0) << convert.err;
    // The palette chosen for the eye, the tool's default.
    request::ChosenPalette chosen;
    chosen.record = ChosenForTheEye(picture, static_cast<WORD>(std::stoi(c.colours)));
    std::string want;
    // Six upper-case digits for each colour, run together in palette order. The fixed width means
    // two such strings are equal only if the colours, their number and their order all agree.
    for (int i = 0; i < chosen.count(); ++i) {
      char line[16];
      const dib::Rgb e = chosen.Entry(i);
      std::snprintf(line, sizeof line, "%02X%02X%02X", e.red, e.green, e.blue);
      want += line;
    }
    // One "#rrggbb" a line.
    std::string got;
    const std::string text = ReadText(dir.Path("back.txt"));
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // A last line without a line break runs to the end of the text; at then passes the size and
      // the loop ends.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      // Lines that do not start with '#' or are too short for six digits are skipped. Letters are
      // raised to upper case to match want, so "#c82828" adds "C82828".
      if (line.size() >= 7 && line[0] == '#')
        for (char ch : line.substr(1, 6)) got += static_cast<char>(ch >= 'a' ? ch - 'a' + 'A' : ch);
      at = end + 1;
    }
    EXPECT_EQ(got, want) << "the file does not hold the chosen colours in order";
  }
}

TEST(ReduceColors, CombinationsThatMakeNoRequest) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after IN OUT or after "palette"
    bool palette_command;
    const char* message;
  };
  // The lower limit differs by command: reduce refuses 1 colour, while palette takes 1 and refuses
  // 0. In the --bits case 17 is a valid count by itself, but 4 bits hold only 16 entries.
  const Case kCases[] = {
      {"one colour", {"--colors", "1"}, false, "--colors takes a whole number from 2 to 256"},
      {"257 colours", {"--colors", "257"}, false, "--colors takes a whole number from 2 to 256"},
      {"--colors with a method", {"--colors", "16", "-m", "cube-diffuse"}, false, "goes with neither"},
      {"--colors with a palette", {"--colors", "16", "-p", "x.txt"}, false, "goes with neither"},
      {"--colors with --precision", {"--colors", "16", "--precision", "100"}, false, "--precision belongs"},
      {"--colors too many for --bits", {"--colors", "17", "--bits", "4"}, false, "do not fit --bits 4"},
      {"an unknown dither", {"--colors", "16", "--dither", "ordered"}, false, "--dither takes fs"},
      {"--dither with a method", {"-m", "standard-256", "--dither", "fs"}, false, "--dither belongs"},
      {"--dither with caller-256", {"-m", "caller-256", "-p", "x.txt", "--dither", "none"}, false,
       "--dither belongs"},
      {"--from without --colors", {"--from", "IN", "-o", "p.txt"}, true, "go together"},
      {"--colors without --from", {"--colors", "4", "-o", "p.txt"}, true, "go together"},
      {"--from with a name", {"cube", "--from", "IN", "--colors", "4", "-o", "p.txt"}, true,
       "takes no other input"},
      {"--from with 0 colours", {"--from", "IN", "--colors", "0", "-o", "p.txt"}, true,
       "--colors takes a whole number from 1 to 256"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Both files named in the table exist, so a refusal cannot come from a missing input.
    WriteFile(dir.Path("in.bmp"), BmpOfPicture(dib::PhotoLike(5, 4)));
    WriteText(dir.Path("x.txt"), "#000000\n#ffffff\n");
    std::vector<std::string> args;
    if (c.palette_command) {
      args = {"palette"};
    } else {
      args = {"reduce", dir.Path("in.bmp"), dir.Path("out.bmp")};
    }
    for (const std::string& a : c.args)
      args.push_back(a == "IN" ? dir.Path("in.bmp") : a == "x.txt" ? dir.Path("x.txt") : a);
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir.Path("out.bmp")));
  }
}

}  // namespace
}  // namespace tool_test
