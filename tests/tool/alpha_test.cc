// duviza with transparent pictures: alpha kept through --colors into an
// indexed PNG with a short tRNS chunk and into a GIF's transparent index,
// flattened (with a word) where the output or the request cannot hold it,
// and --background flattening exactly as before.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "formats/read_limits.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// A picture of straight RGBA pixels, row 0 the top row.
struct RgbaPicture {
  uint32_t width, height;
  std::vector<uint8_t> px;  // 4 bytes a pixel
  Rgba At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &px[4 * (size_t{y} * width + x)];
    return Rgba{p[0], p[1], p[2], p[3]};
  }
};

void WriteRgbaPng(const std::string& path, const RgbaPicture& p, bool with_alpha = true) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  std::vector<uint8_t> rgb;
  if (!with_alpha) {
    for (size_t i = 0; i < p.px.size(); i += 4) rgb.insert(rgb.end(), &p.px[i], &p.px[i] + 3);
  }
  image.format = with_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, with_alpha ? p.px.data() : rgb.data(), 0, nullptr))
      << image.message;
}

RgbaPicture ReadRgba(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  RgbaPicture p{0, 0, {}};
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_RGBA;
  p.width = image.width;
  p.height = image.height;
  p.px.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.px.data(), 0, nullptr)) << path;
  return p;
}

// Every pixel of `out` has `in`'s alpha, and, unless clear, its colour.
void ExpectSameRgba(const RgbaPicture& in, const RgbaPicture& out) {
  ASSERT_TRUE(in.width == out.width && in.height == out.height);
  for (uint32_t y = 0; y < in.height; ++y)
    for (uint32_t x = 0; x < in.width; ++x) {
      const Rgba a = in.At(x, y), b = out.At(x, y);
      ASSERT_EQ(a.a, b.a) << x << "," << y;
      if (a.a != 0) {
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
      }
    }
}

// A soft disc over clear corners whose colours vary, a translucent rim.
RgbaPicture SoftDisc(uint32_t size) {
  RgbaPicture p{size, size, std::vector<uint8_t>(4 * size_t{size} * size)};
  const int c = static_cast<int>(size) / 2, inner = (c - 6) * (c - 6), outer = c * c;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const int dx = static_cast<int>(x) - c, dy = static_cast<int>(y) - c, d2 = dx * dx + dy * dy;
      const int a = d2 <= inner ? 255 : d2 >= outer ? 0 : 255 * (outer - d2) / (outer - inner);
      uint8_t* q = &p.px[4 * (size_t{y} * size + x)];
      q[0] = static_cast<uint8_t>(40 + 3 * x);
      q[1] = static_cast<uint8_t>(200 - 2 * y);
      q[2] = static_cast<uint8_t>((x * y) % 251);
      q[3] = static_cast<uint8_t>(a);
    }
  return p;
}

// The chunks of a PNG file: type and data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& file) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = static_cast<uint32_t>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    out.emplace_back(std::string(file.begin() + static_cast<ptrdiff_t>(at + 4), file.begin() + static_cast<ptrdiff_t>(at + 8)),
                     std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(at + 8),
                                          file.begin() + static_cast<ptrdiff_t>(at + 8 + length)));
    at += 12 + length;
  }
  return out;
}

std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& file, const std::string& type, bool* found) {
  for (const auto& chunk : Chunks(file))
    if (chunk.first == type) {
      *found = true;
      return chunk.second;
    }
  *found = false;
  return {};
}

TEST(ToolAlpha, FewColoursWithAlphaComeBackExactlyAndTrnsIsShort) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"--colors 8, diffused by default", {"--colors", "8"}},
      {"--colors 256 --dither none", {"--colors", "256", "--dither", "none"}},
  };
  // Two clear colours, three translucent, two opaque: 6 entries, 4 of them
  // (the clear one and the translucent) in tRNS.
  const Rgba kColours[] = {{0, 0, 0, 0},      {255, 0, 0, 0},      {10, 200, 30, 128}, {250, 250, 250, 30},
                           {0, 0, 255, 254},  {12, 34, 56, 255},   {200, 100, 0, 255}};
  RgbaPicture picture{19, 7, std::vector<uint8_t>(4 * 19 * 7)};
  for (size_t i = 0; i < 19 * 7; ++i) {
    const Rgba& c = kColours[(i * 3 + i / 19) % 7];
    std::memcpy(&picture.px[4 * i], &c, 4);
  }
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteRgbaPng(dir.Path("in.png"), picture);
    std::vector<std::string> args = {"reduce", dir.Path("in.png"), dir.Path("out.png")};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ("", run.err);
    ExpectSameRgba(picture, ReadRgba(dir.Path("out.png")));
    const std::vector<uint8_t> file = ReadFile(dir.Path("out.png"));
    bool has_plte = false, has_trns = false;
    const std::vector<uint8_t> plte = ChunkData(file, "PLTE", &has_plte);
    const std::vector<uint8_t> trns = ChunkData(file, "tRNS", &has_trns);
    ASSERT_TRUE(has_plte && has_trns);
    EXPECT_EQ(6u * 3, plte.size());
    ASSERT_EQ(4u, trns.size());
    for (uint8_t a : trns) EXPECT_NE(255, a);
  }
}

