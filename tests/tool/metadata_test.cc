// A tagged picture through the tool: kept in a PNG (profile bytes, texts,
// EXIF as they were, read back by libpng), converted into sRGB for a GIF or
// BMP or with --strip (the colours checked against Little CMS's own
// transform of the input's pixels), and said on stderr, naming the file.

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "formats/gif_animation.h"
#include "formats/orientation.h"
#include "tests/formats/format_fixtures.h"
#include "tests/formats/metadata_fixtures.h"
#include "tests/formats/test_files.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

using format_test::Bytes;
using format_test::RawChunk;

// The bytes carry no terminating zero, so the separators a chunk needs are spelled out as {0}
// between the parts given to Cat.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// 120 distinct colours: --colors 256 keeps each of them exactly.
Picture Swatches() {
  // Red depends only on x and green only on y, so no two pixels share a red and green pair. Both
  // stay within a byte: red ends at 20 + 11 * 20 = 240 and green at 15 + 9 * 24 = 231. Only blue
  // needs the modulo.
  Picture p(12, 10);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 12; ++x)
      p.at(x, y) = Rgb{uint8_t(20 + x * 20), uint8_t(15 + y * 24), uint8_t((x * 53 + y * 31) % 256)};
  return p;
}

struct Chunk {
  std::string type;
  Bytes data;
};
// Walks the file from behind the 8-byte signature. Each chunk takes 12 bytes besides its data:
// length, type and CRC, of which the CRC is not checked. A file cut short inside a chunk gives the
// chunks before it, and one too short for any chunk gives an empty list.
std::vector<Chunk> ChunksOf(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (at + 12 + length > png.size()) break;
    chunks.push_back({std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
                      Bytes(png.begin() + static_cast<long>(at + 8), png.begin() + static_cast<long>(at + 8 + length))});
    at += 12 + size_t{length};
  }
  return chunks;
}
// Returns the first chunk of that type. The pointer leads into `chunks`, so the vector must
// outlive it; with a temporary vector the result may only be compared with null in the same
// expression.
const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const Chunk& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

// A compressed chunk's keyword and its data inflated by zlib.
std::pair<std::string, Bytes> Inflated(const Bytes& data) {
  // Without a zero byte name_end is the size of the data, and the next check then returns an empty
  // pair. The 2 skips the zero that ends the keyword and the compression method byte, behind which
  // the zlib stream begins.
  const size_t name_end = static_cast<size_t>(std::find(data.begin(), data.end(), 0) - data.begin());
  if (name_end + 2 > data.size()) return {};
  // `size` goes in as the room available and comes out as the bytes written. Data that inflates to
  // more than 1 MiB makes uncompress fail and gives the empty pair, so a larger test profile would
  // need a larger buffer.
  Bytes out(1u << 20);
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &size, data.data() + name_end + 2, static_cast<uLong>(data.size() - name_end - 2)) != Z_OK)
    return {};
  out.resize(size);
  return {std::string(data.begin(), data.begin() + static_cast<long>(name_end)), out};
}

// The pixels a GIF shows, and its comments, through giflib's own slurp.
struct GifView {
  std::vector<Rgb> pixels;
  std::vector<std::string> comments;
};
// giflib's read callback. UserData is the address of the pair in ViewGif: the file and the
// position reached so far. Near the end it copies only what is left and returns that smaller
// count, which tells giflib that the data ran out.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<std::pair<const Bytes*, size_t>*>(gif->UserData);
  const int n = std::min<int>(count, static_cast<int>(source->first->size() - source->second));
  std::memcpy(out, source->first->data() + source->second, static_cast<size_t>(n));
  source->second += static_cast<size_t>(n);
  return n;
}
GifView ViewGif(const Bytes& file) {
  GifView view;
  std::pair<const Bytes*, size_t> source{&file, 0};
  int error = 0;
  // giflib keeps the address of `source`, not a copy, so the pair has to live until DGifCloseFile.
  GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    // ASSERT_ macros return without a value and cannot be used in a function that returns one, so
    // the failure is recorded here and an empty view handed back.
    ADD_FAILURE() << "giflib refused the GIF";
    return view;
  }
  // Only the first image is looked at, with the extensions giflib attached to it, which are those
  // standing ahead of it in the file.
  const SavedImage& image = gif->SavedImages[0];
  // An image's own colour table takes precedence over the global one.
  const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
  for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
    const GifColorType& c = map->Colors[image.RasterBits[i]];
    view.pixels.push_back(Rgb{c.Red, c.Green, c.Blue});
  }
  for (int i = 0; i < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& e = image.ExtensionBlocks[i];
    // giflib keeps each data sub-block, at most 255 bytes, as a separate extension block, and
    // those after the first carry the continue code. A comment of 300 bytes arrives as 255 and 45
    // and is joined again here.
    if (e.Function == COMMENT_EXT_FUNC_CODE)
      view.comments.emplace_back(reinterpret_cast<const char*>(e.Bytes), static_cast<size_t>(e.ByteCount));
    else if (e.Function == CONTINUE_EXT_FUNC_CODE && !view.comments.empty())
      view.comments.back().append(reinterpret_cast<const char*>(e.Bytes), static_cast<size_t>(e.ByteCount));
  }
  DGifCloseFile(gif, &error);
  return view;
}

