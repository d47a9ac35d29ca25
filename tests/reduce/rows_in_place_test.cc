// RDB_ROWS_IN_PLACE: the rows written straight into the caller's result.
//
// Every buffer entry point that writes rows gives the same bytes with the
// flag as without it.  Whether the rows really went in place shows two
// ways: a request cancelled part way has written rows into the result
// (without the flag, or with a layout the flag cannot serve, it has written
// nothing), and natively the platform's blocks held while the request ran
// stay below the result's size (without the flag they hold a copy of it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "tests/support/buffer_builder.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

enum class Entry { kMethod, k256, kNearest, kDiffused, kDithered, kBands };

struct Request {
  Entry entry;
  WORD bits;  // the depth asked of a free palette (0: from the count)
  int colours;
};

std::vector<dib::Rgb> Spread(int count) {
  std::vector<dib::Rgb> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back({static_cast<uint8_t>(37 * i % 256), static_cast<uint8_t>(91 * i % 256),
                       static_cast<uint8_t>(255 - 23 * i % 256)});
  return colours;
}

// The bits a request writes: 8 unless a free palette asked for fewer.
uint32_t DepthOf(const Request& r) { return r.bits != 0 ? r.bits : 8; }

size_t DibStride(uint32_t width, uint32_t bits) { return (size_t{bits} * width + 31) / 32 * 4; }

// A banded request runs on `threads` threads.
StatusCode RunRequest(const Request& r, const ReductBuffer& source, ReductIndexBuffer* result,
                      ReductCallback* hook, int threads = 3) {
  const exports::Table& api = exports::Get();
  const std::vector<uint8_t> record = dib::PaletteRecord(Spread(r.colours));
  std::vector<uint8_t> full = dib::PaletteRecord(Spread(256));
  const ReductPalette* palette = reinterpret_cast<const ReductPalette*>(record.data());
  ReductBuffer banded = source;
  switch (r.entry) {
    case Entry::kMethod:
      return api.buffer_cb(&source, result, RDM_CUBE_DIFFUSE, hook);
    case Entry::k256:
      return api.buffer256_cb(&source, result, reinterpret_cast<const ReductPalette*>(full.data()),
                              hook);
    case Entry::kNearest:
      return api.buffer_free_palette_cb(&source, result, 256, palette, r.bits, hook);
    case Entry::kDiffused:
      return api.buffer_free_palette_diffuse_cb(&source, result, 256, palette, r.bits, hook);
    case Entry::kDithered:
      return api.buffer_free_palette_dither_cb(&source, result, 256, palette, r.bits, 100, hook);
    case Entry::kBands:
      banded.flags |= RDB_BANDS | RDB_THREADS | RDB_THREAD_COUNT(threads);
      return api.buffer_free_palette_dither_cb(&banded, result, 256, palette, r.bits, 100, hook);
  }
  return 0xFFFF;
}

struct Case {
  const char* name;
  Request request;
};
const Case kCases[] = {
    {"cube diffusion", {Entry::kMethod, 0, 0}},
    {"the caller's 256 colours", {Entry::k256, 0, 0}},
    {"free palette at 8 bits", {Entry::kNearest, 0, 40}},
    {"free palette at 4 bits", {Entry::kNearest, 4, 12}},
    {"free palette at 1 bit", {Entry::kNearest, 1, 2}},
    {"diffused", {Entry::kDiffused, 0, 40}},
    {"dithered", {Entry::kDithered, 0, 40}},
    {"dithered in bands on threads", {Entry::kBands, 0, 40}},
};

// Widths whose rows have padding and whose rows have none, at every depth.
const uint32_t kWidths[] = {13, 32, 1};

TEST(RowsInPlace, TheSameBytesAsACopyOnEveryEntryPoint) {
  for (const Case& c : kCases) {
    for (uint32_t width : kWidths) {
      SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
      const dib::Picture picture = dib::PhotoLike(width, 29);
      const buffer::PixelBuffer source(picture, buffer::Layout{});
      const size_t stride = DibStride(width, DepthOf(c.request));
      // Rows as long as the stride, so the last row's padding has room and
      // a write past it is caught.
      buffer::IndexRows copied(picture.height(), stride, stride, 256);
      buffer::IndexRows in_place(picture.height(), stride, stride, 256);
      ReductBuffer plain = source.Record();
      ReductBuffer flagged = plain;
      flagged.flags |= RDB_ROWS_IN_PLACE;
      ReductIndexBuffer a = copied.Record(), b = in_place.Record();
      ASSERT_EQ(RunRequest(c.request, plain, &a, nullptr), RDE_OK);
      ASSERT_EQ(RunRequest(c.request, flagged, &b, nullptr), RDE_OK);
      EXPECT_EQ(a.bits_per_pixel, b.bits_per_pixel);
      EXPECT_EQ(a.colors_used, b.colors_used);
      EXPECT_EQ(a.colors_important, b.colors_important);
      const size_t row_bytes = (size_t{a.bits_per_pixel} * width + 7) / 8;
      for (uint32_t y = 0; y < picture.height(); ++y) {
        std::vector<uint8_t> want = copied.Row(y), got = in_place.Row(y);
        // The copy leaves the padding as it was; in place it is zeros.
        for (size_t i = row_bytes; i < got.size(); ++i) EXPECT_EQ(got[i], 0) << "row " << y;
        want.resize(row_bytes);
        got.resize(row_bytes);
        ASSERT_EQ(got, want) << "row " << y;
      }
      for (uint32_t i = 0; i < a.colors_used; ++i) {
        EXPECT_EQ(copied.colors()[i].rgbRed, in_place.colors()[i].rgbRed);
        EXPECT_EQ(copied.colors()[i].rgbGreen, in_place.colors()[i].rgbGreen);
        EXPECT_EQ(copied.colors()[i].rgbBlue, in_place.colors()[i].rgbBlue);
      }
    }
  }
}

