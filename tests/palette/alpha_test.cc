// Palettes with alpha: the premultiplied arithmetic, the exact search held
// to a brute-force reference, choosing and mapping.
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "palette/alpha.h"
#include "palette/alpha_colour.h"
#include "palette/alpha_search.h"
#include "palette/lloyd.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"
#include "tests/palette/test_pictures.h"

namespace palette_test {
namespace {

using palette::AlphaPicture;
using palette::Premultiplied;
using palette::Rgba;
using palette::Status;

// Arguments come in the order red, green, blue, alpha and are cut to eight bits, so callers keep
// them within 0 to 255. The result also serves as a Premultiplied value in the round-trip test,
// where the channels must not exceed the alpha.
Rgba Colour(int r, int g, int b, int a) {
  Rgba c;
  c.v[0] = static_cast<uint8_t>(r);
  c.v[1] = static_cast<uint8_t>(g);
  c.v[2] = static_cast<uint8_t>(b);
  c.v[3] = static_cast<uint8_t>(a);
  return c;
}

// Pixels blue, green, red, alpha, rows `extra` bytes apart beyond their own.
class AlphaRaster {
 public:
  // With the default 3 extra bytes the stride is no multiple of four: a width of 23 gives 4 × 23 +
  // 3 = 95. Code that steps by the row's own length instead of the stride lands in the 0xEE
  // filling. The one byte added at the end keeps the vector from being empty when the height is 0.
  AlphaRaster(uint32_t width, uint32_t height, uint32_t extra = 3)
      : width_(width), height_(height), stride_(size_t{4} * width + extra),
        bytes_(stride_ * height + 1, 0xEE) {}
  // Red and blue trade places here, because Rgba holds red first and the raster holds blue first.
  // There is no bounds check, so x and y must lie inside the picture.
  void Set(uint32_t x, uint32_t y, const Rgba& c) {
    uint8_t* p = &bytes_[y * stride_ + 4 * size_t{x}];
    p[0] = c.v[2];
    p[1] = c.v[1];
    p[2] = c.v[0];
    p[3] = c.v[3];
  }
  Rgba Get(uint32_t x, uint32_t y) const { return palette::FromBgra(&bytes_[y * stride_ + 4 * size_t{x}]); }
  // The view borrows the raster's bytes, so the raster must outlive it. The stride is positive and
  // the first row is row 0 of the vector.
  AlphaPicture View() const {
    AlphaPicture p;
    p.first_row = bytes_.data();
    p.stride = static_cast<ptrdiff_t>(stride_);
    p.width = width_;
    p.height = height_;
    return p;
  }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  uint32_t width_, height_;
  // This must stay declared before bytes_: members are initialised in the order of declaration,
  // and the size of bytes_ is worked out from stride_.
  size_t stride_;
  std::vector<uint8_t> bytes_;
};

// A photograph-like picture under a round mask: opaque inside the rim of
// `rim` pixels, clear beyond it (the clear pixels keep their colour), and
// on the rim the alpha `rim_alpha(into, across)` gives, `into` running from
// 0 at the rim's inner edge to `across` at its outer one (squared radii).
template <typename RimAlpha>
AlphaRaster RoundMasked(uint32_t size, uint32_t variant, int rim, RimAlpha rim_alpha) {
  const Raster photo = PhotoLike(size, size, variant);
  AlphaRaster out(size, size);
  const int c = static_cast<int>(size) / 2;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const int dx = static_cast<int>(x) - c, dy = static_cast<int>(y) - c;
      const int d2 = dx * dx + dy * dy;
      const int inner = (c - rim) * (c - rim), outer = c * c;
      const int a = d2 <= inner ? 255 : d2 >= outer ? 0 : rim_alpha(d2 - inner, outer - inner);
      const Rgb p = photo.Get(x, y);
      out.Set(x, y, Colour(p.red, p.green, p.blue, a));
    }
  }
  return out;
}

// A soft round mask: clear corners, a translucent rim fading from opaque to
// clear, an opaque middle.
AlphaRaster SoftDisc(uint32_t size, uint32_t variant) {
  return RoundMasked(size, variant, 6,
                     [](int into, int across) { return 255 * (across - into) / across; });
}

