// The buffer entry points held to the DIB entry points: for the same picture
// the same colour table, header fields and index bytes (or chosen palette),
// byte for byte, over the sample pictures and odd sizes, every method and
// free-palette depth, nearest and diffused,
// both channel orders and both row orders, odd source and index strides;
// the same statuses, progress and cancel; and nothing of the caller's
// written on any failure.  Natively and, on Windows, through the DLL's
// ordinals.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "palette/palette.h"
#include "reduce/method_table.h"
#include "tests/support/buffer_builder.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

// A sample BMP file's picture, rows in storage order.
dib::Picture LoadSample(const std::string& name) {
  const std::string path = std::string(DUVIZA_SAMPLES) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // The bytes are put together low byte first, so 36 00 00 00 reads as 54. The top byte is made
  // unsigned before its shift, because a byte of 128 or more moved up 24 bits does not fit a
  // signed int.
  auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                 static_cast<uint32_t>(file[at + 3]) << 24);
  };
  // 54 is the 14-byte file header plus the 40-byte info header. The check is an EXPECT because
  // gtest's ASSERT macros need a function that returns void, so the early return has to be written
  // out.
  EXPECT_GT(file.size(), 54u) << path;
  // The header reads below index the file without a bounds check, so a missing or cut-off file has
  // to leave here with an empty picture.
  if (file.size() <= 54) return dib::Picture(0, 0);
  // A 24-bit bottom-up BMP: the file header, then the info header.
  const uint32_t offset = get32(10), width = get32(18), height = get32(22);
  // A wrong depth is reported but does not stop the loading; the rows are then still read as three
  // bytes a pixel.
  EXPECT_EQ(file[28], 24) << path;
  // BMP rows are padded to a multiple of four bytes: 451 pixels take 1353 bytes and are stored in
  // 1356.
  const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
  EXPECT_GE(file.size(), offset + stride * height) << path;
  dib::Picture picture(width, height);
  // With rows missing, the picture goes back with its full size but no pixels filled in, so
  // nothing is read past the end of the file.
  if (file.size() < offset + stride * height) return picture;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // File row y becomes picture row y with no flip, so row 0 is the bottom row of the image as
      // seen.
      const uint8_t* p = file.data() + offset + y * stride + 3 * x;
      // The file stores blue, green, red; the picture's colour takes red first.
      picture.at(x, y) = {p[2], p[1], p[0]};
    }
  return picture;
}

struct NamedPicture {
  std::string name;
  dib::Picture picture;
};

// The list is built at the first call and kept for the whole run, so the sample files are read
// once and the reference stays valid. A load failure is reported in whichever test calls this
// first.
const std::vector<NamedPicture>& Pictures() {
  // The two pictures without pixels go through the same loops as the rest. The callers take the
  // expected status from the DIB entry point, or state it themselves, and do not leave these out.
  static const std::vector<NamedPicture> pictures = {
      {"astronaut_512.bmp", LoadSample("astronaut_512.bmp")},
      {"chelsea_451x300.bmp", LoadSample("chelsea_451x300.bmp")},
      {"rose.bmp", LoadSample("rose.bmp")},
      {"wizard.bmp", LoadSample("wizard.bmp")},
      {"photo 37x23", dib::PhotoLike(37, 23)},
      {"noise 5x3", dib::Noise(5, 3)},
      {"one pixel", dib::PhotoLike(1, 1, 2)},
      {"width 0", dib::Picture(0, 3)},
      {"height 0", dib::Picture(4, 0)},
  };
  return pictures;
}

// A buffer layout and the room between the index rows.
struct LayoutCase {
  const char* name;
  // The initialisers below give, in order, whether red comes first, whether the top row comes
  // first, and the unused bytes after each source row.
  buffer::Layout layout;
  // The index stride: the row's bytes plus this; -1 for the DIB's stride.
  int index_extra;
};

// Row extra -1 in a layout stands for the DIB's own padding (rows read in
// place at the DIB's stride).
const LayoutCase kLayouts[] = {
    {"bgr bottom-up at the DIB's strides", {false, false, 0}, -1},
    {"bgr bottom-up, tight rows", {false, false, 0}, 0},
    {"rgb bottom-up, odd strides", {true, false, 1}, 1},
    {"bgr top-down, odd strides", {false, true, 3}, 5},
    {"rgb top-down, tight rows", {true, true, 0}, 0},
};

// This is the number of bytes that bring a 24-bit row to a multiple of four. Width 5 gives 15
// bytes, remainder 3, padding 1; width 4 gives remainder 0, and the outer % 4 turns the resulting
// 4 into 0.
size_t DibPadding(uint32_t width) { return (4 - 3 * static_cast<size_t>(width) % 4) % 4; }

// The bits are rounded up to whole bytes: 5 pixels at 4 bits are 20 bits and take 3 bytes, 37
// pixels at 1 bit take 5.
size_t RowBytes(uint32_t width, uint32_t bits) {
  return (static_cast<size_t>(bits) * width + 7) / 8;
}

// The DIB's padding depends on the width, so it cannot stand in the table and is filled in here
// for each picture. The other layouts keep their fixed extra.
buffer::Layout SourceLayout(const LayoutCase& c, uint32_t width) {
  buffer::Layout layout = c.layout;
  if (c.index_extra < 0) layout.extra = DibPadding(width);
  return layout;
}

// For 37 pixels at 1 bit the row holds 5 bytes: the DIB case rounds that to 8, and an extra of 1
// makes it 6. The negative marker has to be tested before the cast to size_t, which would turn it
// into a huge number.
size_t IndexStride(const LayoutCase& c, uint32_t width, uint32_t bits) {
  const size_t row_bytes = RowBytes(width, bits);
  if (c.index_extra < 0) return (row_bytes + 3) / 4 * 4;
  return row_bytes + static_cast<size_t>(c.index_extra);
}

// The DIB's stored row y, its first `bytes` bytes.
std::vector<uint8_t> DibRow(const dib::DibView& view, uint32_t y, size_t bytes) {
  // The rows follow the 40-byte header and four bytes for each colour in use, so with 256 colours
  // row 0 starts at byte 1064. Taking just the first `bytes` bytes leaves the row's padding out of
  // the comparison.
  const size_t start = 40 + 4 * static_cast<size_t>(view.clr_used()) + y * view.stride();
  return std::vector<uint8_t>(view.bytes().begin() + start, view.bytes().begin() + start + bytes);
}

// `rows` (written through `record`) holds what the DIB `view` holds.
void ExpectSameAsDib(const dib::DibView& view, const dib::Picture& picture, bool top_down,
                     const buffer::IndexRows& rows, const ReductIndexBuffer& record) {
  // An ASSERT that fails in this helper ends the helper and not the test that called it, so the
  // caller goes on with its next layout.
  EXPECT_EQ(record.bits_per_pixel, view.bit_count());
  EXPECT_EQ(record.colors_used, view.clr_used());
  // Offset 36 of the info header is biClrImportant.
  EXPECT_EQ(record.colors_important, view.Field32(36));
  // The loop below indexes the caller's colour table up to the DIB's count, so the table must be
  // at least that long before it starts.
  ASSERT_GE(rows.colors().size(), view.clr_used());
  for (uint32_t i = 0; i < view.clr_used(); ++i) {
    const RGBQUAD want = view.Entry(i);
    // The whole four-byte entry is compared, the reserved byte included.
    ASSERT_EQ(std::memcmp(&rows.colors()[i], &want, sizeof want), 0) << "colour-table entry " << i;
  }
  const size_t row_bytes = RowBytes(picture.width(), view.bit_count());
  for (uint32_t y = 0; y < picture.height(); ++y) {
    // The DIB is walked in stored order while the buffer may keep its rows the other way round, so
    // each stored row is first mapped to its place in the caller's memory.
    const uint32_t r = static_cast<uint32_t>(buffer::MemoryRow(y, picture.height(), top_down));
    ASSERT_EQ(rows.Row(r), DibRow(view, y, row_bytes)) << "stored row " << y;
  }
  EXPECT_TRUE(rows.GapsIntact()) << "bytes between the index rows were written";
}

