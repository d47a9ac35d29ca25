// Several requests at once: the buffer entry points called from many
// threads of the caller, each with a picture of its own, must each give the
// bytes that request gives alone, on its own threads too (RDB_THREADS,
// RDB_BANDS); a cancel of one leaves the others whole; and natively a work
// block refused while several run fails the request that asked for it
// cleanly and leaves nothing allocated or open.  Natively (also under
// ThreadSanitizer) and, on Windows, through the DLL's ordinals.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "include/duviza_buffer.h"
#include "include/zadir32e.h"
#include "tests/support/buffer_builder.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"

#if !defined(_WIN32)
#include "platform/testing.h"
#include "tova32/testing.h"
#endif

namespace {

struct PaletteRecord {
  LONG count = 0;
  RGBQUAD entries[256] = {};
  ReductPalette* get() { return reinterpret_cast<ReductPalette*>(this); }
  const ReductPalette* get() const { return reinterpret_cast<const ReductPalette*>(this); }
};

enum class Kind { kChosen, kNearest, kSelective, kBanded, kCubeMethod, kEngineMethod };

struct Request {
  const char* name;
  Kind kind;
  DWORD threads;  // flags beside the layout: 0 or RDB_THREADS with a count
  WORD bits;
};

const Request kRequests[] = {
    {"chosen 64", Kind::kChosen, 0, 0},
    {"chosen 256 on 3 threads", Kind::kChosen, RDB_THREADS | RDB_THREAD_COUNT(3), 0},
    {"nearest 4-bit", Kind::kNearest, 0, 4},
    {"selective diffusion", Kind::kSelective, 0, 8},
    {"selective diffusion, its map on 2 threads", Kind::kSelective,
     RDB_THREADS | RDB_THREAD_COUNT(2), 8},
    {"banded diffusion on 3 threads", Kind::kBanded, RDB_THREADS | RDB_THREAD_COUNT(3), 8},
    {"banded diffusion alone", Kind::kBanded, 0, 8},
    // The built-in row error carry keeps its palette's channel arrays per
    // request, and the engine's methods open jobs of their own.
    {"method: row error carry", Kind::kCubeMethod, 0, 8},
    {"method: the engine's 256 colours", Kind::kEngineMethod, 0, 8},
};

struct Answer {
  StatusCode status = RDE_OK;
  std::vector<uint8_t> bytes;
  bool untouched = false;  // nothing of the caller's memory written
};

void Append(std::vector<uint8_t>* out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// One caller's work: its picture, the palette chosen for it beforehand,
// and the answers each request gave alone.
struct Caller {
  std::string name;
  buffer::PixelBuffer pixels;
  PaletteRecord palette;
  std::vector<Answer> alone;
};

Answer RunOne(const Request& request, const Caller& caller, ReductCallback* hook = nullptr) {
  const exports::Table& api = exports::Get();
  ReductBuffer source = caller.pixels.Record();
  source.flags |= request.threads;
  Answer answer;
  if (request.kind == Kind::kChosen) {
    PaletteRecord chosen;
    chosen.count = 77;
    answer.status = api.buffer_optimal_palette_cb(
        &source, request.threads == 0 ? 64 : 256, chosen.get(), hook);
    answer.untouched = chosen.count == 77;
    Append(&answer.bytes, &chosen, sizeof chosen);
    return answer;
  }
  buffer::IndexRows rows(source.height, source.width, source.width + 1, 256);
  ReductIndexBuffer result = rows.Record();
  switch (request.kind) {
    case Kind::kNearest:
      answer.status = api.buffer_free_palette_cb(&source, &result, 256, caller.palette.get(),
                                                 request.bits, hook);
      break;
    case Kind::kBanded:
      source.flags |= RDB_BANDS;
      answer.status = api.buffer_free_palette_dither_cb(&source, &result, 256,
                                                        caller.palette.get(), request.bits, 100,
                                                        hook);
      break;
    case Kind::kSelective:
      answer.status = api.buffer_free_palette_dither_cb(&source, &result, 256,
                                                        caller.palette.get(), request.bits, 100,
                                                        hook);
      break;
    case Kind::kCubeMethod:
      answer.status = api.buffer_cb(&source, &result, RDM_CUBE_DIFFUSE, hook);
      break;
    default:
      answer.status = api.buffer_cb(&source, &result, RDM_ENGINE_256, hook);
      break;
  }
  answer.untouched = rows.Untouched();
  Append(&answer.bytes, rows.colors().data(), rows.colors().size() * sizeof(RGBQUAD));
  for (uint32_t r = 0; r < source.height; ++r) {
    const std::vector<uint8_t> row = rows.Row(r);
    Append(&answer.bytes, row.data(), row.size());
  }
  return answer;
}

// Pictures of different sizes, contents and layouts, one per caller.
std::vector<Caller> Callers(int count) {
  std::vector<Caller> callers;
  for (int i = 0; i < count; ++i) {
    const uint32_t width = 97 + 61 * static_cast<uint32_t>(i);
    const uint32_t height = 203 - 19 * static_cast<uint32_t>(i);
    const dib::Picture picture = i % 3 == 2 ? dib::Noise(width, height, static_cast<uint32_t>(i))
                                            : dib::PhotoLike(width, height, static_cast<uint32_t>(i));
    const buffer::Layout layout{i % 2 == 0, i % 3 == 0, static_cast<size_t>(i)};
    callers.push_back({"caller " + std::to_string(i), buffer::PixelBuffer(picture, layout), {}, {}});
    Caller& c = callers.back();
    ReductBuffer source = c.pixels.Record();
    EXPECT_EQ(exports::Get().buffer_optimal_palette_cb(&source, 16, c.palette.get(), nullptr),
              RDE_OK);
    for (const Request& request : kRequests) {
      c.alone.push_back(RunOne(request, c));
      EXPECT_EQ(c.alone.back().status, RDE_OK) << c.name << ", " << request.name;
    }
  }
  return callers;
}

constexpr int kCallers = 6;

TEST(Concurrent, EachRequestGivesItsBytesAloneWhileOthersRun) {
  const std::vector<Caller> callers = Callers(kCallers);
  std::vector<std::vector<std::string>> wrong(kCallers);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Each caller starts at another request, so that different kinds
      // overlap.
      for (int round = 0; round < 1; ++round) {
        for (size_t k = 0; k < std::size(kRequests); ++k) {
          const size_t r = (k + static_cast<size_t>(i)) % std::size(kRequests);
          const Answer a = RunOne(kRequests[r], callers[static_cast<size_t>(i)]);
          const Answer& alone = callers[static_cast<size_t>(i)].alone[r];
          if (a.status != alone.status || a.bytes != alone.bytes)
            wrong[static_cast<size_t>(i)].push_back(kRequests[r].name);
        }
      }
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kCallers; ++i) {
    SCOPED_TRACE(callers[static_cast<size_t>(i)].name);
    for (const std::string& name : wrong[static_cast<size_t>(i)]) ADD_FAILURE() << name;
  }
}

// At 20 %: the selective diffusion's map done, the palette search among its
// histogram's bands.
LONG WINAPI CancelAtAFifth(LONG_PTR, LONG, LONG, ULONG percent) { return percent >= 20 ? 1 : 0; }

TEST(Concurrent, ACancelStopsOnlyItsOwnRequest) {
  const std::vector<Caller> callers = Callers(4);
  struct Case {
    const char* name;
    size_t request;  // index into kRequests
  };
  const Case kCases[] = {
      {"a banded diffusion on threads cancelled", 5},
      {"a selective diffusion cancelled", 3},
      {"a palette search on threads cancelled", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Answer> answers(callers.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < callers.size(); ++i) {
      threads.emplace_back([&, i] {
        ReductCallback hook = {0, CancelAtAFifth};
        answers[i] = RunOne(kRequests[c.request], callers[i], i == 0 ? &hook : nullptr);
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answers[0].status, RDE_CANCELED);
    EXPECT_TRUE(answers[0].untouched);
    for (size_t i = 1; i < callers.size(); ++i) {
      SCOPED_TRACE(callers[i].name);
      EXPECT_EQ(answers[i].status, RDE_OK);
      EXPECT_TRUE(answers[i].bytes == callers[i].alone[c.request].bytes);
    }
  }
}

#if !defined(_WIN32)
// The platform's allocation failure fires once, in whichever request
// allocates the Nth block from now: that request must answer RDE_NO_MEMORY
// with nothing written, the others their own bytes, and nothing may stay
// allocated or open once all have returned.
TEST(Concurrent, AWorkBlockRefusedAmongSeveralFailsOneCleanly) {
  const std::vector<Caller> callers = Callers(4);
  const size_t kinds[] = {5, 3, 2, 0};  // banded, selective, nearest, chosen
  int failed = 0;
  for (int refuse = 1; refuse <= 12; ++refuse) {
    SCOPED_TRACE(refuse);
    const long blocks = platform::LiveBlockCount();
    std::vector<Answer> answers(callers.size());
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    platform::FailAllocationAfter(refuse);
    for (size_t i = 0; i < callers.size(); ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        while (ready < static_cast<int>(callers.size())) std::this_thread::yield();
        answers[i] = RunOne(kRequests[kinds[i]], callers[i]);
      });
    }
    for (std::thread& t : threads) t.join();
    platform::FailAllocationAfter(0);
    EXPECT_EQ(platform::LiveBlockCount(), blocks);
    EXPECT_EQ(tova32::OpenJobCount(), 0);
    for (size_t i = 0; i < callers.size(); ++i) {
      SCOPED_TRACE(callers[i].name);
      if (answers[i].status == RDE_NO_MEMORY) {
        ++failed;
        EXPECT_TRUE(answers[i].untouched);
      } else {
        EXPECT_EQ(answers[i].status, RDE_OK);
        EXPECT_TRUE(answers[i].bytes == callers[i].alone[kinds[i]].bytes);
      }
    }
  }
  // The refusals did land in the requests.
  EXPECT_GT(failed, 0);
}
#endif

}  // namespace
