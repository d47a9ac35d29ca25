// Exactness over the whole colour space: for each palette, the engine's answer
// for every one of the 16,777,216 colours is compared with a brute-force
// search, at full precision and (through the same brute-force table, indexed
// by the widened colour) at lower precisions, on each mapping loop.  Slow by nature: labelled so
// the sanitizer run skips it.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

using tova32_test::EntriesOf;
using tova32_test::MakePalette;
using tova32_test::RandomColours;
using tova32_test::Rgb;
using tova32_test::Spec;
using tova32_test::WidenedByBits;

constexpr size_t kColours = size_t{1} << 24;

size_t ColourIndex(int red, int green, int blue) {
  return static_cast<size_t>(red) << 16 | static_cast<size_t>(green) << 8 |
         static_cast<size_t>(blue);
}

// The nearest entry for every colour, indexed by ColourIndex.  For each red
// and green it sweeps all 256 blues at once, one entry at a time, keeping
// the first entry seen at the smallest distance: the lowest index on a tie.
// Several threads share the reds.
std::vector<uint8_t> BruteForceAll(const std::vector<Rgb>& palette) {
  std::vector<uint8_t> answers(kColours, 0);
  if (palette.empty()) return answers;
  unsigned threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 4;
  if (threads > 32) threads = 32;
  auto work = [&](unsigned first_red) {
    int32_t best[256];
    uint8_t index[256];
    for (int red = static_cast<int>(first_red); red < 256; red += static_cast<int>(threads)) {
      for (int green = 0; green < 256; ++green) {
        std::fill(best, best + 256, INT32_MAX);
        for (size_t e = 0; e < palette.size(); ++e) {
          const int32_t dr = palette[e].red - red;
          const int32_t dg = palette[e].green - green;
          const int32_t base = dr * dr + dg * dg;
          const int32_t eb = palette[e].blue;
          const uint8_t ei = static_cast<uint8_t>(e);
          for (int32_t blue = 0; blue < 256; ++blue) {
            const int32_t db = eb - blue;
            const int32_t d = base + db * db;
            const bool closer = d < best[blue];
            best[blue] = closer ? d : best[blue];
            index[blue] = closer ? ei : index[blue];
          }
        }
        std::copy(index, index + 256, answers.begin() + ColourIndex(red, green, 0));
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);
  for (std::thread& t : pool) t.join();
  return answers;
}

// Feeds every colour through a job in rows of 16384 (one red, 64 greens,
// all blues) and counts the answers that differ from `want` at the colour's
// widened value.  Reports the first few.
size_t CountMismatches(EngineHandle job, const std::vector<uint8_t>& want, int precision,
                       size_t* peak_bytes) {
  int widen[256];
  for (int v = 0; v < 256; ++v) widen[v] = WidenedByBits(v, precision);
  std::vector<uint8_t> src(3 * ENGINE_MAX_WIDTH);
  std::vector<uint8_t> dst(ENGINE_MAX_WIDTH);
  size_t mismatches = 0;
  for (int red = 0; red < 256; ++red) {
    for (int green0 = 0; green0 < 256; green0 += 64) {
      uint8_t* p = src.data();
      for (int green = green0; green < green0 + 64; ++green) {
        for (int blue = 0; blue < 256; ++blue) {
          *p++ = static_cast<uint8_t>(blue);
          *p++ = static_cast<uint8_t>(green);
          *p++ = static_cast<uint8_t>(red);
        }
      }
      EXPECT_EQ(EngineMapRow(job, dst.data(), src.data(), ENGINE_MAX_WIDTH), ENGINE_OK);
      for (int i = 0; i < ENGINE_MAX_WIDTH; ++i) {
        const int green = green0 + i / 256, blue = i % 256;
        const uint8_t expected = want[ColourIndex(widen[red], widen[green], widen[blue])];
        if (dst[i] != expected) {
          if (++mismatches <= 5) {
            ADD_FAILURE() << "colour (" << red << "," << green << "," << blue
                          << ") gave " << int{dst[i]} << ", nearest is " << int{expected};
          }
        }
      }
    }
  }
  *peak_bytes = tova32::JobMemoryBytes(job);
  return mismatches;
}

struct PaletteCase {
  std::string name;
  std::vector<Rgb> colours;
  std::vector<int> precisions;
};

std::vector<PaletteCase> Palettes() {
  EnginePalette vga, standard;
  EngineStandardPalette(16, &vga);
  EngineStandardPalette(256, &standard);

  std::vector<Rgb> cube;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) cube.push_back({51 * r, 51 * g, 51 * b});
    }
  }
  // 40 distinct colours, each appearing several times in a shuffled order.
  std::vector<Rgb> duplicates;
  const std::vector<Rgb> distinct = RandomColours(40, 101);
  for (int i = 0; i < 256; ++i) duplicates.push_back(distinct[(i * 7) % 40]);
  std::shuffle(duplicates.begin(), duplicates.end(), std::mt19937(102));
  // Every grey: each cell straddles a boundary, so the cache runs out of
  // blocks and has to recycle them.
  std::vector<Rgb> greys;
  for (int v = 0; v < 256; ++v) greys.push_back({v, v, v});
  // All entries inside one small box: far from it the boundaries run close
  // together.
  std::vector<Rgb> cluster;
  for (const Rgb& c : RandomColours(256, 103)) {
    cluster.push_back({100 + c.red % 12, 140 + c.green % 12, 30 + c.blue % 12});
  }

  // Two colours over and over: every list is one of them or both.
  std::vector<Rgb> two_repeated;
  for (int i = 0; i < 256; ++i) two_repeated.push_back(i % 3 ? Rgb{200, 40, 90} : Rgb{30, 60, 220});

  const std::vector<int> seven = {8, 7};
  const std::vector<int> all = {8, 7, 6, 5, 4, 3, 2, 1};
  return {
      {"random 1", RandomColours(1, 1), seven},
      {"random 2", RandomColours(2, 2), all},
      {"random 16", RandomColours(16, 3), seven},
      {"random 255", RandomColours(255, 4), seven},
      {"random 256", RandomColours(256, 5), all},
      {"duplicates", duplicates, seven},
      {"cube 6x6x6", cube, seven},
      {"standard 16", EntriesOf(vga), all},
      {"standard 256", EntriesOf(standard), seven},
      {"every grey", greys, seven},
      {"clustered 256", cluster, seven},
      {"tied lattice", tova32_test::TiedLattice(104), all},
      {"on cell faces", tova32_test::OnCellFaces(256, 105), seven},
      {"two repeated", two_repeated, seven},
  };
}