// Cancelled part way (at the second report; a banded request once its
// first band is done): in place, rows are already written (and
// the colour table is not); a layout the flag cannot serve, or no flag,
// leaves everything untouched.
TEST(RowsInPlace, ACancelledRequestHasWrittenRowsOnlyInPlace) {
  struct Layout {
    const char* name;
    bool flag;
    bool top_down;
    size_t extra_stride;  // beyond the DIB's
    bool writes;
  };
  const Layout kLayouts[] = {
      {"in place", true, false, 0, true},
      {"no flag", false, false, 0, false},
      {"top down", true, true, 0, false},
      {"a stride of its own", true, false, 4, false},
  };
  for (const Case& c : kCases) {
    if (c.request.entry == Entry::kNearest && c.request.bits != 0) continue;
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(std::string(c.name) + ", " + l.name);
      // Bands go to the result whole: the banded request needs a picture
      // of several bands, cancelled once the first has been sent.
      const bool bands = c.request.entry == Entry::kBands;
      const dib::Picture picture = bands ? dib::PhotoLike(1024, 600) : dib::PhotoLike(61, 300);
      buffer::Layout layout;
      layout.top_down = l.top_down;
      const buffer::PixelBuffer source(picture, layout);
      const size_t stride = DibStride(picture.width(), DepthOf(c.request)) + l.extra_stride;
      buffer::IndexRows rows(picture.height(), stride, stride, 256);
      ReductBuffer record = source.Record();
      if (l.flag) record.flags |= RDB_ROWS_IN_PLACE;
      ReductIndexBuffer result = rows.Record();
      request::ProgressLog log;
      // One thread: the bands are done in order, the first by about 54 %.
      log.cancel_at = bands ? 50 : 2;
      ReductCallback hook = log.Hook();
      ASSERT_EQ(RunRequest(c.request, record, &result, &hook, 1), RDE_CANCELED);
      bool wrote_rows = false;
      for (uint32_t y = 0; y < picture.height() && !wrote_rows; ++y) {
        const std::vector<uint8_t> row = rows.Row(y);
        wrote_rows = std::any_of(row.begin(), row.end(), [](uint8_t v) { return v != buffer::kGapByte; });
      }
      EXPECT_EQ(wrote_rows, l.writes);
      for (const RGBQUAD& q : rows.colors()) {
        ASSERT_EQ(q.rgbRed, buffer::kGapByte) << "the colour table was written";
      }
      if (!l.writes) {
        EXPECT_TRUE(rows.Untouched());
      }
    }
  }
}

#if !defined(_WIN32)
// The most the platform's blocks hold while a request runs (seen at its
// reports): in place, less than the result; copied, the result and more.
TEST(RowsInPlace, NoBlockOfTheResultsSize) {
  struct Most {
    size_t bytes = 0;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const dib::Picture picture = dib::PhotoLike(256, 256);
    const buffer::PixelBuffer source(picture, buffer::Layout{});
    const size_t stride = DibStride(picture.width(), DepthOf(c.request));
    const size_t result_bytes = stride * picture.height();
    for (bool flag : {false, true}) {
      SCOPED_TRACE(flag ? "in place" : "copied");
      buffer::IndexRows rows(picture.height(), stride, stride, 256);
      ReductBuffer record = source.Record();
      if (flag) record.flags |= RDB_ROWS_IN_PLACE;
      ReductIndexBuffer result = rows.Record();
      request::ProgressLog log;
      Most most;
      log.context = &most;
      log.on_report = [](request::ProgressLog* l) {
        Most* m = static_cast<Most*>(l->context);
        m->bytes = std::max(m->bytes, platform::LiveBytes());
      };
      const size_t before = platform::LiveBytes();
      ReductCallback hook = log.Hook();
      ASSERT_EQ(RunRequest(c.request, record, &result, &hook), RDE_OK);
      ASSERT_FALSE(log.percentages.empty());
      const size_t held = most.bytes - before;
      if (flag) {
        EXPECT_LT(held, result_bytes);
      } else {
        EXPECT_GE(held, result_bytes);
      }
    }
  }
}
#endif

}  // namespace
