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

// Refuses the first, second, third ... nothrow allocation of `run` until a
// run needs no more than were refused; every refused run must fail cleanly.
template <typename Run>
void RefuseEachInTurn(Run run) {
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
  };
  const Case kCases[] = {
      {"few colours, exact", Scatter(10, 10, DistinctRandomColours(5, 1)), 16, 1u << 18},
      {"photo-like, 16", PhotoLike(40, 30), 16, 1u << 18},
      {"noise, merged cells, pixel rounds", Noise(80, 80), 32, 4096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    palette::ChooseOptions options;
    options.histogram_cells = c.cells;
    EnginePalette out;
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
    });
  }
}

void Drop(void*, uint32_t, const uint8_t*, uint32_t) {}

TEST(PaletteMemory, DiffusionFailsCleanlyWhereverMemoryRunsOut) {
  const Raster raster = PhotoLike(30, 20);
  const EnginePalette palette = MakePalette(DistinctRandomColours(16, 2));
  RefuseEachInTurn([&] { return DiffusePicture(raster.View(), &palette, 8, Drop, nullptr); });
}

TEST(PaletteMemory, SelectiveDiffusionFailsCleanlyWhereverMemoryRunsOut) {
  const Raster raster = PhotoLike(30, 20);
  const EnginePalette palette = MakePalette(DistinctRandomColours(16, 2));
  RefuseEachInTurn([&] {
    return palette::DitherPicture(raster.View(), &palette, 8, palette::kFullDitherStrength, Drop,
                                  nullptr);
  });
}

}  // namespace
}  // namespace palette_test
