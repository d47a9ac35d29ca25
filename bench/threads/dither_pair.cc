// dither_pair: one picture dithered both ways, for bench/bands_quality.py.
//
//   dither_pair IN.bmp COLOURS WHOLE.ppm BANDED.ppm
//
// Chooses COLOURS colours for the 24-bit BMP (ZeDadavaBufferOptimalPalette_CB)
// and writes the selective diffusion to them, as the tool's default does
// (ZeDadavaBufferFreePaletteDither_CB at strength 100), once in one pass
// and once in bands (RDB_BANDS), each as a binary PPM of the palette's
// colours, so that the two can be scored against the original.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "bench/bench_pictures.h"
#include "include/duviza_buffer.h"

namespace {

struct Record {
  LONG count = 0;
  RGBQUAD entries[256] = {};
  ReductPalette* get() { return reinterpret_cast<ReductPalette*>(this); }
};

bool WritePpm(const char* path, const bench_pictures::Picture& picture,
              const std::vector<uint8_t>& indices, const Record& palette) {
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return false;
  fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
  std::vector<uint8_t> row(size_t{3} * picture.width);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const RGBQUAD& q = palette.entries[indices[static_cast<size_t>(y) * picture.width + x]];
      row[3 * x] = q.rgbRed;
      row[3 * x + 1] = q.rgbGreen;
      row[3 * x + 2] = q.rgbBlue;
    }
    fwrite(row.data(), 1, row.size(), f);
  }
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: dither_pair IN.bmp COLOURS WHOLE.ppm BANDED.ppm\n");
    return 2;
  }
  bench_pictures::Picture picture;
  if (!bench_pictures::LoadBmp24(argv[1], &picture)) {
    fprintf(stderr, "dither_pair: cannot read %s\n", argv[1]);
    return 2;
  }
  // Rows top first, blue-green-red, as the picture holds them.
  ReductBuffer source;
  source.pixels = picture.bgr.data();
  source.width = static_cast<DWORD>(picture.width);
  source.height = static_cast<DWORD>(picture.height);
  source.stride = static_cast<SIZE_T>(3) * picture.width;
  source.flags = RDB_TOP_DOWN | RDB_THREADS;
  Record palette;
  if (ZeDadavaBufferOptimalPalette_CB(&source, static_cast<WORD>(atoi(argv[2])), palette.get(),
                                      nullptr) != RDE_OK)
    return 1;
  std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
  std::vector<RGBQUAD> colours(256);
  for (int banded = 0; banded < 2; ++banded) {
    ReductBuffer request = source;
    if (banded) request.flags |= RDB_BANDS;
    ReductIndexBuffer result = {indices.data(), static_cast<SIZE_T>(picture.width), colours.data(),
                                256, 0, 0, 0};
    if (ZeDadavaBufferFreePaletteDither_CB(&request, &result, 256, palette.get(), 8, 100,
                                           nullptr) != RDE_OK)
      return 1;
    if (!WritePpm(argv[3 + banded], picture, indices, palette)) return 1;
  }
  return 0;
}