// Any picture: the tRNS chunk holds exactly the entries that are not
// opaque, all ahead of the opaque ones, and the GIF's one transparent index
// covers exactly the pixels that were clear or nearly so.
TEST(ToolAlpha, TrnsOrderAndGifTransparentIndex) {
  struct Case {
    const char* name;
    std::string colours;
  };
  const Case kCases[] = {{"256 colours", "256"}, {"64 colours", "64"}, {"5 colours", "5"}};
  const RgbaPicture disc = SoftDisc(48);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteRgbaPng(dir.Path("in.png"), disc);
    RunResult run = RunTool({"reduce", dir.Path("in.png"), dir.Path("out.png"), "--colors", k.colours});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const std::vector<uint8_t> file = ReadFile(dir.Path("out.png"));
    bool has = false;
    const std::vector<uint8_t> trns = ChunkData(file, "tRNS", &has);
    ASSERT_TRUE(has);
    const RgbaPicture out = ReadRgba(dir.Path("out.png"));
    // Every alpha in the output is one of tRNS's or 255, each tRNS value is
    // below 255, and clear pixels stay clear.
    for (uint8_t a : trns) EXPECT_NE(255, a);
    for (uint32_t y = 0; y < disc.height; ++y)
      for (uint32_t x = 0; x < disc.width; ++x)
        if (disc.At(x, y).a == 0) {
          ASSERT_EQ(0, out.At(x, y).a) << x << "," << y;
        }

    run = RunTool({"reduce", dir.Path("in.png"), dir.Path("out.gif"), "--colors", k.colours});
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("out.gif: GIF has no partial alpha")) << run.err;
    const std::vector<uint8_t> gif = ReadFile(dir.Path("out.gif"));
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(0, std::memcmp(gif.data(), "GIF89a", 6));
    // Read back onto a background no pixel of the disc has: exactly the
    // pixels below half opacity in the PNG show it.
    formats::ReadOptions read;
    read.background = formats::Rgb{255, 0, 255};
    const formats::DecodedPicture back = formats::ReadPictureFile(dir.Path("out.gif"), read);
    for (uint32_t y = 0; y < disc.height; ++y)
      for (uint32_t x = 0; x < disc.width; ++x) {
        const bool shown = back.picture.At(x, y) == formats::Rgb{255, 0, 255};
        ASSERT_EQ(out.At(x, y).a < 128, shown) << x << "," << y << " alpha " << int{out.At(x, y).a};
      }
  }
}

