// Floyd-Steinberg error diffusion to any palette.
//
// Each pixel, with the error carried to it added and each channel clamped
// to 0..255, goes to its nearest palette entry; the difference between the
// clamped colour and the entry's is passed on with the classic weights,
// 7/16 to the next pixel along the row and 3/16, 5/16, 1/16 to the pixels
// behind, under and ahead of it on the next row (R. W. Floyd and
// L. Steinberg, 1976).  Rows run in serpentine order, even rows left to
// right and odd rows right to left, with the weights mirrored, which breaks
// up the diagonal "worms" that a fixed direction leaves in flat areas.
//
// The error is carried in whole sixteenths in 32-bit integers, so nothing
// is lost to rounding between pixels (the four shares add up to the whole
// error exactly) and the bytes are the same on every build.  A pixel takes
// the carried error rounded to the nearest whole value, halves away from
// zero.  Clamping before taking the difference keeps the carried error
// within one colour's range, so it cannot build up in areas whose colour
// lies outside the palette's hull.
//
// The nearest entry is the engine's, one pixel per call: the colour a pixel
// takes depends on its neighbour's result, so a row cannot be handed over
// whole, and the engine is the one exact search the library trusts (its
// cache makes repeated colours cheap).  Rejected: a search of our own (a
// second exact search to prove and keep identical to the engine's);
// floating-point error rows (the bytes could differ between x87 and SSE
// builds); errors kept in whole values (each share rounded on its own,
// losing up to half a value per share per pixel).
#include <string.h>

#include "engine_link/job.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

// The nearest whole value to sixteenths / 16, halves away from zero;
// written without shifting negative values, whose result C++17 leaves to
// the compiler.
inline int FromSixteenths(int32_t sixteenths) {
  return sixteenths >= 0 ? (sixteenths + 8) / 16 : -((-sixteenths + 8) / 16);
}

inline uint8_t Clamp(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

Result DiffusePicture(const Picture& picture, const EnginePalette* palette, int source_bits,
                      RowSink sink, void* sink_user, const Progress& progress) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  if (palette == nullptr || sink == nullptr || palette->count < 1 ||
      palette->count > kMaxColours || source_bits < 1 || source_bits > 8 ||
      pixels > kMaxPixels || (pixels > 0 && picture.first_row == nullptr)) {
    return Outcome(Status::kBadArgument);
  }
  const uint32_t width = picture.width;
  // Error rows: one spare pixel at each end so that the shares pushed past
  // the edges need no test; three channels per pixel (blue, green, red).
  const size_t row_values = (size_t{width} + 2) * 3;
  WorkMemory memory;
  int32_t* current = memory.Allocate<int32_t>(row_values);
  int32_t* below = memory.Allocate<int32_t>(row_values);
  uint8_t* indices = memory.Allocate<uint8_t>(width);
  Result result;
  engine_link::Job job;
  if (current == nullptr || below == nullptr || indices == nullptr) {
    result = Outcome(Status::kNoMemory);
  } else {
    const int32_t code = job.Open(*palette, source_bits);
    if (code != ENGINE_OK) result = EngineFailure(code);
  }
  if (result.status == Status::kOk) memset(current, 0, row_values * sizeof(int32_t));

  ProgressMeter meter(progress);
  for (uint32_t y = 0; y < picture.height && result.status == Status::kOk; ++y) {
    const uint8_t* row = picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
    memset(below, 0, row_values * sizeof(int32_t));
    const bool forward = y % 2 == 0;
    const ptrdiff_t step = forward ? 3 : -3;  // one pixel along the row, in values
    for (uint32_t i = 0; i < width; ++i) {
      const uint32_t x = forward ? i : width - 1 - i;
      const uint8_t* p = row + size_t{3} * x;
      int32_t* here = current + (size_t{x} + 1) * 3;
      int32_t* under = below + (size_t{x} + 1) * 3;
      uint8_t wanted[3];
      for (int c = 0; c < 3; ++c) wanted[c] = Clamp(p[c] + FromSixteenths(here[c]));
      const int32_t code = job.MapOne(&indices[x], wanted);
      if (code != ENGINE_OK) {
        result = EngineFailure(code);
        break;
      }
      const EngineRgbQuad& e = palette->entries[indices[x]];
      const int got[3] = {e.blue, e.green, e.red};
      for (int c = 0; c < 3; ++c) {
        const int32_t error = wanted[c] - got[c];
        here[step + c] += 7 * error;
        under[-step + c] += 3 * error;
        under[c] += 5 * error;
        under[step + c] += error;
      }
    }
    if (result.status != Status::kOk) break;
    sink(sink_user, y, indices, width);
    int32_t* swap = current;
    current = below;
    below = swap;
    if (meter.Report(static_cast<int>(uint64_t{100} * y / picture.height))) {
      result = Outcome(Status::kCancelled);
    }
  }
  job.Close();
  memory.Release(current, row_values);
  memory.Release(below, row_values);
  memory.Release(indices, width);
  return result;
}

}  // namespace palette
