// Frames of an animated GIF decoded on their own (DecodeGifFrame, in any
// order) and shown on a GifScreen: the indices and colour table giflib's
// DGifSlurp gives for each frame, and the screen the in-order reader shows
// after each; interlaced frames, local tables, frames reaching past the
// screen and every disposal among the cases.  A file that breaks inside a
// frame after the whole ones is the reader's error (CheckGifFramesWhole);
// one that breaks between records is not.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <functional>

#include "formats/errors.h"
#include "formats/gif_animation.h"
#include "tests/formats/format_fixtures.h"

namespace format_test {
namespace {

std::vector<dib::Rgb> Colours(size_t n, int seed) {
  std::vector<dib::Rgb> p;
  for (size_t i = 0; i < n; ++i)
    p.push_back(dib::Rgb{static_cast<uint8_t>(i * 37 + static_cast<size_t>(seed)), static_cast<uint8_t>(i * 11),
                         static_cast<uint8_t>(255 - i * 5)});
  return p;
}

GifFrame Patch(uint32_t left, uint32_t top, uint32_t w, uint32_t h, int colours, int seed) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      f.indices.push_back(static_cast<uint8_t>((x * 3 + y * 5 + static_cast<uint32_t>(seed)) % static_cast<uint32_t>(colours)));
  return f;
}

GifFrame With(GifFrame f, int disposal, int transparent, bool interlaced, size_t local = 0) {
  f.disposal = disposal;
  f.transparent = transparent;
  f.interlaced = interlaced;
  if (local > 0) f.local = Colours(local, 9);
  return f;
}

TEST(GifFrames, DecodedAloneAsGiflibReadsThemShownAsTheReaderShows) {
  struct Case {
    const char* name;
    std::vector<GifFrame> frames;
  };
  const Case kCases[] = {
      {"interlaced and plain, every disposal",
       {With(Patch(0, 0, 31, 19, 16, 0), 1, -1, true), With(Patch(4, 3, 11, 9, 16, 1), 2, 3, false),
        With(Patch(2, 5, 20, 13, 16, 2), 3, 5, true), With(Patch(0, 0, 31, 19, 16, 3), 0, 1, false)}},
      // (The local tables last: giflib's writer, the fixture's, leaks a
      // frame's copy of its local table when a frame without one follows.)
      {"local tables, frames past the screen",
       {With(Patch(25, 15, 12, 9, 16, 5), 1, 2, true), With(Patch(0, 0, 31, 19, 4, 4), 1, -1, false, 4),
        With(Patch(30, 0, 7, 30, 4, 6), 2, -1, false, 4)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::ByteBuffer file = Buffer(GifFile(31, 19, Colours(16, 0), c.frames, 0));
    const formats::ReadOptions options;
    const formats::GifAnimationInfo info = formats::ScanGifAnimation(file, "a.gif", options);
    ASSERT_EQ(info.frame_offsets.size(), c.frames.size());
    // Last to first: each frame needs nothing of those before it.
    std::vector<formats::GifFrameIndices> alone(c.frames.size());
    for (size_t k = c.frames.size(); k-- > 0;) {
      SCOPED_TRACE("frame " + std::to_string(k));
      formats::DecodeGifFrame(file, "a.gif", options, info, k, &alone[k]);
      EXPECT_EQ(alone[k].indices, c.frames[k].indices);
      const std::vector<dib::Rgb> table = c.frames[k].local.empty() ? Colours(16, 0) : c.frames[k].local;
      EXPECT_EQ(alone[k].colours, table);
    }
    // What a viewer shows, composed here from the fixture's own frames:
    // a transparent pixel shows the screen beneath, as the frames before
    // and their disposals left it (the background off the screen).
    const dib::Rgb background = options.background;
    std::vector<dib::Rgb> expected_screen(size_t{info.width} * info.height, background), saved;
    formats::GifFrameReader reader(file, "a.gif", options);
    formats::GifScreen screen(info.width, info.height, options.background);
    for (size_t k = 0; k < c.frames.size(); ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const GifFrame& f = c.frames[k];
      const std::vector<dib::Rgb> table = f.local.empty() ? Colours(16, 0) : f.local;
      auto each = [&](const std::function<void(uint32_t, uint32_t, dib::Rgb*)>& step) {
        for (uint32_t y = 0; y < f.height; ++y)
          for (uint32_t x = 0; x < f.width; ++x)
            if (f.left + x < info.width && f.top + y < info.height)
              step(x, y, &expected_screen[size_t{f.top + y} * info.width + f.left + x]);
      };
      if (k > 0) {
        const GifFrame& p = c.frames[k - 1];
        for (uint32_t y = p.top; y < p.top + p.height && y < info.height; ++y)
          for (uint32_t x = p.left; x < p.left + p.width && x < info.width; ++x) {
            dib::Rgb& at = expected_screen[size_t{y} * info.width + x];
            if (p.disposal == 2) at = background;
            if (p.disposal == 3) at = saved[size_t{y - p.top} * p.width + (x - p.left)];
          }
      }
      if (f.disposal == 3) {
        saved.assign(size_t{f.width} * f.height, background);
        each([&](uint32_t x, uint32_t y, dib::Rgb* at) { saved[size_t{y} * f.width + x] = *at; });
      }
      std::vector<dib::Rgb> pixels(size_t{f.width} * f.height, background);
      std::vector<uint8_t> opaque(size_t{f.width} * f.height, 0);
      for (uint32_t y = 0; y < f.height; ++y)
        for (uint32_t x = 0; x < f.width; ++x) {
          const size_t at = size_t{y} * f.width + x;
          const bool on = f.left + x < info.width && f.top + y < info.height;
          if (f.indices[at] == f.transparent) {
            if (on) pixels[at] = expected_screen[size_t{f.top + y} * info.width + f.left + x];
          } else {
            pixels[at] = table[f.indices[at]];
            opaque[at] = 1;
          }
        }
      each([&](uint32_t x, uint32_t y, dib::Rgb* at) {
        if (opaque[size_t{y} * f.width + x] != 0) *at = pixels[size_t{y} * f.width + x];
      });

      formats::GifDecodedFrame in_order, shown;
      ASSERT_TRUE(reader.Next(&in_order));
      screen.Show(alone[k], "a.gif", &shown);
      for (const formats::GifDecodedFrame* frame : {&shown, &in_order}) {
        std::vector<dib::Rgb> got;
        for (uint32_t y = 0; y < f.height; ++y)
          for (uint32_t x = 0; x < f.width; ++x) got.push_back(frame->pixels.At(x, y));
        EXPECT_EQ(got, pixels);
        EXPECT_EQ(frame->opaque, opaque);
      }
      for (const formats::TruePicture* picture : {&screen.screen(), &reader.screen()}) {
        std::vector<dib::Rgb> got;
        for (uint32_t y = 0; y < info.height; ++y)
          for (uint32_t x = 0; x < info.width; ++x) got.push_back(picture->At(x, y));
        EXPECT_EQ(got, expected_screen);
      }
    }
  }
}

TEST(GifFrames, BreakInsideALaterFrameIsTheReadersError) {
  const std::vector<GifFrame> frames = {Patch(0, 0, 31, 19, 16, 0), Patch(0, 0, 31, 19, 16, 1),
                                        Patch(0, 0, 31, 19, 16, 2)};
  const Bytes whole = GifFile(31, 19, Colours(16, 0), frames, 0);
  struct Case {
    const char* name;
    Bytes file;
    size_t frames;
    bool error;
  };
  Bytes cut = whole;
  cut.resize(cut.size() - 40);  // the third frame's data cut short
  Bytes trailer_lost = whole;
  trailer_lost.pop_back();  // the last record, the trailer, lost
  const Case kCases[] = {
      {"whole", whole, 3, false},
      {"the third frame cut short", cut, 2, true},
      {"the trailer lost", trailer_lost, 3, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::ByteBuffer file = Buffer(c.file);
    const formats::GifAnimationInfo info = formats::ScanGifAnimation(file, "a.gif", formats::ReadOptions());
    EXPECT_EQ(info.frames.size(), c.frames);
    bool thrown = false;
    try {
      formats::CheckGifFramesWhole(info, "a.gif");
    } catch (const formats::ToolError& e) {
      thrown = true;
      EXPECT_NE(std::string(e.what()).find("broken GIF"), std::string::npos) << e.what();
    }
    EXPECT_EQ(thrown, c.error);
    // The in-order reader: an error exactly where the check finds one.
    formats::GifFrameReader reader(file, "a.gif", formats::ReadOptions());
    formats::GifDecodedFrame frame;
    bool reader_threw = false;
    try {
      while (reader.Next(&frame)) {
      }
    } catch (const formats::ToolError&) {
      reader_threw = true;
    }
    EXPECT_EQ(reader_threw, c.error);
  }
}

}  // namespace
}  // namespace format_test
