// The buffer entry points with alpha (RDB_ALPHA): an opaque picture reduced
// exactly as its 24-bit colours, the fourth byte of every colour its alpha,
// clear pixels on one clear entry, a picture of few colours with alpha back
// exactly, the methods refusing alpha rather than dropping it, and the
// source checks at four bytes a pixel.  Natively and, on Windows, through
// the DLL's ordinals.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"

namespace {

// Four bytes in red, green, blue, alpha order whatever the layout of the memory under test; the
// equality takes in alpha, so two pixels of one colour but different alpha are unequal.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Has to keep the layout of the library's palette record, a count with the entries straight after
// it, because AsRecord only reinterprets the pointer. The array gives room for the largest palette
// these tests ask for, 256 colours.
struct Palette256 {
  LONG count;
  RGBQUAD entries[256];
};

ReductPalette* AsRecord(Palette256* p) { return reinterpret_cast<ReductPalette*>(p); }

// A picture of straight colours with alpha, row 0 the top row.
class AlphaPicture {
 public:
  // The members are initialised in the order they are declared, and px starts zeroed, so a pixel
  // nobody sets is black with alpha 0.
  AlphaPicture(uint32_t width, uint32_t height) : width(width), height(height), px(width * height) {}
  Rgba& at(uint32_t x, uint32_t y) { return px[y * width + x]; }
  const Rgba& at(uint32_t x, uint32_t y) const { return px[y * width + x]; }
  uint32_t width, height;
  std::vector<Rgba> px;
};

// The picture in memory as `flags` ask (RDB_RGB, RDB_TOP_DOWN; RDB_ALPHA is
// added), `extra` bytes between rows; or, with `three`, its colours alone
// in 24-bit pixels.
struct Laid {
  std::vector<uint8_t> bytes;
  // The record points into `bytes` of the same object. Moving a Laid keeps that pointer good,
  // since a moved vector keeps its storage, but a copy's record would still point at the
  // original's bytes.
  ReductBuffer record;
};
Laid Lay(const AlphaPicture& p, DWORD flags, size_t extra, bool three = false) {
  const size_t bpp = three ? 3 : 4;
  const size_t stride = bpp * p.width + extra;
  Laid out;
  // The bytes between rows, and the one after the last row, stay 0xC3, so a reader that took them
  // for pixels would see values that are not in the picture.
  out.bytes.assign(stride * p.height + 1, 0xC3);
  for (uint32_t row = 0; row < p.height; ++row) {
    // Rows lie bottom-up unless RDB_TOP_DOWN is set: at a height of 37, memory row 0 holds picture
    // row 36.
    const uint32_t y = (flags & RDB_TOP_DOWN) ? row : p.height - 1 - row;
    for (uint32_t x = 0; x < p.width; ++x) {
      const Rgba c = p.at(x, y);
      uint8_t* q = &out.bytes[row * stride + bpp * x];
      // Only red and blue trade places between the two orders; green stays second and alpha, when
      // present, last.
      const bool rgb = (flags & RDB_RGB) != 0;
      q[0] = rgb ? c.r : c.b;
      q[1] = c.g;
      q[2] = rgb ? c.b : c.r;
      if (!three) q[3] = c.a;
    }
  }
  // With `three` the alpha flag is left out, so the same `flags` describe a plain 24-bit buffer,
  // and a test can lay one picture out both ways.
  out.record = ReductBuffer{out.bytes.data(), p.width, p.height, stride,
                            three ? flags : (flags | RDB_ALPHA)};
  return out;
}

// 8-bit index rows and a colour table, every byte 0xC3 to begin with.
struct Indices {
  explicit Indices(const AlphaPicture& p) : width(p.width), rows(size_t{p.width} * p.height, 0xC3) {
    std::memset(colours, 0xC3, sizeof colours);
  }
  // The record borrows the rows and the colour table, so this object must outlive the call that
  // fills them. Rows are packed, one byte a pixel with no gap, which ColourAt relies on when it
  // finds a row.
  ReductIndexBuffer Record() {
    return ReductIndexBuffer{rows.data(), width, colours, 256, 0, 0, 0};
  }
  uint32_t width;
  std::vector<uint8_t> rows;
  RGBQUAD colours[256];
};

// The colour a result gives the pixel at (x, y) of the picture, row 0 of
// memory being the top row when the flags say so.
Rgba ColourAt(const Indices& out, const AlphaPicture& p, DWORD flags, uint32_t x, uint32_t y) {
  // The same row flip as in Lay, since the index rows follow the source's direction: at a height
  // of 9 without RDB_TOP_DOWN, picture row 0 is memory row 8.
  const uint32_t row = (flags & RDB_TOP_DOWN) ? y : p.height - 1 - y;
  const RGBQUAD& q = out.colours[out.rows[size_t{row} * p.width + x]];
  return Rgba{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved};
}

// Photograph-like colours under a soft disc: clear corners whose colours
// vary, a translucent rim, an opaque middle.
AlphaPicture SoftDisc(uint32_t size, uint32_t variant) {
  const dib::Picture photo = dib::PhotoLike(size, size, variant);
  AlphaPicture p(size, size);
  // Squared radii, so no root is needed. At size 48, c is 24, inner 19 * 19 = 361 and outer 576.
  const int c = static_cast<int>(size) / 2, inner = (c - 5) * (c - 5), outer = c * c;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const int dx = static_cast<int>(x) - c, dy = static_cast<int>(y) - c, d2 = dx * dx + dy * dy;
      // Alpha falls linearly in the squared distance. At size 48 a pixel 20 from the centre has d2
      // = 400 and alpha 255 * 176 / 215 = 208. Just inside the edge, d2 = 575 still gives 1, so at
      // that size the rim never rounds down to clear.
      const int a = d2 <= inner ? 255 : d2 >= outer ? 0 : 255 * (outer - d2) / (outer - inner);
      const dib::Rgb q = photo.at(x, y);
      p.at(x, y) = Rgba{q.red, q.green, q.blue, static_cast<uint8_t>(a)};
    }
  return p;
}

