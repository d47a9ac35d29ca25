// The contract between the engine-backed routines and the engine, through a
// counting stand-in: the calls and their order, the handle passed, exactly
// one close on every way out, and what each failure answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_link/engine_api.h"
#include "include/zadir32e.h"
#include "tests/engine/fake_engine.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

using Calls = std::vector<std::string>;

// Runs one table method on a copy of the picture's bytes. The hook is optional, so tests without
// progress can leave it out.
request::Outcome Direct(const dib::Picture& picture, MethodCode method, ReductCallback* hook = nullptr) {
  return request::Run(dib::DibBytes(picture), [&](HGLOBAL source, HGLOBAL* result) {
    return ZeDadavaDIB_CB(source, result, method, hook);
  });
}

// Every palette entry is the same colour, because these tests look at counts, depths and calls and
// not at which index a pixel gets. The record is captured by reference and outlives the request,
// which runs before this function returns.
request::Outcome DirectFree(const dib::Picture& picture, size_t colors, WORD bits,
                            WORD precision = 256, ReductCallback* hook = nullptr) {
  std::vector<dib::Rgb> palette(colors, dib::Rgb{1, 2, 3});
  std::vector<uint8_t> record = dib::PaletteRecord(palette);
  return request::Run(dib::DibBytes(picture), [&](HGLOBAL source, HGLOBAL* result) {
    return ZeDadavaFreePalette_CB(source, result, precision,
                                  reinterpret_cast<const ReductPalette*>(record.data()), bits, hook);
  });
}

// The RDM_ENGINE_ methods are expected to ask for a standard palette before they open a job, while
// the presets open one straight away. After that all six follow the same course: one map call for
// each of the three rows, then one close.
TEST(EngineContract, CallsInOrderWithOneClose) {
  struct Case {
    MethodCode method;
    Calls calls;
  };
  const Calls mapped = {"open", "map 1", "map 2", "map 3", "close job"};
  // Works on a copy of `mapped`, so the cases can share the common list and differ just in the
  // call put in front.
  auto with_palette = [&](const char* first) {
    Calls c = mapped;
    c.insert(c.begin(), first);
    return c;
  };
  const Case kCases[] = {
      {RDM_ENGINE_256, with_palette("palette 256")}, {RDM_ENGINE_16, with_palette("palette 16")},
      {RDM_ENGINE_16_4BIT, with_palette("palette 16")}, {RDM_PRESET_A, mapped},
      {RDM_PRESET_B, mapped}, {RDM_PRESET_C, mapped},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.method));
    fake::Engine engine;
    request::Outcome out = Direct(dib::PhotoLike(5, 3), c.method);
    EXPECT_EQ(out.status, RDE_OK);
    EXPECT_EQ(engine.log().calls, c.calls);
    EXPECT_EQ(engine.log().bad_handles, 0);
    EXPECT_EQ(engine.log().source_bits, 8);
    EXPECT_EQ(engine.log().cache_bits, 6);
    EXPECT_EQ(engine.open_jobs(), 0);
  }
}

