// Sources that are not what they claim: every one gets a status, nothing is
// read outside the block (AddressSanitizer watches natively), and nothing is
// left allocated or locked.

#include <gtest/gtest.h>

#include <cstring>

#include "include/zadir32e.h"
#include "tests/support/byte_order.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

using le::Put32;

// Each case spoils one thing in a well-formed block and runs it through both built-in and
// engine-backed methods, which must agree on the status. The untouched sources stay in the table
// so that a reader refusing everything would fail too.
TEST(SourceChecks, MalformedHeadersAndShortBlocks) {
  const dib::Picture picture = dib::PhotoLike(5, 4);
  // Five pixels of 3 bytes pad to a 16-byte row, so the block is 40 + 4 * 16 = 104 bytes.
  const std::vector<uint8_t> good = dib::DibBytes(picture);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    StatusCode status;
  };
  auto with = [&](size_t at, uint32_t value) {
    // Works on a copy, so the changes of one case never reach the next.
    std::vector<uint8_t> b = good;
    Put32(b, at, value);
    return b;
  };
  // Drops bytes from the end, so the count must not exceed the block: cut(1) leaves 103 of the 104
  // bytes, and cutting size - 40 leaves the bare header.
  auto cut = [&](size_t bytes) { return std::vector<uint8_t>(good.begin(), good.end() - bytes); };
  dib::Layout core;
  core.header_size = 12;
  std::vector<uint8_t> core_bytes = dib::DibBytes(picture, core);
  std::vector<uint8_t> core_8bit = core_bytes;
  core_8bit[10] = 8;
  // Ends before the colour count at offset 32, so reading that field would already leave the
  // block.
  std::vector<uint8_t> short_header(good.begin(), good.begin() + 30);

  // The wrapping values look harmless in 32-bit arithmetic: 0x40000000 rows of 16 bytes come to 0
  // modulo 2^32. Five rows need 80 bytes where 64 exist, whichever sign the height has, and
  // 0x80000000 has no positive counterpart in 32 signed bits. A table of 200 colours would take
  // 800 bytes.
  const Case kCases[] = {
      {"valid", good, RDE_OK},
      {"one byte short of the last row", cut(1), RDE_BAD_DIB},
      {"no rows at all", cut(good.size() - 40), RDE_BAD_DIB},
      {"header cut at 30 bytes", short_header, RDE_BAD_DIB},
      {"three bytes", std::vector<uint8_t>(good.begin(), good.begin() + 3), RDE_BAD_DIB},
      {"header size 0", with(0, 0), RDE_BAD_DIB},
      {"header size 16", with(0, 16), RDE_BAD_DIB},
      {"header size 39", with(0, 39), RDE_BAD_DIB},
      {"header size beyond the block", with(0, 0xFFFFFFF0u), RDE_BAD_DIB},
      {"height beyond the block", with(8, 5), RDE_BAD_DIB},
      {"height that wraps the size", with(8, 0x40000000u), RDE_BAD_DIB},
      {"width that wraps the stride", with(4, 0x80000000u), RDE_BAD_DIB},
      {"negative width", with(4, 0xFFFFFFFBu), RDE_BAD_DIB},
      {"top-down beyond the block", with(8, static_cast<uint32_t>(-5)), RDE_BAD_DIB},
      {"most negative height", with(8, 0x80000000u), RDE_BAD_DIB},
      {"colour table beyond the block", with(32, 200), RDE_BAD_DIB},
      {"core header, 24 bits", core_bytes, RDE_OK},
      {"core header, 8 bits", core_8bit, RDE_NOT_24BIT},
      {"core header cut short", std::vector<uint8_t>(core_bytes.begin(), core_bytes.begin() + 11),
       RDE_BAD_DIB},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The top-down case must give RDE_BAD_DIB here even for RDM_ENGINE_256, which answers
    // RDE_HEIGHT_LIMIT to a sound top-down picture: the block is checked before the engine's
    // limits.
    for (MethodCode method : {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE, RDM_ENGINE_256,
                              RDM_ENGINE_16_4BIT}) {
      SCOPED_TRACE(int(method));
      request::Outcome out = request::ReduceBytes(c.bytes, method);
      EXPECT_EQ(out.status, c.status);
    }
  }
}

