// The palette subsystem when memory runs out.  All its memory (and the
// engine's) comes from nothrow new, which this program refuses on demand
// (tests/support/nothrow_refusal.h).  Every refusal must end in "no
// memory" (from the subsystem, or from the engine as its code 4003), with
// the caller's record untouched and no engine job open.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <gtest/gtest.h>

#include "palette/alpha.h"
#include "palette/palette.h"
#include "palette/selective_diffusion.h"
#include "tests/palette/test_pictures.h"
#include "tests/support/nothrow_refusal.h"

namespace palette_test {
namespace {

bool IsNoMemory(const palette::Result& r) {
  return r.status == palette::Status::kNoMemory ||
         (r.status == palette::Status::kEngine && r.engine_code == ENGINE_E_NO_MEMORY);
}

bool NeverGood() { return false; }

// Refuses the first, second, third ... nothrow allocation of `run` until a
// run needs no more than were refused; every refused run must fail cleanly,
// or, where `unharmed()` says its result is the one made with all the
// memory it wanted, succeed: the engine's cache recycles its own blocks
// when a chunk more is refused, by design, which a picture large enough to
// want one meets.
template <typename Run, typename Unharmed = bool (*)()>
void RefuseEachInTurn(Run run, Unharmed unharmed = NeverGood) {
  for (long refuse = 0;; ++refuse) {
    SCOPED_TRACE(refuse);
    const long base = nothrow_refusal::Calls();
    nothrow_refusal::Refuse(base + refuse);
    const palette::Result r = run();
    const long calls = nothrow_refusal::Calls() - base;
    nothrow_refusal::RefuseNone();
    EXPECT_TRUE(NoEngineJobOpen());
    if (refuse >= calls) {
      EXPECT_EQ(r.status, palette::Status::kOk);
      break;
    }
    if (r.status == palette::Status::kOk && unharmed()) continue;
    EXPECT_TRUE(IsNoMemory(r)) << "status " << static_cast<int>(r.status) << " engine "
                               << r.engine_code;
    ASSERT_LT(refuse, 10000);
  }
}

TEST(PaletteMemory, ChooseFailsCleanlyWhereverMemoryRunsOut) {
  struct Case {
    const char* name;
    Raster raster;
    int asked;
    uint32_t cells;
    int threads;
  };
  // On four threads the pictures are cut into several bands and the cells
  // into several pieces, so that refusals land in the workers' own
  // histograms and engine jobs, taken on their threads.
  const Case kCases[] = {
      {"few colours, exact", Scatter(10, 10, DistinctRandomColours(5, 1)), 16, 1u << 18, 1},
      {"photo-like, 16", PhotoLike(40, 30), 16, 1u << 18, 1},
      {"noise, merged cells, pixel rounds", Noise(80, 80), 32, 4096, 1},
      {"photo-like, 16, four threads", PhotoLike(300, 240), 16, 1u << 18, 4},
      {"noise, merged cells, 16, four threads", Noise(260, 260), 16, 4096, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    palette::ChooseOptions options;
    options.histogram_cells = c.cells;
    options.threads = c.threads;
    EnginePalette whole;
    ASSERT_EQ(ChoosePalette(c.raster.View(), c.asked, &whole, palette::Progress(), options).status,
              palette::Status::kOk);
    EnginePalette out;
    auto unharmed = [&] { return memcmp(&out, &whole, sizeof out) == 0; };
    RefuseEachInTurn([&] {
      memset(&out, 0x5A, sizeof out);
      const palette::Result r = ChoosePalette(c.raster.View(), c.asked, &out,
                                              palette::Progress(), options);
      if (r.status != palette::Status::kOk) {
        EnginePalette sentinel;
        memset(&sentinel, 0x5A, sizeof sentinel);
        EXPECT_EQ(memcmp(&out, &sentinel, sizeof out), 0);
      }
      return r;
    }, unharmed);
  }
}

void Drop(void*, uint32_t, const uint8_t*, uint32_t) {}

TEST(PaletteMemory, DiffusionFailsCleanlyWhereverMemoryRunsOut) {
  const Raster raster = PhotoLike(30, 20);
  const EnginePalette palette = MakePalette(DistinctRandomColours(16, 2));
  RefuseEachInTurn([&] { return DiffusePicture(raster.View(), &palette, 8, Drop, nullptr); });
}

TEST(PaletteMemory, SelectiveDiffusionFailsCleanlyWhereverMemoryRunsOut) {
  // On threads, refusals land in the workers' engine jobs and buffers too,
  // taken on their own threads; in bands, in the band buffers.
  struct Case {
    const char* name;
    uint32_t width, height;
    palette::DitherSpread spread;
  };
  const Case kCases[] = {
      {"one pass", 30, 20, {1, false}},
      {"the map on four threads", 300, 900, {4, false}},
      {"bands on one thread", 300, 20, {1, true}},
      {"bands on four threads", 300, 1800, {4, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Raster raster = PhotoLike(c.width, c.height);
    const EnginePalette palette = MakePalette(DistinctRandomColours(16, 2));
    // A thread that cannot be started, or an engine cache that recycles its
    // blocks, leaves the work to others: then the bytes must be whole.
    Output whole, out;
    whole.width = out.width = c.width;
    ASSERT_EQ(palette::DitherPicture(raster.View(), &palette, 8, palette::kFullDitherStrength, Keep,
                                     &whole, palette::Progress(), palette::DitherTuning(), c.spread)
                  .status,
              palette::Status::kOk);
    auto unharmed = [&] { return out.indices == whole.indices && out.in_order; };
    RefuseEachInTurn([&] {
      out = Output();
      out.width = c.width;
      return palette::DitherPicture(raster.View(), &palette, 8, palette::kFullDitherStrength, Keep,
                                    &out, palette::Progress(), palette::DitherTuning(), c.spread);
    }, unharmed);
  }
}

// A photograph-like picture under a ramp of alpha: clear, translucent and
// opaque pixels, blue, green, red, alpha.
std::vector<uint8_t> WithAlpha(const Raster& raster) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < raster.height(); ++y)
    for (uint32_t x = 0; x < raster.width(); ++x) {
      const Rgb c = raster.Get(x, y);
      const int a = static_cast<int>((x * 255) / (raster.width() - 1));
      out.push_back(static_cast<uint8_t>(c.blue));
      out.push_back(static_cast<uint8_t>(c.green));
      out.push_back(static_cast<uint8_t>(c.red));
      out.push_back(static_cast<uint8_t>(a));
    }
  return out;
}

TEST(PaletteMemory, AlphaRequestsFailCleanlyWhereverMemoryRunsOut) {
  struct Case {
    const char* name;
    int request;  // 0 choose, 1 map, 2 diffuse
  };
  const Case kCases[] = {{"choosing with alpha", 0}, {"nearest with alpha", 1}, {"diffusion with alpha", 2}};
  const Raster raster = PhotoLike(36, 24, 3);
  const std::vector<uint8_t> pixels = WithAlpha(raster);
  palette::AlphaPicture picture;
  picture.first_row = pixels.data();
  picture.stride = 4 * 36;
  picture.width = 36;
  picture.height = 24;
  EnginePalette palette;
  ASSERT_EQ(palette::Status::kOk, palette::ChooseAlphaPalette(picture, 24, &palette).status);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnginePalette out;
    RefuseEachInTurn([&] {
      switch (c.request) {
        case 0: {
          memset(&out, 0x5A, sizeof out);
          const palette::Result r = palette::ChooseAlphaPalette(picture, 24, &out);
          if (r.status != palette::Status::kOk) {
            EXPECT_EQ(0x5A5A5A5A, out.count);
          }
          return r;
        }
        case 1: return palette::MapAlphaPicture(picture, &palette, Drop, nullptr);
        default: return palette::DiffuseAlphaPicture(picture, &palette, Drop, nullptr);
      }
    });
  }
}

}  // namespace
}  // namespace palette_test