// For each picture and method the DIB entry point runs once, and that one outcome is the yardstick
// for all the layouts. No expected bytes are written down here, so a change that alters both entry
// points alike still passes.
TEST(BufferRequest, EveryMethodGivesTheDibEntryPointsBytes) {
  const exports::Table& api = exports::Get();
  int count = 0;
  const MethodInfo* methods = MethodTable(&count);
  for (const NamedPicture& p : Pictures()) {
    for (int m = 0; m < count; ++m) {
      const MethodInfo& method = methods[m];
      if (method.code == RDM_CALLER_PALETTE) continue;  // its own test below
      const request::Outcome dib = request::ReduceDib(p.picture, method.code);
      for (const LayoutCase& l : kLayouts) {
        SCOPED_TRACE(p.name + ", " + method.name + ", " + l.name);
        const buffer::PixelBuffer source(p.picture, SourceLayout(l, p.picture.width()));
        // The rows are sized from the depth in the method table, not from the DIB's result, so the
        // table's depth has to agree with both. The last argument is the room in the colour table.
        buffer::IndexRows rows(p.picture.height(), RowBytes(p.picture.width(), method.bits_per_pixel),
                               IndexStride(l, p.picture.width(), method.bits_per_pixel), 256);
        const ReductBuffer source_record = source.Record();
        ReductIndexBuffer record = rows.Record();
        const StatusCode status = api.buffer_cb(&source_record, &record, method.code, nullptr);
        // The statuses must agree before the view is touched: past the check below both requests
        // have succeeded, and the DIB's view is dereferenced on that ground.
        ASSERT_EQ(status, dib.status);
        if (status != RDE_OK) {
          // A refused request must leave the index rows and the colour table as they were set up,
          // whichever status it gave.
          EXPECT_TRUE(rows.Untouched());
          continue;
        }
        ExpectSameAsDib(*dib.view, p.picture, l.layout.top_down, rows, record);
      }
    }
  }
}

// A palette of `count` colours spread over the cube (count may exceed 256:
// the table then has them all, the indices reach the first 256).
std::vector<dib::Rgb> SpreadColors(int count) {
  // The casts wrap modulo 256, so entry 7 has red 270 - 256 = 14. As 37 is odd, the red values of
  // the first 256 entries are all different and no two of those colours are equal; entry 256
  // repeats entry 0.
  std::vector<dib::Rgb> colors;
  for (int i = 0; i < count; ++i)
    colors.push_back({static_cast<uint8_t>(i * 37 + 11), static_cast<uint8_t>(i * 101 + 3),
                      static_cast<uint8_t>(255 - i * 7)});
  return colors;
}

// The two free-palette mappings, each as a DIB entry point and its buffer
// counterpart.
struct FreeMapping {
  // Both members are plain function pointers typed after one declared entry point each, so
  // whatever goes into the table must have exactly that signature.
  const char* name;
  decltype(&ZeDadavaFreePalette_CB) dib;
  decltype(&ZeDadavaBufferFreePalette_CB) buffer;
};

// The selective diffusion at the library's strength and at a weaker one,
// in the free-palette requests' shape.
template <WORD strength>
StatusCode WINAPI DitherDib(HGLOBAL source, HGLOBAL* result, WORD precision,
                            const ReductPalette* palette, WORD bits, ReductCallback* hook) {
  // A plain function pointer has no room for a strength, so each strength is its own instantiation
  // and the number is handed on here as a constant.
  return exports::Get().free_palette_dither_cb(source, result, precision, palette, bits, strength,
                                               hook);
}

template <WORD strength>
StatusCode WINAPI DitherBuffer(const ReductBuffer* source, ReductIndexBuffer* result,
                               WORD precision, const ReductPalette* palette, WORD bits,
                               ReductCallback* hook) {
  // This is the buffer twin of DitherDib; a table entry must pair the two at the same strength, or
  // the byte comparison means nothing.
  return exports::Get().buffer_free_palette_dither_cb(source, result, precision, palette, bits,
                                                      strength, hook);
}

std::vector<FreeMapping> FreeMappings() {
  const exports::Table& api = exports::Get();
  // Each row pairs the DIB form and the buffer form of one mapping. A mapping added here is run
  // through every depth case, picture and layout of the test below.
  return {{"nearest", api.free_palette_cb, api.buffer_free_palette_cb},
          {"diffused", api.free_palette_diffuse_cb, api.buffer_free_palette_diffuse_cb},
          {"dithered", DitherDib<100>, DitherBuffer<100>},
          {"dithered at 40", DitherDib<40>, DitherBuffer<40>}};
}

request::Outcome ReduceFreeDib(const FreeMapping& mapping, const dib::Picture& picture,
                               const std::vector<uint8_t>& palette, WORD bits, WORD precision,
                               ReductCallback* hook = nullptr) {
  // The lambda gives the request the shape that request::Run expects: a source handle and a place
  // for the result. It captures by reference, which holds because the palette and the hook outlive
  // the call.
  return request::Run(dib::DibBytes(picture), [&](HGLOBAL source, HGLOBAL* result) {
    return mapping.dib(source, result, precision,
                       reinterpret_cast<const ReductPalette*>(palette.data()), bits, hook);
  });
}

