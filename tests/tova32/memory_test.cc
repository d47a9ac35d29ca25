// The engine when memory runs out.  The engine takes its memory with
// nothrow new, which this program refuses on demand
// (tests/support/nothrow_refusal.h), and its zeroed lookup block from
// calloc, which this program routes through nothrow new too.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/nothrow_refusal.h"
#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

using tova32_test::MakePalette;
using tova32_test::NearestByBruteForce;
using tova32_test::RandomColours;
using tova32_test::Rgb;
using tova32_test::Spec;

// A zeroed block through nothrow new, so that it is refused with the rest.
void* ZeroedByNew(size_t bytes) {
  uint8_t* block = new (std::nothrow) uint8_t[bytes];
  if (block != nullptr) memset(block, 0, bytes);
  return block;
}
void DeleteBlock(void* block) { delete[] static_cast<uint8_t*>(block); }

class EngineMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    nothrow_refusal::RefuseNone();
    tova32::SetZeroedAllocatorForTesting(ZeroedByNew, DeleteBlock);
  }
  void TearDown() override {
    nothrow_refusal::RefuseNone();
    EXPECT_EQ(tova32::OpenJobCount(), 0);
    tova32::SetZeroedAllocatorForTesting(nullptr, nullptr);
  }
};

TEST_F(EngineMemory, OpenAnswersNoMemoryWhicheverAllocationFails) {
  struct Case {
    const char* name;
    int count;
  };
  const Case kCases[] = {
      {"one entry", 1},
      {"two entries", 2},
      {"256 entries", 256},
  };
  const EngineColorSpec source = Spec(8), cache = Spec(6);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const EnginePalette palette = MakePalette(RandomColours(c.count, 5));
    // How many allocations a successful open makes.
    nothrow_refusal::RefuseNone();
    const long before = nothrow_refusal::Calls();
    EngineHandle job = nullptr;
    ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
    const long allocations = nothrow_refusal::Calls() - before;
    ASSERT_EQ(EngineClose(job), ENGINE_OK);
    ASSERT_GT(allocations, 0);

    for (long k = 0; k < allocations; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
      nothrow_refusal::Refuse(nothrow_refusal::Calls() + k);
      job = reinterpret_cast<EngineHandle>(uintptr_t{0x5a5a5a5a});
      EXPECT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_E_NO_MEMORY);
      EXPECT_EQ(job, nullptr);
      EXPECT_EQ(tova32::OpenJobCount(), 0);
      nothrow_refusal::RefuseNone();
    }
    // Failures leave nothing behind: three jobs still open.
    EngineHandle jobs[3] = {};
    for (EngineHandle& j : jobs) EXPECT_EQ(EngineOpen(&source, &cache, &palette, &j), ENGINE_OK);
    for (EngineHandle j : jobs) EXPECT_EQ(EngineClose(j), ENGINE_OK);
  }
}

TEST_F(EngineMemory, MappingGoesOnExactlyWhenTheCacheCannotGrow) {
  const std::vector<Rgb> colours = RandomColours(256, 6);
  const EnginePalette palette = MakePalette(colours);
  const EngineColorSpec source = Spec(8), cache = Spec(6);
  EngineHandle job = nullptr;
  ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
  const size_t at_open = tova32::JobMemoryBytes(job);
  // From now on every allocation is refused: the cache has to make do with
  // what it took at open, recycling its blocks many times over.
  nothrow_refusal::Refuse(nothrow_refusal::Calls(), true);
  const std::vector<Rgb> pixels = RandomColours(1 << 19, 7);
  int32_t code = ENGINE_E_INTERNAL;
  const std::vector<uint8_t> out = tova32_test::MapAll(job, pixels, &code);
  nothrow_refusal::RefuseNone();
  EXPECT_EQ(code, ENGINE_OK);
  EXPECT_EQ(tova32::JobMemoryBytes(job), at_open);
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(out[i], NearestByBruteForce(colours, pixels[i].red, pixels[i].green,
                                          pixels[i].blue))
        << "pixel " << i;
  }
  EXPECT_EQ(EngineClose(job), ENGINE_OK);
}

}  // namespace
