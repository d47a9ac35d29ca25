// The animation writer's own LZW coder and file layout against giflib's:
// for every case the same file, byte for byte, as giflib's encoder writes
// (the fixture GifFile), read back by giflib to the same indices, and
// the frame's image data the coder's own.  The cases cross every
// code-width step and the table's reset at code 4095 (noise over 256
// colours), one pixel, a one-entry and a two-entry table (codes of the
// 2-bit minimum), widths of no particular multiple, long runs (strings
// that grow to the longest), local tables, transparency and a loop count.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>

#include "formats/gif_animation.h"
#include "formats/gif_lzw.h"
#include "tests/formats/format_fixtures.h"

namespace format_test {
namespace {

std::vector<dib::Rgb> Palette(size_t n) {
  std::vector<dib::Rgb> p;
  for (size_t i = 0; i < n; ++i)
    p.push_back(dib::Rgb{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 13)});
  return p;
}

enum class Pattern { kNoise, kRuns, kRamp };

GifFrame MakeFrame(uint32_t left, uint32_t top, uint32_t w, uint32_t h, size_t colours, Pattern pattern,
                   uint32_t seed) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  uint32_t state = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < w * h; ++i) {
    state = state * 1103515245u + 12345u;
    uint32_t v = 0;
    switch (pattern) {
      case Pattern::kNoise: v = state >> 16; break;
      case Pattern::kRuns: v = (i / 997) * 3 + seed; break;
      case Pattern::kRamp: v = (i % w) / 3 + (i / w) + seed; break;
    }
    f.indices.push_back(static_cast<uint8_t>(v % colours));
  }
  return f;
}

// The indices giflib decodes from each frame of `bytes`.
std::vector<std::vector<uint8_t>> Decoded(const Bytes& bytes) {
  struct Reader {
    const Bytes* bytes;
    size_t at;
  } reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, [](GifFileType* g, GifByteType* out, int n) {
    Reader* r = static_cast<Reader*>(g->UserData);
    const size_t take = std::min<size_t>(static_cast<size_t>(n), r->bytes->size() - r->at);
    std::copy(r->bytes->begin() + static_cast<long>(r->at), r->bytes->begin() + static_cast<long>(r->at + take), out);
    r->at += take;
    return static_cast<int>(take);
  }, &error);
  std::vector<std::vector<uint8_t>> frames;
  EXPECT_NE(gif, nullptr);
  if (gif == nullptr) return frames;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    frames.emplace_back(image.RasterBits,
                        image.RasterBits + static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

struct Case {
  const char* name;
  uint32_t width, height;
  size_t colours;  // of the global table, a power of two
  std::vector<GifFrame> frames;
  int loop;
};

GifFrame WithControl(GifFrame f, int delay, int disposal, int transparent) {
  f.delay = delay;
  f.disposal = disposal;
  f.transparent = transparent;
  return f;
}

GifFrame WithLocal(GifFrame f, size_t colours) {
  f.local = Palette(colours);
  return f;
}

const Case kCases[] = {
    {"one pixel, one-entry table padded to two", 1, 1, 2, {MakeFrame(0, 0, 1, 1, 1, Pattern::kNoise, 1)}, -1},
    {"one pixel of a 256-entry table", 1, 1, 256, {MakeFrame(0, 0, 1, 1, 256, Pattern::kNoise, 2)}, -1},
    {"two colours, odd width", 37, 23, 2, {MakeFrame(0, 0, 37, 23, 2, Pattern::kNoise, 3)}, 0},
    {"four colours past the reset", 333, 211, 4, {MakeFrame(0, 0, 333, 211, 4, Pattern::kNoise, 4)}, -1},
    {"every width step and resets, 256 colours", 257, 131, 256, {MakeFrame(0, 0, 257, 131, 256, Pattern::kNoise, 5)}, 2},
    {"long runs", 1001, 97, 16, {MakeFrame(0, 0, 1001, 97, 16, Pattern::kRuns, 6)}, -1},
    {"a ramp of 128", 255, 64, 128, {MakeFrame(0, 0, 255, 64, 128, Pattern::kRamp, 7)}, 0},
    {"frames with controls and local tables", 60, 40, 64,
     // (The local tables last: giflib leaks a frame's copy of its local
     // table when a frame without one follows.)
     {WithControl(MakeFrame(0, 0, 60, 40, 64, Pattern::kRamp, 8), 4, 1, -1),
      WithControl(MakeFrame(1, 2, 59, 38, 64, Pattern::kNoise, 10), 65535, 3, 63),
      WithControl(WithLocal(MakeFrame(5, 3, 13, 9, 8, Pattern::kNoise, 9), 8), 0, 2, 7),
      WithLocal(MakeFrame(0, 0, 1, 1, 2, Pattern::kNoise, 11), 2)},
     65535},
};

TEST(GifLzw, SameFileAsGiflibAndReadsBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<dib::Rgb> palette = Palette(c.colours);
    formats::GifAnimationWriter writer(c.width, c.height, c.loop, palette);
    for (const GifFrame& f : c.frames) {
      formats::GifFrameInfo info;
      info.left = f.left;
      info.top = f.top;
      info.width = f.width;
      info.height = f.height;
      info.delay = static_cast<uint32_t>(f.delay);
      info.disposal = f.disposal;
      info.transparent = f.transparent;
      const std::vector<uint8_t> bytes = writer.EncodeFrame(info, f.indices, f.local);
      // The frame ends in the coder's image data for its table.
      if (f.local.empty()) {
        std::vector<uint8_t> data;
        formats::AppendGifLzw(f.indices.data(), f.indices.size(), __builtin_ctz(static_cast<unsigned>(c.colours)),
                              &data);
        ASSERT_GE(bytes.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.end() - static_cast<long>(data.size())));
      }
      writer.AddEncodedFrame(bytes);
    }
    const Bytes ours = writer.Finish();
    EXPECT_EQ(ours, GifFile(c.width, c.height, palette, c.frames, c.loop));
    const std::vector<std::vector<uint8_t>> back = Decoded(ours);
    ASSERT_EQ(back.size(), c.frames.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], c.frames[i].indices) << "frame " << i;
  }
}

}  // namespace
}  // namespace format_test
