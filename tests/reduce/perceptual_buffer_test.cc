// RDB_PERCEPTUAL through the buffer entry points: the palette chosen for
// the eye, the same for every layout and thread count, a palette of its
// own, and a flag the entry points that choose no palette take and ignore.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "tests/support/buffer_builder.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"

namespace {

// Checks a palette-choosing flag by comparing raw bytes between runs. The first test takes one
// palette record as the reference, then asks again with the same picture stored in other layouts
// and under other thread flags, expecting an identical record each time. The second runs each
// mapping entry point without and with the flag and expects equal rows and colour tables. The
// record size here is a 4-byte count and 256 entries of 4 bytes, 1028 in all.
constexpr size_t kRecordBytes = 4 + 256 * 4;

// The flags are added to a local copy of the buffer record, so one PixelBuffer can serve several
// calls. The 0xEE fill gives bytes the call leaves alone a fixed value, which lets callers compare
// whole records, past the last entry too. A failed status is reported but does not stop the test.
std::vector<uint8_t> Choose(const buffer::PixelBuffer& pixels, DWORD flags_added, WORD colours) {
  ReductBuffer source = pixels.Record();
  source.flags |= flags_added;
  std::vector<uint8_t> record(kRecordBytes, 0xEE);
  EXPECT_EQ(exports::Get().buffer_optimal_palette_cb(
                &source, colours, reinterpret_cast<ReductPalette*>(record.data()), nullptr),
            RDE_OK);
  return record;
}

TEST(PerceptualBuffer, SamePaletteForEveryLayoutAndThreadCount) {
  struct Case {
    const char* name;
    dib::Picture picture;
    WORD colours;
    bool differs_from_least_squares;  // a picture with more colours than asked
  };
  const Case kCases[] = {
      {"photo 211x97, 16 colours", dib::PhotoLike(211, 97, 3), 16, true},
      {"photo 64x1500, 64 colours", dib::PhotoLike(64, 1500, 5), 64, true},
      {"noise 5x3, 256 colours", dib::Noise(5, 3), 256, false},
  };
  const buffer::Layout kLayouts[] = {
      {false, false, 0}, {true, false, 1}, {false, true, 3}, {true, true, 0}};
  // No thread flag, then at most three threads, then the flag alone, which means one per
  // processor.
  const DWORD kThreadFlags[] = {0, RDB_THREADS | RDB_THREAD_COUNT(3), RDB_THREADS};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const buffer::PixelBuffer first(c.picture, kLayouts[0]);
    const std::vector<uint8_t> want = Choose(first, RDB_PERCEPTUAL, c.colours);
    for (const buffer::Layout& layout : kLayouts) {
      for (DWORD threads : kThreadFlags) {
        SCOPED_TRACE("layout rgb " + std::to_string(layout.rgb) + " top-down " +
                     std::to_string(layout.top_down) + ", thread flags " + std::to_string(threads));
        // The first layout with no thread flag repeats the reference request, so that pass also
        // shows that the choice is repeatable.
        const buffer::PixelBuffer pixels(c.picture, layout);
        EXPECT_EQ(Choose(pixels, RDB_PERCEPTUAL | threads, c.colours), want);
      }
    }
    const std::vector<uint8_t> least_squares = Choose(first, 0, c.colours);
    // The 5x3 picture has 15 pixels, so at most 15 colours for the 256 asked, and both ways of
    // choosing must give the same record.
    EXPECT_EQ(want != least_squares, c.differs_from_least_squares);
  }
}

TEST(PerceptualBuffer, EntryPointsThatChooseNoPaletteIgnoreTheFlag) {
  const dib::Picture picture = dib::PhotoLike(33, 21, 2);
  const std::vector<dib::Rgb> colours = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {20, 160, 60}};
  const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
  const ReductPalette* record = reinterpret_cast<const ReductPalette*>(palette.data());
  struct Case {
    const char* name;
    int entry;  // 0 nearest, 1 diffused, 2 limited diffusion, 3 a method
  };
  const Case kCases[] = {
      {"free palette", 0}, {"free palette diffused", 1}, {"free palette dithered", 2}, {"method", 3}};
  const buffer::PixelBuffer pixels(picture, buffer::Layout{true, true, 0});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<std::vector<RGBQUAD>> tables;
    // The order matters below: index 0 holds the run without the flag, index 1 the run with it.
    for (DWORD flag : {DWORD{0}, DWORD{RDB_PERCEPTUAL}}) {
      ReductBuffer source = pixels.Record();
      source.flags |= flag;
      buffer::IndexRows out(picture.height(), picture.width(), picture.width(), 256);
      ReductIndexBuffer result = out.Record();
      const exports::Table& api = exports::Get();
      StatusCode status = RDE_OK;
      if (c.entry == 0) status = api.buffer_free_palette_cb(&source, &result, 256, record, 8, nullptr);
      if (c.entry == 1) status = api.buffer_free_palette_diffuse_cb(&source, &result, 256, record, 8, nullptr);
      if (c.entry == 2)
        status = api.buffer_free_palette_dither_cb(&source, &result, 256, record, 8, 100, nullptr);
      if (c.entry == 3) status = api.buffer_cb(&source, &result, RDM_CUBE_DIFFUSE, nullptr);
      ASSERT_EQ(status, RDE_OK);
      std::vector<uint8_t> all;
      for (uint32_t r = 0; r < picture.height(); ++r) {
        const std::vector<uint8_t> row = out.Row(r);
        all.insert(all.end(), row.begin(), row.end());
      }
      rows.push_back(all);
      tables.push_back(out.colors());
    }
    EXPECT_EQ(rows[0], rows[1]);
    // Fatal on a mismatch, because the loop indexes both tables by the first one's size.
    ASSERT_EQ(tables[0].size(), tables[1].size());
    for (size_t i = 0; i < tables[0].size(); ++i) {
      // RGBQUAD has no equality operator, so its bytes are compared, the reserved one included.
      EXPECT_EQ(std::memcmp(&tables[0][i], &tables[1][i], sizeof(RGBQUAD)), 0) << "entry " << i;
    }
  }
}

}  // namespace
