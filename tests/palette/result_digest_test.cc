// The palette subsystem's results held to digests: the palettes chosen for
// the sample pictures (opaque and with alpha) at several colour counts, and
// the index rows of every way of mapping a picture to them (plain and
// selective diffusion, nearest, plain and limited diffusion with alpha).
//
// The digests were taken from the palette search before its three- and
// four-channel halves were written as one; any change to them is a change
// of the bytes users get, which must be deliberate and said.  Each row of
// the table names its picture, its colour count and the way of mapping, so
// a failure says exactly which result moved.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/picture_files.h"
#include "palette/alpha.h"
#include "palette/palette.h"
#include "palette/selective_diffusion.h"

namespace {

using palette::Status;

// FNV-1a, 64 bits: enough to tell any two results apart in practice.
class Digest {
 public:
  void Add(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      value_ ^= bytes[i];
      value_ *= 0x100000001B3ull;
    }
  }
  void AddPalette(const EnginePalette& p) {
    const uint8_t count[4] = {static_cast<uint8_t>(p.count), static_cast<uint8_t>(p.count >> 8),
                              static_cast<uint8_t>(p.count >> 16),
                              static_cast<uint8_t>(p.count >> 24)};
    Add(count, 4);
    for (int i = 0; i < p.count && i < 256; ++i) {
      const uint8_t e[4] = {p.entries[i].red, p.entries[i].green, p.entries[i].blue,
                            p.entries[i].reserved};
      Add(e, 4);
    }
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// A sample read as rows of blue, green, red (and alpha, when it has any),
// the top row first.
struct Sample {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;
  std::vector<uint8_t> bgra;

  palette::Picture Opaque() const {
    palette::Picture p;
    p.first_row = bgr.data();
    p.stride = static_cast<ptrdiff_t>(3 * size_t{width});
    p.width = width;
    p.height = height;
    return p;
  }
  palette::AlphaPicture WithAlpha() const {
    palette::AlphaPicture p;
    p.first_row = bgra.data();
    p.stride = static_cast<ptrdiff_t>(4 * size_t{width});
    p.width = width;
    p.height = height;
    return p;
  }
};

Sample ReadSample(const std::string& name) {
  formats::ReadOptions options;
  options.keep_alpha = true;
  const formats::DecodedPicture decoded =
      formats::ReadPictureFile(std::string(DUVIZA_SAMPLES_DIR) + "/" + name, options);
  const formats::TruePicture& picture = decoded.picture;
  Sample s;
  s.width = picture.width();
  s.height = picture.height();
  for (uint32_t y = 0; y < s.height; ++y) {
    const uint8_t* row = picture.Row(y);
    for (uint32_t x = 0; x < s.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        s.bgr.push_back(row[3 * x + c]);
        s.bgra.push_back(row[3 * x + c]);
      }
      s.bgra.push_back(picture.Alpha(x, y));
    }
  }
  return s;
}

// Tiles `base` to width x height with an alpha of its own that runs through
// every value and leaves a clear band: a picture with alpha whose
// premultiplied colours are too many for the histogram's budget, so that
// the search has to merge them.
Sample Translucent(const Sample& base, uint32_t width, uint32_t height) {
  Sample s;
  s.width = width;
  s.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &base.bgr[3 * (size_t{y % base.height} * base.width + x % base.width)];
      const uint8_t alpha =
          y < 16 ? 0 : static_cast<uint8_t>(1 + (x * 37u + y * 101u + (x ^ y)) % 255u);
      for (int c = 0; c < 3; ++c) s.bgra.push_back(p[c]);
      s.bgra.push_back(alpha);
    }
  }
  return s;
}

struct Rows {
  Digest digest;
  uint32_t next = 0;
  bool in_order = true;
};

void DigestRow(void* user, uint32_t y, const uint8_t* indices, uint32_t width) {
  Rows* rows = static_cast<Rows*>(user);
  if (y != rows->next) rows->in_order = false;
  rows->next = y + 1;
  rows->digest.Add(indices, width);
}

enum class Mapping {
  kNone,        // the palette alone
  kDiffuse,     // DiffusePicture
  kDither,      // DitherPicture at full strength
  kDitherHalf,  // DitherPicture at strength 50
  kAlphaMap,    // MapAlphaPicture
  kAlphaDiffuse,
  kAlphaDither,
  kAlphaDitherHalf,
  kChosenWithAlpha,  // the palette ChooseAlphaPalette chooses for the picture
};

const char* NameOf(Mapping m) {
  switch (m) {
    case Mapping::kNone: return "palette";
    case Mapping::kDiffuse: return "diffuse";
    case Mapping::kDither: return "dither 100";
    case Mapping::kDitherHalf: return "dither 50";
    case Mapping::kAlphaMap: return "alpha nearest";
    case Mapping::kAlphaDiffuse: return "alpha diffuse";
    case Mapping::kAlphaDither: return "alpha dither 100";
    case Mapping::kAlphaDitherHalf: return "alpha dither 50";
    case Mapping::kChosenWithAlpha: return "chosen with alpha";
  }
  return "?";
}