TEST(EngineExhaustive, EveryColourMatchesBruteForce) {
  for (const PaletteCase& c : Palettes()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> want = BruteForceAll(c.colours);
    const EnginePalette palette = MakePalette(c.colours);
    for (int precision : c.precisions) {
      // Each mapping loop the processor has, in turn.
      for (tova32::MapPath path : {tova32::MapPath::kScalar, tova32::MapPath::kAvx2}) {
        if (path == tova32::MapPath::kAvx2 && !tova32::MapAvx2Available()) continue;
        const bool scalar = path == tova32::MapPath::kScalar;
        SCOPED_TRACE("precision " + std::to_string(precision) +
                     (scalar ? ", scalar loop" : ", AVX2 loop"));
        const EngineColorSpec source = Spec(precision);
        const EngineColorSpec cache = Spec(6);
        EngineHandle job = nullptr;
        tova32::SetMapPathForTesting(path);
        ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
        tova32::SetMapPathForTesting(tova32::MapPath::kAuto);
        // A job on one entry or none needs no loop: every answer is 0.
        if (c.colours.size() > 1) {
          ASSERT_EQ(tova32::JobMapPath(job), path);
        }
        size_t peak = 0;
        EXPECT_EQ(CountMismatches(job, want, precision, &peak), 0u);
        // Every colour has been through the cache: this is the most a job
        // can ever hold.
        EXPECT_LT(peak, size_t{16} << 20);
        if (precision == 8 && scalar) {
          printf("  %-14s job memory after all colours: %.2f MB\n", c.name.c_str(),
                 peak / 1048576.0);
        }
        EXPECT_EQ(EngineClose(job), ENGINE_OK);
      }
    }
  }
  EXPECT_EQ(tova32::OpenJobCount(), 0);
}

}  // namespace
