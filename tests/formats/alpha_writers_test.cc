// The writers with alpha: a result's entries that are not opaque moved to
// the front at every depth with the pixels unchanged, so an indexed PNG's
// tRNS chunk holds just those; a GIF's one transparent index for every
// entry below half opacity; a BMP's colour table flattened on white.

#include <gtest/gtest.h>

#include <vector>

#include "formats/bmp_io.h"
#include "formats/indexed_rows.h"
#include "formats/picture.h"
#include "tests/formats/test_files.h"

namespace format_test {
namespace {

// Gives each alpha its own palette entry and spreads the indices over the picture. Red wraps past
// 255 in the longer tables, but blue, i * 3, stays distinct up to entry 85, so no two entries here
// share a colour and a wrongly renumbered pixel shows as a wrong colour. The alphas must not be
// empty, since the index is taken modulo their count.
formats::IndexedPicture WithAlphas(uint32_t width, uint32_t height, const std::vector<uint8_t>& alphas) {
  std::vector<formats::Rgb> palette;
  for (size_t i = 0; i < alphas.size(); ++i)
    palette.push_back(formats::Rgb{static_cast<uint8_t>(10 + i * 40), static_cast<uint8_t>(200 - i * 9),
                                static_cast<uint8_t>(i * 3)});
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * 7 + y * 3) % alphas.size());
  formats::IndexedPicture p(formats::IndexedDib(width, height, palette, indices), "test");
  p.SetAlphas(alphas);
  return p;
}

TEST(AlphaWriters, TranslucentEntriesComeFirstWithThePixelsUnchanged) {
  struct Case {
    const char* name;
    std::vector<uint8_t> alphas;
    size_t translucent;
  };
  const Case kCases[] = {
      {"2 entries, 1 bit", {255, 0}, 1},
      {"5 entries, 4 bits", {255, 128, 255, 0, 7}, 3},
      {"16 entries, 4 bits, all opaque but the last", {255, 255, 255, 255, 255, 255, 255, 255,
                                                       255, 255, 255, 255, 255, 255, 255, 1}, 1},
      {"20 entries, 8 bits", {0, 255, 255, 64, 255, 255, 255, 255, 255, 255,
                              255, 255, 200, 255, 255, 255, 255, 255, 255, 9}, 4},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const formats::IndexedPicture p = WithAlphas(13, 5, k.alphas);
    EXPECT_EQ(k.translucent, formats::TranslucentEntries(p));
    const formats::IndexedPicture q = formats::TranslucentFirst(p);
    ASSERT_EQ(p.palette().size(), q.palette().size());
    // The number of entries stays the same, so moving them must not change the depth.
    EXPECT_EQ(p.bits(), q.bits());
    // With alphas 255, 128, 255, 0, 7 the count is 3, so new entries 0 to 2 must be below 255 and
    // entries 3 and 4 opaque.
    for (size_t i = 0; i < q.alphas().size(); ++i) EXPECT_EQ(i < k.translucent, q.alphas()[i] != 255) << i;
    for (uint32_t y = 0; y < p.height(); ++y)
      for (uint32_t x = 0; x < p.width(); ++x) {
        // Colours are compared, not indices, because moving entries renumbers the pixels.
        ASSERT_EQ(p.ColorAt(x, y), q.ColorAt(x, y)) << x << "," << y;
        ASSERT_EQ(p.AlphaOf(p.Index(x, y)), q.AlphaOf(q.Index(x, y))) << x << "," << y;
      }
  }
}

TEST(AlphaWriters, GifRowsUseOneTransparentIndexAndBmpTablesAreFlattened) {
  struct Case {
    const char* name;
    std::vector<uint8_t> alphas;
    int transparent;  // the GIF's transparent index, -1 for none
    bool rounds;      // partial alpha for the GIF to round
  };
  // The limit is 128: 127 counts as clear, 128 does not. With 200, 127, 255, 3 entries 1 and 3 are
  // both clear and share the lower index, 1. Alphas of just 0 and 255 need no rounding.
  const Case kCases[] = {
      {"opaque", {255, 255, 255}, -1, false},
      {"one clear entry", {255, 0, 255}, 1, false},
      {"two entries below half", {200, 127, 255, 3}, 1, true},
      {"only partial above half", {255, 128, 254}, -1, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const formats::IndexedPicture p = WithAlphas(11, 4, k.alphas);
    EXPECT_EQ(k.transparent, formats::GifTransparentIndex(p));
    EXPECT_EQ(k.rounds, formats::GifRoundsAlpha(p));
    std::vector<uint8_t> row(p.width() + 8);
    for (uint32_t y = 0; y < p.height(); ++y) {
      formats::UnpackGifRow(p, y, row.data());
      for (uint32_t x = 0; x < p.width(); ++x) {
        const bool clear = p.AlphaOf(p.Index(x, y)) < 128;
        // The cases with -1 have no alpha below 128, so -1 is not the expected value of any pixel.
        EXPECT_EQ(clear ? static_cast<uint32_t>(k.transparent) : p.Index(x, y), row[x]) << x << "," << y;
      }
    }
    const formats::IndexedPicture flat = p.Flattened(formats::Rgb{255, 255, 255});
    EXPECT_FALSE(flat.has_alpha());
    for (size_t i = 0; i < p.palette().size(); ++i) {
      const uint32_t a = k.alphas[i];
      const formats::Rgb c = p.palette()[i];
      // Blends on white, adding 127 to round to nearest. Red 50 at alpha 127 gives (6350 + 32640 +
      // 127) / 255 = 153; alpha 0 gives 255, and alpha 255 leaves the colour as it was.
      const formats::Rgb want{static_cast<uint8_t>((c.red * a + 255 * (255 - a) + 127) / 255),
                           static_cast<uint8_t>((c.green * a + 255 * (255 - a) + 127) / 255),
                           static_cast<uint8_t>((c.blue * a + 255 * (255 - a) + 127) / 255)};
      EXPECT_EQ(want, flat.palette()[i]) << i;
    }
  }
}

}  // namespace
}  // namespace format_test
