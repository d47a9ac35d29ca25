// The built-in methods on a 4096 × 4096 picture, against a baseline loop
// over the same buffers that reads 3 bytes and writes 1 per pixel, the
// least any method must do.  The ratio of a method to the baseline is what
// to read; absolute times vary with the machine.
//
// Pictures: the astronaut photograph scaled up (bilinear) to 4096 × 4096,
// and a smooth gradient.
//
// CubeDiffuse and Diffuse488 take the fastest row loop the processor has;
// the ...Scalar runs hold them to the scalar loop, to show what the vector
// loop gains, and the ...Reports runs pass a progress procedure, which cuts
// the rows into a group per percent.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "include/zadir32e.h"
#include "quantize/methods.h"
#include "quantize/row_carry.h"
#include "bench/bench_pictures.h"
#include "frame/request.h"
#include "tests/support/dib_builder.h"

namespace {

constexpr uint32_t kSide = 4096;

// The astronaut scaled up, as the engine's benchmark uses it; its rows are
// top-down, and the order makes no difference to the work.
dib::Picture Photograph() {
  bench_pictures::Picture small;
  bench_pictures::Picture photo;
  if (bench_pictures::LoadBmp24(DUVIZA_SAMPLES_DIR "/astronaut_512.bmp", &small)) {
    photo = bench_pictures::ScaleBilinear(small, kSide, kSide);
  } else {
    std::fprintf(stderr, "astronaut_512.bmp missing; using a synthetic picture\n");
    photo = bench_pictures::SyntheticPhoto(kSide, kSide);
  }
  dib::Picture picture(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    const uint8_t* row = photo.Row(static_cast<int>(y));
    for (uint32_t x = 0; x < kSide; ++x) picture.at(x, y) = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  return picture;
}

dib::Picture Gradient() {
  dib::Picture picture(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      picture.at(x, y) = {static_cast<uint8_t>(x * 255 / (kSide - 1)), static_cast<uint8_t>(y * 255 / (kSide - 1)),
                          static_cast<uint8_t>((x + y) * 255 / (2 * kSide - 2))};
  return picture;
}

struct Buffers {
  std::vector<uint8_t> source;  // the packed DIB
  std::vector<uint8_t> result;  // header, 256 entries, rows
  ReductGeometry geometry;
};

Buffers& Get(int picture) {
  static Buffers buffers[2];
  Buffers& b = buffers[picture];
  if (b.source.empty()) {
    b.source = dib::DibBytes(picture == 0 ? Photograph() : Gradient());
    ReductGeometryFill(kSide, kSide, 8, &b.geometry);
    b.result.assign(40 + 1024 + static_cast<size_t>(b.geometry.dest_stride) * (kSide + 1), 0);
  }
  return b;
}

void Baseline(benchmark::State& state) {
  Buffers& b = Get(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const uint8_t* src = b.source.data() + 40;
    uint8_t* dst = b.result.data() + 40 + 1024;
    for (uint32_t y = 0; y < kSide; ++y, src += b.geometry.source_stride, dst += b.geometry.dest_stride)
      for (uint32_t x = 0; x < kSide; ++x)
        dst[x] = static_cast<uint8_t>(src[3 * x] + src[3 * x + 1] + src[3 * x + 2]);
    benchmark::DoNotOptimize(b.result.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}

LONG WINAPI IgnoreProgress(LONG_PTR, LONG, LONG, ULONG) { return 0; }

enum class Variant { kFastest, kScalar, kReports };

template <ReductRoutine Method, Variant kVariant = Variant::kFastest>
void Run(benchmark::State& state) {
  Buffers& b = Get(static_cast<int>(state.range(0)));
  ReductCallback hook;
  hook.user = 0;
  hook.proc = IgnoreProgress;
  const bool reports = kVariant == Variant::kReports;
  ReductRequest request = {};
  request.bits_per_pixel = 8;
  request.color_count = 256;
  request.hook = reports ? &hook : nullptr;
  request.geometry = b.geometry;
  request.source_pixels = b.source.data() + 40;
  request.color_table = reinterpret_cast<RGBQUAD*>(b.result.data() + 40);
  request.result_pixels = b.result.data() + 40 + 1024;
  quantize::SetRowCarryPathForTesting(kVariant == Variant::kScalar ? quantize::RowCarryPath::kScalar
                                                                   : quantize::RowCarryPath::kAuto);
  for (auto _ : state) {
    StatusCode status = Method(request);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  quantize::SetRowCarryPathForTesting(quantize::RowCarryPath::kAuto);
  state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}

// The whole request, allocation of the 16 MB result included.
void Request(benchmark::State& state) {
  Buffers& b = Get(static_cast<int>(state.range(0)));
  HGLOBAL source = dib::BlockFromBytes(b.source);
  for (auto _ : state) {
    HGLOBAL result = nullptr;
    StatusCode status = ZeDadavaDIB_CB(source, &result, static_cast<MethodCode>(state.range(1)), nullptr);
    if (status != RDE_OK) state.SkipWithError("request failed");
    GlobalFree(result);
  }
  GlobalFree(source);
}

// Argument: 0 photograph, 1 gradient.
BENCHMARK(Baseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<ReductCubePattern>)->Name("CubePattern")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<ReductCubeDiffuse>)->Name("CubeDiffuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<Reduct488Diffuse>)->Name("Diffuse488")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<ReductCubeDiffuse, Variant::kScalar>)->Name("CubeDiffuseScalar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<Reduct488Diffuse, Variant::kScalar>)->Name("Diffuse488Scalar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<ReductCubeDiffuse, Variant::kReports>)->Name("CubeDiffuseReports")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<Reduct488Diffuse, Variant::kReports>)->Name("Diffuse488Reports")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Request)->Args({0, 0})->Args({0, 1})->Args({0, 2})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