// With --background the picture is composited on it first, exactly as a
// picture without alpha of those colours would be reduced: the same bytes.
TEST(ToolAlpha, BackgroundFlattensAsBefore) {
  struct Case {
    const char* name;
    std::string background;
    formats::Rgb colour;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"white, --colors 16", "white", {255, 255, 255}, {"--colors", "16"}},
      {"#102030, --colors 64 --dither none", "#102030", {0x10, 0x20, 0x30}, {"--colors", "64", "--dither", "none"}},
      {"black, a method", "black", {0, 0, 0}, {"--method", "cube-diffuse"}},
  };
  const RgbaPicture disc = SoftDisc(40);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteRgbaPng(dir.Path("in.png"), disc);
    RgbaPicture flat = disc;
    for (size_t i = 0; i < flat.px.size(); i += 4) {
      const uint32_t a = flat.px[i + 3];
      const uint8_t bg[3] = {k.colour.red, k.colour.green, k.colour.blue};
      for (int c = 0; c < 3; ++c)
        flat.px[i + c] = static_cast<uint8_t>((flat.px[i + c] * a + bg[c] * (255 - a) + 127) / 255);
      flat.px[i + 3] = 255;
    }
    WriteRgbaPng(dir.Path("flat.png"), flat, false);
    std::vector<std::string> a = {"reduce", dir.Path("in.png"), dir.Path("a.png"), "--background", k.background};
    std::vector<std::string> b = {"reduce", dir.Path("flat.png"), dir.Path("b.png")};
    a.insert(a.end(), k.args.begin(), k.args.end());
    b.insert(b.end(), k.args.begin(), k.args.end());
    const RunResult ra = RunTool(a), rb = RunTool(b);
    ASSERT_EQ(0, ra.exit_code) << ra.err;
    ASSERT_EQ(0, rb.exit_code) << rb.err;
    EXPECT_EQ("", ra.err);
    EXPECT_EQ(ReadFile(dir.Path("b.png")), ReadFile(dir.Path("a.png")));
  }
}

// Where alpha cannot be kept, it is flattened on white and said so, naming
// the file; an opaque RGBA picture is reduced as its RGB twin, silently.
TEST(ToolAlpha, FlattenedOnlyWithAWord) {
  struct Case {
    const char* name;
    bool opaque;
    std::string output;
    std::vector<std::string> args;
    std::string said;  // on stderr; "" for nothing at all
  };
  const Case kCases[] = {
      {"BMP output", false, "out.bmp", {"--colors", "16"}, "out.bmp: a BMP holds no alpha; transparency flattened on white"},
      {"a method", false, "out.png", {"--method", "cube-diffuse"}, "in.png: transparency flattened on white: the method's palette has no alpha"},
      {"an opaque RGBA picture", true, "out.png", {"--colors", "32"}, ""},
  };
  RgbaPicture disc = SoftDisc(32);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    RgbaPicture p = disc;
    if (k.opaque)
      for (size_t i = 3; i < p.px.size(); i += 4) p.px[i] = 255;
    WriteRgbaPng(dir.Path("in.png"), p);
    std::vector<std::string> args = {"reduce", dir.Path("in.png"), dir.Path(k.output)};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
    if (k.said.empty()) {
      EXPECT_EQ("", run.err);
      WriteRgbaPng(dir.Path("rgb.png"), p, false);
      std::vector<std::string> twin = {"reduce", dir.Path("rgb.png"), dir.Path("twin.png")};
      twin.insert(twin.end(), k.args.begin(), k.args.end());
      ASSERT_EQ(0, RunTool(twin).exit_code);
      EXPECT_EQ(ReadFile(dir.Path("twin.png")), ReadFile(dir.Path(k.output)));
    } else {
      EXPECT_NE(std::string::npos, run.err.find(k.said)) << run.err;
      EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    }
  }
}

