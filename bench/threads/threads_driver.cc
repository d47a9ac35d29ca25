// threads_driver: the library's own work on one picture, on one thread and
// on many, side by side in one run.
//
//   threads_driver IN.bmp THREADS [RUNS]
//
// Reads a 24-bit BMP and times, through the buffer entry points, the
// palette chosen for it (256 colours, ZeDadavaBufferOptimalPalette_CB) and
// the nearest mapping to that palette (ZeDadavaBufferFreePalette_CB), and
// the plain and the selective diffusion to it
// (ZeDadavaBufferFreePaletteDiffuse_CB, ZeDadavaBufferFreePaletteDither_CB
// at strength 100, the tool's default; both stay on the calling thread),
// and the banded selective diffusion (RDB_BANDS, the same bytes on one
// thread and on many), each without RDB_THREADS and with THREADS threads,
// alternating, RUNS times (5 by default).  Prints the median seconds and
// their ratios, and fails when any result differs between the two.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "include/duviza_buffer.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Record {
  LONG count = 0;
  RGBQUAD entries[256] = {};
  ReductPalette* get() { return reinterpret_cast<ReductPalette*>(this); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: threads_driver IN.bmp THREADS [RUNS]\n");
    return 2;
  }
  bench_pictures::Picture picture;
  if (!bench_pictures::LoadBmp24(argv[1], &picture)) {
    fprintf(stderr, "threads_driver: cannot read %s\n", argv[1]);
    return 2;
  }
  const int threads = atoi(argv[2]);
  const int runs = argc > 3 ? atoi(argv[3]) : 5;
  // Bottom row first, blue-green-red, as a DIB keeps its rows: read where
  // they are, as the tool's requests are, with no copy in another order.
  const size_t row_bytes = static_cast<size_t>(3) * picture.width;
  std::vector<uint8_t> bottom_up(picture.bgr.size());
  for (int y = 0; y < picture.height; ++y)
    std::copy(picture.Row(y), picture.Row(y) + row_bytes,
              bottom_up.begin() + static_cast<ptrdiff_t>(row_bytes * (picture.height - 1 - y)));
  ReductBuffer source;
  source.pixels = bottom_up.data();
  source.width = static_cast<DWORD>(picture.width);
  source.height = static_cast<DWORD>(picture.height);
  source.stride = static_cast<SIZE_T>(row_bytes);
  const DWORD alone = 0;
  const DWORD many = RDB_THREADS | RDB_THREAD_COUNT(threads);

  std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
  std::vector<RGBQUAD> colours(256);
  const int kStages = 5;
  const char* names[kStages] = {"choose", "map", "diffuse", "dither", "bands"};
  std::vector<double> seconds[kStages][2];
  std::vector<uint8_t> first[kStages];
  bool same = true;
  for (int run = 0; run < runs; ++run) {
    for (int side = 0; side < 2; ++side) {
      source.flags = side == 0 ? alone : many;
      Record chosen;
      double t = Now();
      if (ZeDadavaBufferOptimalPalette_CB(&source, 256, chosen.get(), nullptr) != RDE_OK) return 1;
      seconds[0][side].push_back(Now() - t);
      std::vector<uint8_t> answer(reinterpret_cast<uint8_t*>(&chosen),
                                  reinterpret_cast<uint8_t*>(&chosen) + sizeof chosen);
      for (int stage = 1; stage < kStages; ++stage) {
        ReductIndexBuffer result = {indices.data(), static_cast<SIZE_T>(picture.width),
                                    colours.data(), 256, 0, 0, 0};
        t = Now();
        StatusCode status;
        if (stage == 1) {
          status = ZeDadavaBufferFreePalette_CB(&source, &result, 256, chosen.get(), 8, nullptr);
        } else if (stage == 2) {
          status = ZeDadavaBufferFreePaletteDiffuse_CB(&source, &result, 256, chosen.get(), 8, nullptr);
        } else {
          ReductBuffer banded = source;
          if (stage == 4) banded.flags |= RDB_BANDS;
          status = ZeDadavaBufferFreePaletteDither_CB(&banded, &result, 256, chosen.get(), 8, 100,
                                                      nullptr);
        }
        if (status != RDE_OK) return 1;
        seconds[stage][side].push_back(Now() - t);
        if (run == 0 && side == 0) first[stage] = indices;
        if (indices != first[stage]) same = false;
      }
      if (run == 0 && side == 0) first[0] = answer;
      if (answer != first[0]) same = false;
    }
  }
  printf("%d x %d, %d threads, medians of %d runs\n", picture.width, picture.height, threads, runs);
  for (int stage = 0; stage < kStages; ++stage) {
    const double one = Median(seconds[stage][0]), all = Median(seconds[stage][1]);
    printf("%-8s one thread %.3f s, %d threads %.3f s: %.2f x\n", names[stage], one, threads, all,
           one / all);
  }
  printf("results %s\n", same ? "the same bytes" : "DIFFER");
  return same ? 0 : 1;
}
