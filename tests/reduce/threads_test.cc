// The buffer entry points on threads (RDB_THREADS): the same index bytes
// and colour table for every thread count as on the calling thread alone,
// over pictures cut into many pieces and pictures with fewer pixels than
// threads; the flags refused as documented; a cancel from the hook while
// several threads run, heard only on the calling thread, leaves the
// caller's memory untouched and nothing allocated or open; natively, a
// work block that cannot be had is answered as RDE_NO_MEMORY.  Natively and,
// on Windows, through the DLL's ordinals.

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

const int kThreadCounts[] = {1, 2, 3, 8, 64};

// A picture of a few flat colours: its own colours are the palette.
dib::Picture FewColours(uint32_t width, uint32_t height) {
  dib::Picture picture(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      picture.at(x, y) = {static_cast<uint8_t>(x * 7 / (width + 1) * 40),
                          static_cast<uint8_t>(y * 5 / (height + 1) * 50), 90};
  return picture;
}

struct Sample {
  const char* name;
  dib::Picture picture;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  // Several bands and several pieces of cells; odd sizes.
  samples.push_back({"photo-like 733 x 421", dib::PhotoLike(733, 421, 3)});
  // More distinct colours than the histogram keeps: merged cells, rounds
  // over the pixels.
  samples.push_back({"noise 641 x 509", dib::Noise(641, 509, 2)});
  samples.push_back({"few colours 300 x 301", FewColours(300, 301)});
  samples.push_back({"one row of 16384", dib::PhotoLike(16384, 1, 4)});
  // Rows wider than the engine's, mapped in pieces.
  samples.push_back({"two rows of 20001", dib::PhotoLike(20001, 2, 8)});
  samples.push_back({"one column of 65534", dib::Noise(1, 65534, 5)});
  samples.push_back({"3 x 2, fewer pixels than threads", dib::Noise(3, 2, 6)});
  samples.push_back({"1 x 1", dib::PhotoLike(1, 1, 7)});
  return samples;
}

// What a request gave: its status, colour table and index rows (or the
// chosen palette's record).
struct Answer {
  StatusCode status = RDE_OK;
  std::vector<uint8_t> bytes;
};

bool operator==(const Answer& a, const Answer& b) {
  return a.status == b.status && a.bytes == b.bytes;
}

void Append(std::vector<uint8_t>* out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

enum class Kind { kChosen, kNearest, kDiffused, kSelective, kBanded, kMethod };

struct Request {
  const char* name;
  Kind kind;
  WORD colours;  // kChosen: asked; else the palette's count (chosen for the picture first)
  WORD bits;     // free palette: 8, 4 or 1
  MethodCode method = 0;  // kMethod
};

const Request kRequests[] = {
    {"chosen 256", Kind::kChosen, 256, 0},
    {"chosen 16", Kind::kChosen, 16, 0},
    {"nearest 8-bit to 200 colours", Kind::kNearest, 200, 8},
    {"nearest 4-bit to 16 colours", Kind::kNearest, 16, 4},
    {"nearest 1-bit to 2 colours", Kind::kNearest, 2, 1},
    {"diffused 8-bit to 64 colours", Kind::kDiffused, 64, 8},
    {"selective diffusion 8-bit to 64 colours", Kind::kSelective, 64, 8},
    // RDB_BANDS on every side: its bytes, the same on one thread and many.
    {"banded diffusion 8-bit to 200 colours", Kind::kBanded, 200, 8},
    {"banded diffusion 4-bit to 16 colours", Kind::kBanded, 16, 4},
    {"banded diffusion 1-bit to 2 colours", Kind::kBanded, 2, 1},
    {"method: the engine's 256 colours", Kind::kMethod, 2, 8, RDM_ENGINE_256},
    {"method: the engine's 16 colours at 4 bits", Kind::kMethod, 2, 4, RDM_ENGINE_16_4BIT},
    {"method: row error carry (no engine)", Kind::kMethod, 2, 8, RDM_CUBE_DIFFUSE},
};

// A palette record with room for 256 entries (ReductPalette declares one).
struct PaletteRecord {
  LONG count = 0;
  RGBQUAD entries[256] = {};
  ReductPalette* get() { return reinterpret_cast<ReductPalette*>(this); }
  const ReductPalette* get() const { return reinterpret_cast<const ReductPalette*>(this); }
};

// A palette for the free-palette requests, chosen on the calling thread.
PaletteRecord PaletteFor(const buffer::PixelBuffer& pixels, WORD colours) {
  PaletteRecord palette;
  const ReductBuffer source = pixels.Record();
  EXPECT_EQ(exports::Get().buffer_optimal_palette_cb(&source, colours, palette.get(), nullptr),
            RDE_OK);
  return palette;
}

Answer RunRequest(const Request& request, const buffer::PixelBuffer& pixels, const PaletteRecord& palette,
           DWORD thread_flags, ReductCallback* hook = nullptr) {
  const exports::Table& api = exports::Get();
  ReductBuffer source = pixels.Record();
  source.flags |= thread_flags;
  Answer answer;
  if (request.kind == Kind::kChosen) {
    PaletteRecord chosen;
    answer.status = api.buffer_optimal_palette_cb(&source, request.colours, chosen.get(), hook);
    Append(&answer.bytes, &chosen, sizeof chosen);
    return answer;
  }
  const uint32_t height = source.height;
  const size_t row_bytes = source.width;  // enough at every depth
  buffer::IndexRows rows(height, row_bytes, row_bytes + 3, 256);
  ReductIndexBuffer result = rows.Record();
  if (request.kind == Kind::kMethod) {
    answer.status = api.buffer_cb(&source, &result, request.method, hook);
  } else if (request.kind == Kind::kSelective || request.kind == Kind::kBanded) {
    if (request.kind == Kind::kBanded) source.flags |= RDB_BANDS;
    answer.status = api.buffer_free_palette_dither_cb(&source, &result, 256, palette.get(),
                                                      request.bits, 100, hook);
  } else {
    const auto entry = request.kind == Kind::kNearest ? api.buffer_free_palette_cb
                                                      : api.buffer_free_palette_diffuse_cb;
    answer.status = entry(&source, &result, 256, palette.get(), request.bits, hook);
  }
  Append(&answer.bytes, rows.colors().data(), rows.colors().size() * sizeof(RGBQUAD));
  for (uint32_t r = 0; r < height; ++r) {
    const std::vector<uint8_t> row = rows.Row(r);
    Append(&answer.bytes, row.data(), row.size());
  }
  EXPECT_TRUE(rows.GapsIntact());
  return answer;
}

TEST(Threads, EveryThreadCountGivesTheBytesOfTheCallingThreadAlone) {
  for (const Sample& sample : Samples()) {
    const buffer::PixelBuffer pixels(sample.picture, buffer::Layout{true, true, 5});
    for (const Request& request : kRequests) {
      SCOPED_TRACE(std::string(sample.name) + ", " + request.name);
      const PaletteRecord palette = PaletteFor(pixels, request.colours);
      const Answer alone = RunRequest(request, pixels, palette, 0);
      ASSERT_EQ(alone.status, RDE_OK);
      for (int threads : kThreadCounts) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(RunRequest(request, pixels, palette, RDB_THREADS | RDB_THREAD_COUNT(threads)) == alone);
      }
      // One per processor, the default of the flag alone.
      EXPECT_TRUE(RunRequest(request, pixels, palette, RDB_THREADS) == alone);
    }
  }
}

TEST(Threads, FlagsAreCheckedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    DWORD flags;
    StatusCode status;
  };
  const Case kCases[] = {
      {"no threads", 0, RDE_OK},
      {"threads, one per processor", RDB_THREADS, RDE_OK},
      {"threads, at most 5", RDB_THREADS | RDB_THREAD_COUNT(5), RDE_OK},
      {"threads, 255 counts as 64", RDB_THREADS | RDB_THREAD_COUNT(255), RDE_OK},
      {"a count without RDB_THREADS", RDB_THREAD_COUNT(4), RDE_BAD_DIB},
      {"an unknown flag beside RDB_THREADS", RDB_THREADS | 0x0100, RDE_BAD_DIB},
      // Only the selective diffusion has bands.
      {"bands where there is no diffusion", RDB_BANDS, RDE_BAD_DIB},
      {"bands on threads where there is no diffusion", RDB_THREADS | RDB_BANDS, RDE_BAD_DIB},
  };
  const dib::Picture picture = dib::PhotoLike(40, 30, 1);
  const buffer::PixelBuffer pixels(picture, buffer::Layout{});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReductBuffer source = pixels.Record();
    source.flags |= c.flags;
    PaletteRecord chosen;
    EXPECT_EQ(exports::Get().buffer_optimal_palette_cb(&source, 8, chosen.get(), nullptr), c.status);
  }
}

