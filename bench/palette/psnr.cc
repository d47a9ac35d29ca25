// psnr: the one PSNR calculator of bench/palette_peers.sh.
//
//   psnr ORIGINAL.ppm RESULT.ppm        plain PSNR in RGB
//   psnr --blur ORIGINAL.ppm RESULT.ppm PSNR after a 4x4 box blur of both
//
// Both files are binary PPM (P6, maxval 255) of the same size.  PSNR is
// 10 log10(255^2 / MSE) over every channel of every pixel; with --blur, over
// every 4x4 window that fits in the picture, each window's mean against
// the other's (plain PSNR punishes dithering, whose noise the eye blurs).
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool ReadPpm(const char* path, Ppm* out) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool ok = fscanf(f, "P6 %d %d %d", &out->width, &out->height, &maxval) == 3 &&
                  maxval == 255 && fgetc(f) != EOF;
  if (ok) {
    out->rgb.resize(size_t{3} * out->width * out->height);
    const bool read = fread(out->rgb.data(), 1, out->rgb.size(), f) == out->rgb.size();
    fclose(f);
    return read;
  }
  fclose(f);
  return false;
}

double Psnr(double mse) { return mse == 0 ? INFINITY : 10.0 * log10(255.0 * 255.0 / mse); }

}  // namespace

int main(int argc, char** argv) {
  const bool blur = argc == 4 && strcmp(argv[1], "--blur") == 0;
  if (argc != (blur ? 4 : 3)) {
    fprintf(stderr, "usage: psnr [--blur] ORIGINAL.ppm RESULT.ppm\n");
    return 2;
  }
  Ppm a, b;
  if (!ReadPpm(argv[argc - 2], &a) || !ReadPpm(argv[argc - 1], &b) || a.width != b.width ||
      a.height != b.height) {
    fprintf(stderr, "psnr: cannot read two P6 pictures of one size\n");
    return 1;
  }
  double total = 0;
  uint64_t samples = 0;
  if (!blur) {
    for (size_t i = 0; i < a.rgb.size(); ++i) {
      const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
      total += d * d;
    }
    samples = a.rgb.size();
  } else {
    // Window sums of the difference, kept in integers until the end.
    const int w = a.width, h = a.height;
    std::vector<int32_t> diff(a.rgb.size());
    for (size_t i = 0; i < a.rgb.size(); ++i) diff[i] = int32_t{a.rgb[i]} - b.rgb[i];
    for (int y = 0; y + 4 <= h; ++y) {
      for (int x = 0; x + 4 <= w; ++x) {
        for (int c = 0; c < 3; ++c) {
          int32_t s = 0;
          for (int dy = 0; dy < 4; ++dy) {
            for (int dx = 0; dx < 4; ++dx) s += diff[(size_t{3} * ((y + dy) * size_t(w) + x + dx)) + c];
          }
          const double d = s / 16.0;
          total += d * d;
          ++samples;
        }
      }
    }
  }
  printf("%.3f\n", Psnr(samples == 0 ? 0 : total / samples));
  return 0;
}