// The cases are run through the DIB entry point first and then through the buffer entry point in
// every layout. The expected depth is stated in the table as well, so the two forms agreeing on a
// wrong depth would still fail.
TEST(BufferRequest, FreePaletteGivesTheDibEntryPointsBytesAtEveryDepth) {
  struct Case {
    const char* name;
    int colors;
    // The depth asked for acts as a lower bound: 2 colours with 8 asked give 8 bits, while 12
    // colours with 1 asked still give 4. With 0 the count decides: up to 2 colours give 1 bit, 16
    // give 4, 256 give 8.
    WORD bits;
    WORD precision;
    uint32_t result_bits;  // the depth the rule gives, checked against the DIB too
  };
  // The counts sit on the edges of the depth rule: 2, 16 and 256 are the most that 1, 4 and 8 bits
  // can number, and 257 and 300 go past what a byte can index. A count of 0 is served by both
  // forms or refused by both.
  const Case kCases[] = {
      {"1 colour", 1, 0, 256, 1},
      {"2 colours, 1 bit", 2, 0, 256, 1},
      {"2 colours, 8 bits asked", 2, 8, 256, 8},
      {"2 colours, 4 bits asked", 2, 4, 256, 4},
      {"12 colours, 4 bits", 12, 1, 256, 4},
      {"16 colours, 7-bit precision", 16, 0, 100, 4},
      {"256 colours", 256, 0, 256, 8},
      {"257 colours", 257, 0, 256, 8},
      {"300 colours, a table larger than the indices reach", 300, 0, 256, 8},
      {"no colour at all", 0, 0, 256, 1},
  };
  const std::vector<NamedPicture>& pictures = Pictures();
  for (const FreeMapping& mapping : FreeMappings()) {
    for (const Case& c : kCases) {
      // The record is a four-byte count followed by four-byte entries. The typed pointer below
      // looks into this vector, so the vector must not be resized while the case runs.
      const std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(c.colors));
      const ReductPalette* record_palette = reinterpret_cast<const ReductPalette*>(palette.data());
      for (const NamedPicture& p : pictures) {
        // Large pictures are left out because mappings, cases and layouts multiply: 512 by 512 is
        // 262144 pixels and is skipped, 451 by 300 is 135300 and stays. The product is formed in
        // 64 bits so that it cannot wrap.
        if (p.picture.width() * static_cast<uint64_t>(p.picture.height()) > 200000) continue;
        const request::Outcome dib =
            ReduceFreeDib(mapping, p.picture, palette, c.bits, c.precision);
        for (const LayoutCase& l : kLayouts) {
          SCOPED_TRACE(std::string(mapping.name) + ", " + c.name + ", " + p.name + ", " + l.name);
          const buffer::PixelBuffer source(p.picture, SourceLayout(l, p.picture.width()));
          // The colour table has room for exactly the palette's count, 300 for 300 colours and
          // none for an empty palette, so a request that demanded more room than the count would
          // show up as a status mismatch.
          buffer::IndexRows rows(p.picture.height(), RowBytes(p.picture.width(), c.result_bits),
                                 IndexStride(l, p.picture.width(), c.result_bits),
                                 static_cast<uint32_t>(c.colors));
          const ReductBuffer source_record = source.Record();
          ReductIndexBuffer record = rows.Record();
          const StatusCode status = mapping.buffer(&source_record, &record, c.precision,
                                                   record_palette, c.bits, nullptr);
          ASSERT_EQ(status, dib.status);
          if (status != RDE_OK) {
            EXPECT_TRUE(rows.Untouched());
            continue;
          }
          // The index rows were sized from the stated depth, so a wrong figure in the table has to
          // stop the test here, before the rows are compared at another width.
          ASSERT_EQ(dib.view->bit_count(), c.result_bits);
          ExpectSameAsDib(*dib.view, p.picture, l.layout.top_down, rows, record);
        }
      }
    }
  }
}

// The palette record of ZeDadavaOptimalPalette_CB: the count and 256 entries.
constexpr size_t kChosenRecordBytes = 4 + 256 * 4;

// ZeDadavaOptimalPalette_CB on the DIB of `picture`, which makes no result.
StatusCode ChooseFromDib(const dib::Picture& picture, WORD colours, std::vector<uint8_t>* record,
                         ReductCallback* hook = nullptr) {
  const std::vector<uint8_t> bytes = dib::DibBytes(picture);
  // request::Run is not used because this entry point writes into the caller's record and hands
  // back no result block. The source block belongs to this function and is freed before it
  // returns.
  HGLOBAL source = dib::BlockFromBytes(bytes);
  const StatusCode status = exports::Get().optimal_palette_cb(
      source, colours, reinterpret_cast<ReductPalette*>(record->data()), hook);
  // The source is compared with the bytes it was made from while its block still exists, so this
  // must stay ahead of GlobalFree.
  request::ExpectSourceIntact(source, bytes);
  GlobalFree(source);
  return status;
}

// The whole 1028-byte records are compared, not just the first `colours` entries.
TEST(BufferRequest, ChosenPaletteIsTheDibEntryPointsPalette) {
  const exports::Table& api = exports::Get();
  const WORD kColours[] = {1, 16, 256};
  for (const NamedPicture& p : Pictures()) {
    // The same pixel limit as in the free-palette test keeps the largest sample out.
    if (p.picture.width() * static_cast<uint64_t>(p.picture.height()) > 200000) continue;
    for (WORD colours : kColours) {
      // Both records start with the same filler, so a byte that one form writes and the other
      // leaves alone shows up as a difference unless the written value happens to be the filler.
      std::vector<uint8_t> want(kChosenRecordBytes, 0xEE);
      const StatusCode dib_status = ChooseFromDib(p.picture, colours, &want);
      // Success is required for every picture in the list, those with no pixels included.
      EXPECT_EQ(dib_status, RDE_OK);
      for (const LayoutCase& l : kLayouts) {
        SCOPED_TRACE(p.name + ", " + std::to_string(colours) + " colours, " + l.name);
        const buffer::PixelBuffer source(p.picture, SourceLayout(l, p.picture.width()));
        const ReductBuffer source_record = source.Record();
        std::vector<uint8_t> got(kChosenRecordBytes, 0xEE);
        ASSERT_EQ(api.buffer_optimal_palette_cb(&source_record, colours,
                                                reinterpret_cast<ReductPalette*>(got.data()),
                                                nullptr),
                  dib_status);
        EXPECT_EQ(got, want);
      }
    }
  }
}

