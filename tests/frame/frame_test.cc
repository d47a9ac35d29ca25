// The request frame: geometry, the result's size and header per method, the
// colour-table rule, and the failure table in its order.

#include <gtest/gtest.h>

#include "include/zadir32e.h"
#include "frame/geometry.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

namespace {

// The expected values follow from rows padded to 4 bytes. Width 3 has 9 source bytes in a stride
// of 12, 3 spare; the 8-bit result row has 3 bytes in 4, 1 spare. At 4 bits the 12 bits round up
// to 2 bytes, 2 spare. Width 21845 takes the source stride to 65536, past 16 bits, and width 0
// makes the strides 0 but keeps the height.
TEST(Geometry, FieldsFollowWidthAndDepth) {
  struct Case {
    uint32_t width, height, bits;
    ReductGeometry expected;
  };
  const Case kCases[] = {
      {3, 2, 8, {3, 2, 12, 9, 3, 3, 2, 4, 3, 1}},
      {3, 2, 4, {3, 2, 12, 9, 3, 3, 2, 4, 2, 2}},
      {640, 480, 8, {640, 480, 1920, 1920, 0, 640, 480, 640, 640, 0}},
      {9, 1, 1, {9, 1, 28, 27, 1, 9, 1, 4, 2, 2}},
      {0, 5, 8, {0, 5, 0, 0, 0, 0, 5, 0, 0, 0}},
      {21845, 1, 8, {21845, 1, 65536, 65535, 1, 21845, 1, 21848, 21845, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bits);
    ReductGeometry g;
    ReductGeometryFill(c.width, c.height, c.bits, &g);
    // Reads both structs as ten uint32_t in a row from source_width on. A field added to
    // ReductGeometry or moved within it needs the same change in the table above and in the count
    // of 10.
    const uint32_t* got = &g.source_width;
    const uint32_t* want = &c.expected.source_width;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
  }
}

TEST(Frame, ResultSizeAndHeaderPerMethod) {
  struct Case {
    uint32_t width, height;
    MethodCode method;
    size_t size;
    uint16_t bits;
    uint32_t used, important, size_image;
  };
  // The size is header, colour table and one row more than the height: for 3 by 2 at 8 bits 40 +
  // 1024 + 3 * 4 = 1076, for 640 by 480 40 + 1024 + 481 * 640 = 308904. The image size in the
  // header leaves the extra row out: 2 * 4 = 8. RDM_ENGINE_16 has 8-bit pixels but a table of 16
  // entries, hence 40 + 64 + 12 = 116. Width 0 is served too, with a header and table and no pixel
  // bytes.
  const Case kCases[] = {
      {3, 2, RDM_CUBE_DIFFUSE, 4 * 3 + 1024 + 40, 8, 256, 216, 8},
      {3, 2, RDM_CUBE_PATTERN, 4 * 3 + 1024 + 40, 8, 256, 216, 8},
      {3, 2, RDM_488_DIFFUSE, 4 * 3 + 1024 + 40, 8, 256, 256, 8},
      {3, 2, RDM_ENGINE_16_4BIT, 116, 4, 16, 16, 8},
      {3, 2, RDM_ENGINE_16, 116, 8, 16, 16, 8},
      {3, 2, RDM_PRESET_B, 1076, 8, 256, 256, 8},
      {640, 480, RDM_ENGINE_256, 308904, 8, 256, 256, 307200},
      {0, 4, RDM_CUBE_DIFFUSE, 1024 + 40, 8, 256, 216, 0},
      {0, 4, RDM_ENGINE_16_4BIT, 64 + 40, 4, 16, 16, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " method " << int(c.method));
    dib::Picture picture = dib::PhotoLike(c.width, c.height);
    request::Outcome out = request::ReduceDib(picture, c.method);
    ASSERT_EQ(out.status, RDE_OK);
    const dib::DibView& v = *out.view;
    EXPECT_EQ(v.size(), c.size);
    EXPECT_EQ(v.Field32(0), 40u);
    EXPECT_EQ(v.width(), static_cast<int32_t>(c.width));
    EXPECT_EQ(v.height(), static_cast<int32_t>(c.height));
    EXPECT_EQ(v.Field16(12), 1);  // planes, from the source
    EXPECT_EQ(v.bit_count(), c.bits);
    EXPECT_EQ(v.Field32(16), 0u);  // BI_RGB
    EXPECT_EQ(v.Field32(20), c.size_image);
    EXPECT_EQ(v.Field32(24), 2835u);  // resolution kept from the source
    EXPECT_EQ(v.Field32(32), c.used);
    EXPECT_EQ(v.Field32(36), c.important);
  }
}

TEST(Frame, SpareRowAndPaddingAreZero) {
  // Width 5 at 8 bits: 3 bytes of padding per row; the block holds one row
  // more than the picture.
  for (MethodCode method : {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE, RDM_ENGINE_256,
                            RDM_ENGINE_16_4BIT}) {
    SCOPED_TRACE(int(method));
    request::Outcome out = request::ReduceDib(dib::Noise(5, 3), method);
    ASSERT_EQ(out.status, RDE_OK);
    const dib::DibView& v = *out.view;
    // At 4 bits this is 27 / 8 = 3 bytes of a 4-byte row, so one byte of padding is checked. The
    // unused low half of byte 2, beside the fifth pixel, is not.
    const uint32_t used = (v.bit_count() * 5 + 7) / 8;
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t k = used; k < v.stride(); ++k) EXPECT_EQ(v.RowByte(y, k), 0) << y << "," << k;
    for (uint32_t k = 0; k < v.stride(); ++k) EXPECT_EQ(v.RowByte(3, k), 0) << "spare row";
  }
}

TEST(Frame, ColorTableRuleFindsThePixels) {
  // The same pixels behind colour tables of different sizes must give the
  // same result pixels.
  dib::Picture picture = dib::PhotoLike(6, 5);
  // The default layout gives the reference that the other layouts are held to.
  request::Outcome plain = request::ReduceDib(picture, RDM_CUBE_DIFFUSE);
  ASSERT_EQ(plain.status, RDE_OK);
  struct Case {
    const char* name;
    dib::Layout layout;
  };
  // clr_used is what the header says, table_entries what the block holds. Five entries put the
  // pixels at 40 + 5 * 4 = 60; a reader that ignored them would start 20 bytes early and, as 20 is
  // no multiple of 3, mix up the channels too.
  dib::Layout five;
  five.clr_used = 5;
  five.table_entries = 5;
  dib::Layout wrapped;  // 16384 entries of 4 bytes: 65536 ≡ 0, pixels right after the header
  wrapped.clr_used = 16384;
  dib::Layout high_bits;  // only the low 16 bits of biClrUsed count: 0x10003 → 3 entries
  high_bits.clr_used = 0x10003;
  high_bits.table_entries = 3;
  // The 12-byte header has no biClrUsed field, so the header's size must be looked at before any
  // colour count is read.
  dib::Layout core;
  core.header_size = 12;
  // The pixels start at 124 + 2 * 4 = 132, so the offset has to build on the stored header size
  // and not on a fixed 40.
  dib::Layout v5;
  v5.header_size = 124;
  v5.clr_used = 2;
  v5.table_entries = 2;
  const Case kCases[] = {{"biClrUsed 5", five},
                         {"biClrUsed 16384", wrapped},
                         {"biClrUsed 0x10003", high_bits},
                         {"core header", core},
                         {"V5 header", v5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    request::Outcome out = request::ReduceDib(picture, RDM_CUBE_DIFFUSE, nullptr, c.layout);
    ASSERT_EQ(out.status, RDE_OK);
    EXPECT_EQ(out.view->Field32(0), 40u) << "the result's header is a 40-byte info header";
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 6; ++x) ASSERT_EQ(out.view->Index(x, y), plain.view->Index(x, y));
  }
}

TEST(Frame, FailureTableInItsOrder) {
  dib::Picture picture(4, 4, {100, 150, 200});
  dib::Layout eight_bit;
  eight_bit.bit_count = 8;
  struct Case {
    const char* name;
    bool null_source;
    dib::Layout layout;
    MethodCode method;
    StatusCode status;
  };
  // Cases with two faults pin down which one is reported. Method 3 gives RDE_BAD_DIB on a null
  // source and method 20 gives RDE_NOT_24BIT on an 8-bit one; with a good source both give
  // RDE_BAD_METHOD. The 255 cases count on an empty palette stack, so a test that pushes in the
  // same program has to pop again.
  const Case kCases[] = {
      // Method 255 with nothing on the palette stack answers before the
      // source is looked at, even a null one.
      {"255, empty stack, null source", true, {}, RDM_CALLER_PALETTE, RDE_BAD_METHOD},
      {"255, empty stack, 8-bit source", false, eight_bit, RDM_CALLER_PALETTE, RDE_BAD_METHOD},
      {"null source, known method", true, {}, RDM_CUBE_DIFFUSE, RDE_BAD_DIB},
      {"null source, unknown method", true, {}, 3, RDE_BAD_DIB},
      {"8-bit source, known method", false, eight_bit, RDM_CUBE_PATTERN, RDE_NOT_24BIT},
      {"8-bit source, unknown method", false, eight_bit, 20, RDE_NOT_24BIT},
      {"method 3", false, {}, 3, RDE_BAD_METHOD},
      {"method 15", false, {}, 15, RDE_BAD_METHOD},
      {"method 20", false, {}, 20, RDE_BAD_METHOD},
      {"method 31", false, {}, 31, RDE_BAD_METHOD},
      {"method 34", false, {}, 34, RDE_BAD_METHOD},
      {"method 254", false, {}, 254, RDE_BAD_METHOD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.null_source) {
      // Starts as a value that is not null, so the check below proves that the call itself cleared
      // it.
      HGLOBAL result = reinterpret_cast<HGLOBAL>(1);
      EXPECT_EQ(exports::Get().dib_cb(nullptr, &result, c.method, nullptr), c.status);
      EXPECT_EQ(result, nullptr);
    } else {
      request::Outcome out = request::ReduceDib(picture, c.method, nullptr, c.layout);
      EXPECT_EQ(out.status, c.status);
    }
  }
}

TEST(Frame, NullResultAddressIsRefused) {
  HGLOBAL source = dib::MakeDib(dib::Picture(2, 2));
  EXPECT_EQ(exports::Get().dib_cb(source, nullptr, RDM_CUBE_DIFFUSE, nullptr), RDE_BAD_METHOD);
  // The refused call leaves the source block with the caller, who frees it.
  GlobalFree(source);
}

TEST(Frame, HookWithoutProcedureRunsWithoutProgress) {
  // The hook's address is not null, just its procedure, so testing the address alone would not be
  // enough before a progress call.
  ReductCallback hook = {12345, nullptr};
  request::Outcome with_null_proc = request::ReduceDib(dib::PhotoLike(7, 9), RDM_CUBE_PATTERN, &hook);
  request::Outcome without = request::ReduceDib(dib::PhotoLike(7, 9), RDM_CUBE_PATTERN);
  ASSERT_EQ(with_null_proc.status, RDE_OK);
  EXPECT_EQ(with_null_proc.view->bytes(), without.view->bytes());
}

TEST(Frame, TopDownSourceKeepsItsRowOrder) {
  // A top-down source is served by the built-in methods over |height| rows
  // in storage order; the result keeps the negative height.
  dib::Picture picture = dib::PhotoLike(7, 6);
  dib::Layout top_down;
  top_down.top_down = true;
  for (MethodCode method : {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE}) {
    SCOPED_TRACE(int(method));
    request::Outcome up = request::ReduceDib(picture, method);
    request::Outcome down = request::ReduceDib(picture, method, nullptr, top_down);
    ASSERT_EQ(down.status, RDE_OK);
    EXPECT_EQ(down.view->height(), -6);
    // Seven pixels take a stride of 8, and the image size is 6 * 8 = 48 from the absolute height;
    // the sign shows in the height field alone.
    EXPECT_EQ(down.view->Field32(20), 6u * 8u);
    EXPECT_EQ(down.view->size(), up.view->size());
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 7; ++x) ASSERT_EQ(down.view->Index(x, y), up.view->Index(x, y));
  }
}

}  // namespace
