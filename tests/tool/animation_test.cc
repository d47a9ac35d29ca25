// Animated GIF through duviza reduce, made and read back by giflib itself
// (not by the tool's reader): every frame kept with its rectangle, delay
// and disposal, the loop count kept, transparent pixels left transparent,
// and every frame, as a viewer composes it, showing the input's colours
// (a palette of at most N colours is kept exactly by --colors N).  Outputs
// that hold one picture are refused, and --frame K takes one frame.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "tests/tool/tool_runner.h"

namespace tool_test {
namespace {

using format_test::GifFrame;

const std::vector<Rgb> kPalette = {{0, 0, 0},     {255, 255, 255}, {200, 30, 30}, {30, 180, 40},
                                   {20, 40, 210}, {240, 220, 20},  {120, 60, 0},  {90, 90, 90}};

// A frame of w x h at (left, top), its pixels a pattern of `seed`; pixels
// where (x + y + seed) % 5 == 0 take `transparent` when it is >= 0.
GifFrame Frame(uint32_t left, uint32_t top, uint32_t w, uint32_t h, int seed, int delay, int disposal,
               int transparent = -1) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.delay = delay;
  f.disposal = disposal;
  f.transparent = transparent;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool clear = transparent >= 0 && (x + y + static_cast<uint32_t>(seed)) % 5 == 0;
      f.indices.push_back(clear ? static_cast<uint8_t>(transparent)
                                : static_cast<uint8_t>((x / 3 + y * 2 + static_cast<uint32_t>(seed)) % 7));
    }
  return f;
}

struct Shown {
  std::vector<std::vector<std::optional<Rgb>>> frames;  // each frame as composed: a colour, or nothing drawn
  std::vector<int> delays, disposals;
  std::vector<bool> transparent;                         // the frame has a transparent index
  int loop = -1;
  int frame_count = 0;
};

// What a viewer shows, composed from giflib's DGifSlurp of `bytes`.
Shown Compose(const std::vector<uint8_t>& bytes) {
  struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, [](GifFileType* g, GifByteType* out, int n) {
    Reader* r = static_cast<Reader*>(g->UserData);
    const int take = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), r->bytes->size() - r->at));
    std::copy(r->bytes->begin() + static_cast<long>(r->at), r->bytes->begin() + static_cast<long>(r->at) + take, out);
    r->at += static_cast<size_t>(take);
    return take;
  }, &error);
  Shown shown;
  EXPECT_NE(gif, nullptr);
  if (gif == nullptr) return shown;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  const size_t w = static_cast<size_t>(gif->SWidth), h = static_cast<size_t>(gif->SHeight);
  std::vector<std::optional<Rgb>> screen(w * h), saved;
  // giflib keeps the blocks before the first frame with that frame.
  auto find_loop = [&](const ExtensionBlock* blocks, int count) {
    for (int e = 0; e + 1 < count; ++e)
      if (blocks[e].Function == APPLICATION_EXT_FUNC_CODE && blocks[e].ByteCount == 11 &&
          std::equal(blocks[e].Bytes, blocks[e].Bytes + 11, "NETSCAPE2.0"))
        shown.loop = blocks[e + 1].Bytes[1] | blocks[e + 1].Bytes[2] << 8;
  };
  find_loop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  if (gif->ImageCount > 0) find_loop(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
  shown.frame_count = gif->ImageCount;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = screen;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        screen[static_cast<size_t>(d.Top + y) * w + static_cast<size_t>(d.Left + x)] = Rgb{c.Red, c.Green, c.Blue};
      }
    shown.frames.push_back(screen);
    shown.delays.push_back(gcb.DelayTime);
    shown.disposals.push_back(gcb.DisposalMode);
    shown.transparent.push_back(gcb.TransparentColor != NO_TRANSPARENT_COLOR);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) screen[static_cast<size_t>(d.Top + y) * w + static_cast<size_t>(d.Left + x)].reset();
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      screen = saved;
    }
  }
  DGifCloseFile(gif, &error);
  return shown;
}

struct AnimationCase {
  const char* name;
  std::vector<GifFrame> frames;
  int loop;
  std::vector<std::string> options;
};

