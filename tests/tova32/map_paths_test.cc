// The engine's two mapping loops, each forced in turn, against a brute-force
// search: every source precision, palettes of several kinds, rows of every
// length around the vector loop's group of eight and its stretch of 256,
// rows that end exactly where their buffer ends (so that a read past the
// last pixel is a read past the allocation, which AddressSanitizer
// reports), and every colour of a whole slice of the colour cube.
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

using tova32::MapPath;
using tova32_test::MakePalette;
using tova32_test::NearestByBruteForce;
using tova32_test::RandomColours;
using tova32_test::Rgb;
using tova32_test::Spec;
using tova32_test::WidenedByBits;

const char* PathName(MapPath path) {
  switch (path) {
    case MapPath::kAuto: return "auto";
    case MapPath::kScalar: return "scalar";
    case MapPath::kAvx2: return "avx2";
  }
  return "?";
}

// The paths this processor can run.
std::vector<MapPath> Paths() {
  std::vector<MapPath> paths = {MapPath::kScalar};
  if (tova32::MapAvx2Available()) paths.push_back(MapPath::kAvx2);
  return paths;
}

class MapPaths : public ::testing::Test {
 protected:
  void TearDown() override {
    tova32::SetMapPathForTesting(MapPath::kAuto);
    EXPECT_EQ(tova32::OpenJobCount(), 0);
  }
};

// An open job on `path`; closed when it goes.
struct Job {
  EngineHandle handle = nullptr;
  Job(const std::vector<Rgb>& colours, int precision, MapPath path) {
    const EnginePalette palette = MakePalette(colours);
    const EngineColorSpec source = Spec(precision), cache = Spec(6);
    tova32::SetMapPathForTesting(path);
    EXPECT_EQ(EngineOpen(&source, &cache, &palette, &handle), ENGINE_OK);
    tova32::SetMapPathForTesting(MapPath::kAuto);
  }
  ~Job() { EXPECT_EQ(EngineClose(handle), ENGINE_OK); }
};

// Maps `pixels` as one row whose source buffer holds exactly those pixels,
// and checks every answer and that nothing beyond the row is written.
void ExpectRowMatches(EngineHandle job, const std::vector<Rgb>& palette,
                      const std::vector<Rgb>& pixels, int precision) {
  const std::vector<uint8_t> bytes = tova32_test::PixelBytes(pixels);
  std::unique_ptr<uint8_t[]> src(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), src.get());
  constexpr uint8_t kGuard = 0xC3;
  std::vector<uint8_t> dst(pixels.size() + 1, kGuard);
  ASSERT_EQ(EngineMapRow(job, dst.data(), src.get(), static_cast<int32_t>(pixels.size())),
            ENGINE_OK);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& p = pixels[i];
    const int want = NearestByBruteForce(palette, WidenedByBits(p.red, precision),
                                         WidenedByBits(p.green, precision),
                                         WidenedByBits(p.blue, precision));
    ASSERT_EQ(dst[i], want) << "pixel " << i << " of " << pixels.size() << " (" << p.red << ","
                            << p.green << "," << p.blue << ")";
  }
  EXPECT_EQ(dst[pixels.size()], kGuard) << "written beyond the row";
}

TEST_F(MapPaths, EachPathIsTheOneAsked) {
  struct Case {
    MapPath asked;
    bool avx2;  // whether the job should take the vector loop
  };
  const bool avx2 = tova32::MapAvx2Available();
  const Case kCases[] = {
      {MapPath::kScalar, false}, {MapPath::kAvx2, avx2}, {MapPath::kAuto, avx2}};
  for (const Case& c : kCases) {
    for (int precision = 1; precision <= 8; ++precision) {
      SCOPED_TRACE(testing::Message() << PathName(c.asked) << ", precision " << precision);
      Job job(RandomColours(40, 3), precision, c.asked);
      EXPECT_EQ(tova32::JobMapPath(job.handle), c.avx2 ? MapPath::kAvx2 : MapPath::kScalar);
    }
  }
}