// Each case starts from a good request and spoils it in one or two ways. Whatever the reason for
// the failure, the palette record must still hold its filler afterwards.
TEST(BufferRequest, ChosenPaletteRefusalsAndCancelLeaveTheRecord) {
  const exports::Table& api = exports::Get();
  const dib::Picture picture = dib::PhotoLike(17, 9);
  // The rows are 17 * 3 = 51 bytes of pixels and one spare byte. The case with a stride of 50 is
  // therefore one byte short of the pixels themselves.
  const buffer::PixelBuffer good(picture, buffer::Layout{true, true, 1});
  struct Case {
    const char* name;
    bool null_source;
    DWORD flags_added;
    SIZE_T stride;  // 0: the good one
    WORD colours;
    bool null_record;
    // 0 never cancels; 1 answers the first progress report with a cancel.
    int cancel_at;
    StatusCode status;
  };
  // The second case has both pointers null and expects the source's error, which fixes the order
  // of the checks: the source is judged before the record.
  const Case kCases[] = {
      {"null source", true, 0, 0, 16, false, 0, RDE_BAD_DIB},
      {"null source before a null record", true, 0, 0, 16, true, 0, RDE_BAD_DIB},
      {"unknown flag", false, 0x100, 0, 16, false, 0, RDE_BAD_DIB},
      {"stride too small", false, 0, 17 * 3 - 1, 16, false, 0, RDE_BAD_DIB},
      {"null record", false, 0, 0, 16, true, 0, RDE_BAD_METHOD},
      {"no colour asked", false, 0, 0, 0, false, 0, RDE_BAD_METHOD},
      {"257 colours asked", false, 0, 0, 257, false, 0, RDE_BAD_METHOD},
      {"cancelled at the first report", false, 0, 0, 16, false, 1, RDE_CANCELED},
      {"served", false, 0, 0, 16, false, 0, RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The record is taken afresh for each case, so a flag or stride changed by one case does not
    // reach the next.
    ReductBuffer source = good.Record();
    source.flags |= c.flags_added;
    if (c.stride != 0) source.stride = c.stride;
    request::ProgressLog log;
    log.cancel_at = c.cancel_at;
    ReductCallback hook = log.Hook();
    std::vector<uint8_t> record(kChosenRecordBytes, 0xEE);
    const StatusCode status = api.buffer_optimal_palette_cb(
        c.null_source ? nullptr : &source, c.colours,
        c.null_record ? nullptr : reinterpret_cast<ReductPalette*>(record.data()), &hook);
    EXPECT_EQ(status, c.status);
    if (c.status == RDE_OK) {
      // Success is checked just by the filler having changed; the palette itself is compared with
      // the DIB's in the test above.
      EXPECT_NE(record, std::vector<uint8_t>(kChosenRecordBytes, 0xEE));
    } else {
      EXPECT_EQ(record, std::vector<uint8_t>(kChosenRecordBytes, 0xEE)) << "the record was written";
    }
  }
}

// Method 255 reads the palette that the innermost ZeDadava256_CB pushed; a
// buffer request made from inside that request's progress report gets it
// too, just as a nested DIB request does.
struct NestedCallerPalette {
  // The picture is borrowed from the test and must outlive the outer request, since it is read
  // from inside that request's callback.
  const dib::Picture* picture;
  buffer::Layout layout;
  // Both statuses start at a value that the test does not accept, so a callback that never ran
  // cannot pass for success.
  StatusCode dib_status = 0xFFFF;
  StatusCode buffer_status = 0xFFFF;
  std::unique_ptr<dib::DibView> dib;
  std::unique_ptr<buffer::IndexRows> rows;
  // The record points into `rows`, so the two are kept together until the test has compared them.
  ReductIndexBuffer record;
  bool done = false;
};

// The callback runs inside the outer request, while its palette is pushed. It makes the same
// method 255 request once through each entry point and leaves the results in the struct, where the
// test judges them after the outer request is over.
LONG WINAPI ReduceNested(LONG_PTR user, LONG, LONG, ULONG) {
  NestedCallerPalette* n = reinterpret_cast<NestedCallerPalette*>(user);
  // The outer request may report progress more than once, and the nested pair is run at the first
  // report. Returning 0 lets the outer request carry on, which the test checks by its status.
  if (n->done) return 0;
  n->done = true;
  const exports::Table& api = exports::Get();
  HGLOBAL source = dib::MakeDib(*n->picture);
  HGLOBAL result = nullptr;
  n->dib_status = api.dib_cb(source, &result, RDM_CALLER_PALETTE, nullptr);
  GlobalFree(source);
  // On failure there may be no block, and `dib` then stays null. The test asserts the status
  // before it dereferences the view.
  if (result != nullptr) {
    n->dib = std::make_unique<dib::DibView>(result);
    // The view is read long after this block is gone, so it has to hold its own copy of the bytes.
    GlobalFree(result);
  }
  const buffer::PixelBuffer pixels(*n->picture, n->layout);
  const ReductBuffer source_record = pixels.Record();
  // Method 255 gives one byte a pixel, so the row is as long as the picture is wide. The two bytes
  // added to the stride are a gap that must stay unwritten, whatever the layout's own index stride
  // is.
  n->rows = std::make_unique<buffer::IndexRows>(n->picture->height(), n->picture->width(),
                                                n->picture->width() + 2, 256);
  n->record = n->rows->Record();
  n->buffer_status = api.buffer_cb(&source_record, &n->record, RDM_CALLER_PALETTE, nullptr);
  return 0;
}

TEST(BufferRequest, CallerPaletteMethodReadsTheInnermostPalette) {
  const exports::Table& api = exports::Get();
  const dib::Picture picture = dib::PhotoLike(41, 19, 3);
  const std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(256));
  for (const LayoutCase& l : kLayouts) {
    SCOPED_TRACE(l.name);
    NestedCallerPalette nested;
    nested.picture = &picture;
    nested.layout = SourceLayout(l, picture.width());
    // The hook carries the struct's address as its user value, and the callback casts it back. The
    // struct is a local of this loop and is valid for the whole outer call.
    ReductCallback hook = {reinterpret_cast<LONG_PTR>(&nested), ReduceNested};
    const request::Outcome outer = request::Run(dib::DibBytes(picture), [&](HGLOBAL s, HGLOBAL* r) {
      return api.dib256_cb(s, r, reinterpret_cast<const ReductPalette*>(palette.data()), &hook);
    });
    // The order of the assertions matters: the nested statuses mean something once the callback is
    // known to have run, and the view and the rows may be used once both statuses are good.
    ASSERT_EQ(outer.status, RDE_OK);
    ASSERT_TRUE(nested.done);
    ASSERT_EQ(nested.dib_status, RDE_OK);
    ASSERT_EQ(nested.buffer_status, RDE_OK);
    ExpectSameAsDib(*nested.dib, picture, l.layout.top_down, *nested.rows, nested.record);
  }
  // With nothing pushed there is no palette: refused before the source is
  // looked at, even a null one.
  ReductIndexBuffer record = {};
  // The status also shows that the outer requests above took their palettes off again when they
  // finished.
  EXPECT_EQ(api.buffer_cb(nullptr, &record, RDM_CALLER_PALETTE, nullptr), RDE_BAD_METHOD);
}

// The buffer form of ZeDadava256_CB takes its palette as an argument: the
// same bytes as the DIB form over every picture and layout, for a full
// palette and for one whose count is below 256 (the record is read whole,
// the pixels mapping to the first `count` colours), and no palette stack
// in the way (a request made while nothing is pushed is served).
TEST(BufferRequest, CallerPaletteBufferFormGivesTheDibFormsBytes) {
  const exports::Table& api = exports::Get();
  // The pointer is checked before the first call, so an entry that did not resolve fails the test
  // and does not crash it.
  ASSERT_NE(api.buffer256_cb, nullptr);
  struct Case {
    const char* name;
    int count;  // the record's count; its 256 entries are all written
  };
  const Case kCases[] = {{"256 colours", 256}, {"a count of 40", 40}, {"a count of 1", 1}};
  for (const Case& c : kCases) {
    std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(256));
    // The record is built with 256 entries and then just its count is overwritten, low byte first:
    // 40 becomes 28 00 00 00 and 256 becomes 00 01 00 00. Building it from 40 colours would give a
    // shorter record than this entry point reads.
    for (int b = 0; b < 4; ++b) palette[static_cast<size_t>(b)] = static_cast<uint8_t>(c.count >> (8 * b));
    const ReductPalette* record_of = reinterpret_cast<const ReductPalette*>(palette.data());
    for (const NamedPicture& p : Pictures()) {
      const request::Outcome dib = request::Run(dib::DibBytes(p.picture), [&](HGLOBAL s, HGLOBAL* r) {
        return api.dib256_cb(s, r, record_of, nullptr);
      });
      for (const LayoutCase& l : kLayouts) {
        SCOPED_TRACE(std::string(c.name) + ", " + p.name + ", " + l.name);
        const buffer::PixelBuffer source(p.picture, SourceLayout(l, p.picture.width()));
        // There is room for 256 colours even when the count is 40 or 1. How many the result claims
        // is checked against the DIB.
        buffer::IndexRows rows(p.picture.height(), RowBytes(p.picture.width(), 8),
                               IndexStride(l, p.picture.width(), 8), 256);
        const ReductBuffer source_record = source.Record();
        ReductIndexBuffer record = rows.Record();
        const StatusCode status = api.buffer256_cb(&source_record, &record, record_of, nullptr);
        ASSERT_EQ(status, dib.status);
        if (status != RDE_OK) {
          EXPECT_TRUE(rows.Untouched());
          continue;
        }
        ExpectSameAsDib(*dib.view, p.picture, l.layout.top_down, rows, record);
      }
    }
  }
  // A null palette or a null result is the caller's argument: refused
  // before the source is looked at, even a null one.
  const std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(256));
  ReductIndexBuffer record = {};
  EXPECT_EQ(api.buffer256_cb(nullptr, &record, nullptr, nullptr), RDE_BAD_METHOD);
  EXPECT_EQ(api.buffer256_cb(nullptr, nullptr, reinterpret_cast<const ReductPalette*>(palette.data()), nullptr),
            RDE_BAD_METHOD);
}

