// Caller palettes: the free-palette request and method 255, palette sizes
// the request can and cannot take, and every palette file format in and
// out.

#include <gtest/gtest.h>

#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

std::vector<uint8_t> BmpOf(const Picture& picture) {
  BmpLayout layout;
  return BmpFile(picture, layout);
}

// `n` colours spread over the cube, black not among them (so that a black
// entry padding a short palette would show if it were used).
std::vector<Rgb> SpreadColors(size_t n) {
  std::vector<Rgb> colors;
  for (size_t i = 1; i <= n; ++i)
    colors.push_back(Rgb{static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 101 % 256),
                         static_cast<uint8_t>((i * 13 + i / 256 * 128) % 256)});
  return colors;
}

struct Case {
  const char* name;
  size_t colors;                  // in the palette file
  std::vector<std::string> args;  // besides IN OUT --palette FILE
  int exit_code;
  uint16_t bits;                  // of the result
  uint32_t entries;               // colour-table entries of the result
  int png_depth;
  const char* message;
};

const Case kCases[] = {
    {"2 colours: 1 bit", 2, {}, 0, 1, 2, 1, ""},
    {"3 colours: 4 bits", 3, {}, 0, 4, 3, 2, ""},
    {"12 colours asked at 8 bits", 12, {"--bits", "8"}, 0, 8, 12, 4, ""},
    {"16 colours at 4 bits", 16, {"--bits", "4"}, 0, 4, 16, 4, ""},
    {"200 colours: 8 bits", 200, {}, 0, 8, 200, 8, ""},
    {"256 colours, full precision", 256, {"--precision", "256"}, 0, 8, 256, 8, ""},
    {"caller-256 of 100 colours", 100, {"--method", "caller-256"}, 0, 8, 256, 8, ""},
    {"caller-256 of 256 colours", 256, {"--method", "255"}, 0, 8, 256, 8, ""},
    // The BMP keeps the library's 256-entry table; the PNG holds the
    // caller's colours only, at the depth they need.
    {"caller-256 of 16 colours", 16, {"--method", "caller-256"}, 0, 8, 256, 4, ""},
    {"caller-256 of 2 colours", 2, {"--method", "caller-256"}, 0, 8, 256, 1, ""},
    {"300 colours for 4 bits", 300, {"--bits", "4"}, 1, 0, 0, 0, "300 colours do not fit --bits 4 (at most 16)"},
    {"20 colours for 4 bits", 20, {"--bits", "4"}, 1, 0, 0, 0, "20 colours do not fit --bits 4"},
    {"3 colours for 1 bit", 3, {"--bits", "1"}, 1, 0, 0, 0, "3 colours do not fit --bits 1"},
    {"300 colours", 300, {}, 1, 0, 0, 0, "300 colours; a free palette can use at most 256"},
    {"caller-256 of 300 colours", 300, {"--method", "caller-256"}, 1, 0, 0, 0, "takes at most 256"},
    {"bits 3", 8, {"--bits", "3"}, 1, 0, 0, 0, "--bits takes 1, 4 or 8"},
    {"palette with another method", 8, {"--method", "cube-diffuse"}, 1, 0, 0, 0, "--palette goes with"},
    {"precision out of range", 8, {"--precision", "70000"}, 1, 0, 0, 0, "--precision takes"},
};

TEST(CallerPalettes, EachRequestMapsToTheCallersColours) {
  // Noise: every part of the cube, dark pixels too.
  const Picture picture = dib::Noise(45, 31, 3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.Path("in.bmp"), BmpOf(picture));
    const std::vector<Rgb> colors = SpreadColors(c.colors);
    WriteText(dir.Path("p.gpl"), GimpPalette(colors));
    std::vector<std::string> args = {"reduce", dir.Path("in.bmp"), dir.Path("out.bmp"), "--palette",
                                     dir.Path("p.gpl")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code != 0) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bmp", "p.gpl"}));
      continue;
    }
    const dib::DibView view(DibOfBmp(ReadFile(dir.Path("out.bmp"))));
    EXPECT_EQ(view.bit_count(), c.bits);
    ASSERT_EQ(view.clr_used(), c.entries);
    const std::vector<Rgb> table = TableOf(view);
    for (size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(table[i], i < colors.size() ? colors[i] : Rgb()) << "entry " << i;
    // Exact: each pixel is at the smallest distance to any of the caller's
    // colours, and never one of the black entries that pad a short palette.
    for (uint32_t y = 0; y < picture.height(); ++y)
      for (uint32_t x = 0; x < picture.width(); ++x) {
        ASSERT_LT(view.Index(x, y), colors.size());
        const Rgb source = picture.at(x, picture.height() - 1 - y);
        ASSERT_EQ(Distance2(source, view.Color(x, y)), NearestDistance2(source, colors))
            << "pixel " << x << "," << y;
      }
    args[2] = dir.Path("out.png");
    ASSERT_EQ(RunTool(args).exit_code, 0);
    const PngHeader png = ReadPngHeader(ReadFile(dir.Path("out.png")));
    EXPECT_EQ(png.bit_depth, c.png_depth);
    EXPECT_EQ(png.palette_entries, c.colors);
  }
}

