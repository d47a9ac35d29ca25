// Palette sources beyond the text formats: raw RGB, pictures of at most 256
// colours; and the hex list's errors, which name their line.  Palettes with
// alpha: the hex list's two eight-digit forms (bare AARRGGBB as Paint.NET
// writes it, #RRGGBBAA as CSS does), an indexed PNG's tRNS chunk, and the
// writers that keep alpha (hex list, PNG) round trip in the colours' order.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "formats/errors.h"
#include "formats/palette_files.h"

namespace format_test {
namespace {

// Owns a file on disk with the given bytes for as long as the object lives, so it must outlast
// each read of its path. The extension is part of the input, since the tests cover reading with
// and without one.
class TempFile {
 public:
  TempFile(const std::string& extension, const Bytes& bytes) {
    char pattern[] = "/tmp/duviza-palette-XXXXXX";
    // mkstemp needs the X's at the end of the pattern, so the extension cannot be part of it. The
    // file it creates serves only to obtain an unused name; it is removed and the name is
    // extended.
    const int fd = mkstemp(pattern);
    close(fd);
    std::remove(pattern);
    path_ = std::string(pattern) + extension;
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<formats::Rgb> Colors(std::initializer_list<formats::Rgb> list) { return list; }

// Builds a table of 256 x 3 = 768 bytes, whose first `count` entries are (i, 7, 200) and the rest
// zero; `count` must not exceed 256. With `with_count`, four bytes follow, the stated count high
// byte first: 5 gives 00 05 FF FF and a file of 772 bytes.
Bytes Raw(size_t count, bool with_count, size_t stated) {
  Bytes b(768, 0);
  for (size_t i = 0; i < count; ++i) b[3 * i] = static_cast<uint8_t>(i), b[3 * i + 1] = 7, b[3 * i + 2] = 200;
  if (with_count) {
    b.push_back(static_cast<uint8_t>(stated >> 8));
    b.push_back(static_cast<uint8_t>(stated));
    b.push_back(0xFF);
    b.push_back(0xFF);
  }
  return b;
}

// The colours that Raw's first `count` entries should read back as; the two must be changed
// together.
std::vector<formats::Rgb> RawColors(size_t count) {
  std::vector<formats::Rgb> colors;
  for (size_t i = 0; i < count; ++i) colors.push_back(formats::Rgb{static_cast<uint8_t>(i < 256 ? i : 0), 7, 200});
  return colors;
}

// A strip of swatches in true colour: three colours, each 4 x 4.
dib::Picture Strip() {
  dib::Picture strip(12, 4);
  const dib::Rgb colors[] = {{250, 0, 0}, {0, 128, 255}, {9, 9, 9}};
  // x / 4 picks the swatch: columns 0 to 3 take the first colour, 4 to 7 the second and 8 to 11
  // the third.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 12; ++x) strip.at(x, y) = colors[x / 4];
  return strip;
}

// One file and its expected outcome. A row with colours must read without an error, and a row
// without them must throw.
struct Case {
  const char* name;
  const char* extension;
  Bytes content;
  std::vector<formats::Rgb> colors;  // empty: an error
  // A part of the expected error text; it is looked at only when reading throws.
  const char* message;
};

std::vector<Case> Cases() {
  // Each swatch covers 16 pixels, yet its colour is expected once, in left to right order.
  const std::vector<formats::Rgb> strip = Colors({{250, 0, 0}, {0, 128, 255}, {9, 9, 9}});
  // Has the same size and extension as the raw .bin case, so the reader must tell them apart by
  // content. Taken as raw RGB it would give 256 colours, the first of them (191, 0, 0).
  Bytes record_191(768, 0);
  record_191[0] = 191;  // a palette record of 191 entries fills 768 bytes exactly
  // The two NUL cases give std::string an explicit length, because a plain literal would end at
  // the NUL. The first literal is split after \0, since "\006" would be read as a single octal
  // escape.
  return {
      {"raw RGB .act", ".act", Raw(256, false, 0), RawColors(256), ""},
      {"raw RGB .act with its count", ".act", Raw(256, true, 5), RawColors(5), ""},
      {"raw RGB .bin", ".bin", Raw(256, false, 0), RawColors(256), ""},
      {"record .bin of 768 bytes", ".bin", record_191, std::vector<formats::Rgb>(191, formats::Rgb{0, 0, 0}), ""},
      {"raw RGB of the wrong size", ".act", Bytes(700, 1), {}, "holds 768 bytes"},
      {"PNG strip of swatches", ".png", tool_test::PngFile(Strip(), tool_test::PngLayout()), strip, ""},
      {"PPM strip", ".ppm", PpmFile(Strip(), true), strip, ""},
      {"PPM strip without an extension", "", PpmFile(Strip(), false), strip, ""},
      {"GIF", ".gif", GifFile(4, 1, {{1, 2, 3}, {4, 5, 6}}, {{{0, 1, 1, 0}, 0, 0, 4, 1, false, -1}}),
       Colors({{1, 2, 3}, {4, 5, 6}}), ""},
      {"photograph", ".ppm", PpmFile(dib::PhotoLike(40, 30), true), {}, "more than 256 distinct colours"},
      {"hex with a comma", ".txt", Text("#00ff00\n#ff0000,\n"), {}, "line 2: expected a colour"},
      {"hex of five digits", ".txt", Text("#00ff0\n"), {}, "line 1: expected a colour"},
      {"hex not hex", ".hex", Text("; mine\n#123456\n#12345g\n"), {}, "line 3: expected a colour"},
      {"hex comments", ".txt", Text("# a comment\n#\n#010203 first\n; more\n// and more\n0x040506\n"),
       Colors({{1, 2, 3}, {4, 5, 6}}), ""},
      {"NUL in a hex line", ".txt", Text(std::string("#010203\n#0405\0" "06\n", 17)), {}, "line 2: a NUL byte"},
      {"NUL in a GIMP line", ".gpl", Text(std::string("GIMP Palette\n1 2 3\n4 5\0 6\n", 25)), {}, "line 3: a NUL byte"},
  };
}

TEST(PaletteSources, EachSourceGivesItsColoursOrNamesItsFault) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.extension, c.content);
    try {
      const std::vector<formats::Rgb> colors = formats::ReadPaletteFile(file.path());
      // Reached only when nothing was thrown, so a row that expects an error fails here. The catch
      // block holds the opposite check.
      EXPECT_FALSE(c.colors.empty()) << "read " << colors.size() << " colours";
      EXPECT_EQ(colors, c.colors);
    } catch (const formats::ToolError& e) {
      EXPECT_TRUE(c.colors.empty()) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind from position 0 can match only at the very start, so the message must begin with the
      // file's path and a colon.
      EXPECT_EQ(std::string(e.what()).rfind(file.path() + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(PaletteSources, RawRgbRoundTrips) {
  const std::vector<formats::Rgb> colors = Colors({{1, 2, 3}, {200, 100, 50}, {0, 0, 0}, {255, 255, 255}});
  const std::vector<uint8_t> bytes = formats::EncodePalette(colors, formats::PaletteFormat::kRawRgb, "");
  // 768 bytes of table and four more, as in Raw with its count. Without a stored count the file
  // would read back as 256 colours instead of four.
  EXPECT_EQ(bytes.size(), 772u);
  const TempFile file(".act", bytes);
  EXPECT_EQ(formats::ReadPaletteFile(file.path()), colors);
}

// An indexed PNG written by the test's own writer, its table `colors` and
// tRNS `alphas` (none when empty), one pixel of each entry.
Bytes IndexedPngWith(const std::vector<formats::Rgb>& colors, const std::vector<uint8_t>& alphas) {
  tool_test::PngLayout layout;
  layout.kind = tool_test::PngKind::kPalette;
  for (const formats::Rgb& c : colors) layout.palette.push_back(tool_test::Rgb{c.red, c.green, c.blue});
  // May hold fewer values than the palette has entries; the short tRNS case relies on this.
  layout.palette_alpha = alphas;
  // One row, as wide as the palette. Pixel x takes the colour of entry x, so no entry goes unused.
  tool_test::Picture picture(static_cast<uint32_t>(colors.size()), 1);
  for (uint32_t x = 0; x < picture.width(); ++x) picture.at(x, 0) = layout.palette[x];
  return tool_test::PngFile(picture, layout);
}

TEST(PaletteAlpha, EachFormReadsItsAlphaOrNamesItsFault) {
  struct Case {
    const char* name;
    const char* extension;
    Bytes content;
    std::vector<formats::Rgb> colors;  // empty: an error
    std::vector<uint8_t> alphas;    // empty: every colour opaque
    const char* message;
  };
  const std::vector<formats::Rgb> kFour = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  // The same colour and alpha appear in both orders: 80102030 starts with its alpha 0x80, while
  // #10203080 ends with it. Where only some colours state an alpha, the others read as 255, so a
  // tRNS of {0, 128} over four entries gives {0, 128, 255, 255}. Where all are opaque, the list is
  // empty.
  const Case kCases[] = {
      {"Paint.NET AARRGGBB, bare and after 0x", ".txt", Text("80102030\n0x00405060\n"),
       {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}}, {0x80, 0x00}, ""},
      {"CSS #RRGGBBAA", ".hex", Text("#10203080\n#405060ff\n#708090\n"),
       {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}}, {0x80, 0xff, 0xff}, ""},
      {"Paint.NET all opaque, as before", ".txt", Text("; Paint.NET\nFFFF0000\nFF00FF00\n"),
       {{255, 0, 0}, {0, 255, 0}}, {}, ""},
      {"six digits", ".txt", Text("#102030\n405060\n"), {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}}, {}, ""},
      {"seven digits after #", ".txt", Text("#1020304\n"), {}, {}, "line 1: expected a colour"},
      {"indexed PNG with a short tRNS", ".png", IndexedPngWith(kFour, {0, 128}), kFour, {0, 128, 255, 255}, ""},
      {"indexed PNG whose tRNS is all opaque", ".png", IndexedPngWith(kFour, {255, 255}), kFour, {}, ""},
      {"indexed PNG without tRNS", ".png", IndexedPngWith(kFour, {}), kFour, {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.extension, c.content);
    // Starting with stale values shows that the reader also clears the list when the palette is
    // opaque; left untouched, it would fail against an empty expectation.
    std::vector<uint8_t> alphas = {1, 2, 3};  // must be replaced
    try {
      const std::vector<formats::Rgb> colors = formats::ReadPaletteFile(file.path(), nullptr, &alphas);
      EXPECT_FALSE(c.colors.empty()) << "read " << colors.size() << " colours";
      EXPECT_EQ(colors, c.colors);
      EXPECT_EQ(alphas, c.alphas);
    } catch (const formats::ToolError& e) {
      EXPECT_TRUE(c.colors.empty()) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(PaletteAlpha, WritersKeepAlphaAndOrder) {
  struct Case {
    const char* name;
    formats::PaletteFormat format;
    const char* extension;
    // Sets both what PaletteFormatHoldsAlpha must answer and which alphas are expected back.
    bool holds_alpha;
  };
  const Case kCases[] = {
      {"hex list", formats::PaletteFormat::kHexList, ".txt", true},
      {"PNG", formats::PaletteFormat::kPng, ".png", true},
      {"GIMP", formats::PaletteFormat::kGimp, ".gpl", false},
      {"raw RGB", formats::PaletteFormat::kRawRgb, ".act", false},
  };
  // Opaque entries ahead of clear and translucent ones: a writer that put
  // the translucent entries first would change the order.
  const std::vector<formats::Rgb> colors = {{1, 2, 3}, {200, 100, 50}, {0, 0, 0}, {9, 8, 7}, {255, 255, 255}};
  const std::vector<uint8_t> alphas = {255, 255, 0, 77, 255};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.holds_alpha, formats::PaletteFormatHoldsAlpha(c.format));
    // The alphas are passed to formats that cannot keep them too; encoding must still succeed
    // there, with the colours unchanged.
    const TempFile file(c.extension, formats::EncodePalette(colors, c.format, "t", alphas));
    std::vector<uint8_t> read_alphas;
    const std::vector<formats::Rgb> read = formats::ReadPaletteFile(file.path(), nullptr, &read_alphas);
    // Vector equality compares position by position, so a reordered palette fails even with the
    // same colours in it.
    EXPECT_EQ(read, colors);
    // A format without alpha must give an empty list, not five values of 255.
    EXPECT_EQ(read_alphas, c.holds_alpha ? alphas : std::vector<uint8_t>());
  }
}

}  // namespace
}  // namespace format_test