// Each case takes good records, changes them, and states the status. For the refusals the test
// then looks at the real storage and at the result record, neither of which may have changed.
TEST(BufferRequest, RefusesWhatTheDibEntryPointsRefuseAndWritesNothing) {
  const exports::Table& api = exports::Get();
  const dib::Picture picture = dib::PhotoLike(9, 4);
  const buffer::PixelBuffer good(picture, buffer::Layout{true, true, 2});
  const std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(16));
  const ReductPalette* palette16 = reinterpret_cast<const ReductPalette*>(palette.data());
  // The second argument replaces the count, so the record claims 65536 colours and holds four. The
  // entry point has to refuse it on the count, before it reads any entry beyond those.
  std::vector<uint8_t> bad_count = dib::PaletteRecord(SpreadColors(4), 65536);
  // All bits set is -1 when the count is read as a signed number.
  std::vector<uint8_t> negative_count = dib::PaletteRecord(SpreadColors(4), 0xFFFFFFFF);
  // The cases below keep raw pointers into these vectors, so they must stay alive and unresized
  // until the loop has finished.
  std::vector<uint8_t> no_colour = dib::PaletteRecord({});
  std::vector<uint8_t> too_many = dib::PaletteRecord(SpreadColors(257));

  enum Call { kMethod, kFreePalette, kDiffused };
  struct Case {
    const char* name;
    Call call;
    // Just the kMethod calls use this; the palette calls leave it at 0.
    MethodCode method;
    const ReductPalette* palette;
    bool null_source;
    bool null_result;
    // Changes made to the good records before the call.
    void (*amend_source)(ReductBuffer*);
    // These are plain function pointers, so the lambdas in the table may not capture anything.
    void (*amend_result)(ReductIndexBuffer*);
    StatusCode status;
  };
  auto none_s = [](ReductBuffer*) {};
  auto none_r = [](ReductIndexBuffer*) {};
  // Nine pixels need 27 source bytes, 9 index bytes at 8 bits and 5 at 4 bits. The strides 26, 8
  // and 4 are therefore each one byte short, while the last case, with a stride of 5 and room for
  // 16 colours, has exactly enough and must succeed. A null source together with a null palette
  // gives the source's error.
  const Case kCases[] = {
      {"null result record", kMethod, RDM_CUBE_DIFFUSE, nullptr, false, true, none_s, none_r,
       RDE_BAD_METHOD},
      {"null result record, free palette", kFreePalette, 0, palette16, false, true, none_s, none_r,
       RDE_BAD_METHOD},
      {"null source", kMethod, RDM_CUBE_DIFFUSE, nullptr, true, false, none_s, none_r, RDE_BAD_DIB},
      {"null source, free palette", kFreePalette, 0, palette16, true, false, none_s, none_r,
       RDE_BAD_DIB},
      {"null source before a null palette", kFreePalette, 0, nullptr, true, false, none_s, none_r,
       RDE_BAD_DIB},
      {"unknown flag", kMethod, RDM_ENGINE_256, nullptr, false, false,
       [](ReductBuffer* s) { s->flags |= 0x100; }, none_r, RDE_BAD_DIB},
      {"stride below three bytes a pixel", kMethod, RDM_ENGINE_256, nullptr, false, false,
       [](ReductBuffer* s) { s->stride = 3 * s->width - 1; }, none_r, RDE_BAD_DIB},
      // Beyond 32 bits where SIZE_T has them, else rows that span more than
      // the address space.
      {"stride beyond 32 bits", kMethod, RDM_ENGINE_256, nullptr, false, false,
       [](ReductBuffer* s) {
         s->stride = static_cast<SIZE_T>(sizeof(SIZE_T) > 4 ? 0x100000000ull : 0xFFFFFFFFull);
       },
       none_r, RDE_BAD_DIB},
      {"null pixels with pixels to read", kMethod, RDM_CUBE_PATTERN, nullptr, false, false,
       [](ReductBuffer* s) { s->pixels = nullptr; }, none_r, RDE_BAD_DIB},
      {"height beyond a DIB's", kMethod, RDM_CUBE_PATTERN, nullptr, false, false,
       [](ReductBuffer* s) { s->height = 0x80000000u; }, none_r, RDE_BAD_DIB},
      {"null palette", kFreePalette, 0, nullptr, false, false, none_s, none_r, RDE_BAD_METHOD},
      {"palette count 65536", kFreePalette, 0,
       reinterpret_cast<const ReductPalette*>(bad_count.data()), false, false, none_s, none_r,
       RDE_BAD_METHOD},
      {"palette count -1", kFreePalette, 0,
       reinterpret_cast<const ReductPalette*>(negative_count.data()), false, false, none_s, none_r,
       RDE_BAD_METHOD},
      {"unknown method", kMethod, 3, nullptr, false, false, none_s, none_r, RDE_BAD_METHOD},
      {"method 254", kMethod, 254, nullptr, false, false, none_s, none_r, RDE_BAD_METHOD},
      {"null index rows", kMethod, RDM_CUBE_DIFFUSE, nullptr, false, false, none_s,
       [](ReductIndexBuffer* r) { r->indices = nullptr; }, RDE_BAD_METHOD},
      {"index stride a byte short", kMethod, RDM_CUBE_DIFFUSE, nullptr, false, false, none_s,
       [](ReductIndexBuffer* r) { r->stride = 8; }, RDE_BAD_METHOD},
      {"index stride a byte short at 4 bits", kMethod, RDM_ENGINE_16_4BIT, nullptr, false, false,
       none_s, [](ReductIndexBuffer* r) { r->stride = 4; }, RDE_BAD_METHOD},
      {"index stride beyond 32 bits", kMethod, RDM_CUBE_DIFFUSE, nullptr, false, false, none_s,
       [](ReductIndexBuffer* r) { r->stride = static_cast<SIZE_T>(-1); }, RDE_BAD_METHOD},
      {"null colour table", kMethod, RDM_ENGINE_16, nullptr, false, false, none_s,
       [](ReductIndexBuffer* r) { r->colors = nullptr; }, RDE_BAD_METHOD},
      {"room for 255 of 256 colours", kMethod, RDM_ENGINE_256, nullptr, false, false, none_s,
       [](ReductIndexBuffer* r) { r->colors_capacity = 255; }, RDE_BAD_METHOD},
      {"room for 15 of 16 colours", kFreePalette, 0, palette16, false, false, none_s,
       [](ReductIndexBuffer* r) { r->colors_capacity = 15; }, RDE_BAD_METHOD},
      {"diffused, null result record", kDiffused, 0, palette16, false, true, none_s, none_r,
       RDE_BAD_METHOD},
      {"diffused, null source", kDiffused, 0, palette16, true, false, none_s, none_r, RDE_BAD_DIB},
      {"diffused, no colour", kDiffused, 0,
       reinterpret_cast<const ReductPalette*>(no_colour.data()), false, false, none_s, none_r,
       RDE_BAD_METHOD},
      {"diffused, 257 colours", kDiffused, 0,
       reinterpret_cast<const ReductPalette*>(too_many.data()), false, false, none_s, none_r,
       RDE_BAD_METHOD},
      {"diffused, room for 15 of 16 colours", kDiffused, 0, palette16, false, false, none_s,
       [](ReductIndexBuffer* r) { r->colors_capacity = 15; }, RDE_BAD_METHOD},
      {"diffused, stride below three bytes a pixel", kDiffused, 0, palette16, false, false,
       [](ReductBuffer* s) { s->stride = 3 * s->width - 1; }, none_r, RDE_BAD_DIB},
      {"room for 16 colours at 4 bits is enough", kMethod, RDM_ENGINE_16_4BIT, nullptr, false,
       false, none_s, [](ReductIndexBuffer* r) { r->colors_capacity = 16; r->stride = 5; },
       RDE_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReductBuffer source = good.Record();
    c.amend_source(&source);
    // The storage is large enough for 8 bits, so it also covers the 4-bit cases; the amendments
    // change what the record says and not the memory behind it.
    buffer::IndexRows rows(picture.height(), picture.width(), picture.width(), 256);
    ReductIndexBuffer result = rows.Record();
    // A pointer or stride spoiled here leaves `rows` as it was, which is what lets the check below
    // look at the true buffers.
    c.amend_result(&result);
    const ReductBuffer* source_arg = c.null_source ? nullptr : &source;
    ReductIndexBuffer* result_arg = c.null_result ? nullptr : &result;
    const StatusCode status =
        c.call == kMethod      ? api.buffer_cb(source_arg, result_arg, c.method, nullptr)
        : c.call == kDiffused ? api.buffer_free_palette_diffuse_cb(source_arg, result_arg, 256,
                                                                    c.palette, 0, nullptr)
                              : api.buffer_free_palette_cb(source_arg, result_arg, 256, c.palette,
                                                           0, nullptr);
    EXPECT_EQ(status, c.status);
    if (c.status != RDE_OK) {
      EXPECT_TRUE(rows.Untouched()) << "a refused request wrote into the caller's buffers";
      // The fields start at zero and no amendment sets them, so anything else here was written by
      // the refused request.
      EXPECT_EQ(result.bits_per_pixel, 0u);
      EXPECT_EQ(result.colors_used, 0u);
    } else {
      // These figures belong to the one case that succeeds, 16 colours at 4 bits. Another
      // successful case would need its own expected values.
      EXPECT_EQ(result.bits_per_pixel, 4u);
      EXPECT_EQ(result.colors_used, 16u);
    }
  }
}

