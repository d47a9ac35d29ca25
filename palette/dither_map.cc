// The dither map (see dither_map.h).
//
// Three sweeps over the picture, each along rows so that a large picture is
// read in memory order:
//   1. every row to its nearest entries, a row at a time through the engine;
//   2. top down, how far each pixel's entry runs unchanged up its column,
//      counted up to the flat run (kept in `strength` for the moment);
//   3. bottom up, the same down the column and both ways along the row, and
//      the second differences; these give the final strength.
// The flatness of a pixel is its distance to the nearest change of entry in
// its row or column (1 beside a change), not the length of its run: a pixel
// at the border of two flat areas is at an edge however long the areas are.
//
// The strength from edges is kMapFull * h / (h + d) for second differences d
// and the tuning's half point h: smooth, never quite zero, and exactly full
// only where the picture is locally linear.  Flatness lifts it towards full
// in proportion to the pixel's distance to a change of entry (1: no lift;
// the flat run: full).  Rejected: first
// differences (they would hold diffusion back in every steep gradient,
// where banding shows worst); a threshold instead of the smooth curve (a
// visible seam in the dither where the picture crosses it).
#include "palette/dither_map.h"

namespace palette {
namespace {

inline int Magnitude(int v) { return v < 0 ? -v : v; }

// The largest sum of second differences: two directions, three channels,
// |2 p - a - b| at most 510 each.
constexpr int kMostSecondDifference = 2 * 3 * 510;

// The sum over the channels of |2 p - a - b|.
inline int SecondDifference(const uint8_t* p, const uint8_t* a, const uint8_t* b) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) sum += Magnitude(2 * p[c] - a[c] - b[c]);
  return sum;
}

// The tuning's flat run within what a byte of counts holds.
int ClampedFlatRun(const DitherMapTuning& tuning) {
  return tuning.flat_run < 2 ? 2 : (tuning.flat_run > 255 ? 255 : tuning.flat_run);
}

// The flat-run cap and the two tables of the strength, from the tuning.
struct StrengthTables {
  explicit StrengthTables(const DitherMapTuning& tuning)
      : flat_run(ClampedFlatRun(tuning)) {
    for (int d = 0; d <= kMostSecondDifference; ++d)
      edge_of[d] = static_cast<uint8_t>(kMapFull * tuning.edge_half / (tuning.edge_half + d));
    for (int f = 1; f <= flat_run; ++f)
      lift_of[f] = static_cast<uint16_t>(256 * (f - 1) / (flat_run - 1));
  }
  const int flat_run;
  // The strength from edges for every sum of second differences, and the
  // share of the rest that flatness adds (in 1/256) for every distance to a
  // change: tables, so that no pixel pays for a division.
  uint8_t edge_of[kMostSecondDifference + 1];
  uint16_t lift_of[256];
};

