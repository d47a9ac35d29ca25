// What the engine writes: nearest entries, ties, source precision, palette
// counts, and the cache resolution having no effect.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

using tova32_test::EntriesOf;
using tova32_test::MakePalette;
using tova32_test::MapAll;
using tova32_test::NearestByBruteForce;
using tova32_test::RandomColours;
using tova32_test::Rgb;
using tova32_test::Spec;
using tova32_test::WidenedByBits;

// Maps sampled pixels through freshly opened jobs and compares the written indices with
// hand-worked answers or with a brute-force search over the same palette. Most tests go through
// MapWith, which passes the palette's address on to MapWithRecord, where a job is opened, fed the
// pixels and closed again. The expected side widens each pixel to the source precision first but
// leaves the palette entries as they are. The fixture checks after each test that no job is still
// open, so a test that opens jobs itself must also close them.
class EngineMapping : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(tova32::OpenJobCount(), 0); }
};

// Opens a job on a palette record, maps `pixels`, closes it.
std::vector<uint8_t> MapWithRecord(const EnginePalette* palette,
                                   const std::vector<Rgb>& pixels, int precision,
                                   int cache_bits) {
  // The palette is taken by pointer so that a caller can pass a record shorter than a whole
  // EnginePalette. The checks here are EXPECT rather than ASSERT because ASSERT can only be used
  // in a function returning void.
  const EngineColorSpec source = Spec(precision);
  const EngineColorSpec cache = Spec(cache_bits);
  EngineHandle job = nullptr;
  EXPECT_EQ(EngineOpen(&source, &cache, palette, &job), ENGINE_OK);
  // Starts as an error, so the check below passes only if MapAll stores ENGINE_OK.
  int32_t code = ENGINE_E_INTERNAL;
  std::vector<uint8_t> out = MapAll(job, pixels, &code);
  EXPECT_EQ(code, ENGINE_OK);
  EXPECT_EQ(EngineClose(job), ENGINE_OK);
  return out;
}

std::vector<uint8_t> MapWith(const EnginePalette& palette, const std::vector<Rgb>& pixels,
                             int precision = 8, int cache_bits = 6) {
  // The defaults, precision 8 and 6 cache bits, suit tests that vary neither. At precision 8 a
  // channel keeps its value, so expected answers can be worked out from the pixel as given.
  return MapWithRecord(&palette, pixels, precision, cache_bits);
}

// Pixels that probe a palette: random ones, each entry itself, and colours
// just beside each entry, where boundaries between entries lie close.
std::vector<Rgb> ProbePixels(const std::vector<Rgb>& palette, int random_count,
                             uint32_t variant) {
  // The result holds random_count pixels followed by seven for each entry, so 30000 random pixels
  // and 256 entries give 31792.
  std::vector<Rgb> pixels = RandomColours(random_count, variant);
  for (const Rgb& e : palette) {
    // The channels move by different amounts, so the probes leave the entry along a slanted line;
    // d = 0 is the entry itself. Entry (100, 50, 254) at d = 3 gives (103, 47, 255), its blue of
    // 260 being clamped.
    for (int d = -3; d <= 3; ++d) {
      // Channels must stay within 0 to 255, because each pixel ends up as bytes in the source row
      // while the brute-force search is given the int values.
      auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      pixels.push_back({clamp(e.red + d), clamp(e.green - d), clamp(e.blue + 2 * d)});
    }
  }
  return pixels;
}