// The alpha of an entry travels in the quad's reserved field. Entries keep the palette's order, so
// an index from a mapping can be used directly on the returned vector.
std::vector<Rgba> EntriesWithAlpha(const EnginePalette& p) {
  std::vector<Rgba> out;
  for (int i = 0; i < p.count; ++i) {
    const EngineRgbQuad& q = p.entries[i];
    out.push_back(Colour(q.red, q.green, q.blue, q.reserved));
  }
  return out;
}

struct Rows {
  std::vector<std::vector<uint8_t>> rows;
};
// The row callback for the mapping calls, whose user pointer must be a Rows. It copies the
// indices, so nothing depends on the caller's buffer after the return, and it files them by y, so
// rows may arrive in any order; a row never delivered stays empty or absent.
void Collect(void* user, uint32_t y, const uint8_t* indices, uint32_t width) {
  Rows& r = *static_cast<Rows*>(user);
  if (r.rows.size() <= y) r.rows.resize(y + 1);
  r.rows[y].assign(indices, indices + width);
}

// The nearest entry by the rule written out plainly: least premultiplied
// distance, then least straight distance, then lowest index; clear pixels
// to the first clear entry.
int NearestByBruteForce(const std::vector<Rgba>& palette, const Rgba& c) {
  // Only a palette with a clear entry answers here. Without one, a clear pixel falls through to
  // the distance rule below like any other colour.
  if (c.alpha() == 0) {
    for (size_t i = 0; i < palette.size(); ++i) {
      if (palette[i].alpha() == 0) return static_cast<int>(i);
    }
  }
  const Premultiplied pc = palette::Premultiply(c);
  // The -1 makes the first entry win unconditionally, so bd and bs need no starting maximum. An
  // empty palette returns -1.
  int best = -1;
  uint32_t bd = 0, bs = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t d = palette::SquaredDistance(palette::Premultiply(palette[i]), pc);
    const uint32_t s = palette::PlainDistance(palette[i], c);
    // Both comparisons are strict, so an entry equal in both distances does not replace an earlier
    // one; that is what gives the lowest index.
    if (best < 0 || d < bd || (d == bd && s < bs)) {
      best = static_cast<int>(i);
      bd = d;
      bs = s;
    }
  }
  return best;
}