TEST(SourceChecks, WideAndHighPicturesPastSixteenBits) {
  // The built-in methods count rows and bytes in 32 bits.
  struct Case {
    uint32_t width, height;
  };
  // 21846 * 3 = 65538 is the first row length past 65535, 30000 wide puts the second row 90000
  // bytes in, and 70000 exceeds 16 bits as a row count.
  const Case kCases[] = {{21846, 1}, {30000, 2}, {1, 70000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    dib::Picture picture(c.width, c.height, {255, 255, 255});
    // The only black pixel is the last one, so a count cut to 16 bits would miss it.
    picture.at(c.width - 1, c.height - 1) = {0, 0, 0};
    for (MethodCode method : {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE}) {
      SCOPED_TRACE(int(method));
      request::Outcome out = request::ReduceDib(picture, method);
      // Must stop the test on failure, because the view is dereferenced next.
      ASSERT_EQ(out.status, RDE_OK);
      const uint32_t white = method == RDM_488_DIFFUSE ? 255 : 215;
      EXPECT_EQ(out.view->Index(0, 0), white);
      // White leaves no carry, so the black pixel at the very end of the
      // row error carry is black.
      if (method != RDM_CUBE_PATTERN) {
        EXPECT_EQ(out.view->Index(c.width - 1, c.height - 1), 0u);
      }
    }
  }
}

TEST(SourceChecks, EngineMethodsRefuseTopDownAndOversized) {
  dib::Layout top_down;
  top_down.top_down = true;
  EXPECT_EQ(request::ReduceDib(dib::PhotoLike(4, 3), RDM_ENGINE_256, nullptr, top_down).status,
            RDE_HEIGHT_LIMIT);
  // One row, bottom-up, so only the width can be the cause.
  EXPECT_EQ(request::ReduceDib(dib::Picture(16385, 1), RDM_PRESET_A).status, RDE_WIDTH_LIMIT);
}

#if !defined(_WIN32)
TEST(SourceChecks, NativeHandleFaults) {
  // Starts non-null so that the null check below proves the call cleared it.
  HGLOBAL result = reinterpret_cast<HGLOBAL>(1);
  // A handle that names no block cannot be locked.
  int not_a_block = 0;
  EXPECT_EQ(ZeDadavaDIB_CB(&not_a_block, &result, RDM_CUBE_DIFFUSE, nullptr), RDE_BAD_DIB);
  EXPECT_EQ(result, nullptr);
  // An empty block cannot be locked either.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  EXPECT_EQ(ZeDadavaDIB_CB(empty, &result, RDM_CUBE_DIFFUSE, nullptr), RDE_BAD_DIB);
  GlobalFree(empty);
}

TEST(SourceChecks, NoMemoryForTheResult) {
  // The unknown method 3 also expects RDE_NO_MEMORY, since the result is allocated before the
  // method is judged. The casts give the braced list the single element type that the loop needs.
  for (MethodCode method : {MethodCode(RDM_CUBE_PATTERN), MethodCode(RDM_CUBE_DIFFUSE),
                            MethodCode(RDM_ENGINE_16_4BIT), MethodCode(3)}) {
    SCOPED_TRACE(int(method));
    HGLOBAL source = dib::MakeDib(dib::PhotoLike(4, 4));
    HGLOBAL result = reinterpret_cast<HGLOBAL>(1);
    // Armed after the source is built; earlier, the source's own allocation would be the one to
    // fail.
    platform::FailAllocationAfter(1);
    EXPECT_EQ(ZeDadavaDIB_CB(source, &result, method, nullptr), RDE_NO_MEMORY);
    EXPECT_EQ(result, nullptr);
    // The failure path must also release the lock taken on the source.
    EXPECT_EQ(platform::LockCount(), 0);
    GlobalFree(source);
  }
}
#endif

}  // namespace
