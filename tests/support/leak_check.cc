// After every test: no block left allocated, no lock left held, and (for
// the engine) no job left open.  Natively the blocks also really move at
// each lock, so a pointer kept across an unlock is caught.
//
// Linked into every native test program; on Windows the system's own heap
// is in use and there is nothing to count.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include "platform/testing.h"
#include "tova32/testing.h"

namespace {

class LeakCheck : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    platform::SetMovingBlocks(true);
    platform::FailAllocationAfter(0);
    blocks_ = platform::LiveBlockCount();
    locks_ = platform::LockCount();
    jobs_ = tova32::OpenJobCount();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    platform::FailAllocationAfter(0);
    EXPECT_EQ(platform::LiveBlockCount(), blocks_) << "a global block was left allocated";
    EXPECT_EQ(platform::LockCount(), locks_) << "a global block was left locked";
    EXPECT_EQ(tova32::OpenJobCount(), jobs_) << "an engine job was left open";
  }
  long blocks_ = 0, locks_ = 0;
  int jobs_ = 0;
};

const bool kInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return true;
}();

}  // namespace
#endif