// A linear congruential generator modulo 2^32. Its low bits repeat after short periods (the lowest
// merely alternates), so the bottom eight are dropped before callers take small remainders such as
// % 4. The same seed gives the same sequence.
uint32_t Random(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

TEST(AlphaColour, UnpremultiplyingThenPremultiplyingGivesTheSameColourBack) {
  // Every premultiplied value of every alpha: the palette's entry must stand
  // for exactly the centre it was taken from.
  for (int a = 1; a < 256; ++a) {
    // A premultiplied channel cannot exceed its alpha, so c stops at a, and the other two
    // channels, a - c and c / 2, stay within it as well. For a = 3 and c = 2 the colour is (2, 1,
    // 1, 3).
    for (int c = 0; c <= a; ++c) {
      const Premultiplied p = Colour(c, a - c, c / 2, a);
      const Premultiplied back = palette::Premultiply(palette::Unpremultiply(p));
      ASSERT_EQ(p, back) << "alpha " << a << ", value " << c;
    }
  }
  // Alpha 0 is left out of the loop because there is nothing to divide by; the all-zero colour
  // must simply stay as it is.
  EXPECT_EQ(Colour(0, 0, 0, 0), palette::Unpremultiply(Colour(0, 0, 0, 0)));
}

TEST(AlphaSearch, AgreesWithBruteForce) {
  struct Case {
    const char* name;
    int entries;
    bool faint;  // entries and colours of low alpha, where ties abound
    uint32_t seed;
  };
  const Case kCases[] = {
      {"one entry", 1, false, 1},
      {"16 entries", 16, false, 2},
      {"256 entries", 256, false, 3},
      {"256 faint entries", 256, true, 4},
      {"40 faint entries", 40, true, 5},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    uint32_t state = k.seed;
    std::vector<Rgba> entries;
    for (int i = 0; i < k.entries; ++i) {
      // Faint entries have alpha 0 to 3, and a premultiplied channel has only alpha + 1 possible
      // values. That makes 1 + 8 + 27 + 64 = 100 distinct premultiplied colours, so 256 faint
      // entries must contain equal ones, and the later tie rules decide.
      const int a = k.faint ? static_cast<int>(Random(&state) % 4) : static_cast<int>(Random(&state) % 256);
      entries.push_back(Colour(Random(&state) % 256, Random(&state) % 256, Random(&state) % 256, a));
    }
    palette::AlphaSearch search;
    search.Init(entries.data(), k.entries);
    for (int n = 0; n < 4000; ++n) {
      // Faint queries reach alpha 5, above the highest entry alpha of 3, so some of them have no
      // entry of their own alpha to settle on.
      const int a = k.faint ? static_cast<int>(Random(&state) % 6) : static_cast<int>(Random(&state) % 256);
      const Rgba c = Colour(Random(&state) % 256, Random(&state) % 256, Random(&state) % 256, a);
      // The search takes the straight colour beside the premultiplied one, since the second tie
      // rule measures straight distance, which the premultiplied value alone no longer tells. The
      // index itself is compared, not just the distance, so the tie order is checked too.
      ASSERT_EQ(NearestByBruteForce(entries, c), search.Nearest(palette::Premultiply(c), &c));
    }
  }
}

TEST(ChooseAlphaPalette, AnOpaquePictureGetsThePaletteOfItsColours) {
  struct Case {
    const char* name;
    uint32_t width, height, variant;
    int colours;
  };
  const Case kCases[] = {
      {"photo, 256", 120, 90, 1, 256},
      {"photo, 16", 64, 64, 2, 16},
      {"photo, 1", 30, 30, 3, 1},
      {"one row, 64", 300, 1, 4, 64},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const Raster photo = PhotoLike(k.width, k.height, k.variant);
    AlphaRaster rgba(k.width, k.height);
    for (uint32_t y = 0; y < k.height; ++y) {
      for (uint32_t x = 0; x < k.width; ++x) {
        const Rgb p = photo.Get(x, y);
        // At alpha 255 premultiplying changes nothing, so both choosers see the same colours and
        // must agree entry by entry, order included.
        rgba.Set(x, y, Colour(p.red, p.green, p.blue, 255));
      }
    }
    EnginePalette plain, with_alpha;
    ASSERT_EQ(Status::kOk, palette::ChoosePalette(photo.View(), k.colours, &plain).status);
    ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(rgba.View(), k.colours, &with_alpha).status);
    ASSERT_EQ(plain.count, with_alpha.count);
    for (int i = 0; i < plain.count; ++i) {
      EXPECT_EQ(plain.entries[i].red, with_alpha.entries[i].red);
      EXPECT_EQ(plain.entries[i].green, with_alpha.entries[i].green);
      EXPECT_EQ(plain.entries[i].blue, with_alpha.entries[i].blue);
      EXPECT_EQ(255, with_alpha.entries[i].reserved);
    }
  }
}

TEST(ChooseAlphaPalette, FewColoursComeBackExactlyAndMapToThemselves) {
  struct Case {
    const char* name;
    std::vector<Rgba> colours;
    int asked;
  };
  const Case kCases[] = {
      {"one translucent colour", {Colour(10, 200, 30, 128)}, 1},
      {"faint colours that premultiply alike",
       {Colour(255, 0, 0, 1), Colour(0, 0, 255, 1), Colour(0, 255, 0, 1), Colour(9, 9, 9, 255)},
       4},
      {"clear, translucent and opaque",
       {Colour(0, 0, 0, 0), Colour(255, 255, 255, 64), Colour(255, 255, 255, 192),
        Colour(20, 40, 60, 255)},
       4},
      {"12 colours, 200 asked",
       {Colour(1, 2, 3, 4), Colour(1, 2, 3, 5), Colour(1, 2, 4, 4), Colour(250, 2, 3, 40),
        Colour(0, 0, 0, 255), Colour(255, 255, 255, 255), Colour(128, 128, 128, 128),
        Colour(128, 128, 128, 127), Colour(0, 0, 0, 0), Colour(77, 1, 200, 99),
        Colour(7, 7, 7, 7), Colour(70, 70, 70, 70)},
       200},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    AlphaRaster raster(23, 11);
    uint32_t state = 7;
    for (uint32_t y = 0; y < raster.height(); ++y) {
      for (uint32_t x = 0; x < raster.width(); ++x) {
        // The first pixels take each colour once, in order, and the rest are drawn at random. The
        // raster has 23 × 11 = 253 pixels, more than the longest list, so no colour can be missing
        // from the picture.
        const size_t i = (y * raster.width() + x) < k.colours.size()
                             ? y * raster.width() + x
                             : Random(&state) % k.colours.size();
        raster.Set(x, y, k.colours[i]);
      }
    }
    EnginePalette chosen;
    ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(raster.View(), k.asked, &chosen).status);
    std::vector<Rgba> want = k.colours;
    std::vector<Rgba> got = EntriesWithAlpha(chosen);
    const auto by_packed = [](const Rgba& a, const Rgba& b) { return a.Packed() < b.Packed(); };
    std::sort(want.begin(), want.end(), by_packed);
    // Only the wanted list is sorted, so the palette itself must come out in ascending Packed()
    // order. The four-iterator form also compares lengths: asking for 200 colours of a 12-colour
    // picture must give exactly 12 entries.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()));
    Rows rows;
    ASSERT_EQ(Status::kOk, palette::MapAlphaPicture(raster.View(), &chosen, Collect, &rows).status);
    for (uint32_t y = 0; y < raster.height(); ++y) {
      for (uint32_t x = 0; x < raster.width(); ++x) {
        // Mapping must tell apart even colours that nearly coincide once premultiplied: (1, 2, 3,
        // 4) and (1, 2, 4, 4) differ in blue by 4/255, under 0.02, which leaves the straight
        // distance to separate them.
        ASSERT_EQ(raster.Get(x, y), got[rows.rows[y][x]]) << x << "," << y;
      }
    }
  }
}