// A hook that cancels at its first report of at least `cancel_from`
// percent, and records whether any call came from a thread other than the
// caller's, and any call after the cancel.
struct CancelHook {
  std::thread::id caller;
  ULONG cancel_from;
  std::atomic<bool> cancelled{false};
  std::atomic<int> after_cancel{0};
  std::atomic<bool> elsewhere{false};
};

LONG WINAPI CancelFrom(LONG_PTR user, LONG, LONG, ULONG percent) {
  CancelHook* hook = reinterpret_cast<CancelHook*>(user);
  if (std::this_thread::get_id() != hook->caller) hook->elsewhere = true;
  if (hook->cancelled) ++hook->after_cancel;
  if (percent < hook->cancel_from) return 0;
  hook->cancelled = true;
  return 1;
}

TEST(Threads, ACancelFromTheHookStopsEveryThreadAndWritesNothing) {
  struct Case {
    const char* name;
    Kind kind;
    WORD bits;
    ULONG cancel_from;
  };
  // The palette search reports after each band of the histogram the
  // calling thread reads (0-30 %), then after each round over the cells
  // (35-85 %), so both a cancel among the bands and one among the rounds
  // come while the workers run or between their passes.
  const Case kCases[] = {
      {"chosen, at the first report", Kind::kChosen, 0, 1},
      {"chosen, among the rounds", Kind::kChosen, 0, 40},
      {"nearest 8-bit, at the first report", Kind::kNearest, 8, 1},
      {"nearest 4-bit, at the first report", Kind::kNearest, 4, 1},
      {"banded diffusion, after the map", Kind::kBanded, 8, 20},
      {"banded diffusion, among the bands", Kind::kBanded, 8, 50},
  };
  const dib::Picture picture = dib::PhotoLike(1500, 1100, 2);
  const buffer::PixelBuffer pixels(picture, buffer::Layout{});
  const PaletteRecord palette = PaletteFor(pixels, 200);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CancelHook state;
    state.caller = std::this_thread::get_id();
    state.cancel_from = c.cancel_from;
    ReductCallback hook = {reinterpret_cast<LONG_PTR>(&state), CancelFrom};
    ReductBuffer source = pixels.Record();
    source.flags |= RDB_THREADS | RDB_THREAD_COUNT(8);
    if (c.kind == Kind::kChosen) {
      PaletteRecord chosen;
      chosen.count = 77;
      EXPECT_EQ(exports::Get().buffer_optimal_palette_cb(&source, 256, chosen.get(), &hook),
                RDE_CANCELED);
      EXPECT_EQ(chosen.count, 77);
    } else {
      buffer::IndexRows rows(source.height, source.width, source.width, 256);
      ReductIndexBuffer result = rows.Record();
      if (c.kind == Kind::kBanded) {
        source.flags |= RDB_BANDS;
        EXPECT_EQ(exports::Get().buffer_free_palette_dither_cb(&source, &result, 256, palette.get(),
                                                                c.bits, 100, &hook),
                  RDE_CANCELED);
      } else {
        EXPECT_EQ(exports::Get().buffer_free_palette_cb(&source, &result, 256, palette.get(),
                                                         c.bits, &hook),
                  RDE_CANCELED);
      }
      EXPECT_TRUE(rows.Untouched());
    }
    EXPECT_TRUE(state.cancelled.load());
    EXPECT_EQ(state.after_cancel.load(), 0);
    EXPECT_FALSE(state.elsewhere.load()) << "the hook was called from another thread";
    // The leak check after the test holds the blocks and the engine's jobs.
  }
}

