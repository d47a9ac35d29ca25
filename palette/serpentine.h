// The walk that every error diffusion of the library shares: plain
// Floyd-Steinberg (diffusion.cc), the limited, selective form
// (selective_diffusion.cc) and the diffusions with alpha (alpha_map.cc).
//
// Rows run in the picture's order, even rows (counting from 0) left to
// right and odd rows right to left, the weights mirrored with them, which
// breaks up the diagonal "worms" a fixed direction leaves in flat areas.
// The carried error lives in two rows of whole numbers, this row's and the
// next, with a spare pixel at each end so that the shares pushed past the
// edges need no test; a row's values start at 0 when it comes into use.
// What a pixel does with the error carried to it, and how much of its own
// it passes on, is the caller's: a pixel rule with
//
//   void BeginRow(uint32_t y);
//   int32_t Pixel(uint32_t x, int32_t* here, int32_t* under, ptrdiff_t along,
//                 uint8_t* index);
//
// where `here` and `under` are the pixel's values in this row and the next
// and `along` is one pixel along the row (negative on odd rows), in values.
// Pixel writes the index and answers ENGINE_OK or the engine's code, which
// stops the walk before the row goes to the sink.
//
// A banded walk (dither_bands.h) runs WalkRow over its own rows.
//
// Why a template and not a function pointer per pixel: the rule runs for
// every pixel of the picture, and inlined it costs nothing over the loops
// each diffusion had of its own.
#ifndef PALETTE_SERPENTINE_H
#define PALETTE_SERPENTINE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "palette/palette.h"
#include "palette/progress_meter.h"

namespace palette {

// The nearest whole value to v / unit (unit even, above 0), halves away
// from zero; written without shifting negative values, whose result C++17
// leaves to the compiler.
inline int32_t RoundedQuotient(int32_t v, int32_t unit) {
  return v >= 0 ? (v + unit / 2) / unit : -((-v + unit / 2) / unit);
}

// Shares `out` (one value per channel) among the neighbours in sixteenths,
// as Floyd and Steinberg did: 7 to the next pixel along the row, 3, 5 and 1
// to the pixels behind, under and ahead of it on the next row.
// Written out channel by channel (three or four): as a loop the compiler
// kept the loop, some 3 % of the selective diffusion's instructions.
inline void ShareChannel(int32_t* here, int32_t* under, ptrdiff_t along, int32_t out) {
  here[along] += 7 * out;
  under[-along] += 3 * out;
  under[0] += 5 * out;
  under[along] += out;
}

template <int kChannels>
inline void ShareError(int32_t* here, int32_t* under, ptrdiff_t along,
                       const int32_t out[kChannels]) {
  static_assert(kChannels == 3 || kChannels == 4, "three or four channels");
  ShareChannel(here, under, along, out[0]);
  ShareChannel(here + 1, under + 1, along, out[1]);
  ShareChannel(here + 2, under + 2, along, out[2]);
  if (kChannels == 4) ShareChannel(here + 3, under + 3, along, out[kChannels - 1]);
}

// The values of an error row for `width` pixels.
template <int kChannels>
constexpr size_t ErrorRowValues(uint32_t width) {
  return (size_t{width} + 2) * kChannels;
}

// One row of the walk: row `y` of `width` pixels through `rule`, with the
// errors carried to it in `current` and those it carries on written to
// `below` (cleared first); its indices to `indices`.  Even rows run left to
// right, odd rows right to left, whatever the row the walk started at, so
// that a walk over part of the picture (a band) turns as the whole one
// does.  ENGINE_OK, or the rule's code at the pixel that failed.
// Kept out of line, one copy per rule: the selective rule runs both in the
// whole-picture walk and in a band's rows, and inlined into both the
// compiler stopped inlining the rule itself, some 4 % more instructions
// for the selective diffusion; a call per row costs nothing.
template <int kChannels, typename Rule>
__attribute__((noinline)) int32_t WalkRow(uint32_t width, uint32_t y, int32_t* current,
                                          int32_t* below, uint8_t* indices, Rule& rule) {
  memset(below, 0, ErrorRowValues<kChannels>(width) * sizeof(int32_t));
  rule.BeginRow(y);
  const bool forward = y % 2 == 0;
  const ptrdiff_t along = forward ? kChannels : -kChannels;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t x = forward ? i : width - 1 - i;
    const size_t at = (size_t{x} + 1) * kChannels;
    const int32_t code = rule.Pixel(x, current + at, below + at, along, &indices[x]);
    if (code != ENGINE_OK) return code;
  }
  return ENGINE_OK;
}

// Walks `height` rows of `width` pixels through `rule`, with the error rows
// `current` and `below` (ErrorRowValues each) and the row of indices
// `indices` (width bytes), each row to `sink`.  Progress after row y is
// from_percent + floor((100 - from_percent) y / height), reported when it
// grows.  kOk, kEngine with the rule's code, or kCancelled (rows sent stay
// sent).
template <int kChannels, typename Rule>
Result WalkSerpentine(uint32_t width, uint32_t height, int32_t* current, int32_t* below,
                      uint8_t* indices, Rule& rule, RowSink sink, void* sink_user,
                      ProgressMeter* meter, int from_percent = 0) {
  memset(current, 0, ErrorRowValues<kChannels>(width) * sizeof(int32_t));
  for (uint32_t y = 0; y < height; ++y) {
    const int32_t code = WalkRow<kChannels>(width, y, current, below, indices, rule);
    if (code != ENGINE_OK) return EngineFailure(code);
    sink(sink_user, y, indices, width);
    int32_t* swap = current;
    current = below;
    below = swap;
    if (meter->Report(from_percent +
                      static_cast<int>(uint64_t(100 - from_percent) * y / height))) {
      return Outcome(Status::kCancelled);
    }
  }
  return Result();
}

}  // namespace palette

#endif  // PALETTE_SERPENTINE_H