// Every clear pixel, whatever its colour, goes to one clear entry; and the
// entries come out clear and translucent first.
TEST(ChooseAlphaPalette, ClearPixelsShareOneClearEntry) {
  struct Case {
    const char* name;
    int colours;
    bool dither;
  };
  const Case kCases[] = {
      {"256 colours, nearest", 256, false},
      {"16 colours, nearest", 16, false},
      {"16 colours, diffused", 16, true},
      {"2 colours, diffused", 2, true},
      {"1 colour", 1, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    AlphaRaster disc = SoftDisc(64, 3);
    EnginePalette chosen;
    ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(disc.View(), k.colours, &chosen).status);
    ASSERT_GE(chosen.count, 1);
    ASSERT_LE(chosen.count, k.colours);
    const std::vector<Rgba> entries = EntriesWithAlpha(chosen);
    int clear = 0;
    for (const Rgba& e : entries) clear += e.alpha() == 0;
    EXPECT_EQ(1, clear);
    // The clear entry is all zero although the disc's clear pixels carry the photograph's colours.
    // It counts towards the number asked for, so with 1 colour it is the whole palette.
    EXPECT_EQ(Colour(0, 0, 0, 0), entries[0]);
    for (size_t i = 1; i < entries.size(); ++i) {
      EXPECT_LE(entries[i - 1].alpha(), entries[i].alpha());
    }
    Rows rows;
    const palette::Result r =
        k.dither ? palette::DiffuseAlphaPicture(disc.View(), &chosen, Collect, &rows)
                 : palette::MapAlphaPicture(disc.View(), &chosen, Collect, &rows);
    ASSERT_EQ(Status::kOk, r.status);
    for (uint32_t y = 0; y < disc.height(); ++y) {
      for (uint32_t x = 0; x < disc.width(); ++x) {
        if (disc.Get(x, y).alpha() == 0) {
          // This holds for diffusion too: error carried over from translucent neighbours must not
          // move a clear pixel off entry 0.
          ASSERT_EQ(0, rows.rows[y][x]) << x << "," << y;
        }
      }
    }
  }
}