const AnimationCase kAnimations[] = {
    {"full frames, delays and a loop count", {Frame(0, 0, 24, 16, 0, 10, 1), Frame(0, 0, 24, 16, 3, 20, 1),
                                              Frame(0, 0, 24, 16, 3, 7, 1)}, 0, {}},
    {"played three times, no dithering", {Frame(0, 0, 24, 16, 1, 5, 0), Frame(0, 0, 24, 16, 2, 5, 0)}, 3, {"--nofs"}},
    {"no loop block", {Frame(0, 0, 24, 16, 1, 0, 0), Frame(0, 0, 24, 16, 4, 0, 0)}, -1, {}},
    {"small frames, every disposal", {Frame(0, 0, 24, 16, 0, 4, 1), Frame(3, 2, 10, 8, 1, 4, 2),
                                       Frame(8, 5, 12, 9, 2, 4, 3), Frame(1, 1, 6, 6, 5, 4, 0)}, 0, {}},
    {"transparency kept", {Frame(0, 0, 24, 16, 0, 6, 1), Frame(2, 2, 20, 12, 1, 6, 1, 7),
                            Frame(0, 0, 24, 16, 2, 6, 1, 7)}, 0, {"--nofs"}},
    {"a palette per frame", {Frame(0, 0, 24, 16, 0, 6, 1), Frame(0, 0, 24, 16, 2, 6, 1, 7)}, 0,
     {"--frame-palettes"}},
};

TEST(Animation, EveryFrameKeptAsItIsShown) {
  for (const AnimationCase& c : kAnimations) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<uint8_t> input = format_test::GifFile(24, 16, kPalette, c.frames, c.loop);
    WriteFile(dir.Path("in.gif"), input);
    std::vector<std::string> args = {"reduce", dir.Path("in.gif"), dir.Path("out.gif"), "--colors", "16", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Shown before = Compose(input), after = Compose(ReadFile(dir.Path("out.gif")));
    ASSERT_EQ(after.frame_count, static_cast<int>(c.frames.size()));
    EXPECT_EQ(after.loop, c.loop);
    EXPECT_EQ(after.delays, before.delays);
    EXPECT_EQ(after.disposals, before.disposals);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      // A transparent frame stays one; an opaque one may gain a clear
      // index for what the frame before shows already, never more.
      if (before.transparent[i]) {
        EXPECT_TRUE(after.transparent[i]);
      }
      // Eight colours, kept exactly by 16: every pixel as the input shows it,
      // and nothing shown where the input shows nothing.
      EXPECT_EQ(after.frames[i], before.frames[i]);
    }
  }
}

// Squared RGB distance.
int Distance2(const Rgb& a, const Rgb& b) {
  const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

// An animation's pixels, as shown, against the input's: how many are not
// the nearest of the colours the output shows, and how many of those lie
// farther from their source than `slack` (RGB distance).
struct Mapping {
  int not_nearest = 0;
  int beyond_slack = 0;
};
Mapping MappingOf(const Shown& before, const Shown& after, int slack) {
  std::vector<Rgb> colours;
  for (const auto& frame : after.frames)
    for (const std::optional<Rgb>& c : frame)
      if (c && std::find(colours.begin(), colours.end(), *c) == colours.end()) colours.push_back(*c);
  Mapping m;
  for (size_t i = 0; i < after.frames.size(); ++i)
    for (size_t p = 0; p < after.frames[i].size(); ++p) {
      const Rgb source = *before.frames[i][p], shown = *after.frames[i][p];
      int nearest = INT32_MAX;
      for (const Rgb& c : colours) nearest = std::min(nearest, Distance2(source, c));
      if (Distance2(source, shown) == nearest) continue;
      ++m.not_nearest;
      if (Distance2(source, shown) > slack * slack) ++m.beyond_slack;
    }
  return m;
}

// An animation is mapped to its nearest colours unless --dither asks for
// diffusion (which draws fresh noise into every frame), and by default a
// pixel may take the colour before it within 12.
TEST(Animation, NearestColoursUnlessDiffusionIsAsked) {
  std::vector<Rgb> ramp;
  for (int i = 0; i < 64; ++i)
    ramp.push_back(Rgb{static_cast<uint8_t>(i * 4), static_cast<uint8_t>(250 - i * 3), static_cast<uint8_t>(60 + i)});
  std::vector<GifFrame> frames;
  for (int k = 0; k < 3; ++k) {
    GifFrame f = Frame(0, 0, 40, 24, 0, 5, 1);
    for (uint32_t y = 0; y < 24; ++y)
      for (uint32_t x = 0; x < 40; ++x) f.indices[y * 40 + x] = static_cast<uint8_t>((x + y + static_cast<uint32_t>(k) * 5) % 64);
    frames.push_back(f);
  }
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int slack;          // the distance a pixel may lie beyond its nearest colour
    bool diffused;      // some pixels lie beyond it
  };
  const Case kCases[] = {
      {"the default", {}, 12, false},
      {"no lossy", {"--lossy", "0"}, 0, false},
      {"diffusion asked", {"--dither", "fs"}, 10, true},
      {"a larger lossy", {"--lossy", "40"}, 40, false},
  };
  TempDir dir;
  const std::vector<uint8_t> input = format_test::GifFile(40, 24, ramp, frames, 0);
  WriteFile(dir.Path("in.gif"), input);
  const Shown before = Compose(input);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"reduce", dir.Path("in.gif"), dir.Path("out.gif"), "--colors", "6", "-q", "-f"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Shown after = Compose(ReadFile(dir.Path("out.gif")));
    ASSERT_EQ(after.frame_count, 3);
    const Mapping m = MappingOf(before, after, c.slack);
    if (c.diffused) {
      EXPECT_GT(m.beyond_slack, 0);
    } else {
      EXPECT_EQ(m.beyond_slack, 0) << m.not_nearest << " not nearest";
    }
  }
}

