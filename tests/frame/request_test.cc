// RunRequest against a stand-in routine that records what it was handed:
// what a routine sees of the source and the result, what the frame does with
// the routine's status, and a request that makes no result DIB at all, the
// kind no export makes yet but the frame must serve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/request.h"
#include "include/zadir32e.h"
#include "tests/support/byte_order.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#endif

namespace {

// What the stand-in saw, and what it answers.
struct StandIn {
  int calls = 0;
  StatusCode reply = RDE_OK;
  ReductRequest seen = {};
  std::vector<uint8_t> first_source_row;
};
StandIn g_stand_in;

// Records the request and writes 0xAB over its whole result, the row after
// the picture included, as stale memory would leave it.
StatusCode StandInRoutine(const ReductRequest& request) {
  ++g_stand_in.calls;
  g_stand_in.seen = request;
  const uint32_t row_bytes = request.geometry.source_row_bytes;
  g_stand_in.first_source_row.assign(request.source_pixels, request.source_pixels + row_bytes);
  if (request.result_pixels != nullptr) {
    std::memset(request.color_table, 0xAB, 4 * static_cast<size_t>(request.color_count));
    const size_t rows = GeometryRowCount(request.geometry) + 1;
    std::memset(request.result_pixels, 0xAB, request.geometry.dest_stride * rows);
  }
  return g_stand_in.reply;
}

LONG WINAPI IgnoreProgress(LONG_PTR, LONG, LONG, ULONG) { return 0; }

// Runs `call` on a source block holding `bytes`, for a request that makes no
// result: the source must come back unchanged and unlocked.
template <typename Call>
request::Outcome RunWithoutResult(const std::vector<uint8_t>& bytes, Call call) {
  HGLOBAL source = dib::BlockFromBytes(bytes);
  request::Outcome out;
  out.status = call(source);
  request::ExpectSourceIntact(source, bytes);
  GlobalFree(source);
  return out;
}

TEST(RunRequest, WhatTheRoutineSeesAndWhatTheFrameDoesWithItsAnswer) {
  const dib::Picture picture = dib::PhotoLike(7, 3);
  const std::vector<uint8_t> good = dib::DibBytes(picture);
  std::vector<uint8_t> not_24 = good;
  le::Put16(not_24, 14, 8);
  std::vector<uint8_t> short_header = good;
  le::Put32(short_header, 0, 30);
  ReductCallback hook = {42, IgnoreProgress};

  enum class Kind { kResult, kNoResult };
  struct Case {
    const char* name;
    const std::vector<uint8_t>* source;
    Kind kind;
    ReductRoutine routine;
    StatusCode reply;
    uint32_t bits;
    uint32_t colors;
    StatusCode status;
    bool called;
  };
  const Case kCases[] = {
      {"8 bits, 256 colours", &good, Kind::kResult, StandInRoutine, RDE_OK, 8, 256, RDE_OK, true},
      {"4 bits, 16 colours", &good, Kind::kResult, StandInRoutine, RDE_OK, 4, 16, RDE_OK, true},
      {"1 bit, 2 colours", &good, Kind::kResult, StandInRoutine, RDE_OK, 1, 2, RDE_OK, true},
      {"no colour table", &good, Kind::kResult, StandInRoutine, RDE_OK, 8, 0, RDE_OK, true},
      {"routine cancels", &good, Kind::kResult, StandInRoutine, RDE_CANCELED, 8, 256, RDE_CANCELED, true},
      {"routine fails", &good, Kind::kResult, StandInRoutine, RDE_ENGINE_ERROR, 8, 256,
       RDE_ENGINE_ERROR, true},
      {"no routine", &good, Kind::kResult, nullptr, RDE_OK, 8, 256, RDE_BAD_METHOD, false},
      {"not 24 bits", &not_24, Kind::kResult, StandInRoutine, RDE_OK, 8, 256, RDE_NOT_24BIT, false},
      {"short header", &short_header, Kind::kResult, StandInRoutine, RDE_OK, 8, 256, RDE_BAD_DIB,
       false},
      {"no result: served", &good, Kind::kNoResult, StandInRoutine, RDE_OK, 8, 256, RDE_OK, true},
      {"no result: routine fails", &good, Kind::kNoResult, StandInRoutine, RDE_NO_MEMORY, 8, 256,
       RDE_NO_MEMORY, true},
      {"no result: not 24 bits", &not_24, Kind::kNoResult, StandInRoutine, RDE_OK, 8, 256,
       RDE_NOT_24BIT, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_stand_in = StandIn();
    g_stand_in.reply = c.reply;
#if !defined(_WIN32)
    long allocations = -1;  // made by the frame (counted natively only)
#endif
    auto run = [&](HGLOBAL source, HGLOBAL* result) {
      ReductRequest request = {};
      request.bits_per_pixel = c.bits;
      request.color_count = c.colors;
      request.hook = &hook;
      const frame::RequestFrame frame = {source, result, 7, c.routine};
#if !defined(_WIN32)
      const long before = platform::AllocationCount();
      const StatusCode status = frame::RunRequest(frame, request);
      allocations = platform::AllocationCount() - before;
      return status;
#else
      return frame::RunRequest(frame, request);
#endif
    };
    request::Outcome out =
        c.kind == Kind::kResult
            ? request::Run(*c.source,
                           [&](HGLOBAL source, HGLOBAL* result) {
                             *result = nullptr;
                             return run(source, result);
                           })
            : RunWithoutResult(*c.source, [&](HGLOBAL source) { return run(source, nullptr); });
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(g_stand_in.calls, c.called ? 1 : 0);
    EXPECT_EQ(out.result != nullptr, c.status == RDE_OK && c.kind == Kind::kResult);
#if !defined(_WIN32)
    // One block, the result's, once the source has passed its checks; none
    // for a request without a result.
    const bool source_passed = c.called || c.routine == nullptr;
    EXPECT_EQ(allocations, c.kind == Kind::kResult && source_passed ? 1 : 0);
#endif
    if (!c.called) continue;

    const ReductRequest& seen = g_stand_in.seen;
    EXPECT_EQ(seen.hook, &hook);
    EXPECT_EQ(seen.geometry.source_width, 7u);
    EXPECT_EQ(seen.geometry.source_height, 3u);
    EXPECT_EQ(seen.geometry.source_stride, 24u);
    EXPECT_EQ(seen.geometry.dest_stride, (c.bits * 7 + 31) / 32 * 4);
    // The first stored row of the picture, blue, green, red.
    EXPECT_EQ(g_stand_in.first_source_row.size(), 21u);
    if (g_stand_in.first_source_row.size() != 21u) continue;
    for (uint32_t x = 0; x < 7; ++x) {
      EXPECT_EQ(g_stand_in.first_source_row[3 * x], picture.at(x, 0).blue);
      EXPECT_EQ(g_stand_in.first_source_row[3 * x + 2], picture.at(x, 0).red);
    }
    if (c.kind == Kind::kNoResult) {
      EXPECT_EQ(seen.color_table, nullptr);
      EXPECT_EQ(seen.result_pixels, nullptr);
      continue;
    }
    EXPECT_EQ(seen.result_pixels, reinterpret_cast<BYTE*>(seen.color_table) + 4 * c.colors);
    if (out.view == nullptr) continue;
    const dib::DibView& view = *out.view;
    const uint32_t stride = (c.bits * 7 + 31) / 32 * 4;
    EXPECT_EQ(view.size(), 40 + 4 * c.colors + stride * 4);
    EXPECT_EQ(view.Field32(0), 40u);
    EXPECT_EQ(view.bit_count(), c.bits);
    EXPECT_EQ(view.Field32(20), stride * 3);
    EXPECT_EQ(view.clr_used(), c.colors);
    EXPECT_EQ(view.Field32(36), 7u);
    // The routine's bytes stay, and the spare row after the picture is 0
    // whatever the routine left there.
    const size_t pixels = 40 + 4 * static_cast<size_t>(c.colors);
    const std::vector<uint8_t>& bytes = view.bytes();
    const size_t spare = pixels + 3 * stride;
    EXPECT_EQ(std::count(bytes.begin() + static_cast<long>(pixels), bytes.begin() + static_cast<long>(spare), 0xAB),
              static_cast<long>(3 * stride));
    EXPECT_EQ(std::count(bytes.begin() + static_cast<long>(spare), bytes.end(), 0), static_cast<long>(stride));
  }
}

TEST(RunRequest, NullSource) {
  g_stand_in = StandIn();
  HGLOBAL result = nullptr;
  ReductRequest request = {};
  request.bits_per_pixel = 8;
  request.color_count = 256;
  for (HGLOBAL* variable : {&result, static_cast<HGLOBAL*>(nullptr)}) {
    SCOPED_TRACE(variable != nullptr ? "with a result" : "without a result");
    const frame::RequestFrame frame = {nullptr, variable, 0, StandInRoutine};
    EXPECT_EQ(frame::RunRequest(frame, request), RDE_BAD_DIB);
    EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(g_stand_in.calls, 0);
}

#if !defined(_WIN32)
TEST(RunRequest, NoResultBlock) {
  // The result's allocation fails: the routine is not run and the source is
  // left unlocked (request::Run checks).
  g_stand_in = StandIn();
  request::Outcome out = request::Run(dib::DibBytes(dib::PhotoLike(4, 4)),
                                      [](HGLOBAL source, HGLOBAL* result) {
                                        *result = nullptr;
                                        platform::FailAllocationAfter(1);
                                        ReductRequest request = {};
                                        request.bits_per_pixel = 8;
                                        request.color_count = 256;
                                        const frame::RequestFrame frame = {source, result, 0,
                                                                           StandInRoutine};
                                        return frame::RunRequest(frame, request);
                                      });
  EXPECT_EQ(out.status, RDE_NO_MEMORY);
  EXPECT_EQ(out.result, nullptr);
  EXPECT_EQ(g_stand_in.calls, 0);
}
#endif

}  // namespace
