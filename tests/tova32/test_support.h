// Shared helpers for the engine's tests: palettes, specs, and a reference
// nearest-entry search written as plainly as possible, to judge the engine by.
#ifndef TESTS_TOVA32_TEST_SUPPORT_H
#define TESTS_TOVA32_TEST_SUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tova32/tova32.h"

namespace tova32_test {

struct Rgb {
  int red, green, blue;
};

inline EngineColorSpec Spec(int bits, int size = 20) {
  EngineColorSpec spec = {static_cast<int16_t>(size), static_cast<int16_t>(bits),
                          0, 255, 0, 255, 0, 255, 0, 0};
  return spec;
}

inline EnginePalette MakePalette(const std::vector<Rgb>& colours) {
  EnginePalette palette = {};
  palette.count = static_cast<int32_t>(colours.size());
  for (size_t i = 0; i < colours.size() && i < ENGINE_MAX_ENTRIES; ++i) {
    palette.entries[i].red = static_cast<uint8_t>(colours[i].red);
    palette.entries[i].green = static_cast<uint8_t>(colours[i].green);
    palette.entries[i].blue = static_cast<uint8_t>(colours[i].blue);
  }
  return palette;
}

inline std::vector<Rgb> RandomColours(int count, uint32_t variant) {
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> channel(0, 255);
  std::vector<Rgb> colours;
  for (int i = 0; i < count; ++i) {
    const int red = channel(random);
    const int green = channel(random);
    const int blue = channel(random);
    colours.push_back({red, green, blue});
  }
  return colours;
}

// 252 entries on a lattice 40 apart, offset by 0, 2 and 3 along red, green
// and blue, in a shuffled order, then four repeats of earlier ones: 256 in
// all.  The planes halfway between neighbours, where colours are exactly as
// near to two entries (or four, or eight), fall on the first colour of a
// cache cell along red, the third along green and the last along blue; the
// shuffle makes the lowest index on a tie unrelated to the entries'
// positions.
inline std::vector<Rgb> TiedLattice(uint32_t variant) {
  std::vector<Rgb> colours;
  for (int r = 0; r < 7; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) colours.push_back({40 * r, 40 * g + 2, 40 * b + 3});
    }
  }
  std::shuffle(colours.begin(), colours.end(), std::mt19937(variant));
  for (int i = 0; i < 4; ++i) colours.push_back(colours[static_cast<size_t>(60 * i + 7)]);
  return colours;
}

// Random entries with every channel on the first or the last value of a
// cache cell (a multiple of 4, or one less than one).
inline std::vector<Rgb> OnCellFaces(int count, uint32_t variant) {
  std::vector<Rgb> colours = RandomColours(count, variant);
  std::mt19937 random(variant + 1);
  for (Rgb& c : colours) {
    for (int* channel : {&c.red, &c.green, &c.blue}) {
      *channel = (random() & 1) ? (*channel | 3) : (*channel & ~3);
    }
  }
  return colours;
}

inline std::vector<Rgb> EntriesOf(const EnginePalette& palette) {
  std::vector<Rgb> colours;
  for (int i = 0; i < palette.count && i < ENGINE_MAX_ENTRIES; ++i) {
    colours.push_back({palette.entries[i].red, palette.entries[i].green,
                       palette.entries[i].blue});
  }
  return colours;
}

// The nearest entry by squared distance, the lowest index on a tie; 0 for an
// empty palette.
inline int NearestByBruteForce(const std::vector<Rgb>& palette, int red, int green,
                               int blue) {
  int best = 0;
  long best_distance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    const long dr = palette[i].red - red;
    const long dg = palette[i].green - green;
    const long db = palette[i].blue - blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// What a channel becomes at a source precision, worked out bit by bit: bit i
// from the top of the result is bit (i mod precision) from the top of the
// value.
inline int WidenedByBits(int value, int precision) {
  int out = 0;
  for (int i = 0; i < 8; ++i) {
    const int source_bit = 7 - (i % precision);
    out = (out << 1) | ((value >> source_bit) & 1);
  }
  return out;
}

// Pixels as the engine takes them: blue, green, red.
inline std::vector<uint8_t> PixelBytes(const std::vector<Rgb>& pixels) {
  std::vector<uint8_t> bytes;
  for (const Rgb& p : pixels) {
    bytes.push_back(static_cast<uint8_t>(p.blue));
    bytes.push_back(static_cast<uint8_t>(p.green));
    bytes.push_back(static_cast<uint8_t>(p.red));
  }
  return bytes;
}

// Maps `pixels` in rows of at most ENGINE_MAX_WIDTH through an open job.
inline std::vector<uint8_t> MapAll(EngineHandle job, const std::vector<Rgb>& pixels,
                                   int32_t* code) {
  const std::vector<uint8_t> src = PixelBytes(pixels);
  std::vector<uint8_t> dst(pixels.size());
  *code = ENGINE_OK;
  for (size_t start = 0; start < pixels.size(); start += ENGINE_MAX_WIDTH) {
    size_t width = pixels.size() - start;
    if (width > ENGINE_MAX_WIDTH) width = ENGINE_MAX_WIDTH;
    const int32_t c = EngineMapRow(job, dst.data() + start, src.data() + 3 * start,
                                   static_cast<int32_t>(width));
    if (c != ENGINE_OK) {
      *code = c;
      break;
    }
  }
  return dst;
}

}  // namespace tova32_test

#endif  // TESTS_TOVA32_TEST_SUPPORT_H
