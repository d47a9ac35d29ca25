// Floyd-Steinberg error diffusion to any palette.
//
// Each pixel, with the error carried to it added and each channel clamped
// to 0..255, goes to its nearest palette entry; the difference between the
// clamped colour and the entry's is passed on with the classic weights,
// 7/16 to the next pixel along the row and 3/16, 5/16, 1/16 to the pixels
// behind, under and ahead of it on the next row (R. W. Floyd and
// L. Steinberg, 1976).  Rows run in serpentine order (serpentine.h, the
// walk every diffusion of the library shares).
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
#include "engine_link/job.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/serpentine.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

inline uint8_t Clamp(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A pixel: its colour plus the error carried to it, clamped, to the
// engine's nearest entry; the whole difference passed on.  Error values in
// sixteenths, blue, green, red.
class PlainRule {
 public:
  PlainRule(const Picture& picture, const EnginePalette& palette, const engine_link::Job& job)
      : picture_(picture), palette_(palette), job_(job) {}

  void BeginRow(uint32_t y) {
    row_ = picture_.first_row + static_cast<ptrdiff_t>(y) * picture_.stride;
  }

  int32_t Pixel(uint32_t x, int32_t* here, int32_t* under, ptrdiff_t along, uint8_t* index) {
    const uint8_t* p = row_ + size_t{3} * x;
    uint8_t wanted[3];
    for (int c = 0; c < 3; ++c) wanted[c] = Clamp(p[c] + RoundedQuotient(here[c], 16));
    const int32_t code = job_.MapOne(index, wanted);
    if (code != ENGINE_OK) return code;
    const EngineRgbQuad& e = palette_.entries[*index];
    const int32_t error[3] = {wanted[0] - e.blue, wanted[1] - e.green, wanted[2] - e.red};
    ShareError<3>(here, under, along, error);
    return ENGINE_OK;
  }

 private:
  const Picture& picture_;
  const EnginePalette& palette_;
  const engine_link::Job& job_;
  const uint8_t* row_ = nullptr;
};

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
  const size_t row_values = ErrorRowValues<3>(width);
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
  if (result.status == Status::kOk) {
    ProgressMeter meter(progress);
    PlainRule rule(picture, *palette, job);
    result = WalkSerpentine<3>(width, picture.height, current, below, indices, rule, sink,
                               sink_user, &meter);
  }
  job.Close();
  memory.Release(current, row_values);
  memory.Release(below, row_values);
  memory.Release(indices, width);
  return result;
}

}  // namespace palette