// Gives the pixels row by row from the top, the order ThroughProfile uses too, so that Worst can
// compare the two lists index by index. An extension other than .gif and .png is read as a BMP.
std::vector<Rgb> PixelsOf(const Bytes& file, const std::string& ext) {
  if (ext == ".gif") return ViewGif(file).pixels;
  std::vector<Rgb> pixels;
  if (ext == ".png") {
    const Picture p = DecodePng(file);
    for (uint32_t y = 0; y < p.height(); ++y)
      for (uint32_t x = 0; x < p.width(); ++x) pixels.push_back(p.at(x, y));
    return pixels;
  }
  const dib::DibView view(DibOfBmp(file));
  for (uint32_t y = 0; y < static_cast<uint32_t>(view.height()); ++y)
    for (uint32_t x = 0; x < static_cast<uint32_t>(view.width()); ++x) pixels.push_back(DisplayColor(view, x, y));
  return pixels;
}

// Each pixel of `picture` through `profile` into sRGB, by Little CMS.
std::vector<Rgb> ThroughProfile(const Picture& picture, const Bytes& profile) {
  // The samples go to LcmsToSrgb as blue, green, red and come back in the same order, hence the
  // reversed indices when the result is unpacked below.
  Bytes bgr;
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) bgr.insert(bgr.end(), {picture.at(x, y).blue, picture.at(x, y).green, picture.at(x, y).red});
  const Bytes out = format_test::LcmsToSrgb(profile, bgr);
  std::vector<Rgb> pixels;
  for (size_t i = 0; i + 2 < out.size(); i += 3) pixels.push_back(Rgb{out[i + 2], out[i + 1], out[i]});
  return pixels;
}

// The largest difference in any one channel of any pixel: (10, 20, 30) against (12, 20, 25) gives
// 5, and 0 means identical. Lists of different length give 999, above the 255 that bytes can
// reach, so a check for an upper limit fails on them.
int Worst(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  if (a.size() != b.size()) return 999;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    worst = std::max({worst, std::abs(a[i].red - b[i].red), std::abs(a[i].green - b[i].green),
                      std::abs(a[i].blue - b[i].blue)});
  return worst;
}

