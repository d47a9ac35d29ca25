// The engine when memory runs out.  The engine takes all its memory with
// nothrow new; this program replaces the global allocation functions so that
// those can be made to fail on demand, while the throwing forms (used by the
// test framework) never do.  A program of its own, since the replacement
// holds for everything linked into it.
#include <stdint.h>
#include <stdlib.h>

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

// Nothrow allocations seen so far, and the one to refuse (-1: none); with
// g_refuse_from set, that one and all after it are refused.
long g_nothrow_calls = 0;
long g_refuse_at = -1;
bool g_refuse_from = false;

void* Take(size_t size) { return malloc(size == 0 ? 1 : size); }

void* TakeOrThrow(size_t size) {
  void* p = Take(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* TakeUnlessRefused(size_t size) {
  const long call = g_nothrow_calls++;
  if (g_refuse_at >= 0 && (call == g_refuse_at || (g_refuse_from && call > g_refuse_at))) {
    return nullptr;
  }
  return Take(size);
}

}  // namespace

void* operator new(size_t size) { return TakeOrThrow(size); }
void* operator new[](size_t size) { return TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return TakeUnlessRefused(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return TakeUnlessRefused(size);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

namespace {

using tova32_test::MakePalette;
using tova32_test::NearestByBruteForce;
using tova32_test::RandomColours;
using tova32_test::Rgb;
using tova32_test::Spec;

class EngineMemory : public ::testing::Test {
 protected:
  void SetUp() override { g_refuse_at = -1; }
  void TearDown() override {
    g_refuse_at = -1;
    g_refuse_from = false;
    EXPECT_EQ(tova32::OpenJobCount(), 0);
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
    g_refuse_at = -1;
    const long before = g_nothrow_calls;
    EngineHandle job = nullptr;
    ASSERT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_OK);
    const long allocations = g_nothrow_calls - before;
    ASSERT_EQ(EngineClose(job), ENGINE_OK);
    ASSERT_GT(allocations, 0);

    for (long k = 0; k < allocations; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
      g_refuse_at = g_nothrow_calls + k;
      job = reinterpret_cast<EngineHandle>(uintptr_t{0x5a5a5a5a});
      EXPECT_EQ(EngineOpen(&source, &cache, &palette, &job), ENGINE_E_NO_MEMORY);
      EXPECT_EQ(job, nullptr);
      EXPECT_EQ(tova32::OpenJobCount(), 0);
      g_refuse_at = -1;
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
  g_refuse_at = g_nothrow_calls;
  g_refuse_from = true;
  const std::vector<Rgb> pixels = RandomColours(1 << 19, 7);
  int32_t code = ENGINE_E_INTERNAL;
  const std::vector<uint8_t> out = tova32_test::MapAll(job, pixels, &code);
  g_refuse_at = -1;
  g_refuse_from = false;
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