// The cases come in pairs, the last size that the DIB entry point takes and the first that it
// refuses.
TEST(BufferRequest, EngineLimitsAsTheDibEntryPoints) {
  const exports::Table& api = exports::Get();
  struct Case {
    const char* name;
    uint32_t width, height;
    MethodCode method;
    StatusCode status;
  };
  // The DIB entry points keep the engine's limits; the buffer entry points
  // map a wider row in pieces (WideRowsMapAsOneRow below) and keep the
  // height limit.
  const Case kCases[] = {
      {"16384 wide", 16384, 1, RDM_ENGINE_256, RDE_OK},
      {"16385 wide", 16385, 1, RDM_ENGINE_256, RDE_WIDTH_LIMIT},
      {"65534 high", 1, 65534, RDM_ENGINE_16_4BIT, RDE_OK},
      {"65535 high", 1, 65535, RDM_ENGINE_16_4BIT, RDE_HEIGHT_LIMIT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const dib::Picture picture = dib::Noise(c.width, c.height);
    const request::Outcome dib = request::ReduceDib(picture, c.method);
    EXPECT_EQ(dib.status, c.status);
    const buffer::PixelBuffer source(picture, buffer::Layout{true, true, 0});
    // One byte a pixel also fits the 4-bit cases, as these are one pixel wide and a single pixel
    // takes a whole byte at either depth. At a greater width the row length would have to follow
    // the method's depth for the comparison to hold.
    buffer::IndexRows rows(c.height, c.width, c.width, 256);
    const ReductBuffer source_record = source.Record();
    ReductIndexBuffer record = rows.Record();
    // For a row of 16385 pixels the two forms part: the DIB form reports the width limit and the
    // buffer form must succeed. The height limit is expected from both.
    const StatusCode buffer_status = c.status == RDE_WIDTH_LIMIT ? RDE_OK : c.status;
    EXPECT_EQ(api.buffer_cb(&source_record, &record, c.method, nullptr), buffer_status);
    // The bytes are compared where the DIB form made a result. The wide case has none to compare
    // with, so here just its status is tested.
    if (c.status == RDE_OK) {
      ExpectSameAsDib(*dib.view, picture, true, rows, record);
    } else if (buffer_status != RDE_OK) {
      EXPECT_TRUE(rows.Untouched());
    }
  }
}

// Columns [from, from + width) of `picture`.
dib::Picture Columns(const dib::Picture& picture, uint32_t from, uint32_t width) {
  // The caller must keep from + width within the picture; nothing here tests it. With 20000
  // columns the test below takes 0 to 9999 and 10000 to 19999.
  dib::Picture part(width, picture.height());
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < width; ++x) part.at(x, y) = picture.at(from + x, y);
  return part;
}