// Colours the palette holds exactly stay exact under the default lossy
// bound, even beside a colour within its reach; an explicit --lossy moves
// them.
TEST(Animation, ExactColoursStayExactByDefault) {
  const std::vector<Rgb> close = {{100, 100, 100}, {105, 103, 100}, {20, 200, 20}, {200, 20, 200}};
  std::vector<GifFrame> frames;
  for (int k = 0; k < 2; ++k) {
    GifFrame f = Frame(0, 0, 30, 10, 0, 5, 1);
    for (uint32_t y = 0; y < 10; ++y)
      for (uint32_t x = 0; x < 30; ++x) f.indices[y * 30 + x] = static_cast<uint8_t>((x + y + static_cast<uint32_t>(k)) % 4);
    frames.push_back(f);
  }
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool exact;
  };
  const Case kCases[] = {{"the default", {}, true}, {"--lossy 12 asked", {"--lossy", "12"}, false}};
  TempDir dir;
  const std::vector<uint8_t> input = format_test::GifFile(30, 10, close, frames, 0);
  WriteFile(dir.Path("in.gif"), input);
  const Shown before = Compose(input);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"reduce", dir.Path("in.gif"), dir.Path("out.gif"), "--colors", "8", "-q", "-f"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunTool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Shown after = Compose(ReadFile(dir.Path("out.gif")));
    ASSERT_EQ(after.frame_count, 2);
    EXPECT_EQ(after.frames == before.frames, c.exact);
  }
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // "@x": the file x in the test's folder
  int exit_code;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"PNG output", {"@in.gif", "@out.png", "--colors", "16"}, 1,
     "an animation of 3 frames, and " /* the output */},
    {"PNG output names the ways out", {"@in.gif", "@out.png", "--colors", "16"}, 1,
     "write a .gif to keep every frame, or take one with --frame K (0 to 2)"},
    {"BMP output", {"@in.gif", "@out.bmp", "-m", "1"}, 1, "can hold one picture only"},
    {"a method on an animation", {"@in.gif", "@out.gif", "-m", "1"}, 1, "reduce it with --colors N"},
    {"no such frame", {"@in.gif", "@out.png", "--colors", "16", "--frame", "3"}, 2,
     "there is no frame 3 (--frame): the GIF holds 3 frames"},
    {"a palette per frame for one frame", {"@in.gif", "@out.png", "--colors", "16", "--frame", "1", "--frame-palettes"},
     1, "--frame-palettes belongs to a whole animation"},
};

TEST(Animation, OnePictureOutputsRefusedAndNothingWritten) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.Path("in.gif"), format_test::GifFile(24, 16, kPalette,
                                                           {Frame(0, 0, 24, 16, 0, 4, 1), Frame(0, 0, 24, 16, 1, 4, 1),
                                                            Frame(2, 2, 8, 8, 2, 4, 1)}, 0));
    std::vector<std::string> args = {"reduce", "-q"};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.Path(a.substr(1)) : a);
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.gif"});
  }
}

// --frame K: frame K as a viewer shows it, the frames before it composed.
TEST(Animation, FrameTakesOneAsShown) {
  TempDir dir;
  const std::vector<GifFrame> frames = {Frame(0, 0, 24, 16, 0, 4, 1), Frame(3, 2, 10, 8, 1, 4, 1, 7),
                                        Frame(8, 5, 12, 9, 2, 4, 1)};
  const std::vector<uint8_t> input = format_test::GifFile(24, 16, kPalette, frames, 0);
  WriteFile(dir.Path("in.gif"), input);
  const Shown shown = Compose(input);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const std::string out = dir.Path("f" + std::to_string(k) + ".png");
    const RunResult run = RunTool({"reduce", dir.Path("in.gif"), out, "--colors", "16", "--frame", std::to_string(k)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Picture picture = DecodePng(ReadFile(out));
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 24; ++x) {
        const std::optional<Rgb>& want = shown.frames[static_cast<size_t>(k)][y * 24 + x];
        ASSERT_TRUE(want.has_value());  // frame 0 covers the screen
        ASSERT_EQ(picture.at(x, y), *want) << x << "," << y;
      }
  }
}

