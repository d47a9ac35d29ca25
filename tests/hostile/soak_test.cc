// Ten thousand requests in one process: every method code, the caller's
// 256 colours, free palettes at every depth, small pictures of many shapes
// (top-down, core and V5 headers, malformed ones), some cancelled, some
// (natively) failing for want of memory.  What the process holds after the
// first hundred must be what it holds at the end: natively the same live
// blocks and block bytes exactly, and a resident size within allocator
// noise; on Windows (under Wine, through ZaDIR32E.dll) the same private
// bytes within the same noise.

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

#if defined(_WIN32)
#include <psapi.h>
#include <windows.h>
#else
#include <unistd.h>

#include "platform/testing.h"
#include "tova32/testing.h"
#endif

namespace {

constexpr int kRequests = 10000;
constexpr int kSettle = 100;
// Growth the allocators may show without anything leaking: pages kept for
// reuse, a grown heap top.
constexpr long long kMemoryNoise = 8ll << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;  // its quarantine holds freed memory back
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// The process's memory: resident bytes natively, private bytes on Windows.
long long ProcessMemory() {
#if defined(_WIN32)
  // PagefileUsage is the process's committed private memory on Windows, and
  // Wine keeps it up to date (it leaves PrivateUsage unset).
  PROCESS_MEMORY_COUNTERS counters;
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long long>(counters.PagefileUsage);
#else
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int read = fscanf(f, "%ld %ld", &pages, &resident);
  fclose(f);
  return read == 2 ? static_cast<long long>(resident) * sysconf(_SC_PAGESIZE) : -1;
#endif
}

struct Snapshot {
  long long memory = 0;
  long blocks = 0;
  size_t bytes = 0;
};

Snapshot Take() {
  Snapshot s;
  s.memory = ProcessMemory();
#if !defined(_WIN32)
  s.blocks = platform::LiveBlockCount();
  s.bytes = platform::LiveBytes();
#endif
  return s;
}

// A small deterministic generator, so every run makes the same requests.
class Dice {
 public:
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint32_t state_ = 2463534242u;
};

struct Source {
  std::string name;
  std::vector<uint8_t> bytes;
  bool valid;
  bool top_down;
};

std::vector<Source> Sources() {
  std::vector<Source> list;
  const struct {
    uint32_t width, height;
  } kShapes[] = {{0, 0},   {1, 1},  {3, 2},  {7, 5}, {16, 16}, {33, 17},
                 {64, 64}, {64, 1}, {1, 64}, {0, 9}, {9, 0},   {50, 31}};
  for (const auto& shape : kShapes) {
    list.push_back(
        {"picture", dib::DibBytes(dib::PhotoLike(shape.width, shape.height, 2)), true, false});
  }
  dib::Layout top_down;
  top_down.top_down = true;
  list.push_back({"top-down", dib::DibBytes(dib::Noise(13, 6, 3), top_down), true, true});
  dib::Layout core;
  core.header_size = 12;
  list.push_back({"core", dib::DibBytes(dib::PhotoLike(11, 10, 4), core), true, false});
  dib::Layout v5;
  v5.header_size = 124;
  v5.clr_used = 3;
  v5.table_entries = 3;
  list.push_back({"v5", dib::DibBytes(dib::Noise(20, 3, 5), v5), true, false});
  dib::Layout eight;
  eight.bit_count = 8;
  list.push_back({"8-bit", dib::DibBytes(dib::PhotoLike(4, 4, 6), eight), false, false});
  dib::Layout short_by_one;
  short_by_one.size_adjust = -1;
  list.push_back({"short", dib::DibBytes(dib::PhotoLike(5, 5, 7), short_by_one), false, false});
  return list;
}

std::vector<uint8_t> Palette(int count, uint32_t tint) {
  std::vector<dib::Rgb> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back({static_cast<uint8_t>(i * 31 + tint), static_cast<uint8_t>(i * 17),
                       static_cast<uint8_t>(255 - i * 3)});
  return dib::PaletteRecord(colours, -1, 256);
}

TEST(Soak, TenThousandMixedRequestsHoldNoMoreMemory) {
  const std::vector<Source> sources = Sources();
  // Method 255 straight through ZeDadavaDIB_CB finds no palette pushed.
  const MethodCode kMethods[] = {0, 1, 2, 16, 17, 18, 19, 32, 33, 3, 34, 254, 255};
  const exports::Table& api = exports::Get();
  Dice dice;
  Snapshot settled;
  int served = 0, canceled = 0, failed = 0;
  for (int i = 0; i < kRequests; ++i) {
    if (i == kSettle) settled = Take();
    const Source& source = sources[dice.Below(static_cast<uint32_t>(sources.size()))];
    const uint32_t kind = dice.Below(17);
    request::ProgressLog log;
    const uint32_t hook_choice = dice.Below(10);
    log.cancel_at = hook_choice >= 8 ? static_cast<int>(1 + dice.Below(3)) : 0;
    log.reply = hook_choice == 5 ? 2 : 0;
    ReductCallback hook = log.Hook();
    ReductCallback* hook_arg = hook_choice < 5 ? nullptr : &hook;
    const int colours = kind == 14 ? 2 : kind == 15 ? 16 : 1 + static_cast<int>(dice.Below(300));
    const std::vector<uint8_t> palette = Palette(colours, dice.Next());
    bool short_of_memory = false;
    request::Outcome out = request::Run(source.bytes, [&](HGLOBAL block, HGLOBAL* result) {
#if !defined(_WIN32)
      if (dice.Below(20) == 0) {
        platform::FailAllocationAfter(1 + static_cast<int>(dice.Below(2)));
        short_of_memory = true;
      }
#endif
      StatusCode status;
      if (kind < 13) {
        status = api.dib_cb(block, result, kMethods[kind], hook_arg);
      } else if (kind == 13) {
        status = api.dib256_cb(block, result,
                               reinterpret_cast<const ReductPalette*>(palette.data()), hook_arg);
      } else {
        const WORD bits = kind == 14 ? 1 : kind == 15 ? 4 : 8;
        status = api.free_palette_cb(block, result, dice.Below(2) ? 256 : 255,
                                     reinterpret_cast<const ReductPalette*>(palette.data()), bits,
                                     hook_arg);
      }
#if !defined(_WIN32)
      platform::FailAllocationAfter(0);
#endif
      return status;
    });
    // Every answer is one the request may give.
    const bool engine = (kind >= 3 && kind <= 8) || kind >= 13;
    const bool unknown = kind >= 9 && kind <= 11;
    if (kind == 12) {
      EXPECT_EQ(out.status, RDE_BAD_METHOD) << i;
    } else if (!source.valid) {
      EXPECT_TRUE(out.status == RDE_BAD_DIB || out.status == RDE_NOT_24BIT) << i;
    } else if (unknown) {
      EXPECT_TRUE(out.status == RDE_BAD_METHOD || (short_of_memory && out.status == RDE_NO_MEMORY))
          << i << " " << out.status;
    } else if (engine && source.top_down) {
      EXPECT_TRUE(out.status == RDE_HEIGHT_LIMIT ||
                  (short_of_memory && out.status == RDE_NO_MEMORY))
          << i << " " << out.status;
    } else {
      EXPECT_TRUE(out.status == RDE_OK || out.status == RDE_CANCELED ||
                  (short_of_memory && out.status == RDE_NO_MEMORY))
          << i << " " << out.status;
    }
    if (out.status == RDE_OK)
      ++served;
    else if (out.status == RDE_CANCELED)
      ++canceled;
    else
      ++failed;
#if !defined(_WIN32)
    ASSERT_EQ(tova32::OpenJobCount(), 0) << "request " << i << " left a job open";
#endif
  }
  // The last result is still held by `out` of the last round: gone by now.
  const Snapshot end = Take();
  // std::to_string rather than printf: the Windows C runtime knows no %lld.
  const std::string report =
      std::to_string(kRequests) + " requests: " + std::to_string(served) + " served, " +
      std::to_string(canceled) + " cancelled, " + std::to_string(failed) + " failed\n" + "after " +
      std::to_string(kSettle) + ": memory " + std::to_string(settled.memory) + ", blocks " +
      std::to_string(settled.blocks) + ", block bytes " + std::to_string(settled.bytes) +
      "\nat the end: memory " + std::to_string(end.memory) + ", blocks " +
      std::to_string(end.blocks) + ", block bytes " + std::to_string(end.bytes) + "\n";
  fputs(report.c_str(), stdout);
  EXPECT_GT(served, kRequests / 4);
  EXPECT_GT(canceled, 0);
  EXPECT_GT(failed, 0);
  EXPECT_EQ(end.blocks, settled.blocks);
  EXPECT_EQ(end.bytes, settled.bytes);
  ASSERT_GT(settled.memory, 0) << "the process's memory could not be read";
  if (!kUnderSanitizer) {
    EXPECT_LE(end.memory - settled.memory, kMemoryNoise) << "the process grew";
  }
}

}  // namespace