// The colours vary as in a photograph but every alpha is 255, so the same picture laid out with
// three bytes a pixel loses nothing.
AlphaPicture Opaque(uint32_t w, uint32_t h, uint32_t variant) {
  const dib::Picture photo = dib::PhotoLike(w, h, variant);
  AlphaPicture p(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const dib::Rgb q = photo.at(x, y);
      p.at(x, y) = Rgba{q.red, q.green, q.blue, 255};
    }
  return p;
}

// Both byte orders in both row directions.
const DWORD kLayouts[] = {0, RDB_RGB, RDB_TOP_DOWN, RDB_RGB | RDB_TOP_DOWN};

TEST(BufferAlpha, AnOpaquePictureIsReducedAsItsColoursAre) {
  // Every request that takes a buffer: with the alpha flag the same indices
  // and colours as the 24-bit buffer of the same colours, every alpha 255.
  enum Kind { kMethod, kNearest, kDiffused, kLimited, kChosen };
  struct Case {
    const char* name;
    Kind kind;
    int colours;
  };
  const Case kCases[] = {
      {"method 16", kMethod, 0},    {"chosen 256", kChosen, 256}, {"chosen 7", kChosen, 7},
      {"nearest to 64 chosen", kNearest, 64}, {"diffused to 16 chosen", kDiffused, 16},
      {"selective diffusion to 16 chosen", kLimited, 16},
  };
  const exports::Table& t = exports::Get();
  const AlphaPicture picture = Opaque(61, 37, 3);
  for (const Case& k : kCases) {
    for (DWORD flags : kLayouts) {
      SCOPED_TRACE(::testing::Message() << k.name << ", flags " << flags);
      // The two buffers have different strides on purpose of the gaps given: 3 * 61 + 2 = 185
      // bytes and 4 * 61 + 1 = 245. Neither is a multiple of four, so rows start at unaligned
      // offsets.
      Laid plain = Lay(picture, flags, 2, true);
      Laid alpha = Lay(picture, flags, 1);
      Palette256 chosen_plain, chosen_alpha;
      // The method case carries 0 colours, which stands for 16 here; its palettes are compared
      // like the others but the method itself does not use them.
      ASSERT_EQ(RDE_OK, t.buffer_optimal_palette_cb(&plain.record, static_cast<WORD>(k.colours ? k.colours : 16),
                                                    AsRecord(&chosen_plain), nullptr));
      ASSERT_EQ(RDE_OK, t.buffer_optimal_palette_cb(&alpha.record, static_cast<WORD>(k.colours ? k.colours : 16),
                                                    AsRecord(&chosen_alpha), nullptr));
      ASSERT_EQ(chosen_plain.count, chosen_alpha.count);
      // Runs past the count to the end of the table. The palettes start uninitialised, so this
      // also requires the call to write the entries it does not use, alike in both tables and with
      // a fourth byte of 0.
      for (LONG i = 0; i < 256; ++i) {
        const RGBQUAD& p = chosen_plain.entries[i];
        const RGBQUAD& a = chosen_alpha.entries[i];
        EXPECT_EQ(0, p.rgbReserved);
        ASSERT_TRUE(p.rgbRed == a.rgbRed && p.rgbGreen == a.rgbGreen && p.rgbBlue == a.rgbBlue) << i;
        EXPECT_EQ(i < chosen_plain.count ? 255 : 0, a.rgbReserved) << i;
      }
      // For these cases the palette is the whole result, and it has just been compared.
      if (k.kind == kChosen) continue;
      Indices out_plain(picture), out_alpha(picture);
      ReductIndexBuffer rp = out_plain.Record(), ra = out_alpha.Record();
      if (k.kind == kMethod) {
        ASSERT_EQ(RDE_OK, t.buffer_cb(&plain.record, &rp, 16, nullptr));
        ASSERT_EQ(RDE_OK, t.buffer_cb(&alpha.record, &ra, 16, nullptr));
      } else if (k.kind == kLimited) {
        const auto call = t.buffer_free_palette_dither_cb;
        ASSERT_EQ(RDE_OK, call(&plain.record, &rp, 256, AsRecord(&chosen_plain), 8, 100, nullptr));
        ASSERT_EQ(RDE_OK, call(&alpha.record, &ra, 256, AsRecord(&chosen_alpha), 8, 100, nullptr));
      } else {
        // The nearest and diffused entry points share one signature, so one pointer serves both;
        // the limited one takes an extra argument and needs its own branch.
        const auto call = k.kind == kNearest ? t.buffer_free_palette_cb : t.buffer_free_palette_diffuse_cb;
        ASSERT_EQ(RDE_OK, call(&plain.record, &rp, 256, AsRecord(&chosen_plain), 8, nullptr));
        ASSERT_EQ(RDE_OK, call(&alpha.record, &ra, 256, AsRecord(&chosen_alpha), 8, nullptr));
      }
      EXPECT_EQ(out_plain.rows, out_alpha.rows);
      // Has to stop the test on a mismatch, because the loop below reads both tables up to one
      // count.
      ASSERT_EQ(rp.colors_used, ra.colors_used);
      for (DWORD i = 0; i < rp.colors_used; ++i) {
        EXPECT_EQ(out_plain.colours[i].rgbRed, out_alpha.colours[i].rgbRed);
        EXPECT_EQ(out_plain.colours[i].rgbGreen, out_alpha.colours[i].rgbGreen);
        EXPECT_EQ(out_plain.colours[i].rgbBlue, out_alpha.colours[i].rgbBlue);
        EXPECT_EQ(255, out_alpha.colours[i].rgbReserved);
      }
    }
  }
}