// A multi-page TIFF: page K with --frame K, and a note of the pages
// skipped; a page it has not is an input error, as is a frame past the
// first of a format that holds one picture.
TEST(Animation, TiffPagesByFrame) {
  struct Case {
    const char* name;
    std::vector<std::string> frame;
    int exit_code;
    const char* message;
  };
  const Case kCases[] = {
      {"the first, said", {}, 0, "note: the first of 3 pages was read"},
      {"page 2", {"--frame", "2"}, 0, "note: page 2 of 3 (counted from 0) was read"},
      {"no page 3", {"--frame", "3"}, 2, "there is no page 3 (--frame): the TIFF holds 3 pages"},
      {"a one-picture format", {"--frame", "1"}, 2, "holds one picture; there is no frame 1 (--frame)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const bool bmp = std::string(c.name) == "a one-picture format";
    const std::string in = dir.Path(bmp ? "in.bmp" : "in.tif");
    WriteFile(in, bmp ? BmpFile(dib::PhotoLike(20, 12, 2), BmpLayout())
                      : format_test::TiffFile(dib::PhotoLike(20, 12, 2), format_test::TiffKind::kRgb, {}, {}, 3));
    std::vector<std::string> args = {"reduce", in, dir.Path("out.bmp"), "--colors", "8"};
    args.insert(args.end(), c.frame.begin(), c.frame.end());
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(FileExists(dir.Path("out.bmp")), c.exit_code == 0);
  }
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

// The frames go to as many workers as the job's pixels and --threads allow,
// and the file written is the same for every count: with one palette and
// with a palette a frame, nearest and diffused, frames that move, stand
// still, have holes and are disposed of.  Enough pixels (a worker takes at
// least 64K) that eight workers really run.
TEST(Animation, SameBytesForEveryThreadCount) {
  std::vector<Rgb> ramp;
  for (int i = 0; i < 256; ++i)
    ramp.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>((i * 7) & 255), static_cast<uint8_t>(255 - i)});
  std::vector<GifFrame> frames;
  for (int k = 0; k < 12; ++k) {
    GifFrame f = Frame(0, 0, 300, 240, k, 4, k % 4 == 3 ? 2 : 1, k % 3 == 1 ? 255 : -1);
    for (uint32_t y = 0; y < 240; ++y)
      for (uint32_t x = 0; x < 300; ++x) {
        uint8_t& index = f.indices[y * 300 + x];
        if (f.transparent >= 0 && (x * 7 + y * 3 + static_cast<uint32_t>(k)) % 11 == 0) {
          index = 255;
        } else {
          // A still left half and a right half that moves.
          const uint32_t shift = x < 150 ? 0 : static_cast<uint32_t>(k) * 5;
          index = static_cast<uint8_t>(((x + shift) / 2 + (y / 3) * 5 + (x * y) % 7) % 255);
        }
      }
    frames.push_back(f);
  }
  TempDir dir;
  WriteFile(dir.Path("in.gif"), format_test::GifFile(300, 240, ramp, frames, 0));
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case kCases[] = {
      {"the default", {}},
      {"diffused", {"--dither", "fs"}},
      {"a palette a frame", {"--frame-palettes"}},
      {"no lossy", {"--lossy", "0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> first;
    for (const char* threads : {"1", "2", "3", "8", "0"}) {
      SCOPED_TRACE(std::string("--threads ") + threads);
      std::vector<std::string> args = {"reduce", dir.Path("in.gif"), dir.Path("out.gif"), "--colors", "32",
                                       "-q",     "-f",               "--threads",        threads};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const RunResult run = RunTool(args);
      ASSERT_EQ(run.exit_code, 0) << run.err;
      const std::vector<uint8_t> bytes = ReadFile(dir.Path("out.gif"));
      ASSERT_EQ(Compose(bytes).frame_count, 12);
      if (first.empty()) {
        first = bytes;
      } else {
        EXPECT_EQ(bytes, first);
      }
    }
  }
}

}  // namespace
}  // namespace tool_test
