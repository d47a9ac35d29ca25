// The engine's own memory running out.
//
// The engine takes its memory from nothrow new and has no test control of
// its own, so this program replaces the global nothrow operator new and
// makes the n-th call from a chosen moment fail.  That reaches every
// allocation of EngineOpen (EngineOpen must answer ENGINE_E_NO_MEMORY with
// no job left behind) and, through the requests, every allocation a request
// makes, the platform layer's bookkeeping included (the request must answer
// RDE_NO_MEMORY and leave nothing).  Once a job is open, its cache may not
// grow: mapping must go on, exact, from the memory it has.
//
// Native only, in a program of its own: the replacement is process-wide.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "include/zadir32e.h"
#include "platform/testing.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace {

long g_nothrow_calls = 0;  // since the process started
long g_fail_at = 0;        // the call number that fails; 0: none
bool g_fail_from = false;  // true: every call from g_fail_at on fails

bool NothrowShouldFail() {
  ++g_nothrow_calls;
  if (g_fail_at == 0) return false;
  return g_fail_from ? g_nothrow_calls >= g_fail_at : g_nothrow_calls == g_fail_at;
}

// Makes the n-th nothrow allocation from now fail (0: none); with `from`,
// that one and every later one.
void FailNothrowAfter(long n, bool from = false) {
  g_fail_at = n == 0 ? 0 : g_nothrow_calls + n;
  g_fail_from = from;
}

}  // namespace

// The replacements go through the ordinary operator new, so that the memory
// is what every delete in the program expects (and what AddressSanitizer
// pairs with it).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (NothrowShouldFail()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (NothrowShouldFail()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

EngineColorSpec ParameterRecord(int bits) {
  return EngineColorSpec{20, static_cast<int16_t>(bits), 0, 255, 0, 255, 0, 255, 0, 0};
}

EnginePalette RandomPalette(int count, uint32_t state) {
  EnginePalette palette = {};
  palette.count = count;
  for (int i = 0; i < count && i < 256; ++i) {
    state = state * 1664525u + 1013904223u;
    palette.entries[i] = {static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state >> 16),
                          static_cast<uint8_t>(state >> 24), 0};
  }
  return palette;
}