TEST(Metadata, KeptInPngConvertedElsewhereAndStripped) {
  const Bytes profile = format_test::AdobeRgbProfile();
  // With orientation 1 there is nothing to turn and no tag to rewrite, so the eXIf chunk can be
  // expected back byte for byte.
  const Bytes exif = format_test::ExifBlock(1, false);
  // Payloads as the PNG format lays them out. In iCCP and zTXt the second zero is the compression
  // method. In iTXt the zeros after the keyword are its terminator, the compression flag and the
  // method; then come the language, an empty translated keyword and the UTF-8 text. pHYs gives
  // 0x0B13 = 2835 pixels per metre on both axes.
  const std::vector<RawChunk> tags = {
      {"iCCP", Cat({Text("Adobe"), {0, 0}, format_test::Zlib(profile)})},
      {"tEXt", Cat({Text("Title"), {0}, Text("a cat")})},
      {"zTXt", Cat({Text("Licence"), {0, 0}, format_test::Zlib(Text("CC BY 4.0"))})},
      {"iTXt", Cat({Text("Author"), {0, 0, 0}, Text("fr"), {0}, {0}, Text("Zo\xc3\xab")})},
      {"eXIf", exif},
      {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}}};
  struct Case {
    const char* name;
    const char* ext;
    std::vector<std::string> options;
    bool kept;          // the chunks as they were (PNG only)
    bool converted;     // the colours in sRGB, said on stderr
    const char* unheld; // what stderr says the output cannot hold; "" for nothing
  };
  // `kept` and `converted` are opposites in each row: the output either carries the profile or has
  // its colours in sRGB. The 3 texts of the BMP row are the tEXt, zTXt and iTXt chunks. A GIF
  // takes these as comments, so only EXIF is reported there, and with --strip the loss is asked
  // for.
  const Case kCases[] = {
      {"PNG keeps everything", ".png", {}, true, false, ""},
      {"PNG, --no-strip", ".png", {"--no-strip"}, true, false, ""},
      {"PNG, --strip", ".png", {"--strip"}, false, true, ""},
      {"GIF converts and keeps the texts as comments", ".gif", {}, false, true, "EXIF not kept"},
      {"GIF, --strip", ".gif", {"--strip"}, false, true, ""},
      {"BMP converts and says what it leaves", ".bmp", {}, false, true, "EXIF and 3 texts not kept"},
  };
  const Picture picture = Swatches();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = dir.Path("tagged.png"), out = dir.Path(std::string("out") + c.ext);
    WriteFile(in, format_test::WithChunks(PngFile(picture, PngLayout()), tags));
    // 256 colours leave room for all 120 swatches, so the reduction itself adds no error and the
    // converted outputs can be compared exactly.
    std::vector<std::string> args = {"reduce", in, out, "--colors", "256"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Bytes written = ReadFile(out);
    // The colours as seen: sRGB's numbers for the input's colours; under a
    // kept profile, the output's numbers seen through it (chosen in sRGB
    // and put back, within the rounding of the way there and back).
    const std::vector<Rgb> seen = ThroughProfile(picture, profile);
    const std::vector<Rgb> pixels = PixelsOf(written, c.ext);
    if (c.kept) {
      // The output's pixels are put back into a picture so that ThroughProfile can show them as a
      // viewer honouring the kept profile would. Index 25 of the 12 wide picture lands at x = 1, y
      // = 2.
      Picture shown(picture.width(), picture.height());
      for (size_t i = 0; i < pixels.size() && i < size_t{shown.width()} * shown.height(); ++i)
        shown.at(static_cast<uint32_t>(i % shown.width()), static_cast<uint32_t>(i / shown.width())) = pixels[i];
      // Colours outside sRGB's gamut were clipped on the way: only those
      // inside come back within rounding.
      const std::vector<Rgb> back = ThroughProfile(shown, profile);
      int worst = 0;
      for (size_t i = 0; i < seen.size() && i < back.size(); ++i) {
        const Rgb& v = seen[i];
        // A channel at 0 or 255 may have been clipped, so the pixel is left out whole: (0, 120,
        // 200) is skipped, (1, 120, 200) is compared.
        if (std::min({v.red, v.green, v.blue}) == 0 || std::max({v.red, v.green, v.blue}) == 255) continue;
        worst = std::max({worst, std::abs(v.red - back[i].red), std::abs(v.green - back[i].green),
                          std::abs(v.blue - back[i].blue)});
      }
      EXPECT_LE(worst, 2);
      EXPECT_GT(Worst(pixels, seen), 10);  // and they are the profile's numbers, not sRGB's
    } else {
      EXPECT_EQ(Worst(pixels, seen), 0);
    }
    // The quoted name is the one inside the profile, not the iCCP chunk's keyword, which is
    // "Adobe" here.
    const bool said = run.err.find(in + ": colours converted from the ICC profile \"Test Adobe RGB\" to sRGB") !=
                      std::string::npos;
    EXPECT_EQ(said, c.converted) << run.err;
    // find("") answers 0, so without the test of *c.unheld an empty text would count as found and
    // the rows that expect no such message would fail.
    EXPECT_EQ(run.err.find(c.unheld) != std::string::npos && *c.unheld != 0, *c.unheld != 0) << run.err;
    if (std::string(c.ext) == ".png") {
      const std::vector<Chunk> chunks = ChunksOf(written);
      for (const char* type : {"iCCP", "tEXt", "zTXt", "iTXt", "eXIf"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Find(chunks, type) != nullptr, c.kept);
      }
      // A PNG whose colours were converted has to say so with an sRGB chunk, while one that keeps
      // its profile must not carry both.
      EXPECT_EQ(Find(chunks, "sRGB") != nullptr, !c.kept);
      // The resolution is not treated as metadata to strip: pHYs is expected with --strip as well.
      EXPECT_NE(Find(chunks, "pHYs"), nullptr);
      if (c.kept) {
        for (const RawChunk& tag : tags) {
          SCOPED_TRACE(tag.type);
          ASSERT_NE(Find(chunks, tag.type), nullptr);
          // A compressed chunk may be compressed anew: its keyword and its
          // inflated bytes are what must not change.
          if (tag.type == "iCCP" || tag.type == "zTXt") {
            EXPECT_EQ(Inflated(Find(chunks, tag.type)->data), Inflated(tag.data));
          } else {
            EXPECT_EQ(Find(chunks, tag.type)->data, tag.data);
          }
        }
        // Held against the profile itself, because two chunks that both failed to inflate would
        // give equal empty pairs above.
        EXPECT_EQ(Inflated(Find(chunks, "iCCP")->data).second, profile);
      }
    }
    if (std::string(c.ext) == ".gif") {
      // Each text becomes "keyword: text", in the order of the chunks in the input, whichever of
      // the three chunk types held it. For the GIF rows an empty option list means not stripped.
      const std::vector<std::string> want =
          c.options.empty() ? std::vector<std::string>{"Title: a cat", "Licence: CC BY 4.0", "Author: Zo\xc3\xab"}
                            : std::vector<std::string>{};
      EXPECT_EQ(ViewGif(written).comments, want);
    }
  }
}

