// Times every kind of request on one picture, for bench/dll_speed.sh.
//
//   speed_driver PICTURE.bmp PALETTE.rgb RUNS
//
// PICTURE is a 24-bit BMP file; PALETTE is 256 colours as red, green, blue
// bytes (768 bytes).  Each line printed is a name and the median time in
// milliseconds of RUNS runs after one warm-up:
//   loop, loop_fresh   the least any request does: read 3 bytes, write 1,
//                      over the picture's rows, into a result buffer of the
//                      request's layout that is reused, or allocated afresh
//                      each run as a request's result is;
//   m0 ... m33         ZeDadavaDIB_CB with that method;
//   m255               ZeDadava256_CB with the palette;
//   free256            ZeDadavaFreePalette_CB with the palette, 8 bits.
// A request's time is the call alone; its result is freed after the clock
// stops.
//
// Built twice from this one file: as a Windows program, which loads
// ZaDIR32E.dll and finds the exports by ordinal (the script compiles it
// with each Windows build's own compiler), and natively over the static
// libraries, where `fresh` as a fourth argument makes every large block
// fresh pages from the system, as Wine's GlobalAlloc gives them.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "include/zadir32e.h"

#if !defined(_WIN32) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

struct Entries {
  decltype(&ZeDadavaDIB_CB) dib;
  decltype(&ZeDadava256_CB) dib_256;
  decltype(&ZeDadavaFreePalette_CB) free_palette;
};

#if defined(_WIN32)
template <typename Function>
Function Export(HMODULE module, int ordinal) {
  FARPROC found = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  if (found == nullptr) {
    fprintf(stderr, "ZaDIR32E.dll has no export %d\n", ordinal);
    exit(2);
  }
  return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

Entries Load() {
  HMODULE module = LoadLibraryA("ZaDIR32E.dll");
  if (module == nullptr) {
    fprintf(stderr, "cannot load ZaDIR32E.dll\n");
    exit(2);
  }
  return {Export<decltype(&ZeDadavaDIB_CB)>(module, 5), Export<decltype(&ZeDadava256_CB)>(module, 3),
          Export<decltype(&ZeDadavaFreePalette_CB)>(module, 8)};
}
#else
Entries Load() { return {&ZeDadavaDIB_CB, &ZeDadava256_CB, &ZeDadavaFreePalette_CB}; }
#endif

std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(f);
  return bytes;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The median of `runs` timings of `run` after one warm-up.
template <typename Run>
double Median(int runs, Run run) {
  run();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(run());
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

struct Picture {
  HGLOBAL dib = nullptr;  // the packed DIB, as a caller hands it over
  const uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0, source_stride = 0, result_stride = 0;
  size_t result_bytes = 0;  // an 8-bit result's size
};

// The read-3-write-1 loop over every row.
void Loop(const Picture& p, uint8_t* result) {
  const uint8_t* src = p.pixels;
  for (uint32_t y = 0; y < p.height; ++y, src += p.source_stride, result += p.result_stride) {
    for (uint32_t x = 0; x < p.width; ++x) {
      result[x] = static_cast<uint8_t>(src[3 * x] + src[3 * x + 1] + src[3 * x + 2]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: speed_driver PICTURE.bmp PALETTE.rgb RUNS [fresh]\n");
    return 2;
  }
  const int runs = atoi(argv[3]);
#if !defined(_WIN32) && defined(__GLIBC__)
  // A fixed threshold (setting it turns off glibc's raising of it after a
  // free), so every block of a megabyte or more is mapped afresh.
  if (argc > 4 && strcmp(argv[4], "fresh") == 0) mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  const std::vector<uint8_t> file = ReadFile(argv[1]);
  const std::vector<uint8_t> palette_bytes = ReadFile(argv[2]);
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || palette_bytes.size() < 768) {
    fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const Entries entries = Load();

  Picture p;
  const size_t dib_bytes = file.size() - 14;
  p.dib = GlobalAlloc(GMEM_MOVEABLE, dib_bytes);
  uint8_t* dib = static_cast<uint8_t*>(GlobalLock(p.dib));
  memcpy(dib, file.data() + 14, dib_bytes);
  GlobalUnlock(p.dib);
  p.width = Le32(file.data() + 18);
  p.height = Le32(file.data() + 22);
  p.source_stride = (3 * p.width + 3) & ~3u;
  p.result_stride = (p.width + 3) & ~3u;
  p.result_bytes = static_cast<size_t>(p.result_stride) * (p.height + 1) + 40 + 1024;
  const size_t pixel_offset = Le32(file.data() + 10);
  std::vector<uint8_t> pixels(file.begin() + pixel_offset, file.end());
  p.pixels = pixels.data();

  // Palette records: a count and RGBQUAD entries.
  std::vector<uint8_t> record(4 + 4 * 256, 0);
  record[0] = 0;
  record[1] = 1;  // 256, little-endian
  for (int i = 0; i < 256; ++i) {
    record[4 + 4 * i] = palette_bytes[3 * i + 2];
    record[4 + 4 * i + 1] = palette_bytes[3 * i + 1];
    record[4 + 4 * i + 2] = palette_bytes[3 * i];
  }
  const ReductPalette* palette = reinterpret_cast<const ReductPalette*>(record.data());

  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> reused(p.result_bytes);
  printf("loop %.3f\n", Median(runs, [&] {
           const Clock::time_point start = Clock::now();
           Loop(p, reused.data() + 40 + 1024);
           const double ms = Milliseconds(Clock::now() - start);
           volatile uint8_t keep = reused[reused.size() / 2];
           (void)keep;
           return ms;
         }));
  printf("loop_fresh %.3f\n", Median(runs, [&] {
           const Clock::time_point start = Clock::now();
           HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, p.result_bytes);
           uint8_t* result = static_cast<uint8_t*>(GlobalLock(block));
           Loop(p, result + 40 + 1024);
           GlobalUnlock(block);
           const double ms = Milliseconds(Clock::now() - start);
           GlobalFree(block);
           return ms;
         }));

  bool failed = false;
  auto request = [&](const char* name, auto call) {
    const double ms = Median(runs, [&] {
      HGLOBAL result = nullptr;
      const Clock::time_point start = Clock::now();
      const StatusCode status = call(&result);
      const double took = Milliseconds(Clock::now() - start);
      if (status != RDE_OK) {
        fprintf(stderr, "%s: status %u\n", name, static_cast<unsigned>(status));
        failed = true;
      }
      if (result != nullptr) GlobalFree(result);
      return took;
    });
    printf("%s %.3f\n", name, ms);
  };
  const MethodCode kMethods[] = {RDM_CUBE_PATTERN, RDM_CUBE_DIFFUSE, RDM_488_DIFFUSE, RDM_ENGINE_256,
                                 RDM_PRESET_A,     RDM_PRESET_B,     RDM_PRESET_C,    RDM_ENGINE_16,
                                 RDM_ENGINE_16_4BIT};
  for (MethodCode method : kMethods) {
    const std::string name = "m" + std::to_string(method);
    request(name.c_str(), [&](HGLOBAL* result) { return entries.dib(p.dib, result, method, nullptr); });
  }
  request("m255", [&](HGLOBAL* result) { return entries.dib_256(p.dib, result, palette, nullptr); });
  request("free256", [&](HGLOBAL* result) {
    return entries.free_palette(p.dib, result, 256, palette, 8, nullptr);
  });
  GlobalFree(p.dib);
  return failed ? 1 : 0;
}
