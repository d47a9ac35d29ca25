// The named malformed DIBs through every method and the free palette: the
// status each must get, a null result on failure, and (natively, under the
// leak check) nothing left behind.  The same table runs through the DLL
// under Wine in child processes (run_children.sh).

#include "tests/hostile/malformed_dibs.h"

#include <gtest/gtest.h>

#include <string>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

TEST(MalformedDibs, EveryCaseByEveryRequestKind) {
  const MethodCode kBuiltin[] = {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE};
  const MethodCode kEngine[] = {RDM_ENGINE_256, RDM_PRESET_A,  RDM_PRESET_B,
                                RDM_PRESET_C,   RDM_ENGINE_16, RDM_ENGINE_16_4BIT};
  std::vector<dib::Rgb> grey;
  for (int i = 0; i < 256; ++i)
    grey.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  const std::vector<uint8_t> palette256 = dib::PaletteRecord(grey);
  const std::vector<uint8_t> record16 = hostile::SixteenColourRecord();
  for (const hostile::MalformedDib& c : hostile::MalformedDibs()) {
    SCOPED_TRACE(c.name);
    request::ProgressLog log;
    ReductCallback hook = log.Hook();
    for (MethodCode method : kBuiltin) {
      SCOPED_TRACE("method " + std::to_string(method));
      EXPECT_EQ(request::ReduceBytes(c.bytes, method, &hook).status, c.builtin);
    }
    for (MethodCode method : kEngine) {
      SCOPED_TRACE("method " + std::to_string(method));
      EXPECT_EQ(request::ReduceBytes(c.bytes, method, &hook).status, c.engine);
    }
    {
      SCOPED_TRACE("ZeDadava256_CB");
      request::Outcome out = request::Run(c.bytes, [&](HGLOBAL source, HGLOBAL* result) {
        return exports::Get().dib256_cb(
            source, result, reinterpret_cast<const ReductPalette*>(palette256.data()), &hook);
      });
      EXPECT_EQ(out.status, c.engine);
    }
    {
      SCOPED_TRACE("free palette of 16 colours at 4 bits");
      request::Outcome out = request::Run(c.bytes, [&](HGLOBAL source, HGLOBAL* result) {
        return exports::Get().free_palette_cb(
            source, result, 256, reinterpret_cast<const ReductPalette*>(record16.data()), 4, &hook);
      });
      EXPECT_EQ(out.status, c.free_palette);
    }
    {
      SCOPED_TRACE("diffusion to 16 colours at 4 bits");
      request::Outcome out = request::Run(c.bytes, [&](HGLOBAL source, HGLOBAL* result) {
        return exports::Get().free_palette_diffuse_cb(
            source, result, 256, reinterpret_cast<const ReductPalette*>(record16.data()), 4, &hook);
      });
      EXPECT_EQ(out.status, c.free_palette);
    }
    {
      SCOPED_TRACE("a palette of 16 chosen");
      const request::ChosenPalette answer = request::Choose(c.bytes, 16, &hook);
      EXPECT_EQ(answer.status, hostile::ChosenPaletteStatus(c));
      if (answer.status != RDE_OK) {
        for (uint8_t b : answer.record) ASSERT_EQ(b, request::kUntouchedByte);
      }
    }
  }
}