// A flat half-clear colour among many others keeps its alpha: its own entry
// is half clear, and diffusion over it keeps the mean alpha.
TEST(ChooseAlphaPalette, AHalfClearFlatColourMapsToAHalfClearEntry) {
  struct Case {
    const char* name;
    int colours;
    bool dither;
    int slack;  // nearest: how far the entry's premultiplied channels may be
  };
  // With 16 colours the flat colour's entry is shared with a few pixels of
  // the disc, which may move its mean by a value.
  const Case kCases[] = {
      {"64 colours, nearest", 64, false, 0},
      {"16 colours, nearest", 16, false, 1},
      {"16 colours, diffused", 16, true, 0},
  };
  const Rgba flat = Colour(200, 100, 50, 128);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    AlphaRaster picture = SoftDisc(80, 5);
    // The flat colour replaces the bottom 30 of 80 rows, 2400 of the 6400 pixels, and cuts off the
    // lower part of the disc.
    for (uint32_t y = 50; y < 80; ++y) {
      for (uint32_t x = 0; x < 80; ++x) picture.Set(x, y, flat);
    }
    EnginePalette chosen;
    ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(picture.View(), k.colours, &chosen).status);
    const std::vector<Rgba> entries = EntriesWithAlpha(chosen);
    Rows rows;
    const palette::Result r =
        k.dither ? palette::DiffuseAlphaPicture(picture.View(), &chosen, Collect, &rows)
                 : palette::MapAlphaPicture(picture.View(), &chosen, Collect, &rows);
    ASSERT_EQ(Status::kOk, r.status);
    uint64_t alpha_sum = 0, n = 0;
    // The first two flat rows and two columns at each side are left out, so the border with the
    // disc and the picture's edges do not count. That leaves 28 × 76 = 2128 pixels.
    for (uint32_t y = 52; y < 80; ++y) {
      for (uint32_t x = 2; x < 78; ++x) {
        const Rgba e = entries[rows.rows[y][x]];
        // Nearest: an entry of the same alpha that shows what the colour
        // shows, to within the slack.
        if (!k.dither) {
          EXPECT_EQ(flat.alpha(), e.alpha()) << x << "," << y;
          const Premultiplied want = palette::Premultiply(flat), got = palette::Premultiply(e);
          for (int c = 0; c < 3; ++c) EXPECT_NEAR(want.v[c], got.v[c], k.slack) << x << "," << y;
        }
        alpha_sum += e.alpha();
        ++n;
      }
    }
    // For diffusion this is the only check on the indices: single pixels may take entries of other
    // alphas as long as the mean stays within 1 of 128.
    EXPECT_NEAR(128.0, static_cast<double>(alpha_sum) / static_cast<double>(n), 1.0);
  }
}

// Limited diffusion: strength 0 is nearest mapping, full strength differs
// from it and from plain diffusion, and a strength beyond 100 is refused.
TEST(DitherAlphaPicture, StrengthRunsFromNearestMappingToLimitedDiffusion) {
  struct Case {
    const char* name;
    int strength;
    Status status;
    bool like_nearest;
  };
  const Case kCases[] = {
      {"strength 0", 0, Status::kOk, true},
      {"strength 100", 100, Status::kOk, false},
      {"strength 101", 101, Status::kBadArgument, false},
      {"strength -1", -1, Status::kBadArgument, false},
  };
  const AlphaRaster disc = SoftDisc(40, 7);
  EnginePalette chosen;
  ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(disc.View(), 12, &chosen).status);
  Rows nearest, plain;
  ASSERT_EQ(Status::kOk, palette::MapAlphaPicture(disc.View(), &chosen, Collect, &nearest).status);
  ASSERT_EQ(Status::kOk, palette::DiffuseAlphaPicture(disc.View(), &chosen, Collect, &plain).status);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Rows rows;
    const palette::Result r = palette::DitherAlphaPicture(disc.View(), &chosen, k.strength, Collect, &rows);
    ASSERT_EQ(k.status, r.status);
    if (r.status != Status::kOk) continue;
    EXPECT_EQ(k.like_nearest, rows.rows == nearest.rows);
    // Both accepted strengths are held against plain diffusion, so strength 0 must differ from it
    // as well as equal the nearest mapping.
    EXPECT_NE(plain.rows, rows.rows);
  }
}