int Nearest(const EnginePalette& palette, const uint8_t* pixel) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < palette.count && i < 256; ++i) {
    const long db = palette.entries[i].blue - pixel[0];
    const long dg = palette.entries[i].green - pixel[1];
    const long dr = palette.entries[i].red - pixel[2];
    const long d = db * db + dg * dg + dr * dr;
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Fails the first, second, ... nothrow allocation of EngineOpen on `palette`
// until it succeeds; every failure must answer ENGINE_E_NO_MEMORY with a null
// handle and no job open.  Answers the number of allocations swept.
int SweepEngineOpen(const EnginePalette& palette) {
  const EngineColorSpec source = ParameterRecord(8), cache = ParameterRecord(6);
  for (int n = 1; n <= 64; ++n) {
    SCOPED_TRACE("engine allocation " + std::to_string(n) + " fails");
    EngineHandle handle = reinterpret_cast<EngineHandle>(1);
    const long before = g_nothrow_calls;
    FailNothrowAfter(n);
    const int32_t code = EngineOpen(&source, &cache, &palette, &handle);
    const long made = g_nothrow_calls - before;
    FailNothrowAfter(0);
    if (made < n) {
      EXPECT_EQ(code, ENGINE_OK);
      EXPECT_EQ(tova32::OpenJobCount(), 1);
      EXPECT_EQ(EngineClose(handle), ENGINE_OK);
      return n - 1;
    }
    EXPECT_EQ(code, ENGINE_E_NO_MEMORY);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(tova32::OpenJobCount(), 0);
  }
  ADD_FAILURE() << "EngineOpen never succeeded";
  return -1;
}

TEST(EngineMemory, EveryAllocationOfEngineOpen) {
  struct Case {
    const char* name;
    int count;
  };
  const Case kCases[] = {{"no entries", 0},
                         {"one entry", 1},
                         {"two entries", 2},
                         {"256 entries", 256},
                         {"count 1000", 1000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int swept = SweepEngineOpen(RandomPalette(c.count, 11));
    EXPECT_GE(swept, 1) << "a job needs memory of its own";
    printf("EngineOpen, %s: %d allocations\n", c.name, swept);
  }
}

// Every allocation a request makes, its blocks' and the engine's alike: as
// many as its blocks (the result, and a work row for the packed depths) and
// the engine's job on the same palette need.
TEST(EngineMemory, EveryAllocationOfEngineBackedRequests) {
  platform::SetMovingBlocks(true);
  struct Case {
    const char* name;
    MethodCode method;  // 0: a free-palette request
    WORD bits;
    int colours;  // the engine's palette: the standard one for a method
    int blocks;
  };
  const Case kCases[] = {
      {"method 16", RDM_ENGINE_256, 0, 256, 1},
      {"method 32", RDM_ENGINE_16, 0, 16, 1},
      {"method 33", RDM_ENGINE_16_4BIT, 0, 16, 2},
      {"free palette, 2 colours at 1 bit", 0, 1, 2, 2},
      {"free palette, 1 colour at 1 bit", 0, 1, 1, 2},
      {"free palette, 16 colours at 4 bits", 0, 4, 16, 2},
      {"free palette, 256 colours at 8 bits", 0, 8, 256, 1},
  };
  const dib::Picture picture = dib::PhotoLike(11, 6, 5);
  const std::vector<uint8_t> source = dib::DibBytes(picture);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<dib::Rgb> colours;
    for (int i = 0; i < c.colours; ++i)
      colours.push_back({static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 13), 200});
    const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
    const int engine = SweepEngineOpen(*reinterpret_cast<const EnginePalette*>(palette.data()));
    int swept = 0;
    for (int n = 1; n <= 64; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      long made = 0;
      request::Outcome out = request::Run(source, [&](HGLOBAL block, HGLOBAL* result) {
        const long before = g_nothrow_calls;
        FailNothrowAfter(n);
        const StatusCode status =
            c.method != 0
                ? ZeDadavaDIB_CB(block, result, c.method, nullptr)
                : ZeDadavaFreePalette_CB(block, result, 256,
                                         reinterpret_cast<const ReductPalette*>(palette.data()),
                                         c.bits, nullptr);
        made = g_nothrow_calls - before;
        FailNothrowAfter(0);
        return status;
      });
      EXPECT_EQ(tova32::OpenJobCount(), 0);
      EXPECT_EQ(platform::LockCount(), 0);
      if (made < n) {
        EXPECT_EQ(out.status, RDE_OK);
        break;
      }
      EXPECT_EQ(out.status, RDE_NO_MEMORY);
      swept = n;
    }
    EXPECT_EQ(swept, c.blocks + engine);
    printf("%s: %d allocations (%d for blocks, %d for the engine)\n", c.name, swept, c.blocks,
           engine);
  }
}