TEST(BufferAlpha, ClearPixelsShareOneClearEntryAndTheTableCarriesAlpha) {
  struct Case {
    const char* name;
    WORD colours;
    int mapping;  // 0 nearest, 1 diffused, 2 limited diffusion (strength 100)
  };
  const Case kCases[] = {
      {"256, nearest", 256, 0}, {"32, nearest", 32, 0}, {"32, diffused", 32, 1},
      {"3, diffused", 3, 1},    {"32, limited", 32, 2},  {"3, limited", 3, 2},
  };
  const exports::Table& t = exports::Get();
  const AlphaPicture picture = SoftDisc(48, 2);
  for (const Case& k : kCases) {
    for (DWORD flags : kLayouts) {
      SCOPED_TRACE(::testing::Message() << k.name << ", flags " << flags);
      Laid source = Lay(picture, flags, 3);
      Palette256 chosen;
      ASSERT_EQ(RDE_OK, t.buffer_optimal_palette_cb(&source.record, k.colours, AsRecord(&chosen), nullptr));
      ASSERT_LE(chosen.count, k.colours);
      int clear = 0, translucent = 0;
      for (LONG i = 0; i < chosen.count; ++i) {
        clear += chosen.entries[i].rgbReserved == 0;
        // The clear entry is counted here too. With exactly one clear entry, a total above 1 means
        // that at least one entry has an alpha from 1 to 254, even when only 3 colours are asked
        // for.
        translucent += chosen.entries[i].rgbReserved != 255;
      }
      EXPECT_EQ(1, clear);
      EXPECT_GT(translucent, 1);  // the rim keeps some of its alpha
      Indices out(picture);
      ReductIndexBuffer r = out.Record();
      StatusCode status;
      if (k.mapping == 2) {
        status = t.buffer_free_palette_dither_cb(&source.record, &r, 256, AsRecord(&chosen), 8, 100, nullptr);
      } else {
        const auto call = k.mapping == 1 ? t.buffer_free_palette_diffuse_cb : t.buffer_free_palette_cb;
        status = call(&source.record, &r, 256, AsRecord(&chosen), 8, nullptr);
      }
      ASSERT_EQ(RDE_OK, status);
      ASSERT_EQ(static_cast<DWORD>(chosen.count), r.colors_used);
      for (DWORD i = 0; i < r.colors_used; ++i) {
        // Compared index by index, so the result's table must keep the order of the chosen palette
        // as well as its alphas.
        EXPECT_EQ(chosen.entries[i].rgbReserved, out.colours[i].rgbReserved) << i;
      }
      for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
          if (picture.at(x, y).a == 0) {
            // As the palette has exactly one clear entry, alpha 0 here means that all clear pixels
            // share it, however their hidden colours differ. In the diffused cases it also shows
            // that error from the rim does not push a clear pixel onto a visible entry.
            ASSERT_EQ(0, ColourAt(out, picture, flags, x, y).a) << x << "," << y;
          }
    }
  }
}

