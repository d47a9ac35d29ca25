// Method 0: a two-by-two block pattern onto the 6×6×6 colour cube.
//
// The picture is cut into blocks of 2 × 2 pixels.  Per block and channel the
// pixels are averaged and the average placed on a scale of 21 values: the
// six cube levels and three steps of 13 between neighbours.  A value c + 13k
// (c a cube level) is drawn by giving k of the four positions the next level
// up, in a fixed order (first row left, second row right, second row left),
// so that the block's mix of two levels stands for its average.  Nothing is
// carried from block to block, so the picture has no streaks of carried
// error, at the price of a coarser look than the row error carry.
//
// Speed.  The scale and the pattern are looked up once per channel per
// block: one table, per channel, gives the four positions' shares of the
// palette index packed into the four bytes of a word, and the three words
// add up to the four indices at once (each byte stays below 216, so no byte
// carries into the next).

#include <cstring>

#include "frame/progress.h"
#include "quantize/methods.h"

int CubePatternLevel(int average) {
  int band = average / 51;
  if (band > 4) band = 4;  // 204 to 255 is the last band
  const int base = 51 * band;
  const int offset = average - base;
  int steps = offset / 13 + (offset % 13 >= 7 ? 1 : 0);
  // A fourth step is the next cube level itself.
  return steps >= 4 ? base + 51 : base + 13 * steps;
}

CubeSpread CubePatternSpread(int value) {
  int low = (value / 51) * 51;
  int k = (value - low) / 13;
  int high = low + 51;
  CubeSpread spread;
  // The rank at which each position takes the upper level: first row left
  // 1, first row right 4 (never reached), second row left 3, second row
  // right 2.
  spread.level[0] = k >= 1 ? high : low;
  spread.level[1] = low;
  spread.level[2] = k >= 3 ? high : low;
  spread.level[3] = k >= 2 ? high : low;
  return spread;
}

namespace {

struct PatternTables {
  // By channel average: byte p = the share of position p in the index.
  uint32_t blue[256], green[256], red[256];
};

const PatternTables& Tables() {
  static const PatternTables tables = [] {
    PatternTables t{};
    for (int average = 0; average < 256; ++average) {
      CubeSpread spread = CubePatternSpread(CubePatternLevel(average));
      uint32_t blue = 0, green = 0, red = 0;
      for (int p = 0; p < 4; ++p) {
        uint32_t level = static_cast<uint32_t>(spread.level[p] / 51);
        blue |= (36 * level) << (8 * p);
        green |= (6 * level) << (8 * p);
        red |= level << (8 * p);
      }
      t.blue[average] = blue;
      t.green[average] = green;
      t.red[average] = red;
    }
    return t;
  }();
  return tables;
}

inline uint32_t BlockIndices(const PatternTables& t, unsigned blue, unsigned green,
                             unsigned red) {
  return t.blue[blue] + t.green[green] + t.red[red];
}

// One row pair (or the single last row when `second` is null).
void PatternRowPair(const PatternTables& t, const BYTE* first_src, const BYTE* second_src,
                    BYTE* first_dst, BYTE* second_dst, uint32_t width) {
  uint32_t x = 0;
  if (second_src != nullptr) {
    for (; x + 1 < width; x += 2) {
      const BYTE* a = first_src + 3 * static_cast<size_t>(x);
      const BYTE* b = second_src + 3 * static_cast<size_t>(x);
      unsigned blue = (a[0] + a[3] + b[0] + b[3]) >> 2;
      unsigned green = (a[1] + a[4] + b[1] + b[4]) >> 2;
      unsigned red = (a[2] + a[5] + b[2] + b[5]) >> 2;
      uint32_t indices = BlockIndices(t, blue, green, red);
      first_dst[x] = static_cast<BYTE>(indices);
      first_dst[x + 1] = static_cast<BYTE>(indices >> 8);
      second_dst[x] = static_cast<BYTE>(indices >> 16);
      second_dst[x + 1] = static_cast<BYTE>(indices >> 24);
    }
    if (x < width) {  // the left column alone, two pixels
      const BYTE* a = first_src + 3 * static_cast<size_t>(x);
      const BYTE* b = second_src + 3 * static_cast<size_t>(x);
      uint32_t indices =
          BlockIndices(t, (a[0] + b[0]) >> 1, (a[1] + b[1]) >> 1, (a[2] + b[2]) >> 1);
      first_dst[x] = static_cast<BYTE>(indices);
      second_dst[x] = static_cast<BYTE>(indices >> 16);
    }
    return;
  }
  for (; x + 1 < width; x += 2) {  // a last single row: blocks of two
    const BYTE* a = first_src + 3 * static_cast<size_t>(x);
    uint32_t indices =
        BlockIndices(t, (a[0] + a[3]) >> 1, (a[1] + a[4]) >> 1, (a[2] + a[5]) >> 1);
    first_dst[x] = static_cast<BYTE>(indices);
    first_dst[x + 1] = static_cast<BYTE>(indices >> 8);
  }
  if (x < width) {
    const BYTE* a = first_src + 3 * static_cast<size_t>(x);
    first_dst[x] = static_cast<BYTE>(BlockIndices(t, a[0], a[1], a[2]));
  }
}

}  // namespace

StatusCode ReductCubePattern(const ReductRequest& request) {
  BuildCubePalette(request.color_table);
  const ReductGeometry& geometry = request.geometry;
  const uint32_t height = GeometryRowCount(geometry);
  if (height == 0) return RDE_OK;

  const PatternTables& tables = Tables();
  const uint32_t width = geometry.source_row_bytes / 3;
  const size_t source_stride = geometry.source_stride;
  const size_t dest_stride = geometry.dest_stride;
  const uint32_t padding = geometry.dest_padding;
  const uint32_t used = geometry.dest_row_bytes;
  const BYTE* source_pixels = request.source_pixels;
  BYTE* result_pixels = request.result_pixels;
  ProgressReporter progress(request.hook);

  for (uint32_t y = 0; y < height; y += 2) {
    const bool pair = y + 1 < height;
    const BYTE* first_src = source_pixels + y * source_stride;
    BYTE* first_dst = result_pixels + y * dest_stride;
    const BYTE* second_src = pair ? first_src + source_stride : nullptr;
    BYTE* second_dst = pair ? first_dst + dest_stride : nullptr;
    PatternRowPair(tables, first_src, second_src, first_dst, second_dst, width);
    if (padding != 0) {
      std::memset(first_dst + used, 0, padding);
      if (pair) std::memset(second_dst + used, 0, padding);
    }
    if (progress.active()) {
      uint32_t finished = pair ? y + 2 : height;
      if (progress.Report(ProgressReporter::Percent(finished, height))) return RDE_CANCELED;
    }
  }
  return RDE_OK;
}