#if !defined(_WIN32)
// Each of the first allocations of a threaded nearest mapping refused in
// turn (the frame's work blocks and the workers' work rows, all taken on the
// calling thread): RDE_NO_MEMORY, nothing written, nothing left.
TEST(Threads, AWorkBlockRefusedIsNoMemoryWithNothingLeft) {
  const dib::Picture picture = dib::PhotoLike(900, 700, 4);
  const buffer::PixelBuffer pixels(picture, buffer::Layout{true, false, 0});
  const PaletteRecord palette = PaletteFor(pixels, 16);
  for (int refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    const long blocks = platform::LiveBlockCount();
    const long before = platform::AllocationCount();
    ReductBuffer source = pixels.Record();
    source.flags |= RDB_THREADS | RDB_THREAD_COUNT(8);
    buffer::IndexRows rows(source.height, source.width, source.width, 256);
    ReductIndexBuffer result = rows.Record();
    platform::FailAllocationAfter(refuse);
    const StatusCode status =
        exports::Get().buffer_free_palette_cb(&source, &result, 256, palette.get(), 4, nullptr);
    platform::FailAllocationAfter(0);
    EXPECT_EQ(platform::LiveBlockCount(), blocks);
    EXPECT_EQ(tova32::OpenJobCount(), 0);
    if (platform::AllocationCount() - before < refuse) {
      EXPECT_EQ(status, RDE_OK);
      break;
    }
    EXPECT_EQ(status, RDE_NO_MEMORY);
    EXPECT_TRUE(rows.Untouched());
    ASSERT_LT(refuse, 100);
  }
}
#endif

}  // namespace