TEST(BufferAlpha, FewColoursWithAlphaComeBackExactly) {
  // Chosen so that alpha matters by itself: 200, 100, 50 occurs with alpha 128 and 255 and needs
  // two entries, and red and blue at alpha 1 must stay apart although both are nearly invisible.
  const Rgba kColours[] = {{0, 0, 0, 0},       {9, 200, 9, 0},      {255, 0, 0, 1},
                           {0, 0, 255, 1},     {200, 100, 50, 128}, {200, 100, 50, 255},
                           {255, 255, 255, 64}, {1, 2, 3, 254}};
  struct Case {
    const char* name;
    WORD colours;
    DWORD flags;
    bool diffused;
  };
  // Two clear colours become one entry: 7 entries for the 8 colours.
  const Case kCases[] = {
      {"7 asked, bgra", 7, 0, false},
      {"256 asked, rgba top-down", 256, RDB_RGB | RDB_TOP_DOWN, false},
      {"7 asked, diffused", 7, RDB_RGB, true},
  };
  const exports::Table& t = exports::Get();
  AlphaPicture picture(17, 9);
  // As 5 and 8 have no common factor, any eight neighbours in a row hold all eight colours: row 0
  // begins 0, 5, 2, 7, 4, 1, 6, 3. The i / 17 term adds the row number to the pattern.
  for (uint32_t i = 0; i < picture.px.size(); ++i) picture.px[i] = kColours[(i * 5 + i / 17) % 8];
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Laid source = Lay(picture, k.flags, 0);
    Palette256 chosen;
    ASSERT_EQ(RDE_OK, t.buffer_optimal_palette_cb(&source.record, k.colours, AsRecord(&chosen), nullptr));
    // Asking for 7 leaves no entry to spare, and asking for 256 must not yield more than the
    // picture needs.
    EXPECT_EQ(7, chosen.count);
    Indices out(picture);
    ReductIndexBuffer r = out.Record();
    const auto call = k.diffused ? t.buffer_free_palette_diffuse_cb : t.buffer_free_palette_cb;
    ASSERT_EQ(RDE_OK, call(&source.record, &r, 256, AsRecord(&chosen), 8, nullptr));
    for (uint32_t y = 0; y < picture.height; ++y)
      for (uint32_t x = 0; x < picture.width; ++x) {
        // A clear pixel comes back as all zeros whatever colour it had, so 9, 200, 9 with alpha 0
        // is expected as 0, 0, 0, 0. Every other pixel has an exact entry, which leaves diffusion
        // no error to spread.
        const Rgba want = picture.at(x, y).a == 0 ? Rgba{0, 0, 0, 0} : picture.at(x, y);
        ASSERT_EQ(want, ColourAt(out, picture, k.flags, x, y)) << x << "," << y;
      }
  }
}