TEST_F(MapPaths, EveryPathMatchesBruteForce) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
  };
  std::vector<Rgb> repeats = RandomColours(30, 9);
  for (int i = 0; i < 30; ++i) repeats.push_back(repeats[(i * 7) % 30]);
  // Entries the same distance from many colours: ties everywhere.
  const std::vector<Rgb> ties = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {2, 2, 2},
                                 {128, 128, 128}, {130, 128, 128}, {128, 130, 128}};
  const Case kCases[] = {
      {"256 random", RandomColours(256, 21)},
      {"255 random", RandomColours(255, 23)},
      {"16 random", RandomColours(16, 22)},
      {"two", {{10, 200, 30}, {250, 20, 140}}},
      {"one", {{10, 200, 30}}},
      {"repeated entries", repeats},
      {"ties", ties},
      {"tied lattice", tova32_test::TiedLattice(24)},
      {"on cell faces", tova32_test::OnCellFaces(256, 25)},
  };
  // Around the group of 8 and the stretch of 256, and the widest row.
  const int kWidths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 255, 256, 257, 263, 264, 1000, 16384};
  for (const Case& c : kCases) {
    for (MapPath path : Paths()) {
      for (int precision = 1; precision <= 8; ++precision) {
        Job job(c.palette, precision, path);
        for (int width : kWidths) {
          SCOPED_TRACE(testing::Message() << c.name << ", " << PathName(path) << ", precision "
                                          << precision << ", width " << width);
          ExpectRowMatches(job.handle, c.palette, RandomColours(width, width * 13 + precision),
                           precision);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// One colour in each region of 8x8x8 colours, then, the other way round,
// a colour of another cache cell in each, with every grey as the palette:
// away from the grey axis each region has a long list of entries that may
// win in it, more lists in all than a job keeps at once, so they are dropped
// and made again while mapping, and the second pass needs them again for
// the cells it fills.
TEST_F(MapPaths, EveryPathMatchesBruteForceWhenListsAreDropped) {
  std::vector<Rgb> greys;
  for (int v = 0; v < 256; ++v) greys.push_back({v, v, v});
  const std::vector<Rgb> offsets = RandomColours(32768, 31);
  std::vector<Rgb> forwards, backwards;
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; ++g) {
      for (int b = 0; b < 32; ++b) {
        const Rgb& o = offsets[forwards.size()];
        forwards.push_back({8 * r + o.red % 8, 8 * g + o.green % 8, 8 * b + o.blue % 8});
        // Four further along each channel, within the region: another cell.
        backwards.push_back({8 * r + (o.red + 4) % 8, 8 * g + (o.green + 4) % 8,
                             8 * b + (o.blue + 4) % 8});
      }
    }
  }
  std::reverse(backwards.begin(), backwards.end());
  const std::vector<Rgb>* const kRows[] = {&forwards, &backwards};
  for (MapPath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    Job job(greys, 8, path);
    for (const std::vector<Rgb>* row : kRows) {
      for (size_t start = 0; start < row->size(); start += ENGINE_MAX_WIDTH) {
        const std::vector<Rgb> part(row->begin() + static_cast<long>(start),
                                    row->begin() + static_cast<long>(start + ENGINE_MAX_WIDTH));
        ExpectRowMatches(job.handle, greys, part, 8);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Every colour with red from 124 to 131 (a slice across many cells and
// regions of every size, whose bounds all meet at 128), in rows of 4096
// colours.  Random colours rarely land exactly on a tie; here every tie
// the slice holds is met.
TEST_F(MapPaths, EveryPathMatchesBruteForceOnAWholeSlice) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    std::vector<int> precisions;
  };
  const Case kCases[] = {
      {"256 random", RandomColours(256, 77), {8, 7, 5, 3}},
      {"tied lattice", tova32_test::TiedLattice(78), {8, 6, 2}},
      {"on cell faces", tova32_test::OnCellFaces(256, 79), {8, 4}},
  };
  for (const Case& c : kCases) {
    const std::vector<Rgb>& palette = c.palette;
    for (int precision : c.precisions) {
      std::vector<uint8_t> src, want;
      for (int red = 124; red <= 131; ++red) {
        for (int green = 0; green < 256; ++green) {
          for (int blue = 0; blue < 256; ++blue) {
            src.insert(src.end(), {static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                                   static_cast<uint8_t>(red)});
            want.push_back(static_cast<uint8_t>(NearestByBruteForce(
                palette, WidenedByBits(red, precision), WidenedByBits(green, precision),
                WidenedByBits(blue, precision))));
          }
        }
      }
      for (MapPath path : Paths()) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << PathName(path) << ", precision "
                                        << precision);
        Job job(palette, precision, path);
        std::vector<uint8_t> got(want.size());
        constexpr size_t kRow = 4096;
        for (size_t start = 0; start < want.size(); start += kRow) {
          ASSERT_EQ(EngineMapRow(job.handle, got.data() + start, src.data() + 3 * start, kRow),
                    ENGINE_OK);
        }
        for (size_t i = 0; i < want.size(); ++i) {
          ASSERT_EQ(got[i], want[i]) << "colour " << int(src[3 * i + 2]) << ","
                                     << int(src[3 * i + 1]) << "," << int(src[3 * i]);
        }
      }
    }
  }
}

}  // namespace