TEST(ChooseAlphaPalette, RefusesBadArgumentsAndLeavesThePaletteAlone) {
  AlphaRaster disc = SoftDisc(16, 1);
  AlphaPicture no_rows = disc.View();
  no_rows.first_row = nullptr;
  AlphaPicture empty = disc.View();
  // Zero width with the row pointer still set is a valid request that yields no entries, unlike a
  // null row pointer in a picture that has a size.
  empty.width = 0;
  struct Case {
    const char* name;
    AlphaPicture picture;
    int colours;
    bool out;
    Status status;
    int count;  // entries on kOk
  };
  const Case kCases[] = {
      {"no colours", disc.View(), 0, true, Status::kBadArgument, 0},
      {"257 colours", disc.View(), 257, true, Status::kBadArgument, 0},
      {"no palette record", disc.View(), 16, false, Status::kBadArgument, 0},
      {"no rows", no_rows, 16, true, Status::kBadArgument, 0},
      {"an empty picture", empty, 16, true, Status::kOk, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    EnginePalette out;
    // A known filling shows whether a refused call wrote to the record: an untouched count reads
    // back as 0x5A5A5A5A. An accepted call must overwrite it, even with 0.
    memset(&out, 0x5A, sizeof out);
    const palette::Result r =
        palette::ChooseAlphaPalette(k.picture, k.colours, k.out ? &out : nullptr);
    EXPECT_EQ(k.status, r.status);
    if (k.status == Status::kOk) {
      EXPECT_EQ(k.count, out.count);
    } else {
      EXPECT_EQ(0x5A5A5A5A, out.count);
    }
  }
}

// A picture with more translucent colours than the histogram holds: its
// cells merge.  The error the search reports is that of the pixels with all
// of a cell's on one centre, so the nearest mapping of every pixel, worked
// out here by brute force, can only be as good or better; and a palette of
// that many colours leaves some error on such a picture.
TEST(ChooseAlphaPalette, MergedColoursReportAnErrorTheNearestMappingCanOnlyLower) {
  struct Case {
    const char* name;
    uint32_t width, height;
    int colours;
  };
  const Case kCases[] = {
      {"noise 640 x 480 at 64", 640, 480, 64},
      {"noise 600 x 500 at 16", 600, 500, 16},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const Raster colours = Noise(k.width, k.height, 7);
    const Raster alphas = Noise(k.width, k.height, 8);
    AlphaRaster picture(k.width, k.height);
    for (uint32_t y = 0; y < k.height; ++y) {
      for (uint32_t x = 0; x < k.width; ++x) {
        const Rgb c = colours.Get(x, y);
        // No clear pixels: every pixel is counted by the search.
        picture.Set(x, y, Colour(c.red, c.green, c.blue, 1 + alphas.Get(x, y).red % 255));
      }
    }
    EnginePalette chosen;
    palette::ChooseStats stats;
    ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(picture.View(), k.colours, &chosen,
                                                       palette::Progress(), &stats)
                               .status);
    EXPECT_LT(stats.histogram_bits, 8);
    const std::vector<Rgba> entries = EntriesWithAlpha(chosen);
    ASSERT_EQ(static_cast<size_t>(k.colours), entries.size());
    uint64_t nearest_error = 0;
    for (uint32_t y = 0; y < k.height; ++y) {
      for (uint32_t x = 0; x < k.width; ++x) {
        const Premultiplied p = palette::Premultiply(picture.Get(x, y));
        uint32_t best = 0xFFFFFFFFu;
        for (const Rgba& e : entries) {
          const uint32_t d = palette::SquaredDistance(p, palette::Premultiply(e));
          if (d < best) best = d;
        }
        nearest_error += best;
      }
    }
    EXPECT_LE(nearest_error, stats.error);
    EXPECT_GT(stats.error, 0u);
  }
}