// Shows what the close receives at each stage of failure. If the palette call or the open fails
// there is no job yet, and the close gets a null handle; once the open has succeeded, it gets the
// job. Either way exactly one close is expected.
TEST(EngineContract, FailuresAndCancelCloseExactlyOnce) {
  struct Case {
    const char* name;
    MethodCode method;
    fake::Settings settings;
    int cancel_at;
    StatusCode status;
    Calls calls;
  };
  // Each setting makes one step fail: the palette call, the open, or the mapping of a given row.
  // The codes are chosen to lead to different statuses, so a case also shows that the failing
  // step's own code is what gets answered.
  fake::Settings palette_fails;
  palette_fails.standard_palette_code = 4001;
  fake::Settings busy;
  busy.open_code = 4000;
  fake::Settings no_memory;
  no_memory.open_code = 4003;
  fake::Settings third_row;
  third_row.fail_row = 3;
  third_row.map_row_code = 4011;
  fake::Settings internal;
  internal.fail_row = 1;
  internal.map_row_code = -1;
  const Case kCases[] = {
      {"standard palette fails", RDM_ENGINE_256, palette_fails, 0, RDE_ENGINE_ERROR,
       {"palette 256", "close null"}},
      {"standard palette fails, 4 bits", RDM_ENGINE_16_4BIT, palette_fails, 0, RDE_ENGINE_ERROR,
       {"palette 16", "close null"}},
      {"open busy", RDM_PRESET_A, busy, 0, RDE_ENGINE_BUSY, {"open", "close null"}},
      {"open busy, 4 bits", RDM_ENGINE_16_4BIT, busy, 0, RDE_ENGINE_BUSY,
       {"palette 16", "open", "close null"}},
      {"open out of memory", RDM_ENGINE_16, no_memory, 0, RDE_NO_MEMORY,
       {"palette 16", "open", "close null"}},
      {"third row fails", RDM_PRESET_C, third_row, 0, RDE_ENGINE_ERROR,
       {"open", "map 1", "map 2", "map 3", "close job"}},
      {"third row fails, 4 bits", RDM_ENGINE_16_4BIT, third_row, 0, RDE_ENGINE_ERROR,
       {"palette 16", "open", "map 1", "map 2", "map 3", "close job"}},
      {"internal error", RDM_PRESET_B, internal, 0, RDE_ENGINE_INTERNAL,
       {"open", "map 1", "close job"}},
      // Progress after row y is ⌊100 y ÷ 5⌋: the first report comes after
      // the second row.
      {"cancel", RDM_PRESET_A, {}, 1, RDE_CANCELED, {"open", "map 1", "map 2", "close job"}},
      {"cancel, 4 bits", RDM_ENGINE_16_4BIT, {}, 1, RDE_CANCELED,
       {"palette 16", "open", "map 1", "map 2", "close job"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake::Engine engine(c.settings);
    request::ProgressLog progress;
    progress.cancel_at = c.cancel_at;
    // The hook is passed in the failure cases too, so they run with progress reporting switched
    // on. Those cases leave cancel_at at 0 and expect the engine's status, not RDE_CANCELED.
    ReductCallback hook = progress.Hook();
    request::Outcome out = Direct(dib::PhotoLike(4, 5), c.method, &hook);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(engine.log().calls, c.calls);
    EXPECT_EQ(engine.log().closes, 1);
    EXPECT_EQ(engine.open_jobs(), 0);
  }
}

// The cases sit on both sides of each limit: width 16384 passes and 16385 is refused, height 65534
// passes and 65535 is refused. A refusal must leave the engine's log empty, without even a close.
TEST(EngineContract, LimitChecksComeBeforeAnyEngineCall) {
  struct Case {
    uint32_t width, height;
    MethodCode method;
    StatusCode status;
  };
  const Case kCases[] = {
      {16384, 1, RDM_ENGINE_256, RDE_OK},        {16385, 1, RDM_ENGINE_256, RDE_WIDTH_LIMIT},
      {16385, 1, RDM_ENGINE_16_4BIT, RDE_WIDTH_LIMIT}, {1, 65534, RDM_PRESET_A, RDE_OK},
      {1, 65535, RDM_PRESET_A, RDE_HEIGHT_LIMIT}, {1, 65535, RDM_ENGINE_16_4BIT, RDE_HEIGHT_LIMIT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " method " << int(c.method));
    fake::Engine engine;
    request::Outcome out = Direct(dib::Picture(c.width, c.height), c.method);
    EXPECT_EQ(out.status, c.status);
    if (c.status == RDE_OK) {
      EXPECT_EQ(engine.log().closes, 1);
    } else {
      EXPECT_TRUE(engine.log().calls.empty()) << "no engine call after a limit check";
    }
  }
  // The free-palette request has the same limits.
  fake::Engine engine;
  // Both requests share one engine, so the single check of the log at the end covers the two of
  // them. The palette sizes, 16 and 2, fit the depths asked for, which leaves the picture's size
  // as the reason for the refusal.
  EXPECT_EQ(DirectFree(dib::Picture(16385, 1), 16, 4).status, RDE_WIDTH_LIMIT);
  EXPECT_EQ(DirectFree(dib::Picture(1, 65535), 2, 1).status, RDE_HEIGHT_LIMIT);
  EXPECT_TRUE(engine.log().calls.empty());
}

// Four codes have a status of their own: 0, 4000, 4003 and -1. The rest of the list, including the
// arbitrary 77, must come out as RDE_ENGINE_ERROR, so an unfamiliar code is not taken for success.
TEST(EngineContract, StatusOfEveryEngineCode) {
  struct Case {
    int32_t code;
    StatusCode status;
  };
  const Case kCases[] = {{0, RDE_OK},          {4000, RDE_ENGINE_BUSY},  {4001, RDE_ENGINE_ERROR},
                         {4003, RDE_NO_MEMORY}, {4011, RDE_ENGINE_ERROR}, {4012, RDE_ENGINE_ERROR},
                         {4020, RDE_ENGINE_ERROR}, {-1, RDE_ENGINE_INTERNAL}, {77, RDE_ENGINE_ERROR}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(engine_link::StatusFromEngine(c.code), c.status);
  }
}

TEST(EngineContract, CallerPaletteCountReachesTheEngine) {
  // Method 255 copies the caller's whole record: the engine gets the
  // caller's count (200), the colour table all 256 stored entries.
  std::vector<dib::Rgb> colors;
  // The red value equals the index, so a colour-table entry tells which palette entry it came
  // from.
  for (int i = 0; i < 256; ++i) colors.push_back({static_cast<uint8_t>(i), 7, 9});
  std::vector<uint8_t> record = dib::PaletteRecord(colors, 200);
  fake::Engine engine;
  request::Outcome out = request::Run(dib::DibBytes(dib::PhotoLike(3, 2)), [&](HGLOBAL s, HGLOBAL* r) {
    return ZeDadava256_CB(s, r, reinterpret_cast<const ReductPalette*>(record.data()), nullptr);
  });
  ASSERT_EQ(out.status, RDE_OK);
  EXPECT_EQ(engine.log().open_count, 200);
  // Entries 201 and 255 lie beyond the count of 200, so finding their own reds there proves that
  // the copy did not stop at the count.
  EXPECT_EQ(out.view->Entry(255).rgbRed, 255);
  EXPECT_EQ(out.view->Entry(201).rgbRed, 201);
}

// Precision is a threshold, not a number of bits: below 256 the engine is opened with 7 source
// bits, from 256 up with 8. The cases 255 and 256 pin the edge, 0 and 65535 the ends of the range.
// The cache bits stay at 6 throughout.
TEST(EngineContract, FreePalettePrecisionAndCalls) {
  struct Case {
    WORD precision;
    int16_t bits;
  };
  const Case kCases[] = {{0, 7}, {255, 7}, {256, 8}, {65535, 8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.precision);
    fake::Engine engine;
    request::Outcome out = DirectFree(dib::PhotoLike(3, 3), 16, 4, c.precision);
    ASSERT_EQ(out.status, RDE_OK);
    EXPECT_EQ(engine.log().source_bits, c.bits);
    EXPECT_EQ(engine.log().cache_bits, 6);
    // No palette call comes first, unlike in the RDM_ENGINE_ methods, since the caller brings the
    // colours.
    EXPECT_EQ(engine.log().calls, (Calls{"open", "map 1", "map 2", "map 3", "close job"}));
  }
  fake::Settings busy;
  busy.open_code = 4000;
  fake::Engine engine(busy);
  // With no job to close, a failed open still leads to one close with a null handle, as it does
  // for the table methods.
  EXPECT_EQ(DirectFree(dib::PhotoLike(3, 3), 2, 1).status, RDE_ENGINE_BUSY);
  EXPECT_EQ(engine.log().calls, (Calls{"open", "close null"}));
}

// Repeats the failure and cancel checks at each result depth, so that a depth with its own path
// through the routine cannot miss the close.
TEST(EngineContract, FreePaletteFailuresCloseOnce) {
  fake::Settings third_row;
  third_row.fail_row = 3;
  for (WORD bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    {
      // Each half has its own scope, so the first engine is gone before the second is set up and
      // their logs stay apart. The palette sizes 200, 16 and 2 agree with the depths 8, 4 and 1.
      fake::Engine engine(third_row);
      EXPECT_EQ(DirectFree(dib::PhotoLike(9, 5), bits == 8 ? 200 : bits == 4 ? 16 : 2, bits).status,
                RDE_ENGINE_ERROR);
      // The failing row is counted as well: of five rows, two succeed, the third fails and the
      // last two are not tried.
      EXPECT_EQ(engine.log().rows, 3);
      EXPECT_EQ(engine.log().closes, 1);
    }
    {
      fake::Engine engine;
      request::ProgressLog progress;
      progress.cancel_at = 1;
      ReductCallback hook = progress.Hook();
      // Two colours fit every depth, so here `bits` alone decides it.
      EXPECT_EQ(DirectFree(dib::PhotoLike(9, 5), 2, bits, 256, &hook).status, RDE_CANCELED);
      EXPECT_EQ(engine.log().closes, 1);
      EXPECT_EQ(engine.open_jobs(), 0);
    }
  }
}

// The requests over the palette subsystem: the chosen palette (ordinal 9)
// opens a job for each round of its search, the diffusion (ordinal 10) one
// for the picture.  Each job is closed once, the failed open with a null
// handle, and no handle is used that the engine did not give out.
TEST(EngineContract, PaletteRequestsCloseEveryJobOnce) {
  enum class Request { kChosenPalette, kDiffusion };
  struct Case {
    const char* name;
    Request request;
    fake::Settings settings;
    StatusCode status;
    Calls calls;  // empty: any number of jobs, each opened and closed in turn
  };
  fake::Settings busy;
  busy.open_code = 4000;
  fake::Settings no_memory;
  no_memory.open_code = 4003;
  fake::Settings first_row;
  first_row.fail_row = 1;
  fake::Settings third_row;
  third_row.fail_row = 3;
  const Case kCases[] = {
      {"chosen palette", Request::kChosenPalette, {}, RDE_OK, {}},
      {"chosen palette, open busy", Request::kChosenPalette, busy, RDE_ENGINE_BUSY,
       {"open", "close null"}},
      {"chosen palette, open out of memory", Request::kChosenPalette, no_memory, RDE_NO_MEMORY,
       {"open", "close null"}},
      {"chosen palette, first row fails", Request::kChosenPalette, first_row, RDE_ENGINE_ERROR,
       {"open", "map 1", "close job"}},
      {"diffusion", Request::kDiffusion, {}, RDE_OK, {}},
      {"diffusion, open busy", Request::kDiffusion, busy, RDE_ENGINE_BUSY, {"open", "close null"}},
      {"diffusion, third pixel fails", Request::kDiffusion, third_row, RDE_ENGINE_ERROR,
       {"open", "map 1", "map 2", "map 3", "close job"}},
  };
  const dib::Picture picture = dib::PhotoLike(6, 4);
  const std::vector<uint8_t> bytes = dib::DibBytes(picture);
  const std::vector<uint8_t> two = dib::PaletteRecord({{10, 20, 30}, {200, 180, 160}});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake::Engine engine(c.settings);
    // The start value is none of the expected statuses, so a request that failed to set it could
    // not pass for RDE_OK.
    StatusCode status = 0xFFFF;
    if (c.request == Request::kChosenPalette) {
      // The record has room for all 256 entries although two colours are asked for. This request
      // makes no result block, so it is called directly and the check that the source is unchanged
      // is made by hand.
      std::vector<uint8_t> record(4 + 4 * 256, 0);
      HGLOBAL source = dib::BlockFromBytes(bytes);
      status = ZeDadavaOptimalPalette_CB(source, 2, reinterpret_cast<ReductPalette*>(record.data()),
                                         nullptr);
      request::ExpectSourceIntact(source, bytes);
      GlobalFree(source);
    } else {
      status = request::Run(bytes, [&](HGLOBAL source, HGLOBAL* result) {
                 return ZeDadavaFreePaletteDiffuse_CB(
                     source, result, 256, reinterpret_cast<const ReductPalette*>(two.data()), 1,
                     nullptr);
               }).status;
    }
    EXPECT_EQ(status, c.status);
    const fake::Log& log = engine.log();
    // The successful cases leave the list empty, because the number of search rounds is not part
    // of the contract. The walk below still checks how their calls pair up.
    if (!c.calls.empty()) {
      EXPECT_EQ(log.calls, c.calls);
    }
    // Every open is followed, before the next one, by exactly one close.
    int open_now = 0;
    // open_now moves between 0 and 1. A failed open counts as well, since it too must be followed
    // by a close; the prefix test accepts both "close job" and "close null".
    for (const std::string& call : log.calls) {
      if (call == "open") {
        EXPECT_EQ(open_now, 0) << "a job opened while another was open";
        ++open_now;
      } else if (call.compare(0, 5, "close") == 0) {
        EXPECT_EQ(open_now, 1) << call << " without an open";
        --open_now;
      }
    }
    // Without this check an empty log would pass the pairing walk and the comparison of the two
    // totals.
    EXPECT_GE(log.opens, 1);
    EXPECT_EQ(log.closes, log.opens);
    EXPECT_EQ(log.bad_handles, 0);
    EXPECT_EQ(log.source_bits, 8);
    EXPECT_EQ(log.cache_bits, 6);
    EXPECT_EQ(engine.open_jobs(), 0);
  }
}

#if !defined(_WIN32)
// Makes the work row's allocation fail once the job is open. The request must then answer
// RDE_NO_MEMORY without mapping a row, and still close the job. The failure is injected through
// the platform layer's test hook, which the Windows build does not include.
TEST(EngineContract, NoWorkRow) {
  // The allocations: the test's source block, the result, the work row.
  struct Case {
    const char* name;
    bool free_palette;
    WORD bits;
  };
  const Case kCases[] = {{"method 33", false, 4}, {"free palette, 4 bits", true, 4},
                         {"free palette, 1 bit", true, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake::Engine engine;
    platform::FailAllocationAfter(3);
    // Two colours keep the depth at the `bits` of the case, 4 or 1.
    request::Outcome out = c.free_palette ? DirectFree(dib::PhotoLike(5, 4), 2, c.bits)
                                          : Direct(dib::PhotoLike(5, 4), RDM_ENGINE_16_4BIT);
    EXPECT_EQ(out.status, RDE_NO_MEMORY);
    EXPECT_EQ(engine.log().rows, 0);
    EXPECT_EQ(engine.log().closes, 1);
    EXPECT_EQ(engine.open_jobs(), 0) << "the open job is closed";
  }
}
#endif

}  // namespace
