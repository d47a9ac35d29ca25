// The benchmark driver for pictures with alpha: an RGBA PNG in, a palette
// of N colours with alpha chosen and the picture mapped (nearest or
// diffused) through the library's buffer entry points with RDB_ALPHA, an
// indexed PNG with a tRNS chunk out.
//
//   alpha_reduce IN.png OUT.png N fs|none [LEVEL]
//
// bench/alpha_peers.sh runs it beside pngquant.  The PNG is written at the
// smallest depth that holds the palette (1, 2, 4 or 8 bits), the tRNS chunk
// as long as the last translucent entry (the library hands the translucent
// entries out first), zlib at LEVEL (default 9, as pngquant writes).
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "include/duviza_buffer.h"

namespace {

struct Palette256 {
  LONG count;
  RGBQUAD entries[256];
};

int Fail(const char* what) {
  fprintf(stderr, "alpha_reduce: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Fail("usage: alpha_reduce IN.png OUT.png N fs|none [LEVEL]");
  const int colours = atoi(argv[3]);
  const bool diffuse = strcmp(argv[4], "fs") == 0;
  const int level = argc > 5 ? atoi(argv[5]) : 9;

  png_image in;
  memset(&in, 0, sizeof in);
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) return Fail(in.message);
  in.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, rgba.data(), 0, nullptr)) return Fail(in.message);

  const ReductBuffer source = {rgba.data(), in.width, in.height, size_t{4} * in.width,
                               RDB_RGB | RDB_TOP_DOWN | RDB_ALPHA};
  Palette256 palette;
  if (ZeDadavaBufferOptimalPalette_CB(&source, static_cast<WORD>(colours),
                                      reinterpret_cast<ReductPalette*>(&palette), nullptr) != RDE_OK)
    return Fail("choosing the palette failed");
  std::vector<png_byte> indices(size_t{in.width} * in.height);
  RGBQUAD table[256];
  ReductIndexBuffer result = {indices.data(), in.width, table, 256, 0, 0, 0};
  const auto map = diffuse ? ZeDadavaBufferFreePaletteDiffuse_CB : ZeDadavaBufferFreePalette_CB;
  if (map(&source, &result, 256, reinterpret_cast<ReductPalette*>(&palette), 8, nullptr) != RDE_OK)
    return Fail("mapping failed");

  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr) return Fail("cannot write the output");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    fclose(out);
    return Fail("libpng failed");
  }
  png_init_io(png, out);
  png_set_compression_level(png, level);
  const int count = palette.count;
  const int depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
  png_set_IHDR(png, info, in.width, in.height, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  png_byte trns[256];
  int trns_count = 0;
  for (int i = 0; i < count; ++i) {
    plte[i].red = table[i].rgbRed;
    plte[i].green = table[i].rgbGreen;
    plte[i].blue = table[i].rgbBlue;
    trns[i] = table[i].rgbReserved;
    if (trns[i] != 255) trns_count = i + 1;
  }
  png_set_PLTE(png, info, plte, count);
  if (trns_count > 0) png_set_tRNS(png, info, trns, trns_count, nullptr);
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);
  for (png_uint_32 y = 0; y < in.height; ++y) png_write_row(png, &indices[size_t{y} * in.width]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(out);
  return 0;
}
