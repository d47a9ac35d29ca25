// Pictures for the benchmarks: a photograph scaled up from a BMP
// file (or a synthetic stand-in), the same photograph tiled, and noise.
#ifndef BENCH_BENCH_PICTURES_H
#define BENCH_BENCH_PICTURES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace bench_pictures {

// Top-down rows of blue, green, red, no padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;
  const uint8_t* Row(int y) const { return bgr.data() + size_t{3} * width * y; }
};

// Reads an uncompressed 24-bit BMP (bottom-up or top-down).  False when the
// file is missing or of another kind.
bool LoadBmp24(const std::string& path, Picture* out);

Picture ScaleBilinear(const Picture& in, int width, int height);
Picture Tile(const Picture& in, int width, int height);
// Smooth gradients with some fine texture, for when no photograph is at hand.
Picture SyntheticPhoto(int width, int height);
Picture Noise(int width, int height, uint32_t variant);

}  // namespace bench_pictures

#endif  // BENCH_BENCH_PICTURES_H