TEST_F(EngineMapping, PicksTheNearestEntryAndTheLowestIndexOnATie) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    Rgb pixel;
    int expected;
  };
  const std::vector<Rgb> kCorners = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  // Expected indices follow from squared distances, the lowest index winning a tie. Pixel (1, 1,
  // 1) is 66 from (9, 0, 0) but 3 from both (0, 0, 0) and (2, 2, 2), so the answer is 1, not 2.
  // Pixel (90, 95, 99) is 126 from both copies of (100, 100, 100), and the earlier copy wins.
  const Case kCases[] = {
      {"an entry itself", kCorners, {255, 0, 0}, 2},
      {"near white", kCorners, {200, 210, 220}, 1},
      // 130 from black is 16900, 125 from red 15625.
      {"just past the middle, red side", kCorners, {130, 0, 0}, 2},
      // 127 from black is 16129, 128 from red 16384.
      {"just short of the middle", kCorners, {127, 0, 0}, 0},
      {"blue over black", kCorners, {0, 10, 200}, 3},
      {"halfway, lower index first", {{10, 10, 10}, {20, 10, 10}}, {15, 10, 10}, 0},
      {"halfway, lower index second", {{20, 10, 10}, {10, 10, 10}}, {15, 10, 10}, 0},
      {"equidistant in three channels", {{9, 0, 0}, {0, 0, 0}, {2, 2, 2}}, {1, 1, 1}, 1},
      {"tie not involving entry 0", {{255, 255, 255}, {0, 0, 0}, {0, 0, 2}}, {0, 0, 1}, 1},
      {"duplicate entries, on them",
       {{0, 0, 0}, {100, 100, 100}, {100, 100, 100}}, {100, 100, 100}, 1},
      {"duplicate entries, near them",
       {{0, 0, 0}, {100, 100, 100}, {100, 100, 100}}, {90, 95, 99}, 1},
      {"duplicate of entry 0 later", {{7, 7, 7}, {200, 0, 0}, {7, 7, 7}}, {8, 8, 8}, 0},
      {"one entry", {{200, 100, 50}}, {0, 0, 0}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case gets a job of its own and a single pixel, so no answer can depend on colours
    // mapped earlier.
    EXPECT_EQ(MapWith(MakePalette(c.palette), {c.pixel})[0], c.expected);
  }
}

TEST_F(EngineMapping, EmptyOrSingleEntryPalettesAnswerZero) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
  };
  const Case kCases[] = {
      {"count 0", {}},
      {"count 1", {{255, 255, 255}}},
  };
  // With no entry, or just one, the colour cannot matter, so random pixels are enough and no
  // search is needed for the expected value.
  const std::vector<Rgb> pixels = RandomColours(5000, 21);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (uint8_t index : MapWith(MakePalette(c.palette), pixels)) ASSERT_EQ(index, 0);
  }
}

// An axis palette has entry i at value i along one channel and 0 elsewhere,
// so the index written for a pixel lying on that axis is the channel's value
// after widening: the widening can be read straight off the output.
EnginePalette AxisPalette(int channel) {
  std::vector<Rgb> colours;
  // A pixel on the axis whose channel widens to w is at distance 0 from entry w and from no other,
  // so there are no ties to settle. The two remaining channels stay 0 at every precision.
  for (int i = 0; i < 256; ++i) {
    colours.push_back({channel == 2 ? i : 0, channel == 1 ? i : 0, channel == 0 ? i : 0});
  }
  return MakePalette(colours);
}

Rgb OnAxis(int channel, int value) {
  return {channel == 2 ? value : 0, channel == 1 ? value : 0, channel == 0 ? value : 0};
}

TEST_F(EngineMapping, SourcePrecisionWidensEachChannel) {
  // The order must match the channel numbers tested in AxisPalette and OnAxis: 0 is blue, 1 green,
  // 2 red.
  enum { kBlue, kGreen, kRed };
  struct Case {
    const char* name;
    int precision, channel, value, expected;
  };
  // Widening keeps the top `precision` bits and repeats them downwards to fill the byte. At 3
  // bits, 0xBF keeps 101, which becomes 10110110, or 0xB6. At 5 bits, 0x0F keeps 00001, whose
  // first three bits fill the rest, giving 0x08.
  const Case kCases[] = {
      {"8 bits keep the value", 8, kRed, 0x5A, 0x5A},
      {"7 bits: 0x80 gains its top bit", 7, kRed, 0x80, 0x81},
      {"7 bits: 0x7F loses its low bit", 7, kGreen, 0x7F, 0x7E},
      {"7 bits: 0x01", 7, kBlue, 0x01, 0x00},
      {"7 bits: 0xFE", 7, kBlue, 0xFE, 0xFF},
      {"6 bits: 0x83", 6, kGreen, 0x83, 0x82},
      {"6 bits: 0x04", 6, kRed, 0x04, 0x04},
      {"5 bits: 0x0F", 5, kBlue, 0x0F, 0x08},
      {"4 bits: 0xA5", 4, kRed, 0xA5, 0xAA},
      {"3 bits: 0xBF", 3, kGreen, 0xBF, 0xB6},
      {"2 bits: 0x40", 2, kBlue, 0x40, 0x55},
      {"1 bit: 0x7F", 1, kRed, 0x7F, 0x00},
      {"1 bit: 0x80", 1, kGreen, 0x80, 0xFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapWith(AxisPalette(c.channel), {OnAxis(c.channel, c.value)}, c.precision)[0],
              c.expected);
  }
}