// The strength of rows [from, to) from the nearest entries of the whole
// picture (already mapped), reading up to flat_run - 1 rows beyond each
// end.  A count up or down a column is capped at the flat run, so a count
// started that many rows away, as if the picture began there, is already
// the true one: the rows of a band come out as they would from one pass
// over the whole picture, and bands can be computed apart.  Writes only
// the strength of rows [from, to).  `above` is 2 * width bytes (unused
// when the band starts at the top), `down` width bytes.
void StrengthRows(const Picture& picture, const DitherMap& map, const StrengthTables& t,
                  uint32_t from, uint32_t to, uint8_t* above, uint8_t* down) {
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;
  const int flat_run = t.flat_run;
  const uint32_t reach = static_cast<uint32_t>(flat_run - 1);
  auto source = [&](uint32_t y) {
    return picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
  };

  // Runs up each column, capped at the flat run: the rows above the band
  // into two scratch rows in turn, the band's own into the strength plane.
  const uint32_t first = from > reach ? from - reach : 0;
  const uint8_t* previous = nullptr;
  for (uint32_t y = first; y < to; ++y) {
    const uint8_t* nearest = map.NearestRow(y, width);
    uint8_t* up = y >= from ? map.StrengthRow(y, width) : above + size_t{width} * ((y - first) % 2);
    for (uint32_t x = 0; x < width; ++x) {
      int run = 1;
      if (previous != nullptr && map.NearestRow(y - 1, width)[x] == nearest[x]) {
        run = previous[x] + 1;
        if (run > flat_run) run = flat_run;
      }
      up[x] = static_cast<uint8_t>(run);
    }
    previous = up;
  }

  // `down`: the row below's counts down its column.
  const uint32_t last = height - to > reach ? to + reach : height;
  for (uint32_t y = last; y-- > from;) {
    const uint8_t* nearest = map.NearestRow(y, width);
    const uint8_t* below_nearest = y + 1 < last ? map.NearestRow(y + 1, width) : nullptr;
    if (y >= to) {
      // Below the band: only the counts down the columns.
      for (uint32_t x = 0; x < width; ++x) {
        int below_count = 1;
        if (below_nearest != nullptr && below_nearest[x] == nearest[x]) {
          below_count = down[x] + 1;
          if (below_count > flat_run) below_count = flat_run;
        }
        down[x] = static_cast<uint8_t>(below_count);
      }
      continue;
    }
    uint8_t* strength = map.StrengthRow(y, width);
    const uint8_t* row = source(y);
    const uint8_t* above_row = source(y > 0 ? y - 1 : y);
    const uint8_t* below_row = source(y + 1 < height ? y + 1 : y);
    uint32_t x = 0;
    while (x < width) {
      uint32_t end = x + 1;
      while (end < width && nearest[end] == nearest[x]) ++end;
      for (uint32_t start = x; x < end; ++x) {
        int below_count = 1;
        if (below_nearest != nullptr && below_nearest[x] == nearest[x]) {
          below_count = down[x] + 1;
          if (below_count > flat_run) below_count = flat_run;
        }
        down[x] = static_cast<uint8_t>(below_count);
        // How far the pixel is from a change of entry, in its row and in
        // its column: 1 beside a change.
        int flat = static_cast<int>(x - start + 1 < end - x ? x - start + 1 : end - x);
        if (flat > flat_run) flat = flat_run;
        if (strength[x] < flat) flat = strength[x];
        if (below_count < flat) flat = below_count;
        const uint8_t* p = row + size_t{3} * x;
        const uint8_t* left = x > 0 ? p - 3 : p;
        const uint8_t* right = x + 1 < width ? p + 3 : p;
        const int d = SecondDifference(p, left, right) +
                      SecondDifference(p, above_row + size_t{3} * x, below_row + size_t{3} * x);
        const int edge = t.edge_of[d];
        strength[x] = static_cast<uint8_t>(edge + (((kMapFull - edge) * t.lift_of[flat]) >> 8));
      }
    }
  }
}

}  // namespace

uint32_t StrengthReach(const DitherMapTuning& tuning) {
  return static_cast<uint32_t>(ClampedFlatRun(tuning) - 1);
}

int32_t MapNearestRows(const Picture& picture, const engine_link::Job& job, const DitherMap& map,
                       uint32_t from, uint32_t to) {
  for (uint32_t y = from; y < to; ++y) {
    const int32_t code =
        job.Map(map.NearestRow(y, picture.width),
                picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride, picture.width);
    if (code != ENGINE_OK) return code;
  }
  return ENGINE_OK;
}

void ComputeStrengthRows(const Picture& picture, const DitherMap& map,
                         const DitherMapTuning& tuning, uint32_t from, uint32_t to,
                         uint8_t* above, uint8_t* down) {
  if (picture.width == 0 || from >= to) return;
  const StrengthTables tables(tuning);
  StrengthRows(picture, map, tables, from, to, above, down);
}

int32_t ComputeDitherMap(const Picture& picture, const engine_link::Job& job, const DitherMap& map,
                         const DitherMapTuning& tuning) {
  if (picture.width == 0 || picture.height == 0) return ENGINE_OK;
  const int32_t code = MapNearestRows(picture, job, map, 0, picture.height);
  if (code != ENGINE_OK) return code;
  // One band, the whole picture: nothing lies above it.
  ComputeStrengthRows(picture, map, tuning, 0, picture.height, nullptr, map.scratch);
  return ENGINE_OK;
}

}  // namespace palette
