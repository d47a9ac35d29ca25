// Progress and cancel, for every method: the percentages reported, the
// arguments of each call, and what a reply of 1 does.

#include <gtest/gtest.h>

#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

namespace {

// Runs small pictures through ReduceDib with a logging hook and compares the calls it receives
// with the schedule expected of each method. The Progress tests mostly go through Percentages,
// which also insists on success; the Cancel tests set up the log themselves, because they expect a
// failing status and look at the result. The two groups of methods are kept apart because their
// schedules differ: the built-in ones end at 100, the engine-backed ones stop short of it.
const MethodCode kBuiltin[] = {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE};
const MethodCode kEngine[] = {RDM_ENGINE_256, RDM_PRESET_A, RDM_PRESET_B, RDM_PRESET_C,
                              RDM_ENGINE_16, RDM_ENGINE_16_4BIT};

// EXPECT is used because gtest's ASSERT macros need a void function; after a bad status the
// percentages logged so far are still returned.
std::vector<ULONG> Percentages(MethodCode method, uint32_t height) {
  request::ProgressLog log;
  ReductCallback hook = log.Hook();
  request::Outcome out = request::ReduceDib(dib::PhotoLike(3, height), method, &hook);
  EXPECT_EQ(out.status, RDE_OK);
  for (LONG a : log.middle_args) EXPECT_EQ(a, 1);
  return log.percentages;
}

TEST(Progress, SevenRows) {
  struct Case {
    MethodCode method;
    std::vector<ULONG> calls;
  };
  // Row y of 7 gives 100 y / 7 rounded down, so row 3 gives 42. The pattern method reports after
  // every second row and after the last: rows 2, 4, 6 and 7.
  const std::vector<ULONG> rows = {14, 28, 42, 57, 71, 85, 100};
  const std::vector<ULONG> pairs = {28, 57, 85, 100};
  // The engine-backed methods report ⌊100 y ÷ height⌋ after row y, from 0:
  // never 0, never 100.
  const std::vector<ULONG> engine = {14, 28, 42, 57, 71, 85};
  std::vector<Case> cases = {{RDM_CUBE_PATTERN, pairs}, {RDM_CUBE_DIFFUSE, rows}, {RDM_488_DIFFUSE, rows}};
  for (MethodCode m : kEngine) cases.push_back({m, engine});
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.method));
    EXPECT_EQ(Percentages(c.method, 7), c.calls);
  }
}

TEST(Progress, ManyRowsReportEachPercentageOnceAndInOrder) {
  for (uint32_t height : {1u, 2u, 99u, 250u, 1001u}) {
    for (MethodCode method : {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_ENGINE_16_4BIT}) {
      SCOPED_TRACE(testing::Message() << "height " << height << " method " << int(method));
      std::vector<ULONG> calls = Percentages(method, height);
      const bool builtin = method != RDM_ENGINE_16_4BIT;
      if (!builtin && height == 1) {
        EXPECT_TRUE(calls.empty()) << "a single row makes no call";
        continue;
      }
      ASSERT_FALSE(calls.empty());
      for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i], calls[i - 1]);
      EXPECT_GE(calls.front(), 1u);
      // An engine-backed run ends on the percentage of the row before the last: 50 for 2 rows, 98
      // for 99.
      EXPECT_EQ(calls.back(), builtin ? 100u : static_cast<ULONG>(100ull * (height - 1) / height));
      // From 250 rows even a step of two rows is at most 0.8 %, so no percentage is skipped. With
      // 99 rows, row 98 gives 98 and row 99 gives 100, so 99 never appears.
      if (height >= 250) {
        EXPECT_EQ(calls.size(), builtin ? 100u : 99u);
      }
    }
  }
}

TEST(Progress, UserWordIsHandedBack) {
  request::ProgressLog log;
  ReductCallback hook = log.Hook();
  request::Outcome out = request::ReduceDib(dib::PhotoLike(2, 5), RDM_488_DIFFUSE, &hook);
  ASSERT_EQ(out.status, RDE_OK);
  EXPECT_EQ(log.percentages.size(), 5u);  // the procedure saw its own log each time
}

TEST(Progress, HeightZeroMakesNoCall) {
  std::vector<MethodCode> all(std::begin(kBuiltin), std::end(kBuiltin));
  all.insert(all.end(), std::begin(kEngine), std::end(kEngine));
  for (MethodCode method : all) {
    SCOPED_TRACE(int(method));
    // Percentages also requires RDE_OK, so an empty picture must succeed as well as stay silent.
    EXPECT_TRUE(Percentages(method, 0).empty());
  }
}

TEST(Cancel, AReplyOfOneStopsTheRequest) {
  struct Case {
    LONG reply;
    bool cancels;
  };
  // The reply is compared with 1, not tested for nonzero: 2 and -1 let the run finish just as 0
  // does.
  const Case kCases[] = {{1, true}, {2, false}, {-1, false}, {0, false}};
  std::vector<MethodCode> all(std::begin(kBuiltin), std::end(kBuiltin));
  all.insert(all.end(), std::begin(kEngine), std::end(kEngine));
  for (const Case& c : kCases) {
    for (MethodCode method : all) {
      SCOPED_TRACE(testing::Message() << "reply " << c.reply << " method " << int(method));
      request::ProgressLog log;
      log.cancel_at = 1;
      log.cancel_reply = c.reply;
      ReductCallback hook = log.Hook();
      request::Outcome out = request::ReduceDib(dib::PhotoLike(4, 7), method, &hook);
      EXPECT_EQ(out.status, c.cancels ? RDE_CANCELED : RDE_OK);
      EXPECT_EQ(out.result == nullptr, c.cancels);
      // A cancel stops at once: no further call.
      if (c.cancels) {
        EXPECT_EQ(log.percentages.size(), 1u);
      }
    }
  }
}

TEST(Cancel, AtTheLastReportStillCancels) {
  request::ProgressLog log;
  // Seven rows make seven reports with this method, so the cancelling reply answers the 100 %
  // call.
  log.cancel_at = 7;
  ReductCallback hook = log.Hook();
  request::Outcome out = request::ReduceDib(dib::PhotoLike(4, 7), RDM_CUBE_DIFFUSE, &hook);
  EXPECT_EQ(out.status, RDE_CANCELED);
  EXPECT_EQ(log.percentages.back(), 100u);
}

}  // namespace
