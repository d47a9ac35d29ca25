// Every allocation of every kind of request fails in turn.
//
// For each request kind the first, second, ... block allocation from the
// request's start is made to fail until the request no longer reaches the
// failing one.  Each failure must give RDE_NO_MEMORY (the check order puts
// "no memory for the result" before an unknown method or the engine's
// limits), a null result handle, and nothing left: no block, no lock, no
// engine job.  The request that gets all its blocks answers its own status.
// The number of allocations swept is held to what the kind needs: the
// result, plus a work row for the packed depths.  A chosen palette makes no
// block at all (its working memory is the palette subsystem's own; its
// refusals are swept in engine_memory_test.cc), so its row holds it to that.
//
// Native only: the failures come from the platform layer's test control.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zadir32e.h"
#include "platform/testing.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"
#include "tova32/testing.h"

namespace {

enum class Entry { kDib, kCaller256, kFreePalette, kFreePaletteDiffuse, kOptimalPalette };

struct Kind {
  const char* name;
  Entry entry;
  MethodCode method;  // kDib
  WORD bits;          // free palettes: the bits word
  int colours;        // free palettes: the palette's count; kOptimalPalette: the colours asked
  bool progress;
  int cancel_at;  // with progress: the report answered 1 (0: none)
  dib::Layout layout;
  uint32_t width, height;
  long allocations;  // blocks the request allocates
  StatusCode own;    // its status when every allocation succeeds
};

dib::Layout TopDown() {
  dib::Layout layout;
  layout.top_down = true;
  return layout;
}

std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
  const dib::Layout plain;
  const MethodCode kMethods[] = {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE,
                                 RDM_ENGINE_256,   RDM_PRESET_A,     RDM_PRESET_B,
                                 RDM_PRESET_C,     RDM_ENGINE_16,    RDM_ENGINE_16_4BIT};
  static std::vector<std::string> names;  // the Kind's name points into this
  names.reserve(64);
  for (bool progress : {false, true}) {
    const char* with = progress ? " with progress" : "";
    for (MethodCode method : kMethods) {
      names.push_back("method " + std::to_string(method) + with);
      const long blocks = method == RDM_ENGINE_16_4BIT ? 2 : 1;
      kinds.push_back({names.back().c_str(), Entry::kDib, method, 0, 0, progress, 0, plain, 9, 5,
                       blocks, RDE_OK});
    }
    names.push_back(std::string("ZeDadava256_CB") + with);
    kinds.push_back({names.back().c_str(), Entry::kCaller256, RDM_CALLER_PALETTE, 0, 256, progress,
                     0, plain, 9, 5, 1, RDE_OK});
    const struct {
      int colours;
      WORD bits;
      long blocks;
    } kDepths[] = {{2, 1, 2}, {16, 4, 2}, {256, 8, 1}};
    for (const auto& depth : kDepths) {
      names.push_back("free palette of " + std::to_string(depth.colours) + " at bits word " +
                      std::to_string(depth.bits) + with);
      kinds.push_back({names.back().c_str(), Entry::kFreePalette, 0, depth.bits, depth.colours,
                       progress, 0, plain, 9, 5, depth.blocks, RDE_OK});
      names.push_back("diffusion to " + std::to_string(depth.colours) + " colours at bits word " +
                      std::to_string(depth.bits) + with);
      kinds.push_back({names.back().c_str(), Entry::kFreePaletteDiffuse, 0, depth.bits,
                       depth.colours, progress, 0, plain, 9, 5, depth.blocks, RDE_OK});
    }
    names.push_back(std::string("a palette of 16 chosen") + with);
    kinds.push_back({names.back().c_str(), Entry::kOptimalPalette, 0, 0, 16, progress, 0, plain, 9,
                     5, 0, RDE_OK});
  }
  // Requests that end in a status of their own once they have their blocks.
  kinds.push_back(
      {"unknown method 3", Entry::kDib, 3, 0, 0, false, 0, plain, 9, 5, 1, RDE_BAD_METHOD});
  kinds.push_back({"top-down by the engine", Entry::kDib, RDM_ENGINE_256, 0, 0, false, 0, TopDown(),
                   9, 5, 1, RDE_HEIGHT_LIMIT});
  kinds.push_back({"top-down at 4 bits", Entry::kDib, RDM_ENGINE_16_4BIT, 0, 0, false, 0, TopDown(),
                   9, 5, 1, RDE_HEIGHT_LIMIT});
  kinds.push_back({"free palette 16385 wide", Entry::kFreePalette, 0, 1, 2, false, 0, plain, 16385,
                   0, 1, RDE_WIDTH_LIMIT});
  kinds.push_back({"method 33 cancelled", Entry::kDib, RDM_ENGINE_16_4BIT, 0, 0, true, 1, plain, 9,
                   5, 2, RDE_CANCELED});
  kinds.push_back({"free palette at 1 bit cancelled", Entry::kFreePalette, 0, 1, 2, true, 2, plain,
                   9, 5, 2, RDE_CANCELED});
  kinds.push_back({"diffusion at 4 bits cancelled", Entry::kFreePaletteDiffuse, 0, 4, 16, true, 2,
                   plain, 9, 5, 2, RDE_CANCELED});
  kinds.push_back({"diffusion top-down", Entry::kFreePaletteDiffuse, 0, 1, 2, false, 0, TopDown(), 9,
                   5, 1, RDE_HEIGHT_LIMIT});
  kinds.push_back({"a chosen palette cancelled", Entry::kOptimalPalette, 0, 0, 4, true, 1, plain, 9,
                   5, 0, RDE_CANCELED});
  kinds.push_back({"method 1 cancelled", Entry::kDib, RDM_CUBE_DIFFUSE, 0, 0, true, 1, plain, 9, 5,
                   1, RDE_CANCELED});
  return kinds;
}