// The digest of one way of mapping `sample` to `chosen`.
uint64_t MappedDigest(const Sample& s, const EnginePalette& chosen, Mapping m) {
  Rows rows;
  palette::Result r;
  switch (m) {
    case Mapping::kNone: {
      Digest d;
      d.AddPalette(chosen);
      return d.value();
    }
    case Mapping::kDiffuse:
      r = palette::DiffusePicture(s.Opaque(), &chosen, 8, DigestRow, &rows);
      break;
    case Mapping::kDither:
      r = palette::DitherPicture(s.Opaque(), &chosen, 8, 100, DigestRow, &rows);
      break;
    case Mapping::kDitherHalf:
      r = palette::DitherPicture(s.Opaque(), &chosen, 8, 50, DigestRow, &rows);
      break;
    case Mapping::kAlphaMap:
      r = palette::MapAlphaPicture(s.WithAlpha(), &chosen, DigestRow, &rows);
      break;
    case Mapping::kAlphaDiffuse:
      r = palette::DiffuseAlphaPicture(s.WithAlpha(), &chosen, DigestRow, &rows);
      break;
    case Mapping::kAlphaDither:
      r = palette::DitherAlphaPicture(s.WithAlpha(), &chosen, 100, DigestRow, &rows);
      break;
    case Mapping::kAlphaDitherHalf:
      r = palette::DitherAlphaPicture(s.WithAlpha(), &chosen, 50, DigestRow, &rows);
      break;
    case Mapping::kChosenWithAlpha: {
      EnginePalette with_alpha;
      EXPECT_EQ(Status::kOk,
                palette::ChooseAlphaPalette(s.WithAlpha(), chosen.count, &with_alpha).status);
      Digest d;
      d.AddPalette(with_alpha);
      return d.value();
    }
  }
  EXPECT_EQ(Status::kOk, r.status);
  EXPECT_TRUE(rows.in_order);
  EXPECT_EQ(s.height, rows.next);
  return rows.digest.value();
}

// How the palette is chosen.
enum class Search {
  kOpaque,        // ChoosePalette, the library's options
  kOpaqueMerged,  // ChoosePalette with a histogram of 4096 cells (merges, rounds over pixels)
  kOpaqueThreads, // ChoosePalette on four threads
  kAlpha,         // ChooseAlphaPalette
};

struct Case {
  const char* sample;  // a file of samples/, or "translucent" (see Translucent)
  Search search;
  int colours;
  // The digest of the palette, then of each mapping in kOpaqueMappings or
  // kAlphaMappings order.
  uint64_t digests[5];
};

const Mapping kOpaqueMappings[4] = {Mapping::kDiffuse, Mapping::kDither, Mapping::kDitherHalf,
                                    Mapping::kChosenWithAlpha};
const Mapping kAlphaMappings[4] = {Mapping::kAlphaMap, Mapping::kAlphaDiffuse,
                                   Mapping::kAlphaDither, Mapping::kAlphaDitherHalf};

// clang-format off
const Case kCases[] = {
#include "result_digests.inc"
};
// clang-format on

const Sample& SampleNamed(const std::string& name) {
  static std::vector<std::pair<std::string, Sample>> cache;
  for (const auto& entry : cache) {
    if (entry.first == name) return entry.second;
  }
  if (name == "translucent") {
    cache.emplace_back(name, Translucent(SampleNamed("astronaut_512.bmp"), 768, 512));
  } else {
    cache.emplace_back(name, ReadSample(name));
  }
  return cache.back().second;
}

std::string Hex(uint64_t v) {
  char text[24];
  snprintf(text, sizeof text, "0x%016llXull", static_cast<unsigned long long>(v));
  return text;
}

TEST(ResultDigests, PalettesAndIndicesAreUnchanged) {
  for (const Case& k : kCases) {
    const Sample& s = SampleNamed(k.sample);
    const std::string name = std::string(k.sample) + " at " + std::to_string(k.colours);
    SCOPED_TRACE(name);
    ASSERT_GT(s.width, 0u);
    EnginePalette chosen;
    palette::Result r;
    palette::ChooseOptions options;
    palette::ChooseStats stats;
    switch (k.search) {
      case Search::kOpaque:
        r = palette::ChoosePalette(s.Opaque(), k.colours, &chosen);
        break;
      case Search::kOpaqueMerged:
        options.histogram_cells = 4096;
        r = palette::ChoosePalette(s.Opaque(), k.colours, &chosen, palette::Progress(), options,
                                   &stats);
        // The case is there for the merged path: it must take it.
        EXPECT_LT(stats.histogram_bits, 8);
        break;
      case Search::kOpaqueThreads:
        options.threads = 4;
        r = palette::ChoosePalette(s.Opaque(), k.colours, &chosen, palette::Progress(), options);
        break;
      case Search::kAlpha:
        r = palette::ChooseAlphaPalette(s.WithAlpha(), k.colours, &chosen, palette::Progress(),
                                        &stats);
        if (std::string(k.sample) == "translucent" && k.colours > 1) {
          EXPECT_LT(stats.histogram_bits, 8);
        }
        break;
    }
    ASSERT_EQ(Status::kOk, r.status);
    const Mapping* mappings = k.search == Search::kAlpha ? kAlphaMappings : kOpaqueMappings;
    uint64_t got[5];
    {
      Digest d;
      d.AddPalette(chosen);
      got[0] = d.value();
    }
    for (int i = 0; i < 4; ++i) got[i + 1] = MappedDigest(s, chosen, mappings[i]);
    std::string row = std::string("{\"") + k.sample + "\", Search::k" +
                      (k.search == Search::kOpaque          ? "Opaque"
                       : k.search == Search::kOpaqueMerged  ? "OpaqueMerged"
                       : k.search == Search::kOpaqueThreads ? "OpaqueThreads"
                                                            : "Alpha") +
                      ", " + std::to_string(k.colours) + ", {";
    for (int i = 0; i < 5; ++i) row += Hex(got[i]) + (i < 4 ? ", " : "}},");
    EXPECT_EQ(k.digests[0], got[0]) << "the palette moved; now " << row;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(k.digests[i + 1], got[i + 1]) << NameOf(mappings[i]) << " moved; now " << row;
    }
  }
}

}  // namespace
