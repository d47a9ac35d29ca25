// The engine's limit of three jobs, met through the requests: with three
// jobs open every engine-backed request answers RDE_ENGINE_BUSY and leaves
// nothing behind while the built-in methods go on; nested requests hold one
// job each and the fourth is refused; and a request that is cancelled or
// fails part way leaves the number of open jobs where it found it.
//
// Under Wine the jobs are opened through TOVA32.DLL by ordinal, in the same
// process as ZaDIR32E.dll, so both count the same jobs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"
#include "tova32/tova32.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "engine_link/engine_api.h"
#include "platform/testing.h"
#include "tova32/testing.h"
#endif

namespace {

struct EngineCalls {
  decltype(&EngineOpen) open;
  decltype(&EngineClose) close;
};

const EngineCalls& Engine() {
#if defined(_WIN32)
  static const EngineCalls calls = [] {
    HMODULE module = LoadLibraryA("TOVA32.DLL");
    EngineCalls c = {nullptr, nullptr};
    if (module != nullptr) {
      c.open = reinterpret_cast<decltype(&EngineOpen)>(
          reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(16))));
      c.close = reinterpret_cast<decltype(&EngineClose)>(
          reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(18))));
    }
    return c;
  }();
#else
  static const EngineCalls calls = {EngineOpen, EngineClose};
#endif
  return calls;
}

// Opens `count` jobs directly; closes them when it goes.
class OpenJobs {
 public:
  explicit OpenJobs(int count) {
    const EngineColorSpec record = {20, 8, 0, 255, 0, 255, 0, 255, 0, 0};
    EnginePalette palette = {};
    palette.count = 2;
    palette.entries[1] = {255, 255, 255, 0};
    for (int i = 0; i < count; ++i) {
      EngineHandle handle = nullptr;
      EXPECT_EQ(Engine().open(&record, &record, &palette, &handle), ENGINE_OK);
      handles_.push_back(handle);
    }
  }
  ~OpenJobs() { CloseAll(); }
  void CloseAll() {
    for (EngineHandle handle : handles_) EXPECT_EQ(Engine().close(handle), ENGINE_OK);
    handles_.clear();
  }

 private:
  std::vector<EngineHandle> handles_;
};

// A fourth job while three are open: the engine's own answer.
int32_t TryFourthOpen() {
  const EngineColorSpec record = {20, 8, 0, 255, 0, 255, 0, 255, 0, 0};
  EnginePalette palette = {};
  EngineHandle handle = nullptr;
  const int32_t code = Engine().open(&record, &record, &palette, &handle);
  if (code == ENGINE_OK) Engine().close(handle);
  return code;
}

std::vector<uint8_t> Palette(int colours) {
  std::vector<dib::Rgb> list;
  for (int i = 0; i < colours; ++i)
    list.push_back({static_cast<uint8_t>(i * 53), static_cast<uint8_t>(i * 7), 99});
  return dib::PaletteRecord(list);
}

enum class Entry { kDib, kCaller256, kFreePalette };

struct Kind {
  const char* name;
  Entry entry;
  MethodCode method;
  WORD bits;
  int colours;
  bool engine;  // needs an engine job
};

const Kind kKinds[] = {
    {"method 0", Entry::kDib, RDM_CUBE_PATTERN, 0, 0, false},
    {"method 1", Entry::kDib, RDM_CUBE_DIFFUSE, 0, 0, false},
    {"method 2", Entry::kDib, RDM_488_DIFFUSE, 0, 0, false},
    {"method 16", Entry::kDib, RDM_ENGINE_256, 0, 0, true},
    {"method 17", Entry::kDib, RDM_PRESET_A, 0, 0, true},
    {"method 18", Entry::kDib, RDM_PRESET_B, 0, 0, true},
    {"method 19", Entry::kDib, RDM_PRESET_C, 0, 0, true},
    {"method 32", Entry::kDib, RDM_ENGINE_16, 0, 0, true},
    {"method 33", Entry::kDib, RDM_ENGINE_16_4BIT, 0, 0, true},
    {"ZeDadava256_CB", Entry::kCaller256, RDM_CALLER_PALETTE, 0, 256, true},
    {"free palette at 1 bit", Entry::kFreePalette, 0, 1, 2, true},
    {"free palette at 4 bits", Entry::kFreePalette, 0, 4, 16, true},
    {"free palette at 8 bits", Entry::kFreePalette, 0, 8, 256, true},
};

request::Outcome Reduce(const Kind& kind, const dib::Picture& picture, ReductCallback* hook) {
  const std::vector<uint8_t> palette = Palette(kind.colours);
  switch (kind.entry) {
    case Entry::kDib:
      return request::ReduceDib(picture, kind.method, hook);
    case Entry::kCaller256:
      return request::Reduce256(picture, palette, hook);
    default:
      return request::ReduceFree(picture, palette, kind.bits, 256, hook);
  }
}

