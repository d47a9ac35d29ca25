// The engine's speed against two references, on 4096 x 4096 pictures:
//   brute    nearest entry by searching every entry for every pixel (exact);
//   direct7  one load from a prebuilt 2^21-entry table indexed by the top 7
//            bits of each channel (fast, inexact);
//   cold     EngineOpen, the whole picture on an empty cache, EngineClose;
//   warm     the whole picture again on a job that has seen it.
// Pictures: "photo" (astronaut_512.bmp scaled up, or a synthetic stand-in
// when the file is missing), "tiled" (the same photograph tiled), "noise"
// (uniform random).  Palettes: 256 random colours and the standard 16.
// A table of rates and ratios is printed after the runs.
//
// The photograph is read from $TOVA32_BENCH_IMAGE, else from the samples
// folder of the source tree.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_pictures.h"
#include "tova32/testing.h"
#include "tova32/tova32.h"

#ifndef TOVA32_DEFAULT_IMAGE
#define TOVA32_DEFAULT_IMAGE "samples/astronaut_512.bmp"
#endif

namespace {

using bench_pictures::Picture;

constexpr int kSide = 4096;
// Brute force is timed on a band of rows: its rate per pixel is what counts.
constexpr int kBruteRows = 128;

EngineColorSpec Spec(int bits) {
  EngineColorSpec spec = {20, static_cast<int16_t>(bits), 0, 255, 0, 255, 0, 255, 0, 0};
  return spec;
}

struct Pictures {
  Picture photo, tiled, noise;
  std::string source;
};

const Pictures& AllPictures() {
  static const Pictures* pictures = [] {
    Pictures* p = new Pictures;
    const char* env = getenv("TOVA32_BENCH_IMAGE");
    const std::string path = env != nullptr ? env : TOVA32_DEFAULT_IMAGE;
    Picture small;
    if (bench_pictures::LoadBmp24(path, &small)) {
      p->photo = bench_pictures::ScaleBilinear(small, kSide, kSide);
      p->tiled = bench_pictures::Tile(small, kSide, kSide);
      p->source = path;
    } else {
      p->photo = bench_pictures::SyntheticPhoto(kSide, kSide);
      p->tiled = bench_pictures::Tile(bench_pictures::SyntheticPhoto(512, 512), kSide, kSide);
      p->source = "synthetic (" + path + " not found)";
    }
    p->noise = bench_pictures::Noise(kSide, kSide, 99);
    return p;
  }();
  return *pictures;
}

EnginePalette RandomPalette(int count, uint32_t variant) {
  std::mt19937 random(variant);
  EnginePalette palette = {};
  palette.count = count;
  for (int i = 0; i < count; ++i) {
    palette.entries[i].red = static_cast<uint8_t>(random() >> 24);
    palette.entries[i].green = static_cast<uint8_t>(random() >> 24);
    palette.entries[i].blue = static_cast<uint8_t>(random() >> 24);
  }
  return palette;
}

EnginePalette StandardPalette16() {
  EnginePalette palette;
  EngineStandardPalette(16, &palette);
  return palette;
}

void MapPicture(EngineHandle job, const Picture& picture, std::vector<uint8_t>* out) {
  for (int y = 0; y < picture.height; ++y) {
    EngineMapRow(job, out->data() + size_t{1} * picture.width * y, picture.Row(y),
                 picture.width);
  }
}

void SetRate(benchmark::State& state, double pixels_per_iteration) {
  state.SetItemsProcessed(static_cast<int64_t>(pixels_per_iteration * state.iterations()));
  state.counters["Mpx/s"] = benchmark::Counter(
      pixels_per_iteration * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BruteForce(benchmark::State& state, const Picture& picture, const EnginePalette& palette) {
  int red[256], green[256], blue[256];
  for (int i = 0; i < palette.count; ++i) {
    red[i] = palette.entries[i].red;
    green[i] = palette.entries[i].green;
    blue[i] = palette.entries[i].blue;
  }
  std::vector<uint8_t> out(size_t{1} * picture.width * kBruteRows);
  for (auto _ : state) {
    uint8_t* dst = out.data();
    for (int y = 0; y < kBruteRows; ++y) {
      const uint8_t* p = picture.Row(y);
      for (int x = 0; x < picture.width; ++x, p += 3) {
        int best = 0, best_distance = 1 << 30;
        for (int e = 0; e < palette.count; ++e) {
          const int dr = red[e] - p[2], dg = green[e] - p[1], db = blue[e] - p[0];
          const int d = dr * dr + dg * dg + db * db;
          // Selects rather than a branch: the outcome is unpredictable.
          const bool closer = d < best_distance;
          best_distance = closer ? d : best_distance;
          best = closer ? e : best;
        }
        *dst++ = static_cast<uint8_t>(best);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, 1.0 * picture.width * kBruteRows);
}

void Direct7(benchmark::State& state, const Picture& picture, const EnginePalette& palette) {
  // Each 7-bit cell answers for its colour widened back to 8 bits.  Built
  // with the engine (exact) before timing starts.
  std::vector<uint8_t> table(size_t{1} << 21);
  {
    const EngineColorSpec source = Spec(8), cache = Spec(6);
    EngineHandle job = nullptr;
    EngineOpen(&source, &cache, &palette, &job);
    std::vector<uint8_t> src(3 * 16384);
    for (size_t start = 0; start < table.size(); start += 16384) {
      for (size_t i = 0; i < 16384; ++i) {
        const size_t t = start + i;
        const int r = static_cast<int>(t >> 14), g = (t >> 7) & 127, b = t & 127;
        src[3 * i] = static_cast<uint8_t>(b << 1 | b >> 6);
        src[3 * i + 1] = static_cast<uint8_t>(g << 1 | g >> 6);
        src[3 * i + 2] = static_cast<uint8_t>(r << 1 | r >> 6);
      }
      EngineMapRow(job, table.data() + start, src.data(), 16384);
    }
    EngineClose(job);
  }
  std::vector<uint8_t> out(size_t{1} * picture.width * picture.height);
  const uint8_t* lut = table.data();
  for (auto _ : state) {
    for (int y = 0; y < picture.height; ++y) {
      const uint8_t* p = picture.Row(y);
      uint8_t* dst = out.data() + size_t{1} * picture.width * y;
      for (int x = 0; x < picture.width; ++x, p += 3) {
        dst[x] = lut[(p[2] >> 1) << 14 | (p[1] >> 1) << 7 | p[0] >> 1];
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, 1.0 * picture.width * picture.height);
}

void EngineCold(benchmark::State& state, const Picture& picture, const EnginePalette& palette,
                int precision) {
  const EngineColorSpec source = Spec(precision), cache = Spec(6);
  std::vector<uint8_t> out(size_t{1} * picture.width * picture.height);
  size_t peak = 0;
  for (auto _ : state) {
    EngineHandle job = nullptr;
    if (EngineOpen(&source, &cache, &palette, &job) != ENGINE_OK) {
      state.SkipWithError("EngineOpen failed");
      break;
    }
    MapPicture(job, picture, &out);
    const size_t bytes = tova32::JobMemoryBytes(job);
    if (bytes > peak) peak = bytes;
    EngineClose(job);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, 1.0 * picture.width * picture.height);
  state.counters["job_MB"] = peak / 1048576.0;
}

void EngineWarm(benchmark::State& state, const Picture& picture, const EnginePalette& palette,
                int precision) {
  const EngineColorSpec source = Spec(precision), cache = Spec(6);
  std::vector<uint8_t> out(size_t{1} * picture.width * picture.height);
  EngineHandle job = nullptr;
  if (EngineOpen(&source, &cache, &palette, &job) != ENGINE_OK) {
    state.SkipWithError("EngineOpen failed");
    return;
  }
  MapPicture(job, picture, &out);
  for (auto _ : state) {
    MapPicture(job, picture, &out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, 1.0 * picture.width * picture.height);
  state.counters["job_MB"] = tova32::JobMemoryBytes(job) / 1048576.0;
  EngineClose(job);
}

// The fixed cost of a job: its tables are made and freed, nothing mapped.
void OpenClose(benchmark::State& state, const EnginePalette& palette) {
  const EngineColorSpec source = Spec(8), cache = Spec(6);
  for (auto _ : state) {
    EngineHandle job = nullptr;
    EngineOpen(&source, &cache, &palette, &job);
    benchmark::DoNotOptimize(job);
    EngineClose(job);
  }
}

// Passes everything to the console and keeps each run's rate and memory for
// the summary: the median when the runs are repeated
// (--benchmark_repetitions=N, advisable on a busy machine), else the run.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output is meant to be read in logs and pasted.
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The name as registered, without "/real_time" and the like.
      const std::string& name = run.run_name.function_name;
      times_[name] = run.GetAdjustedRealTime();
      auto rate = run.counters.find("Mpx/s");
      if (rate != run.counters.end()) rates_[name] = rate->second.value;
      auto memory = run.counters.find("job_MB");
      if (memory != run.counters.end()) memory_[name] = memory->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }
  double Memory(const std::string& name) const {
    auto it = memory_.find(name);
    return it == memory_.end() ? 0 : it->second;
  }
  bool Has(const std::string& name) const { return rates_.count(name) != 0; }
  // Real time per iteration in the benchmark's unit.
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> rates_, memory_, times_;
};

template <typename Fn>
void Register(const std::string& name, Fn fn) {
  benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
}

struct Set {
  std::string picture, palette;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Pictures& pictures = AllPictures();
  printf("photograph: %s\n", pictures.source.c_str());

  static const EnginePalette random256 = RandomPalette(256, 1234);
  static const EnginePalette vga = StandardPalette16();
  const std::pair<std::string, const Picture*> kPictures[] = {
      {"photo", &pictures.photo}, {"tiled", &pictures.tiled}, {"noise", &pictures.noise}};
  const std::pair<std::string, const EnginePalette*> kPalettes[] = {
      {"random256", &random256}, {"standard16", &vga}};

  std::vector<Set> sets;
  for (const auto& picture : kPictures) {
    for (const auto& palette : kPalettes) {
      const std::string tail = "/" + picture.first + "/" + palette.first;
      // Pointers, not copies: each picture is 48 MB.
      const Picture* pic = picture.second;
      const EnginePalette* pal = palette.second;
      Register("brute" + tail, [=](benchmark::State& st) { BruteForce(st, *pic, *pal); });
      Register("direct7" + tail, [=](benchmark::State& st) { Direct7(st, *pic, *pal); });
      Register("cold" + tail, [=](benchmark::State& st) { EngineCold(st, *pic, *pal, 8); });
      Register("warm" + tail, [=](benchmark::State& st) { EngineWarm(st, *pic, *pal, 8); });
      sets.push_back({picture.first, palette.first});
    }
  }
  benchmark::RegisterBenchmark("open_close/random256", [](benchmark::State& st) {
    OpenClose(st, random256);
  })->Unit(benchmark::kMicrosecond);
  Register("warm_precision7/photo/random256", [&](benchmark::State& st) {
    EngineWarm(st, pictures.photo, random256, 7);
  });

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  printf("\nMpx/s; ratios of rates; job MB is the peak after one cold picture\n");
  printf("%-22s %8s %8s %8s %8s %11s %11s %13s %7s\n", "picture/palette", "brute",
         "direct7", "cold", "warm", "warm/brute", "cold/brute", "warm/direct7", "job MB");
  for (const Set& s : sets) {
    const std::string tail = "/" + s.picture + "/" + s.palette;
    if (!reporter.Has("warm" + tail)) continue;
    const double brute = reporter.Rate("brute" + tail), direct = reporter.Rate("direct7" + tail);
    const double cold = reporter.Rate("cold" + tail), warm = reporter.Rate("warm" + tail);
    printf("%-22s %8.1f %8.1f %8.1f %8.1f %11.1f %11.1f %13.2f %7.2f\n",
           (s.picture + "/" + s.palette).c_str(), brute, direct, cold, warm,
           brute > 0 ? warm / brute : 0, brute > 0 ? cold / brute : 0,
           direct > 0 ? warm / direct : 0, reporter.Memory("cold" + tail));
  }
  if (reporter.Has("warm_precision7/photo/random256")) {
    printf("warm, precision 7, photo/random256: %.1f Mpx/s\n",
           reporter.Rate("warm_precision7/photo/random256"));
  }
  printf("EngineOpen + EngineClose, 256 colours: %.0f us\n",
         reporter.Time("open_close/random256"));
  return 0;
}
