// The dither map: how strongly each pixel of a picture should diffuse its
// error, from a first, undithered pass over the picture.
//
// Two things are read from the picture and its plain nearest mapping:
//   edges and texture  the second differences of the pixel's colour along
//                      the row and the column (large on both sides of an
//                      edge and all over noise or fine detail, near zero in
//                      a flat area or a smooth gradient, whatever its
//                      slope): diffusion there only adds specks, which the
//                      detail masks no better than it masks the palette's
//                      own error;
//   flat areas         how far the pixel's nearest entry runs unchanged
//                      both ways along its row and its column: inside a
//                      long run lies a band that undithered mapping would
//                      show as a contour, so such a pixel diffuses at full
//                      strength even when some grain raises its second
//                      differences.
//
// The map is a pass of its own, before the diffusion that reads it, over
// the whole picture or over a band of rows and the few rows around it
// (dither_bands.h): a band's rows come out as the whole picture's would.
#ifndef PALETTE_DITHER_MAP_H
#define PALETTE_DITHER_MAP_H

#include <stddef.h>
#include <stdint.h>

#include "engine_link/job.h"
#include "palette/palette.h"

namespace palette {

// A pixel's strength, 0 (no diffusion) to kMapFull (full strength).
constexpr int kMapFull = 128;

// The tuning of the map; the defaults are what the library uses.
struct DitherMapTuning {
  // Second differences (summed over the channels and both directions, in
  // colour values) at which the strength from edges falls to half.
  int edge_half = 96;
  // A pixel this many pixels (or more) from any change of nearest entry,
  // along its row and its column, counts as flat: full strength.
  int flat_run = 8;
};

// Per pixel of the picture, row by row (width bytes a row): `nearest` the
// engine's nearest entry to the pixel's own colour, and `strength` 0 to
// kMapFull; `scratch`, width bytes, is the pass's own.  The planes hold the
// rows from `nearest_first` and `strength_first` on (0: the whole picture),
// so that a band of rows can keep a map of its own rows alone.
struct DitherMap {
  uint8_t* nearest = nullptr;
  uint8_t* strength = nullptr;
  uint8_t* scratch = nullptr;
  uint32_t nearest_first = 0;
  uint32_t strength_first = 0;
  // Rows from `later_first` on may have their strength elsewhere, at
  // `later` + (y - later_first) * `later_stride` (null: all in `strength`):
  // a band that writes its index rows where they belong keeps each row's
  // strength there until the row's indices replace it, pixel by pixel.
  uint8_t* later = nullptr;
  size_t later_stride = 0;
  uint32_t later_first = 0;

  uint8_t* NearestRow(uint32_t y, uint32_t width) const {
    return nearest + size_t{y - nearest_first} * width;
  }
  uint8_t* StrengthRow(uint32_t y, uint32_t width) const {
    if (later != nullptr && y >= later_first) return later + size_t{y - later_first} * later_stride;
    return strength + size_t{y - strength_first} * width;
  }
};

// How many rows beyond a band's ends its strength reads the nearest
// entries of: the flat run less one, as the tuning caps it.
uint32_t StrengthReach(const DitherMapTuning& tuning);

// Fills `map` (arrays allocated by the caller)
// for `picture` with `job` (an open engine job on the palette).  Answers
// the first engine code that is not ENGINE_OK, or ENGINE_OK.
int32_t ComputeDitherMap(const Picture& picture, const engine_link::Job& job, const DitherMap& map,
                         const DitherMapTuning& tuning = DitherMapTuning());

// The same map in bands that can be computed apart (on threads): first the
// nearest entries of every band (MapNearestRows), then, once every row has
// them, the strength of every band (ComputeStrengthRows), which reads the
// nearest entries up to flat_run - 1 rows beyond the band's ends and
// writes only its own rows.  The bytes are ComputeDitherMap's whatever the
// bands.
//
// The nearest entries of rows [from, to) through `job` (the map's nearest
// plane holds them); the engine's code.
int32_t MapNearestRows(const Picture& picture, const engine_link::Job& job, const DitherMap& map,
                       uint32_t from, uint32_t to);
// The strength of rows [from, to), from the nearest entries of rows
// [from - reach, to + reach) (within the picture; reach is StrengthReach);
// `above` is 2 * width bytes, `down` width bytes, both the caller's scratch.
void ComputeStrengthRows(const Picture& picture, const DitherMap& map,
                         const DitherMapTuning& tuning, uint32_t from, uint32_t to,
                         uint8_t* above, uint8_t* down);

}  // namespace palette

#endif  // PALETTE_DITHER_MAP_H