// Rows wider than the engine's 16384 pixels: a buffer request gives exactly
// the indices of the picture cut into halves side by side, each half mapped
// by the DIB entry point to the same palette (nearest mapping and the
// engine's methods look at one pixel at a time); the DIB entry point keeps
// refusing the whole.  Diffusion carries its error across the row as over
// any row: the result is the palette subsystem's own pass over the whole
// picture, which has no width limit, and not two halves diffused apart.
TEST(BufferRequest, WideRowsMapAsOneRow) {
  const exports::Table& api = exports::Get();
  // The full width is over the limit of 16384 and each half of 10000 is under it, so the DIB entry
  // point can map the halves but not the whole.
  constexpr uint32_t kWidth = 20000, kHeight = 100, kHalf = kWidth / 2;
  const dib::Picture picture = dib::PhotoLike(kWidth, kHeight, 4);
  const dib::Picture left = Columns(picture, 0, kHalf), right = Columns(picture, kHalf, kHalf);
  // The source is in the DIB's own order, blue first and bottom row first, with its padding. The
  // index rows then run in stored order too, and row y below is compared directly, without
  // MemoryRow.
  const buffer::PixelBuffer source(picture, buffer::Layout{false, false, DibPadding(kWidth)});
  const ReductBuffer source_record = source.Record();
  std::vector<uint8_t> palette(4 + 4 * 256, 0);
  // The palette is chosen from the wide buffer itself, so this call too must accept rows beyond
  // the limit. An ASSERT is needed because everything after it uses the palette.
  ASSERT_EQ(api.buffer_optimal_palette_cb(&source_record, 256, reinterpret_cast<ReductPalette*>(palette.data()),
                                          nullptr),
            RDE_OK);
  uint32_t count = 0;
  std::memcpy(&count, palette.data(), 4);
  // Fewer than 256 colours may have been chosen, so the record is cut to the entries that its
  // count names. The resize may move the bytes, which is why no pointer into the vector is taken
  // before this point.
  palette.resize(4 + 4 * static_cast<size_t>(count));
  ASSERT_GT(count, 16u);

  enum class Call { kNearest, kMethod, kDiffused };
  struct Case {
    const char* name;
    Call call;
  };
  const Case kCases[] = {{"nearest, --colors 256 --nofs", Call::kNearest},
                         {"an engine method", Call::kMethod},
                         {"diffused", Call::kDiffused}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ReductPalette* record_palette = reinterpret_cast<const ReductPalette*>(palette.data());
    buffer::IndexRows rows(kHeight, kWidth, (kWidth + 3) / 4 * 4, 256);
    ReductIndexBuffer record = rows.Record();
    // A depth of 8 is asked for outright, so an index is one byte and a wide row can be cut at a
    // byte position.
    const StatusCode status =
        c.call == Call::kNearest  ? api.buffer_free_palette_cb(&source_record, &record, 256, record_palette, 8, nullptr)
        : c.call == Call::kMethod ? api.buffer_cb(&source_record, &record, RDM_ENGINE_256, nullptr)
                                  : api.buffer_free_palette_diffuse_cb(&source_record, &record, 256, record_palette, 8,
                                                                       nullptr);
    ASSERT_EQ(status, RDE_OK);
    ASSERT_EQ(record.bits_per_pixel, 8u);
    // The whole picture through the DIB entry point: refused as it always was.
    const request::Outcome whole = c.call == Call::kMethod ? request::ReduceDib(picture, RDM_ENGINE_256)
                                                           : request::ReduceFree(picture, palette, 8);
    EXPECT_EQ(whole.status, RDE_WIDTH_LIMIT);
    if (c.call == Call::kDiffused) {
      // The expected indices are stored without gaps, 20000 bytes a row, 2000000 in all.
      std::vector<uint8_t> expected(static_cast<size_t>(kWidth) * kHeight);
      palette::Picture whole_picture;
      // The picture borrows the source's bytes, and a positive stride walks them in stored order.
      // Diffusion depends on the order of the rows, so both passes have to start from the same
      // end.
      whole_picture.first_row = source.bytes().data();
      whole_picture.stride = static_cast<ptrdiff_t>(source.stride());
      whole_picture.width = kWidth;
      whole_picture.height = kHeight;
      // The palette code takes a plain function and a user pointer, which is why the sink is a
      // static member and finds its output through `user`. It places each row by its number, so
      // the rows may arrive in any order.
      struct Sink {
        static void Row(void* user, uint32_t y, const uint8_t* indices, uint32_t width) {
          std::memcpy(static_cast<uint8_t*>(user) + static_cast<size_t>(y) * width, indices, width);
        }
      };
      // The same bytes are read here as an EnginePalette, which works as long as that record and
      // ReductPalette are laid out alike: the count, then the entries.
      const palette::Result result = palette::DiffusePicture(
          whole_picture, reinterpret_cast<const EnginePalette*>(palette.data()), 8, Sink::Row, expected.data(),
          palette::Progress());
      ASSERT_EQ(result.status, palette::Status::kOk);
      for (uint32_t r = 0; r < kHeight; ++r) {
        const std::vector<uint8_t> row = rows.Row(r);
        ASSERT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + static_cast<long>(r) * kWidth))
            << "stored row " << r;
      }
      // Two halves diffused apart differ from it: the error does cross the cut.
      const request::Outcome apart = request::ReduceDiffuse(right, palette, 8);
      ASSERT_EQ(apart.status, RDE_OK);
      bool differs = false;
      // One differing row is enough, so the search stops there. Rows that happen to agree are no
      // failure.
      for (uint32_t y = 0; y < kHeight && !differs; ++y) {
        const std::vector<uint8_t> row = rows.Row(y);
        differs = DibRow(*apart.view, y, kHalf) != std::vector<uint8_t>(row.begin() + kHalf, row.end());
      }
      EXPECT_TRUE(differs);
      // Joined halves are no yardstick for diffusion, so this case leaves before the comparison
      // below.
      continue;
    }
    const request::Outcome a = c.call == Call::kMethod ? request::ReduceDib(left, RDM_ENGINE_256)
                                                       : request::ReduceFree(left, palette, 8);
    const request::Outcome b = c.call == Call::kMethod ? request::ReduceDib(right, RDM_ENGINE_256)
                                                       : request::ReduceFree(right, palette, 8);
    ASSERT_EQ(a.status, RDE_OK);
    ASSERT_EQ(b.status, RDE_OK);
    // Both halves were mapped to the same palette, so the left half's count stands for the whole.
    EXPECT_EQ(record.colors_used, a.view->clr_used());
    for (uint32_t y = 0; y < kHeight; ++y) {
      // At one byte an index, the first 10000 bytes of a stored row are exactly the left half's
      // pixels. The right half's follow without a gap, because DibRow leaves the padding out.
      std::vector<uint8_t> halves = DibRow(*a.view, y, kHalf);
      const std::vector<uint8_t> second = DibRow(*b.view, y, kHalf);
      halves.insert(halves.end(), second.begin(), second.end());
      ASSERT_EQ(rows.Row(y), halves) << "stored row " << y;
    }
  }
}

// Two tests select their entry point with this, so it stands outside both.
enum class Kind { kMethod, kNearest, kDiffused, kDithered, kChosen };