TEST(Metadata, GammaKeptOrConverted) {
  struct Case {
    const char* name;
    const char* ext;
    bool strip;
    bool gama_kept;
  };
  const Case kCases[] = {{"PNG keeps gAMA 1.0", ".png", false, true},
                         {"--strip converts it", ".png", true, false},
                         {"GIF converts it", ".gif", false, false}};
  const Picture picture = Swatches();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = dir.Path("linear.png"), out = dir.Path(std::string("out") + c.ext);
    // gAMA holds the gamma times 100000 as a big-endian number: 0x000186A0 is 100000, the 1.00000
    // that the message on stderr names.
    WriteFile(in, format_test::WithChunks(PngFile(picture, PngLayout()), {{"gAMA", {0, 1, 0x86, 0xA0}}}));
    std::vector<std::string> args = {"reduce", in, out, "--colors", "256"};
    if (c.strip) args.push_back("--strip");
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("converted from gamma 1.00000 to sRGB") != std::string::npos, !c.gama_kept) << run.err;
    const Bytes written = ReadFile(out);
    if (std::string(c.ext) == ".png") {
      EXPECT_EQ(Find(ChunksOf(written), "gAMA") != nullptr, c.gama_kept);
    }
    // Kept, the stored numbers stand in the palette (libpng's simplified
    // reader would apply the gAMA on reading); converted, linear samples
    // are brighter in sRGB's curve (20 comes out near 80).
    const Rgb stored = picture.at(0, 0);
    // The pixel at (0, 0) is stored as (20, 15, 0).
    if (c.gama_kept) {
      const std::vector<Chunk> chunks = ChunksOf(written);
      const Chunk* plte = Find(chunks, "PLTE");
      ASSERT_NE(plte, nullptr);
      // Chosen in sRGB and put back: the stored colour, within rounding.
      int nearest = 999;
      // Each palette entry counts with its worst channel and the closest entry wins, as the order
      // of the palette is not fixed. An entry (21, 15, 1) would give 1; a palette converted to
      // sRGB would have no entry this near.
      for (size_t i = 0; i + 2 < plte->data.size(); i += 3)
        nearest = std::min(nearest, std::max({std::abs(plte->data[i] - stored.red), std::abs(plte->data[i + 1] - stored.green),
                                              std::abs(plte->data[i + 2] - stored.blue)}));
      EXPECT_LE(nearest, 2);
    } else {
      const std::vector<Rgb> pixels = PixelsOf(written, c.ext);
      ASSERT_FALSE(pixels.empty());
      // The limit is 20 + 40 = 60, which a converted red near 80 passes and an unconverted 20 does
      // not.
      EXPECT_GT(pixels[0].red, stored.red + 40);
    }
  }
}