TEST(BufferAlpha, RequestsThatCannotKeepAlphaOrReadTheSourceAreRefused) {
  const exports::Table& t = exports::Get();
  const AlphaPicture disc = SoftDisc(20, 1);
  const AlphaPicture opaque = Opaque(20, 20, 1);
  Laid translucent = Lay(disc, 0, 0);
  Laid solid = Lay(opaque, 0, 0);
  // The altered records are copies that still point at the pixels of `translucent`, which must
  // live as long as they do.
  ReductBuffer short_stride = translucent.record;
  // One byte short of a row: 20 pixels of four bytes need 80.
  short_stride.stride = 4 * 20 - 1;
  ReductBuffer unknown_flag = translucent.record;
  unknown_flag.flags |= 0x0100;
  Palette256 none;
  // Zeroing sets the count to 0, which makes this the empty palette of the last case.
  std::memset(&none, 0, sizeof none);
  struct Case {
    const char* name;
    const ReductBuffer* source;
    int request;  // 0 a method, 1 nearest to an empty palette
    StatusCode status;
  };
  // The first two cases differ only in the pixels, not in the flags: a method refuses a picture
  // because it has alpha below 255, not because RDB_ALPHA is set.
  const Case kCases[] = {
      {"a method over alpha", &translucent.record, 0, RDE_NOT_24BIT},
      {"a method over an opaque picture", &solid.record, 0, RDE_OK},
      {"a stride below four bytes a pixel", &short_stride, 0, RDE_BAD_DIB},
      {"an unknown flag", &unknown_flag, 0, RDE_BAD_DIB},
      {"no colour to map alpha to", &translucent.record, 1, RDE_BAD_METHOD},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Made afresh for each case so that the 0xC3 fill is intact before the call; the opaque
    // picture is also 20 by 20, so the disc's size fits both.
    Indices out(disc);
    ReductIndexBuffer r = out.Record();
    const StatusCode status = k.request == 0
                                  ? t.buffer_cb(k.source, &r, 16, nullptr)
                                  : t.buffer_free_palette_cb(k.source, &r, 256, AsRecord(&none), 8, nullptr);
    EXPECT_EQ(k.status, status);
    if (status != RDE_OK) {
      // A refused request must leave the caller's rows as they were, every byte still 0xC3; the
      // colour table is sampled at its first entry.
      EXPECT_EQ(std::vector<uint8_t>(out.rows.size(), 0xC3), out.rows);
      EXPECT_EQ(0xC3, out.colours[0].rgbReserved);
    }
  }
}

}  // namespace