// The arguments around the source: the order in which the checks answer.
TEST(MalformedDibs, ArgumentsAroundTheSource) {
  const std::vector<uint8_t> valid = dib::DibBytes(dib::PhotoLike(3, 2, 1));
  std::vector<uint8_t> eight_bit = valid;
  eight_bit[14] = 8;
  std::vector<dib::Rgb> two = {{0, 0, 0}, {255, 255, 255}};
  const std::vector<uint8_t> record = dib::PaletteRecord(two);
  // PaletteRecord takes a negative count for "as many as the colours".
  std::vector<uint8_t> negative = record;
  negative[0] = negative[1] = negative[2] = negative[3] = 0xFF;
  const std::vector<uint8_t> too_many = dib::PaletteRecord(two, 65536);
  const exports::Table& api = exports::Get();
  struct Case {
    const char* name;
    const std::vector<uint8_t>* source;   // null: a null source handle
    bool free_palette;                    // else method 255 through ZeDadavaDIB_CB
    const std::vector<uint8_t>* palette;  // free palette: null for a null palette
    StatusCode status;
  };
  const Case kCases[] = {
      {"method 255, nothing pushed", &valid, false, nullptr, RDE_BAD_METHOD},
      {"method 255, nothing pushed, null source", nullptr, false, nullptr, RDE_BAD_METHOD},
      {"method 255, nothing pushed, 8-bit source", &eight_bit, false, nullptr, RDE_BAD_METHOD},
      {"free palette, valid", &valid, true, &record, RDE_OK},
      {"free palette, null source", nullptr, true, &record, RDE_BAD_DIB},
      {"free palette, null palette", &valid, true, nullptr, RDE_BAD_METHOD},
      {"free palette, null palette and null source", nullptr, true, nullptr, RDE_BAD_DIB},
      {"free palette, count -1", &valid, true, &negative, RDE_BAD_METHOD},
      {"free palette, count 65536", &valid, true, &too_many, RDE_BAD_METHOD},
      {"free palette, count -1, 8-bit source", &eight_bit, true, &negative, RDE_BAD_METHOD},
      {"free palette, 8-bit source", &eight_bit, true, &record, RDE_NOT_24BIT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HGLOBAL source = c.source != nullptr ? dib::BlockFromBytes(*c.source) : nullptr;
    HGLOBAL result = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A5A5A));
    const StatusCode status =
        c.free_palette
            ? api.free_palette_cb(source, &result, 256,
                                  c.palette != nullptr
                                      ? reinterpret_cast<const ReductPalette*>(c.palette->data())
                                      : nullptr,
                                  1, nullptr)
            : api.dib_cb(source, &result, RDM_CALLER_PALETTE, nullptr);
    EXPECT_EQ(status, c.status);
    if (status == RDE_OK) {
      EXPECT_NE(result, nullptr);
      GlobalFree(result);
    } else {
      EXPECT_EQ(result, nullptr);
    }
    if (source != nullptr) GlobalFree(source);
  }
}

}  // namespace

namespace {

// The lock count of a block: the system's own on Windows; natively every
// lock held, which in these tests are the source's.
long LocksOf(HGLOBAL block) {
#if defined(_WIN32)
  return static_cast<long>(GlobalFlags(block) & GMEM_LOCKCOUNT);
#else
  (void)block;
  return platform::LockCount();
#endif
}

// A source the caller keeps locked is served, and left locked exactly as
// the caller had it: the request unlocks only what it locked.
TEST(MalformedDibs, SourceLockedByTheCallerStaysLockedOnce) {
  const std::vector<uint8_t> valid = dib::DibBytes(dib::PhotoLike(6, 3, 2));
  const exports::Table& api = exports::Get();
  struct Case {
    const char* name;
    MethodCode method;
    StatusCode status;
  };
  const Case kCases[] = {{"built-in", RDM_CUBE_DIFFUSE, RDE_OK},
                         {"engine-backed", RDM_ENGINE_16_4BIT, RDE_OK},
                         {"unknown method", 3, RDE_BAD_METHOD}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HGLOBAL source = dib::BlockFromBytes(valid);
    ASSERT_NE(GlobalLock(source), nullptr);
    HGLOBAL result = nullptr;
    EXPECT_EQ(api.dib_cb(source, &result, c.method, nullptr), c.status);
    if (result != nullptr) GlobalFree(result);
    EXPECT_EQ(LocksOf(source), 1) << "the caller's lock was taken or another left";
    GlobalUnlock(source);
    GlobalFree(source);
  }
}

#if !defined(_WIN32)
// Natively a handle is checked against the live blocks before any use, so
// one that names no block is answered like a block that cannot be locked.
TEST(MalformedDibs, HandlesThatNameNoBlock) {
  HGLOBAL freed = dib::BlockFromBytes(dib::DibBytes(dib::PhotoLike(2, 2, 1)));
  GlobalFree(freed);
  int not_a_block = 0;
  std::vector<dib::Rgb> two = {{0, 0, 0}, {255, 255, 255}};
  const std::vector<uint8_t> record = dib::PaletteRecord(two);
  struct Case {
    const char* name;
    HGLOBAL source;
  };
  const Case kCases[] = {{"a freed block", freed}, {"an address that is no block", &not_a_block}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HGLOBAL result = nullptr;
    EXPECT_EQ(ZeDadavaDIB_CB(c.source, &result, RDM_ENGINE_256, nullptr), RDE_BAD_DIB);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(
        ZeDadavaFreePalette_CB(c.source, &result, 256,
                               reinterpret_cast<const ReductPalette*>(record.data()), 1, nullptr),
        RDE_BAD_DIB);
    EXPECT_EQ(result, nullptr);
  }
}
#endif

}  // namespace
