/*
 * Loads, resamples or generates the pictures the benchmarks run on, each as top-down rows of blue,
 * green and red bytes without padding. The loader reports failure to its caller, who can then fall
 * back on the generated photograph. The scaler and the tiler read their input through its row
 * accessor and build a new picture of the size asked for. Nothing is shared between calls, and
 * random generators are seeded afresh in each, so equal arguments give equal pictures.
 */
#include "bench/bench_pictures.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <random>


#include "tests/support/byte_order.h"
namespace bench_pictures {
namespace {

using le::Get32;

// Adding a half before the cast cuts off the fraction rounds to nearest: 99.6 becomes 100. The
// range tests must come first, since casting a double that does not fit a byte is undefined.
uint8_t Clamp(double v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

}  // namespace

bool LoadBmp24(const std::string& path, Picture* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> file;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) file.insert(file.end(), buffer, buffer + n);
  fclose(f);
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t offset = Get32(&file[10]);
  const int32_t width = static_cast<int32_t>(Get32(&file[18]));
  const int32_t raw_height = static_cast<int32_t>(Get32(&file[22]));
  const int bpp = file[28] | file[29] << 8;
  const uint32_t compression = Get32(&file[30]);
  if (bpp != 24 || compression != 0 || width <= 0 || raw_height == 0) return false;
  const bool bottom_up = raw_height > 0;
  const int height = bottom_up ? raw_height : -raw_height;
  // Rows in the file are padded to a multiple of four bytes: a width of 5 has 15 colour bytes and
  // a stride of 16.
  const size_t stride = (size_t{3} * width + 3) & ~size_t{3};
  if (offset + stride * height > file.size()) return false;
  // The picture is first touched here, after the last check, so a false return leaves the caller's
  // picture as it was.
  out->width = width;
  out->height = height;
  out->bgr.resize(size_t{3} * width * height);
  for (int y = 0; y < height; ++y) {
    // With a height of 3, a bottom-up file keeps the top row last, so output row 0 comes from file
    // row 2.
    const int file_row = bottom_up ? height - 1 - y : y;
    const uint8_t* src = &file[offset + stride * file_row];
    std::copy(src, src + size_t{3} * width, out->bgr.begin() + size_t{3} * width * y);
  }
  return true;
}

Picture ScaleBilinear(const Picture& in, int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.bgr.resize(size_t{3} * width * height);
  for (int y = 0; y < height; ++y) {
    // Pixel centres are mapped onto each other, hence the two halves. From 512 to 4096 rows, y = 4
    // gives 4.5 / 8 - 0.5 = 0.0625, and y = 0 gives -0.4375, which is held at row 0 with no
    // blending.
    const double sy = (y + 0.5) * in.height / height - 0.5;
    const int y0 = sy < 0 ? 0 : static_cast<int>(sy);
    // The last row is its own lower neighbour, so blending never reads past the picture.
    const int y1 = y0 + 1 < in.height ? y0 + 1 : y0;
    const double fy = sy < 0 ? 0 : sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = (x + 0.5) * in.width / width - 0.5;
      const int x0 = sx < 0 ? 0 : static_cast<int>(sx);
      const int x1 = x0 + 1 < in.width ? x0 + 1 : x0;
      const double fx = sx < 0 ? 0 : sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = in.Row(y0)[3 * x0 + c] * (1 - fx) + in.Row(y0)[3 * x1 + c] * fx;
        const double bottom = in.Row(y1)[3 * x0 + c] * (1 - fx) + in.Row(y1)[3 * x1 + c] * fx;
        out.bgr[(size_t{3} * width * y) + 3 * x + c] = Clamp(top * (1 - fy) + bottom * fy);
      }
    }
  }
  return out;
}

Picture Tile(const Picture& in, int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.bgr.resize(size_t{3} * width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        out.bgr[size_t{3} * width * y + 3 * x + c] =
            in.Row(y % in.height)[3 * (x % in.width) + c];
      }
    }
  }
  return out;
}

Picture SyntheticPhoto(int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.bgr.resize(size_t{3} * width * height);
  // The fixed seed keeps the grain the same from run to run, so timings compare like with like.
  std::mt19937 random(5);
  std::normal_distribution<double> grain(0.0, 3.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double shade = 0.5 + 0.5 * sin(6.0 * u + 3.0 * v) * cos(4.0 * v - 2.0 * u);
      uint8_t* p = &out.bgr[size_t{3} * width * y + 3 * x];
      p[0] = Clamp(40 + 150 * v * shade + grain(random));
      p[1] = Clamp(60 + 120 * shade + 40 * u + grain(random));
      p[2] = Clamp(30 + 200 * u * (1 - 0.5 * v) * shade + grain(random));
    }
  }
  return out;
}

Picture Noise(int width, int height, uint32_t variant) {
  Picture out;
  out.width = width;
  out.height = height;
  out.bgr.resize(size_t{3} * width * height);
  std::mt19937 random(variant);
  for (uint8_t& b : out.bgr) b = static_cast<uint8_t>(random() >> 24);
  return out;
}

}  // namespace bench_pictures