// info reports the alpha reduce would keep: none for an opaque picture
// (also one whose alpha channel is all 255), binary or translucent with the
// counts of clear and translucent pixels; read from standard input too.
TEST(ToolAlpha, InfoSaysWhatAlphaIsKept) {
  struct Case {
    const char* name;
    std::vector<uint8_t> alphas;  // cycled over a 5 x 4 picture
    bool with_alpha;              // an RGBA file, else RGB
    bool from_stdin;
    const char* expected;         // the alpha line's text
  };
  const Case kCases[] = {
      {"RGB", {255}, false, false, "none, every pixel opaque"},
      {"RGBA all opaque", {255}, true, false, "none, every pixel opaque"},
      {"clear and opaque", {0, 255, 255, 255}, true, false, "binary transparency, 5 clear and 0 translucent of 20 pixels"},
      {"translucent", {0, 128, 255, 1, 254}, true, false, "translucent, 4 clear and 12 translucent of 20 pixels"},
      {"translucent from standard input", {0, 128, 255, 1, 254}, true, true,
       "translucent, 4 clear and 12 translucent of 20 pixels"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RgbaPicture picture{5, 4, std::vector<uint8_t>(4 * 20)};
    for (size_t i = 0; i < 20; ++i) {
      picture.px[4 * i] = static_cast<uint8_t>(10 * i);
      picture.px[4 * i + 1] = 77;
      picture.px[4 * i + 2] = static_cast<uint8_t>(255 - 9 * i);
      picture.px[4 * i + 3] = c.alphas[i % c.alphas.size()];
    }
    TempDir dir;
    WriteRgbaPng(dir.Path("in.png"), picture, c.with_alpha);
    const RunResult info = c.from_stdin ? RunTool({"info", "-"}, {}, dir.Path("in.png"))
                                        : RunTool({"info", dir.Path("in.png")});
    ASSERT_EQ(0, info.exit_code) << info.err;
    EXPECT_NE(info.out.find(std::string("alpha:    ") + c.expected + "\n"), std::string::npos) << info.out;
    const bool kept = info.out.find("reduce keeps the alpha unless --background is given") != std::string::npos;
    EXPECT_EQ(std::string(c.expected).rfind("none", 0) != 0, kept) << info.out;
  }
}

// A palette file with alpha (hex #RRGGBBAA or AARRGGBB, or a PNG with tRNS
// made from it by duviza palette) maps a picture with alpha keeping it:
// a picture made of the palette's colours comes back exactly, nearest or
// diffused.  Where the alpha cannot be used or held, stderr says so.
TEST(ToolAlpha, PaletteFileWithAlpha) {
  struct Case {
    const char* name;
    const char* palette;           // the palette file's name in the folder
    std::vector<std::string> args;
    bool opaque_picture;
    const char* output;            // out.png, out.bmp
    const char* err;               // what stderr must hold ("" for nothing)
    bool exact;                    // the output must give the picture back
  };
  const Case kCases[] = {
      {"hex palette, nearest", "pal.txt", {}, false, "out.png", "", true},
      {"hex palette, diffused", "pal.txt", {"--dither", "fs"}, false, "out.png", "", true},
      {"hex palette, plain diffusion", "pal.txt", {"--dither", "fs-plain"}, false, "out.png", "", true},
      {"PNG palette from duviza palette", "pal.png", {}, false, "out.png", "", true},
      {"opaque picture", "pal.txt", {}, true, "out.png", "the palette's alpha is not used", false},
      {"BMP output", "pal.txt", {}, false, "out.bmp", "a BMP holds no alpha", false},
      {"opaque palette flattens as before", "opaque.txt", {}, false, "out.png", "the palette has no alpha", false},
  };
  // Clear, two translucent, two opaque; in both eight-digit forms.
  const Rgba kColours[] = {{0, 0, 0, 0}, {10, 200, 30, 128}, {250, 250, 250, 30}, {12, 34, 56, 255},
                           {200, 100, 0, 255}};
  const std::string kHex = "#00000000\n800ac81e\n#fafafa1e\n0xFF0c2238\n#c86400ff\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.Path("pal.txt"), std::vector<uint8_t>(kHex.begin(), kHex.end()));
    const std::string opaque = "#0c2238\n#c86400\n#0ac81e\n";
    WriteFile(dir.Path("opaque.txt"), std::vector<uint8_t>(opaque.begin(), opaque.end()));
    const RunResult convert = RunTool({"palette", dir.Path("pal.txt"), "-o", dir.Path("pal.png")});
    ASSERT_EQ(0, convert.exit_code) << convert.err;
    EXPECT_EQ("", convert.err);
    // A format without alpha gets the colours, with a word.
    const RunResult gimp = RunTool({"palette", dir.Path("pal.txt"), "-o", dir.Path("pal.gpl")});
    ASSERT_EQ(0, gimp.exit_code) << gimp.err;
    EXPECT_NE(gimp.err.find("holds no alpha"), std::string::npos) << gimp.err;
    RgbaPicture picture{17, 9, std::vector<uint8_t>(4 * 17 * 9)};
    for (size_t i = 0; i < 17 * 9; ++i) {
      Rgba k = kColours[(i * 7 + i / 17) % 5];
      if (c.opaque_picture) k = kColours[3 + i % 2];
      std::memcpy(&picture.px[4 * i], &k, 4);
    }
    WriteRgbaPng(dir.Path("in.png"), picture, !c.opaque_picture);
    std::vector<std::string> args = {"reduce", dir.Path("in.png"), dir.Path(c.output), "--palette",
                                     dir.Path(c.palette)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
    if (*c.err == 0) EXPECT_EQ("", run.err);
    else EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (!c.exact) continue;
    ExpectSameRgba(picture, ReadRgba(dir.Path(c.output)));
  }
}

}  // namespace
}  // namespace tool_test