// Once the pixels are turned the tag has to become 1, or a viewer would turn the picture a second
// time. With --no-orient the pixels stay as stored, so the 6 must survive for the viewer to act
// on.
TEST(Metadata, ExifOrientationSetToOneOnceTurned) {
  struct Case {
    const char* name;
    int orientation;
    bool no_orient;
    int written;
  };
  const Case kCases[] = {{"turned", 6, false, 1}, {"kept as stored with --no-orient", 6, true, 6}, {"upright", 1, false, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    format_test::JpegLayout layout;
    layout.orientation = c.orientation;
    // A JPEG comment has no keyword, but a PNG text chunk needs one; the test expects "Comment" in
    // front of the zero.
    layout.comment = "from a camera";
    WriteFile(dir.Path("in.jpg"), format_test::JpegFile(Swatches(), layout));
    std::vector<std::string> args = {"reduce", dir.Path("in.jpg"), dir.Path("out.png"), "--colors", "16"};
    if (c.no_orient) args.push_back("--no-orient");
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<Chunk> chunks = ChunksOf(ReadFile(dir.Path("out.png")));
    const Chunk* exif = Find(chunks, "eXIf");
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(formats::ExifOrientation(exif->data.data(), exif->data.size()), c.written);
    const Chunk* comment = Find(chunks, "tEXt");
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->data, Cat({Text("Comment"), {0}, Text("from a camera")}));
  }
}

// ViewGif sees only comments ahead of the first image, so this also holds the tool to writing them
// there, in their original order.
TEST(Metadata, AnimationCommentsKept) {
  // An animation of two frames with two comments, through the GIF writer
  // whose comments giflib reads back in the formats' tests.
  formats::GifAnimationWriter writer(4, 2, 0, {{0, 0, 0}, {255, 255, 255}});
  const std::vector<std::string> comments = {"made here", "twice"};
  writer.AddComments(comments);
  formats::GifFrameInfo frame;
  frame.width = 4;
  frame.height = 2;
  frame.delay = 10;
  // 8 indices fill the 4 by 2 frame: the first frame is all entry 1, white, and the second all
  // entry 0, black.
  writer.AddFrame(frame, std::vector<uint8_t>(8, 1), {});
  writer.AddFrame(frame, std::vector<uint8_t>(8, 0), {});
  const Bytes animation = writer.Finish();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> kept;
  };
  // The comments belong to the file rather than to a frame, so picking a single frame must still
  // carry both.
  const Case kCases[] = {{"every frame", {}, comments},
                         {"one frame, --frame 1", {"--frame", "1"}, comments},
                         {"every frame, --strip", {"--strip"}, {}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.Path("in.gif"), animation);
    std::vector<std::string> args = {"reduce", dir.Path("in.gif"), dir.Path("out.gif"), "--colors", "4"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ViewGif(ReadFile(dir.Path("out.gif"))).comments, c.kept);
  }
}

// The contradiction has to be caught before anything is written: besides exit code 1 and a message
// naming both options, no output file may exist.
TEST(Metadata, StripAndNoStripTogetherRefused) {
  TempDir dir;
  WriteFile(dir.Path("in.png"), PngFile(Swatches(), PngLayout()));
  const RunResult run = RunTool({"reduce", dir.Path("in.png"), dir.Path("out.png"), "--colors", "8", "--strip", "--no-strip"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("--strip and --no-strip"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(dir.Path("out.png")));
}

TEST(Metadata, InfoShowsWhatThePictureCarries) {
  TempDir dir;
  const Bytes profile = format_test::RommRgbProfile();
  WriteFile(dir.Path("in.png"),
            format_test::WithChunks(PngFile(Swatches(), PngLayout()),
                                    {{"iCCP", Cat({Text("ROMM"), {0, 0}, format_test::Zlib(profile)})},
                                     {"tEXt", Cat({Text("Title"), {0}, Text("a cat")})},
                                     {"eXIf", format_test::ExifBlock(8, true)}}));
  const RunResult run = RunTool({"info", dir.Path("in.png")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The first line shows the profile's own name, not the chunk keyword "ROMM", and takes the size
  // from the fixture so that a changed profile does not break it. "a cat" is the 5 bytes of the
  // text. The 26 bytes of EXIF match a TIFF header of 8 and a directory with one entry, 2 + 12 +
  // 4.
  const std::string lines[] = {"profile:  \"Test ROMM RGB\", RGB, " + std::to_string(profile.size()) + " bytes",
                               "text:     Title (5 bytes)",
                               "EXIF:     26 bytes, orientation 8 (turned a quarter anticlockwise)"};
  // The lines are looked for one by one, so the order and whatever else info prints are left open.
  for (const std::string& line : lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

}  // namespace
}  // namespace tool_test