// The requests over the palette subsystem: every allocation refused in
// turn, the subsystem's working memory, the engine's jobs and the blocks
// alike, must end in "no memory" with nothing left and a chosen palette's
// record as it was.  Diffusion holds exactly its blocks, its two error rows
// and its index row, and one job on the caller's palette; the palette
// search needs more than its histogram and centres (two allocations each
// way round), a job on every palette it tries.
TEST(EngineMemory, EveryAllocationOfThePaletteRequests) {
  platform::SetMovingBlocks(true);
  struct Case {
    const char* name;
    bool choose;  // ZeDadavaOptimalPalette_CB; else diffusion
    WORD bits;
    int colours;  // the caller's palette, or the colours asked
    int blocks;   // diffusion: the result and a work row at 1 and 4 bits
  };
  const Case kCases[] = {
      {"diffusion, 2 colours at 1 bit", false, 1, 2, 2},
      {"diffusion, 16 colours at 4 bits", false, 4, 16, 2},
      {"diffusion, 200 colours at 8 bits", false, 8, 200, 1},
      {"a palette of 1 chosen", true, 0, 1, 0},
      {"a palette of 16 chosen", true, 0, 16, 0},
      {"a palette of 256 chosen", true, 0, 256, 0},
  };
  const dib::Picture picture = dib::PhotoLike(23, 17, 6);
  const std::vector<uint8_t> source = dib::DibBytes(picture);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<dib::Rgb> colours;
    for (int i = 0; i < c.colours; ++i)
      colours.push_back({static_cast<uint8_t>(i * 97), static_cast<uint8_t>(i * 13), 200});
    const std::vector<uint8_t> palette = dib::PaletteRecord(colours);
    const int engine =
        c.choose ? 0 : SweepEngineOpen(*reinterpret_cast<const EnginePalette*>(palette.data()));
    int swept = 0;
    bool served = false;
    for (int n = 1; n <= 4000 && !served; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      long made = 0;
      StatusCode status;
      std::vector<uint8_t> record(4 + 4 * 256, 0xA5);
      if (c.choose) {
        HGLOBAL block = dib::BlockFromBytes(source);
        const long before = g_nothrow_calls;
        FailNothrowAfter(n);
        status = ZeDadavaOptimalPalette_CB(block, static_cast<WORD>(c.colours),
                                           reinterpret_cast<ReductPalette*>(record.data()), nullptr);
        made = g_nothrow_calls - before;
        FailNothrowAfter(0);
        request::ExpectSourceIntact(block, source);
        GlobalFree(block);
      } else {
        request::Outcome out = request::Run(source, [&](HGLOBAL block, HGLOBAL* result) {
          const long before = g_nothrow_calls;
          FailNothrowAfter(n);
          const StatusCode answer = ZeDadavaFreePaletteDiffuse_CB(
              block, result, 256, reinterpret_cast<const ReductPalette*>(palette.data()), c.bits,
              nullptr);
          made = g_nothrow_calls - before;
          FailNothrowAfter(0);
          return answer;
        });
        status = out.status;
      }
      EXPECT_EQ(tova32::OpenJobCount(), 0);
      EXPECT_EQ(platform::LockCount(), 0);
      if (made < n) {
        EXPECT_EQ(status, RDE_OK);
        served = true;
        break;
      }
      ASSERT_EQ(status, RDE_NO_MEMORY);
      if (c.choose) {
        for (uint8_t b : record) ASSERT_EQ(b, 0xA5) << "the record was written";
      }
      swept = n;
    }
    EXPECT_TRUE(served);
    if (c.choose) {
      EXPECT_GT(swept, 4);
    } else {
      EXPECT_EQ(swept, c.blocks + 3 + engine);
    }
    printf("%s: %d allocations\n", c.name, swept);
  }
}

// With every allocation refused once the job is open, its cache cannot grow
// past its first chunk: the pool is recycled and every answer stays exact.
TEST(EngineMemory, MappingGoesOnWhenTheCacheCannotGrow) {
  const EngineColorSpec source = ParameterRecord(8), cache = ParameterRecord(6);
  const EnginePalette palette = RandomPalette(256, 3);
  EngineHandle handle = nullptr;
  ASSERT_EQ(EngineOpen(&source, &cache, &palette, &handle), ENGINE_OK);
  const size_t opened_with = tova32::JobMemoryBytes(handle);
  FailNothrowAfter(1, true);
  std::vector<uint8_t> row(3 * ENGINE_MAX_WIDTH), indices(ENGINE_MAX_WIDTH);
  uint32_t state = 99;
  int wrong = 0;
  // Noise lands in a new cell at nearly every pixel; sixteen rows need far
  // more private blocks than one chunk holds.
  for (int r = 0; r < 16; ++r) {
    for (uint8_t& byte : row) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<uint8_t>(state);
    }
    ASSERT_EQ(EngineMapRow(handle, indices.data(), row.data(), ENGINE_MAX_WIDTH), ENGINE_OK);
    for (int x = 0; x < ENGINE_MAX_WIDTH; ++x)
      if (indices[x] != Nearest(palette, &row[3 * static_cast<size_t>(x)])) ++wrong;
  }
  FailNothrowAfter(0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(tova32::JobMemoryBytes(handle), opened_with) << "the cache grew";
  EXPECT_EQ(EngineClose(handle), ENGINE_OK);
}

}  // namespace