TEST_F(EngineMapping, SourcePrecisionWidensEveryValue) {
  for (int precision = 1; precision <= 8; ++precision) {
    for (int channel = 0; channel < 3; ++channel) {
      SCOPED_TRACE("precision " + std::to_string(precision) + ", channel " +
                   std::to_string(channel));
      std::vector<Rgb> pixels;
      // Pixels are added in value order, so out[v] is the answer for channel value v.
      for (int v = 0; v < 256; ++v) pixels.push_back(OnAxis(channel, v));
      const std::vector<uint8_t> out = MapWith(AxisPalette(channel), pixels, precision);
      for (int v = 0; v < 256; ++v) ASSERT_EQ(out[v], WidenedByBits(v, precision)) << v;
    }
  }
}

TEST_F(EngineMapping, MatchesBruteForceOnSampledColours) {
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    int precision;
  };
  std::vector<Rgb> clustered;  // 256 entries inside a box 9 wide
  for (const Rgb& c : RandomColours(256, 31)) {
    // The remainders run from 0 to 8, so the entries lie in red 120 to 128, green 60 to 68 and
    // blue 200 to 208. Most random pixels are far outside that box, where many entries are at
    // nearly equal distances.
    clustered.push_back({120 + c.red % 9, 60 + c.green % 9, 200 + c.blue % 9});
  }
  const Case kCases[] = {
      {"2 random", RandomColours(2, 1), 8},
      {"3 random", RandomColours(3, 2), 8},
      {"16 random", RandomColours(16, 3), 8},
      {"100 random", RandomColours(100, 4), 8},
      {"256 random", RandomColours(256, 5), 8},
      {"256 clustered", clustered, 8},
      {"256 random, precision 7", RandomColours(256, 6), 7},
      {"40 random, precision 5", RandomColours(40, 7), 5},
      {"256 random, precision 3", RandomColours(256, 8), 3},
      {"16 random, precision 1", RandomColours(16, 9), 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Rgb> pixels = ProbePixels(c.palette, 30000, 77);
    const std::vector<uint8_t> out = MapWith(MakePalette(c.palette), pixels, c.precision);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const Rgb& p = pixels[i];
      // Only the pixel is widened. The index must be the nearest entry to the widened colour,
      // which can differ from the nearest to the original one at low precision.
      const int want = NearestByBruteForce(c.palette, WidenedByBits(p.red, c.precision),
                                           WidenedByBits(p.green, c.precision),
                                           WidenedByBits(p.blue, c.precision));
      ASSERT_EQ(out[i], want) << "pixel " << i << " (" << p.red << "," << p.green << ","
                              << p.blue << ")";
    }
  }
}

TEST_F(EngineMapping, CacheResolutionChangesNoResult) {
  const std::vector<Rgb> palette = RandomColours(200, 41);
  std::vector<Rgb> picture = ProbePixels(palette, 40000, 42);
  // Adds a run of colours in which all three channels change at every step, blue wrapping at 256:
  // v = 40 gives (40, 215, 24).
  for (int v = 0; v < 256; ++v) picture.push_back({v, 255 - v, (v * 7) & 255});
  std::vector<uint8_t> want;
  for (const Rgb& p : picture) {
    // Computed once, outside the loop over cache bits, since the same answers must hold for all
    // eight resolutions. No widening is needed because the source precision is 8.
    want.push_back(static_cast<uint8_t>(
        NearestByBruteForce(palette, p.red, p.green, p.blue)));
  }
  for (int bits = 1; bits <= 8; ++bits) {
    SCOPED_TRACE("cache bits " + std::to_string(bits));
    EXPECT_EQ(MapWith(MakePalette(palette), picture, 8, bits), want);
  }
}