TEST(EngineJobs, ThreeOpenRefuseEveryEngineBackedRequest) {
  const dib::Picture picture = dib::PhotoLike(7, 5, 2);
  OpenJobs jobs(3);
  EXPECT_EQ(TryFourthOpen(), ENGINE_E_BUSY);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    request::ProgressLog log;
    ReductCallback hook = log.Hook();
    request::Outcome out = Reduce(kind, picture, &hook);
    EXPECT_EQ(out.status, kind.engine ? RDE_ENGINE_BUSY : RDE_OK);
    if (kind.engine) {
      EXPECT_EQ(out.result, nullptr);
      EXPECT_TRUE(log.percentages.empty()) << "a refused request reported progress";
    }
#if !defined(_WIN32)
    EXPECT_EQ(tova32::OpenJobCount(), 3);
#endif
  }
  EXPECT_EQ(TryFourthOpen(), ENGINE_E_BUSY) << "a refused request changed the engine's count";
  jobs.CloseAll();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(std::string(kind.name) + " after the jobs closed");
    EXPECT_EQ(Reduce(kind, picture, nullptr).status, RDE_OK);
  }
}

// Requests nested in each other's progress reports each hold a job: three
// go through and the fourth, innermost, is refused.
struct Nest {
  int depth = 0;
  std::vector<StatusCode> statuses;  // innermost first
  int open_at_innermost = -1;
};

Nest* g_nest = nullptr;

LONG WINAPI NestedReport(LONG_PTR, LONG, LONG, ULONG) {
  Nest& nest = *g_nest;
  if (nest.depth >= 4) return 0;
  ++nest.depth;
  const dib::Picture picture = dib::PhotoLike(4, 3, 9);
  ReductCallback hook = {0, NestedReport};
  request::Outcome out = request::ReduceDib(picture, RDM_ENGINE_256, &hook);
  nest.statuses.push_back(out.status);
  return 0;
}

TEST(EngineJobs, TheFourthNestedRequestIsRefused) {
  Nest nest;
  g_nest = &nest;
  const dib::Picture picture = dib::PhotoLike(4, 3, 9);
  ReductCallback hook = {0, NestedReport};
  nest.depth = 1;
  request::Outcome out = request::ReduceDib(picture, RDM_ENGINE_256, &hook);
  g_nest = nullptr;
  // Each request reports after its second row, where the next one starts;
  // the fourth finds three jobs open.
  ASSERT_GE(nest.statuses.size(), 3u);
  EXPECT_EQ(nest.statuses.front(), RDE_ENGINE_BUSY);
  for (size_t i = 1; i < nest.statuses.size(); ++i) EXPECT_EQ(nest.statuses[i], RDE_OK);
  EXPECT_EQ(out.status, RDE_OK);
  EXPECT_EQ(TryFourthOpen(), ENGINE_OK) << "a job was left open";
}

#if !defined(_WIN32)

// The real engine with one change: map_row answers ENGINE_E_HANDLE at its
// third call, as an engine failing on the third row would.
int g_rows = 0;
int32_t TOVA32_API FailThirdRow(EngineHandle handle, uint8_t* dst, const uint8_t* src,
                                int32_t width) {
  if (++g_rows == 3) return ENGINE_E_HANDLE;
  return EngineMapRow(handle, dst, src, width);
}
const engine_link::EngineApi kFailingThirdRow = {EngineOpen, FailThirdRow, EngineClose,
                                            EngineStandardPalette};

TEST(EngineJobs, CancelsAndFailuresLeaveTheJobCountAsItWas) {
  const dib::Picture picture = dib::PhotoLike(6, 8, 4);
  enum class Way { kCancelFirst, kCancelThird, kThirdRowFails, kServed };
  struct Case {
    const char* name;
    Way way;
    StatusCode status;
  };
  const Case kCases[] = {
      {"cancel at the first report", Way::kCancelFirst, RDE_CANCELED},
      {"cancel at the third report", Way::kCancelThird, RDE_CANCELED},
      {"the third row fails", Way::kThirdRowFails, RDE_ENGINE_ERROR},
      {"served", Way::kServed, RDE_OK},
  };
  for (int already : {0, 1, 2}) {
    OpenJobs jobs(already);
    for (const Case& c : kCases) {
      for (const Kind& kind : kKinds) {
        if (!kind.engine) continue;
        SCOPED_TRACE(std::string(kind.name) + ", " + c.name + ", " + std::to_string(already) +
                     " jobs open before");
        request::ProgressLog log;
        log.cancel_at = c.way == Way::kCancelFirst ? 1 : c.way == Way::kCancelThird ? 3 : 0;
        ReductCallback hook = log.Hook();
        g_rows = 0;
        if (c.way == Way::kThirdRowFails) engine_link::SetEngineForTesting(&kFailingThirdRow);
        request::Outcome out = Reduce(kind, picture, &hook);
        engine_link::SetEngineForTesting(nullptr);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(tova32::OpenJobCount(), already);
        EXPECT_EQ(platform::LockCount(), 0);
        if (c.way == Way::kThirdRowFails) {
          EXPECT_EQ(g_rows, 3) << "rows mapped after the failing one";
        }
      }
    }
  }
}

#endif

}  // namespace