// The round over the pixels in the colour space with alpha (the search
// itself runs none, alpha_choose.cc says why; it is one option away): the
// pixels that show are measured on the centre MapAlphaPicture sends them
// to, the clear ones left out, and each centre moves to the mean of its
// pixels.  Both errors are worked out here from the pixels themselves.
TEST(RefineOnPixels, WithAlphaMeasuresTheNearestMappingAndTheMovedCentres) {
  struct Case {
    const char* name;
    uint32_t size, variant;
    int centres;
  };
  const Case kCases[] = {
      {"disc 48, 8 centres", 48, 1, 8},
      {"disc 64, 3 centres", 64, 2, 3},
      {"disc 40, 1 centre", 40, 3, 1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const AlphaRaster disc = SoftDisc(k.size, k.variant);
    // The first distinct colours that show, in row order, as the centres.
    palette::AlphaCentres centres;
    for (uint32_t y = 0; y < k.size && centres.count < k.centres; ++y) {
      for (uint32_t x = 0; x < k.size && centres.count < k.centres; ++x) {
        const Rgba c = disc.Get(x, y);
        Rgba* end = centres.colour + centres.count;
        if (c.alpha() > 0 && std::find(centres.colour, end, c) == end) {
          centres.colour[centres.count++] = c;
        }
      }
    }
    ASSERT_EQ(k.centres, centres.count);
    EnginePalette before = {};
    before.count = centres.count;
    for (int i = 0; i < centres.count; ++i) {
      before.entries[i] = {centres.colour[i].v[2], centres.colour[i].v[1], centres.colour[i].v[0],
                           centres.colour[i].v[3]};
    }
    Rows mapped;
    ASSERT_EQ(Status::kOk, palette::MapAlphaPicture(disc.View(), &before, Collect, &mapped).status);

    const palette::AlphaCentres start = centres;
    palette::WorkMemory memory;
    palette::ProgressMeter meter{palette::Progress()};
    const palette::ProgressSpan span = {&meter, 0, 100};
    const palette::RefineOutcome out =
        palette::RefineOnPixels(disc.View(), 1, &memory, span, &centres);
    ASSERT_EQ(Status::kOk, out.result.status);
    EXPECT_EQ(1, out.rounds);
    ASSERT_EQ(start.count, centres.count);

    uint64_t start_error = 0, moved_error = 0;
    for (uint32_t y = 0; y < k.size; ++y) {
      for (uint32_t x = 0; x < k.size; ++x) {
        const Rgba c = disc.Get(x, y);
        if (c.alpha() == 0) continue;
        const Premultiplied p = palette::Premultiply(c);
        const int e = mapped.rows[y][x];
        start_error += palette::SquaredDistance(p, palette::Premultiply(start.colour[e]));
        moved_error += palette::SquaredDistance(p, palette::Premultiply(centres.colour[e]));
      }
    }
    EXPECT_EQ(start_error, out.start_error);
    EXPECT_EQ(moved_error, out.error);
    EXPECT_LT(out.error, out.start_error);  // these centres are far from their means
  }
}

// An icon: opaque photograph-like colours with an antialiased rim whose
// alpha runs from 254 down to `rim_low`, clear beyond it.
AlphaRaster Icon(uint32_t size, int rim_low, uint32_t variant) {
  return RoundMasked(size, variant, 3, [rim_low](int into, int across) {
    return 254 - (254 - rim_low) * into / across;
  });
}

// An opaque pixel comes back opaque wherever the palette serves mostly
// opaque pixels with an entry: no entry that is not opaque serves more
// opaque pixels than others (the means of such groups came out at alpha
// 253 or 254 and turned every opaque pixel of theirs see-through).
TEST(ChooseAlphaPalette, AnEntryOfMostlyOpaquePixelsIsOpaque) {
  struct Case {
    const char* name;
    AlphaRaster picture;
    int colours;
    bool perceptual;
  };
  const Case kCases[] = {
      {"near-opaque rim, 16 colours", Icon(96, 235, 1), 16, false},
      {"near-opaque rim, 16 colours, for the eye", Icon(96, 235, 1), 16, true},
      {"near-opaque rim, 64 colours", Icon(128, 245, 2), 64, false},
      {"soft rim, 16 colours", SoftDisc(96, 3), 16, false},
      {"soft rim, 8 colours, for the eye", SoftDisc(80, 4), 8, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    EnginePalette chosen;
    ASSERT_EQ(Status::kOk, palette::ChooseAlphaPalette(k.picture.View(), k.colours, &chosen,
                                                       palette::Progress(), nullptr, k.perceptual)
                               .status);
    const std::vector<Rgba> entries = EntriesWithAlpha(chosen);
    std::vector<uint64_t> opaque(entries.size()), other(entries.size());
    uint64_t opaque_pixels = 0, opaque_lost = 0;
    for (uint32_t y = 0; y < k.picture.height(); ++y) {
      for (uint32_t x = 0; x < k.picture.width(); ++x) {
        const Rgba c = k.picture.Get(x, y);
        if (c.alpha() == 0) continue;
        const int e = NearestByBruteForce(entries, c);
        (c.alpha() == 255 ? opaque : other)[e]++;
        if (c.alpha() == 255) {
          ++opaque_pixels;
          if (entries[e].alpha() != 255) ++opaque_lost;
        }
      }
    }
    for (size_t e = 0; e < entries.size(); ++e) {
      if (entries[e].alpha() == 255 || entries[e].alpha() == 0) continue;
      EXPECT_LE(opaque[e], other[e]) << "entry " << e << " alpha " << int{entries[e].alpha()};
    }
    EXPECT_GT(opaque_pixels, 0u);
    EXPECT_LT(opaque_lost * 20, opaque_pixels) << opaque_lost << " opaque pixels lost alpha";
  }
}

}  // namespace
}  // namespace palette_test