TEST_F(EngineMapping, UsesAtMostTheFirst256Entries) {
  // Entry 255 is the only one near white, so whether it is used shows.
  std::vector<Rgb> colours = RandomColours(255, 51);
  // Halving leaves every channel at 127 or less, well away from the white entry added next.
  for (Rgb& c : colours) {
    c.red /= 2;
    c.green /= 2;
    c.blue /= 2;
  }
  colours.push_back({255, 255, 255});
  const std::vector<Rgb> pixels = ProbePixels(colours, 5000, 52);
  struct Case {
    const char* name;
    int32_t count;
    int entries_used;
  };
  const Case kCases[] = {
      {"count 255", 255, 255},
      {"count 256", 256, 256},
      {"count 257", 257, 256},
      {"count 100000", 100000, 256},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnginePalette palette = MakePalette(colours);
    // Overrides the count after the record is filled, so the entries are the same in every case.
    // With a count of 255 the white entry is still in the record but must not be chosen.
    palette.count = c.count;
    const std::vector<Rgb> used(colours.begin(), colours.begin() + c.entries_used);
    const std::vector<uint8_t> out = MapWith(palette, pixels);
    for (size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(out[i], NearestByBruteForce(used, pixels[i].red, pixels[i].green,
                                            pixels[i].blue))
          << "pixel " << i;
    }
    // Pixel (250, 250, 250) is 75 from white and at least 45387 from any other entry, so the
    // answer is 255 exactly when entry 255 is in use.
    EXPECT_EQ(MapWith(palette, {{250, 250, 250}})[0] == 255, c.entries_used == 256)
        << "near white";
  }
}

TEST_F(EngineMapping, ReadsOnlyTheEntriesTheCountNames) {
  // A record exactly as long as its count says, on the heap, so that a read
  // past its end is caught by the address sanitizer.
  const std::vector<Rgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Room for the count and three entries only. The copy below relies on the count coming first in
  // the record with the entries straight after it.
  const size_t size = sizeof(int32_t) + colours.size() * sizeof(EngineRgbQuad);
  std::unique_ptr<unsigned char[]> record(new unsigned char[size]);
  const EnginePalette full = MakePalette(colours);
  memcpy(record.get(), &full, size);
  const std::vector<uint8_t> out =
      MapWithRecord(reinterpret_cast<const EnginePalette*>(record.get()),
                    {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}}, 8, 6);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(EngineMapping, JobsDoNotShareState) {
  const std::vector<Rgb> first = RandomColours(256, 61);
  const std::vector<Rgb> second = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}};
  const EnginePalette first_palette = MakePalette(first);
  const EnginePalette second_palette = MakePalette(second);
  const EngineColorSpec precise = Spec(8);
  const EngineColorSpec coarse = Spec(2);
  const EngineColorSpec cache = Spec(6);
  // Both jobs are open at once, with different palettes and source precisions, so state leaking
  // from one to the other would show up as wrong indices.
  EngineHandle a = nullptr, b = nullptr;
  ASSERT_EQ(EngineOpen(&precise, &cache, &first_palette, &a), ENGINE_OK);
  ASSERT_EQ(EngineOpen(&coarse, &cache, &second_palette, &b), ENGINE_OK);
  const std::vector<Rgb> pixels = RandomColours(3000, 62);
  const std::vector<uint8_t> src = tova32_test::PixelBytes(pixels);
  // Rows of 100 pixels, alternating between the two jobs.
  for (size_t start = 0; start < pixels.size(); start += 100) {
    // Both jobs read the same source bytes, three to a pixel. The 3000 pixels divide evenly into
    // 30 rows of 100, which keeps start + i within range.
    uint8_t out_a[100], out_b[100];
    ASSERT_EQ(EngineMapRow(a, out_a, src.data() + 3 * start, 100), ENGINE_OK);
    ASSERT_EQ(EngineMapRow(b, out_b, src.data() + 3 * start, 100), ENGINE_OK);
    for (size_t i = 0; i < 100; ++i) {
      const Rgb& p = pixels[start + i];
      ASSERT_EQ(out_a[i], NearestByBruteForce(first, p.red, p.green, p.blue));
      // The second job has precision 2, so its expected answers use widened channels, while the
      // first job's use the pixel unchanged.
      ASSERT_EQ(out_b[i], NearestByBruteForce(second, WidenedByBits(p.red, 2),
                                              WidenedByBits(p.green, 2),
                                              WidenedByBits(p.blue, 2)));
    }
  }
  EXPECT_EQ(EngineClose(a), ENGINE_OK);
  EXPECT_EQ(EngineClose(b), ENGINE_OK);
}

}  // namespace