// The library's standard 256 colours written in each format and read back
// as the caller's palette give exactly the result of the standard method.
TEST(PaletteFiles, EveryFormatRoundTrips) {
  const char* const kExtensions[] = {"gpl", "pal", "txt", "hex", "rec", "bin", "bmp", "png"};
  TempDir dir;
  WriteFile(dir.Path("in.bmp"), BmpOf(dib::PhotoLike(40, 30, 5)));
  ASSERT_EQ(RunTool({"reduce", dir.Path("in.bmp"), dir.Path("standard.bmp"), "-m", "standard-256"}).exit_code, 0);
  const std::vector<uint8_t> expected = ReadFile(dir.Path("standard.bmp"));
  for (const char* ext : kExtensions) {
    SCOPED_TRACE(ext);
    const std::string file = dir.Path(std::string("p.") + ext);
    const RunResult write = RunTool({"palette", "standard-256", "-o", file});
    ASSERT_EQ(write.exit_code, 0) << write.err;
    const RunResult reduce = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("caller.bmp"), "--palette",
                                      file, "--method", "caller-256", "--force"});
    ASSERT_EQ(reduce.exit_code, 0) << reduce.err;
    EXPECT_EQ(ReadFile(dir.Path("caller.bmp")), expected);
    const RunResult info = RunTool({"info", file});
    EXPECT_NE(info.out.find("256"), std::string::npos) << info.out;
  }
}

// Palette files as other programs write them.
struct FileCase {
  const char* name;
  const char* file_name;
  std::string content;
  int exit_code;
  std::vector<Rgb> colors;
  const char* message;
};

std::string RecordBytes(int32_t count, const std::vector<Rgb>& colors) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<uint32_t>(count) >> (8 * i));
  for (const Rgb& c : colors) {
    b += static_cast<char>(c.blue);
    b += static_cast<char>(c.green);
    b += static_cast<char>(c.red);
    b += '\0';
  }
  return b;
}

const std::vector<Rgb> kThree = {{255, 0, 0}, {0, 128, 255}, {250, 250, 10}};

const FileCase kFiles[] = {
    {"GIMP", "a.gpl", "GIMP Palette\nName: Mine\nColumns: 3\n#\n255   0   0\tRed\n  0 128 255\tSky\n250 250  10\n", 0, kThree, ""},
    {"GIMP with CR LF", "b.gpl", "GIMP Palette\r\n255 0 0\r\n0 128 255\r\n250 250 10\r\n", 0, kThree, ""},
    {"JASC", "a.pal", "JASC-PAL\r\n0100\r\n3\r\n255 0 0\r\n0 128 255\r\n250 250 10\r\n", 0, kThree, ""},
    {"hex list", "a.txt", "; Paint.NET palette\nFFFF0000\n#0080ff\n\n# warm yellow\nfafa0a  yellow\n", 0, kThree, ""},
    {"hex with 0x", "a.hex", "0xff0000\n0x0080FF\n0xFAFA0A\n", 0, kThree, ""},
    {"record", "a.rec", RecordBytes(3, kThree), 0, kThree, ""},
    {"record longer than its count", "a.bin", RecordBytes(3, {kThree[0], kThree[1], kThree[2], {1, 2, 3}}), 0, kThree, ""},
    {"GIMP without its header", "c.gpl", "255 0 0\n", 2, {}, "not a GIMP palette"},
    {"GIMP bad component", "d.gpl", "GIMP Palette\n255 0 0\n300 0 0\n", 2, {}, "line 3: expected red, green and blue"},
    {"JASC count too large", "b.pal", "JASC-PAL\n0100\n4\n255 0 0\n0 128 255\n250 250 10\n", 2, {}, "announces 4 colours but holds 3"},
    {"JASC more than its count", "c.pal", "JASC-PAL\n0100\n1\n255 0 0\n0 128 255\n", 2, {}, "line 5: more colours"},
    {"RIFF palette", "d.pal", "RIFF\x10\0\0\0PAL data", 2, {}, "RIFF palette"},
    {"hex bad line", "b.txt", "#ff0000\nred\n", 2, {}, "line 2: expected a colour"},
    {"empty list", "c.txt", "; nothing\n", 2, {}, "holds no colours"},
    {"record truncated", "b.rec", RecordBytes(5, kThree), 2, {}, "truncated: the count says 5 colours"},
    {"record negative count", "c.rec", RecordBytes(-1, {}), 2, {}, "negative colour count"},
    {"truecolour BMP", "p.bmp", "", 2, {}, "without a colour table"},
    {"unknown format", "p.xyz", "hello", 2, {}, "cannot tell the palette format"},
};

TEST(PaletteFiles, ReadsWhatOtherProgramsWrite) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.Path("in.bmp"), BmpOf(dib::PhotoLike(9, 5)));
    const std::string path = dir.Path(c.file_name);
    // A true-colour picture is a palette source when it has at most 256
    // colours; this one has far more.
    if (std::string(c.file_name) == "p.bmp") WriteFile(path, BmpOf(dib::PhotoLike(40, 30)));
    else WriteText(path, c.content);
    const RunResult run = RunTool({"reduce", dir.Path("in.bmp"), dir.Path("out.bmp"), "--palette", path});
    ASSERT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code != 0) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(path), std::string::npos) << "the message names the file: " << run.err;
      EXPECT_FALSE(FileExists(dir.Path("out.bmp")));
      continue;
    }
    EXPECT_EQ(TableOf(dib::DibView(DibOfBmp(ReadFile(dir.Path("out.bmp"))))), c.colors);
  }
}

}  // namespace
}  // namespace tool_test