// Each request is run through both forms with a log of its own. The logs must be equal report by
// report, so a buffer request that reports more often, less often or with other values than its
// DIB twin fails even if its pixels are right.
TEST(BufferRequest, ProgressAndCancelAsTheDibEntryPoints) {
  const exports::Table& api = exports::Get();
  const dib::Picture picture = dib::PhotoLike(23, 37);
  const std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(16));
  const ReductPalette* palette16 = reinterpret_cast<const ReductPalette*>(palette.data());
  struct Case {
    const char* name;
    Kind kind;
    MethodCode method;
  };
  const Case kCases[] = {
      {"block pattern", Kind::kMethod, RDM_CUBE_PATTERN},
      {"cube diffusion", Kind::kMethod, RDM_CUBE_DIFFUSE},
      {"4-8-8 diffusion", Kind::kMethod, RDM_488_DIFFUSE},
      {"engine 256", Kind::kMethod, RDM_ENGINE_256},
      {"engine 16 at 4 bits", Kind::kMethod, RDM_ENGINE_16_4BIT},
      {"free palette", Kind::kNearest, 0},
      {"free palette, diffused", Kind::kDiffused, 0},
      {"free palette, dithered", Kind::kDithered, 0},
      {"chosen palette", Kind::kChosen, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // 0 runs to the end; 1 and 2 cancel at that report. Since a cancel at report 2 must come back
    // as RDE_CANCELED, every kind in the table has to report at least twice, even for a picture
    // this small.
    for (int cancel_at = 0; cancel_at <= 2; ++cancel_at) {
      SCOPED_TRACE(cancel_at == 0 ? "no cancel" : "cancel at report " + std::to_string(cancel_at));
      request::ProgressLog dib_log, buffer_log;
      dib_log.cancel_at = buffer_log.cancel_at = cancel_at;
      ReductCallback dib_hook = dib_log.Hook(), buffer_hook = buffer_log.Hook();
      // The DIB call and the buffer call share this record, the second writing over the first.
      // That does no harm here, as this test compares statuses and reports and leaves the
      // palette's contents to the tests above.
      std::vector<uint8_t> chosen(kChosenRecordBytes, 0xEE);
      ReductPalette* chosen_record = reinterpret_cast<ReductPalette*>(chosen.data());
      StatusCode dib_status;
      if (c.kind == Kind::kChosen) {
        dib_status = ChooseFromDib(picture, 16, &chosen, &dib_hook);
      } else {
        dib_status = request::Run(dib::DibBytes(picture), [&](HGLOBAL s, HGLOBAL* r) {
                       switch (c.kind) {
                         case Kind::kNearest:
                           return api.free_palette_cb(s, r, 256, palette16, 0, &dib_hook);
                         case Kind::kDiffused:
                           return api.free_palette_diffuse_cb(s, r, 256, palette16, 0, &dib_hook);
                         case Kind::kDithered:
                           return api.free_palette_dither_cb(s, r, 256, palette16, 0, 100,
                                                             &dib_hook);
                         // The default serves kMethod; a chosen palette was dealt with in the
                         // other branch, as it has no result handle.
                         default: return api.dib_cb(s, r, c.method, &dib_hook);
                       }
                     }).status;
      }
      const buffer::PixelBuffer source(picture, buffer::Layout{true, true, 1});
      buffer::IndexRows rows(picture.height(), picture.width(), picture.width(), 256);
      const ReductBuffer source_record = source.Record();
      ReductIndexBuffer record = rows.Record();
      // The status starts at a value that neither expectation accepts, so a kind added without a
      // branch in the switch below fails the test.
      StatusCode status = 0xFFFF;
      switch (c.kind) {
        case Kind::kMethod:
          status = api.buffer_cb(&source_record, &record, c.method, &buffer_hook);
          break;
        case Kind::kNearest:
          status = api.buffer_free_palette_cb(&source_record, &record, 256, palette16, 0,
                                              &buffer_hook);
          break;
        case Kind::kDiffused:
          status = api.buffer_free_palette_diffuse_cb(&source_record, &record, 256, palette16, 0,
                                                      &buffer_hook);
          break;
        case Kind::kDithered:
          status = api.buffer_free_palette_dither_cb(&source_record, &record, 256, palette16, 0,
                                                     100, &buffer_hook);
          break;
        case Kind::kChosen:
          status = api.buffer_optimal_palette_cb(&source_record, 16, chosen_record, &buffer_hook);
          break;
      }
      EXPECT_EQ(status, dib_status);
      EXPECT_EQ(status, cancel_at == 0 ? RDE_OK : RDE_CANCELED);
      EXPECT_EQ(buffer_log.percentages, dib_log.percentages);
      EXPECT_EQ(buffer_log.middle_args, dib_log.middle_args);
      // Without this, two empty logs would count as equal and hide a hook that was never called.
      EXPECT_FALSE(buffer_log.percentages.empty());
      if (status != RDE_OK) {
        // For the chosen palette the rows were never handed over, so the check says something for
        // the other kinds only.
        EXPECT_TRUE(rows.Untouched()) << "a cancelled request wrote";
      }
    }
  }
}

#if !defined(_WIN32)
// Every allocation a buffer request makes (the source's copy, the result's
// work block, a method's own buffers) failing in turn: RDE_NO_MEMORY, the
// caller's buffers untouched, nothing left allocated; until the request has
// no allocation left to fail and succeeds.
TEST(BufferRequest, EachAllocationFailingInTurnIsNoMemory) {
  const dib::Picture picture = dib::PhotoLike(13, 6);
  const std::vector<uint8_t> palette = dib::PaletteRecord(SpreadColors(4));
  struct Case {
    const char* name;
    // The first case is read in place: 13 pixels are 39 bytes, one spare byte makes 40, and that
    // is the DIB's own stride, with blue first and the bottom row first. The others differ in
    // channel order, row order or stride, so the source must be copied, which costs one more
    // allocation.
    buffer::Layout layout;
    MethodCode method;
    Kind kind;
    int min_allocations;  // the work blocks the frame itself needs
  };
  const Case kCases[] = {
      {"in place, cube diffusion", {false, false, 1}, RDM_CUBE_DIFFUSE, Kind::kMethod, 1},
      {"copied, cube diffusion", {true, false, 0}, RDM_CUBE_DIFFUSE, Kind::kMethod, 2},
      {"copied, engine at 4 bits", {false, true, 0}, RDM_ENGINE_16_4BIT, Kind::kMethod, 2},
      {"copied, free palette at 4 bits", {true, true, 2}, 0, Kind::kNearest, 2},
      {"copied, diffused at 4 bits", {true, false, 0}, 0, Kind::kDiffused, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    // Round n makes the nth allocation fail. Once n is past the last allocation that the request
    // makes, nothing fails any more, the request succeeds and the loop ends. The bound of 20 keeps
    // the loop finite.
    for (int n = 1; n < 20; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      const buffer::PixelBuffer source(picture, c.layout);
      buffer::IndexRows rows(picture.height(), picture.width(), picture.width(), 256);
      const ReductBuffer source_record = source.Record();
      ReductIndexBuffer record = rows.Record();
      // The blocks are counted after the source and the rows exist and before the failure is
      // armed, so the comparison afterwards covers just the request itself.
      const long blocks = platform::LiveBlockCount();
      // This has to come right before the request: an allocation counted in between would shift
      // which of the request's own allocations fails.
      platform::FailAllocationAfter(n);
      const ReductPalette* colours = reinterpret_cast<const ReductPalette*>(palette.data());
      const StatusCode status =
          c.kind == Kind::kNearest
              ? ZeDadavaBufferFreePalette_CB(&source_record, &record, 256, colours, 0, nullptr)
          : c.kind == Kind::kDiffused
              ? ZeDadavaBufferFreePaletteDiffuse_CB(&source_record, &record, 256, colours, 0,
                                                    nullptr)
              : ZeDadavaBuffer_CB(&source_record, &record, c.method, nullptr);
      // The failure is switched off before anything else is done, so that the next round starts
      // clean even when this round's request succeeded without reaching it.
      platform::FailAllocationAfter(0);
      // The count must be back on success as well as on failure, because the result lies in the
      // caller's buffers and no block is handed over.
      EXPECT_EQ(platform::LiveBlockCount(), blocks);
      if (status == RDE_OK) break;
      ++failures;
      EXPECT_EQ(status, RDE_NO_MEMORY);
      EXPECT_TRUE(rows.Untouched());
    }
    // If fewer rounds failed than this, a work block was not obtained through the counted
    // allocator or was no longer needed, and the rounds above tested less than the table says.
    EXPECT_GE(failures, c.min_allocations);
  }
}
#endif

}  // namespace