std::vector<uint8_t> Palette(int colours) {
  std::vector<dib::Rgb> list;
  for (int i = 0; i < colours; ++i)
    list.push_back({static_cast<uint8_t>(i * 41), static_cast<uint8_t>(255 - i * 3),
                    static_cast<uint8_t>(i * 7 + 20)});
  return dib::PaletteRecord(list);
}

// Runs the kind once with the n-th allocation from its start failing (0:
// none); answers the status and how many allocations it made.
StatusCode RunWithFailure(const Kind& kind, int n, long* allocations) {
  const dib::Picture picture = dib::PhotoLike(kind.width, kind.height, 3);
  const std::vector<uint8_t> source = dib::DibBytes(picture, kind.layout);
  const std::vector<uint8_t> palette = Palette(kind.colours);
  std::vector<uint8_t> chosen(4 + 4 * 256, 0);
  request::ProgressLog log;
  log.cancel_at = kind.cancel_at;
  ReductCallback hook = log.Hook();
  ReductCallback* hook_arg = kind.progress ? &hook : nullptr;
  if (kind.entry == Entry::kOptimalPalette) {
    // No result: the source is held as request::Run holds it, by hand.
    HGLOBAL block = dib::BlockFromBytes(source);
    const long before = platform::AllocationCount();
    platform::FailAllocationAfter(n);
    const StatusCode status = ZeDadavaOptimalPalette_CB(
        block, static_cast<WORD>(kind.colours), reinterpret_cast<ReductPalette*>(chosen.data()),
        hook_arg);
    *allocations = platform::AllocationCount() - before;
    platform::FailAllocationAfter(0);
    request::ExpectSourceIntact(block, source);
    GlobalFree(block);
    return status;
  }
  long before = 0;
  request::Outcome out = request::Run(source, [&](HGLOBAL block, HGLOBAL* result) {
    // Armed once the source exists, so that only the request's own
    // allocations count.
    before = platform::AllocationCount();
    platform::FailAllocationAfter(n);
    StatusCode status;
    switch (kind.entry) {
      case Entry::kDib:
        status = ZeDadavaDIB_CB(block, result, kind.method, hook_arg);
        break;
      case Entry::kCaller256:
        status = ZeDadava256_CB(block, result,
                                reinterpret_cast<const ReductPalette*>(palette.data()), hook_arg);
        break;
      case Entry::kFreePalette:
        status = ZeDadavaFreePalette_CB(block, result, 256,
                                        reinterpret_cast<const ReductPalette*>(palette.data()),
                                        kind.bits, hook_arg);
        break;
      default:
        status = ZeDadavaFreePaletteDiffuse_CB(
            block, result, 256, reinterpret_cast<const ReductPalette*>(palette.data()), kind.bits,
            hook_arg);
        break;
    }
    *allocations = platform::AllocationCount() - before;
    platform::FailAllocationAfter(0);
    return status;
  });
  return out.status;
}

TEST(AllocationFailure, EveryAllocationOfEveryRequestKind) {
  platform::SetMovingBlocks(true);
  std::string counts;
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const long blocks = platform::LiveBlockCount();
    int swept = 0;
    for (int n = 1; n <= 16; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      long made = 0;
      const StatusCode status = RunWithFailure(kind, n, &made);
      EXPECT_EQ(platform::LiveBlockCount(), blocks) << "a block was left allocated";
      EXPECT_EQ(platform::LockCount(), 0) << "a block was left locked";
      EXPECT_EQ(tova32::OpenJobCount(), 0) << "an engine job was left open";
      if (made < n) {
        // The request never reached the failing allocation: it is served.
        EXPECT_EQ(status, kind.own);
        break;
      }
      EXPECT_EQ(status, RDE_NO_MEMORY);
      swept = n;
    }
    EXPECT_EQ(swept, kind.allocations) << "allocations the request made";
    counts += std::string(kind.name) + ": " + std::to_string(swept) + "\n";
  }
  RecordProperty("allocations_swept", counts);
  printf("%s", counts.c_str());
}

// A result too large for the process answers RDE_NO_MEMORY without holding
// the memory: the largest block is capped, as a smaller process would be.
TEST(AllocationFailure, ResultLargerThanTheProcessCanHold) {
  // 1431655764 pixels is the widest picture whose 24-bit row fits 32 bits;
  // with no rows the source is its header alone, and the result still needs
  // a spare row of 1431655764 bytes at 8 bits.
  std::vector<uint8_t> header(40, 0);
  const uint32_t width = 1431655764u;
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(40u >> (8 * i));
    header[4 + i] = static_cast<uint8_t>(width >> (8 * i));
  }
  header[12] = 1;
  header[14] = 24;
  struct Case {
    const char* name;
    MethodCode method;
    size_t largest;
    StatusCode status;
  };
  constexpr size_t kLimit = size_t{64} << 20;
  const Case kCases[] = {
      {"built-in", RDM_CUBE_DIFFUSE, kLimit, RDE_NO_MEMORY},
      {"engine-backed", RDM_ENGINE_256, kLimit, RDE_NO_MEMORY},
      {"engine-backed at 4 bits", RDM_ENGINE_16_4BIT, kLimit, RDE_NO_MEMORY},
      {"unknown method", 3, kLimit, RDE_NO_MEMORY},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::SetLargestBlock(c.largest);
    request::Outcome out = request::ReduceBytes(header, c.method);
    platform::SetLargestBlock(0);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.result, nullptr);
  }
}

}  // namespace
