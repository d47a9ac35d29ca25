// The engine from several threads at once: each thread opens its own three
// jobs (a fourth on the same thread still gets 4000), maps rows through
// them while the others do the same, and gets the exact nearest entries;
// handles stay distinct across threads; a job closed on another thread
// than the one that opened it frees its thread's place; nothing stays open.
// Meant for ThreadSanitizer too (the tsan preset).

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "tests/tova32/test_support.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

namespace tova32_test {
namespace {

std::vector<uint8_t> RandomPixels(size_t count, uint32_t variant) {
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> pixels(3 * count);
  for (uint8_t& b : pixels) b = static_cast<uint8_t>(byte(random));
  return pixels;
}

TEST(EngineThreads, EachThreadHasItsOwnThreeJobsAndExactAnswers) {
  struct Case {
    const char* name;
    int threads;
    int entries;
  };
  const Case kCases[] = {
      {"2 threads, 256 entries", 2, 256},
      {"8 threads, 37 entries", 8, 37},
      {"16 threads, 2 entries", 16, 2},
  };
  const EngineColorSpec source = Spec(8);
  const EngineColorSpec cache = Spec(6);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<EngineHandle>> handles(static_cast<size_t>(c.threads));
    std::atomic<int> wrong{0}, failures{0}, fourth_not_busy{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<EngineHandle>& mine = handles[static_cast<size_t>(t)];
        std::vector<Rgb> colours[3];
        EnginePalette palettes[3];
        for (int j = 0; j < 3; ++j) {
          colours[j] = RandomColours(c.entries, static_cast<uint32_t>(100 * t + j));
          palettes[j] = MakePalette(colours[j]);
          EngineHandle h = nullptr;
          if (EngineOpen(&source, &cache, &palettes[j], &h) != ENGINE_OK) ++failures;
          mine.push_back(h);
        }
        EngineHandle fourth = nullptr;
        if (EngineOpen(&source, &cache, &palettes[0], &fourth) != ENGINE_E_BUSY) ++fourth_not_busy;
        const std::vector<uint8_t> pixels = RandomPixels(4000, static_cast<uint32_t>(t + 1));
        std::vector<uint8_t> indices(4000);
        for (int round = 0; round < 4; ++round) {
          for (int j = 0; j < 3; ++j) {
            if (EngineMapRow(mine[static_cast<size_t>(j)], indices.data(), pixels.data(), 4000) !=
                ENGINE_OK)
              ++failures;
            for (size_t i = 0; i < indices.size(); ++i) {
              const uint8_t* p = &pixels[3 * i];
              if (indices[i] != NearestByBruteForce(colours[j], p[2], p[1], p[0])) ++wrong;
            }
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fourth_not_busy.load(), 0);
    EXPECT_EQ(tova32::OpenJobCount(), 3 * c.threads);

    // Every handle distinct; closed here, on another thread than their own.
    std::set<EngineHandle> distinct;
    for (const auto& mine : handles) distinct.insert(mine.begin(), mine.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(3 * c.threads));
    for (const auto& mine : handles)
      for (EngineHandle h : mine) EXPECT_EQ(EngineClose(h), ENGINE_OK);
    EXPECT_EQ(tova32::OpenJobCount(), 0);
    // Their places are free again: this thread can open its three.
    EngineHandle again[3] = {};
    const EnginePalette palette = MakePalette(RandomColours(4, 9));
    for (EngineHandle& h : again) EXPECT_EQ(EngineOpen(&source, &cache, &palette, &h), ENGINE_OK);
    for (EngineHandle h : again) EXPECT_EQ(EngineClose(h), ENGINE_OK);
  }
}

}  // namespace
}  // namespace tova32_test
