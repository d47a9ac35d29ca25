// Limited, selective Floyd-Steinberg diffusion (see selective_diffusion.h).
//
// Two passes.  The first is the dither map (dither_map.h): every pixel's
// own nearest entry and the strength it diffuses with.  The second walks
// serpentine rows as plain diffusion does, and for each pixel:
//   1. takes the error carried to it and limits it (error_limits.h): capped
//      by the pixel's own undithered error, and scaled so that the pixel
//      plus the error stays within 0..255, one ratio for all channels;
//   2. maps the pixel plus that error to its exact nearest entry, one
//      engine call, the same search as everywhere else in the library;
//   3. takes the difference to the entry, drops it when it is tiny, scales
//      it by the pixel's strength (the map's, the leak, the caller's), and
//      shares it out 7, 3, 5 and 1 sixteenths to the neighbours ahead and
//      below, as Floyd and Steinberg did.
// Each step works on the channel arrays as a whole, so a fourth channel
// changes their length and not the steps.
//
// Fixed point throughout: an error is kept in 1/256 of a colour value (the
// pixel plus its error is rounded only to pick the entry, and the error
// passed on is measured from the unrounded sum, so sub-value errors are not
// lost), the shares in sixteenths of that.  Rejected: floating point (the
// bytes could differ between x87 and SSE builds); weighting the incoming
// error rather than the outgoing one by the map (a pixel at an edge would
// still throw its error across the edge to a flat neighbour).
#include "palette/selective_diffusion.h"

#include <string.h>

#include "engine_link/job.h"
#include "palette/progress_meter.h"
#include "palette/serpentine.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

// The progress of the map, then of each row of the diffusion.
constexpr int kMapPercent = 20;

// The working memory of one call.
struct Work {
  explicit Work(uint32_t width, uint32_t height)
      : pixels(size_t{width} * height),
        row_values(ErrorRowValues<kErrorChannels>(width)),
        width(width) {}
  bool Allocate() {
    map.nearest = memory.Allocate<uint8_t>(pixels);
    map.strength = memory.Allocate<uint8_t>(pixels);
    map.scratch = memory.Allocate<uint8_t>(width);
    own_lengths = memory.Allocate<uint32_t>(kOwnLengths);
    current = memory.Allocate<int32_t>(row_values);
    below = memory.Allocate<int32_t>(row_values);
    indices = memory.Allocate<uint8_t>(width);
    return map.nearest != nullptr && map.strength != nullptr && map.scratch != nullptr &&
           current != nullptr && below != nullptr && indices != nullptr &&
           own_lengths != nullptr;
  }
  ~Work() {
    memory.Release(map.nearest, pixels);
    memory.Release(map.strength, pixels);
    memory.Release(map.scratch, width);
    memory.Release(current, row_values);
    memory.Release(below, row_values);
    memory.Release(indices, width);
    memory.Release(own_lengths, kOwnLengths);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  const size_t pixels, row_values;
  const uint32_t width;
  WorkMemory memory;
  DitherMap map;
  int32_t* current = nullptr;  // carried error of this row, sixteenths of kErrorOne
  int32_t* below = nullptr;    // and of the next, one spare pixel at each end
  uint8_t* indices = nullptr;
  // OwnErrorLength of every squared distance, each worked out when first
  // needed (kUnknownLength until then): a root for every pixel would cost
  // more than the rest of the pixel's work.
  static constexpr size_t kOwnLengths = size_t{kMostDistanceSq} + 1;
  static constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;
  uint32_t* own_lengths = nullptr;

  uint32_t OwnLength(uint32_t distance_sq) {
    uint32_t& length = own_lengths[distance_sq];
    if (length == kUnknownLength) length = OwnErrorLength(distance_sq);
    return length;
  }
};

inline uint32_t DistanceSq(const uint8_t* bgr, const EngineRgbQuad& e) {
  const int d0 = bgr[0] - e.blue, d1 = bgr[1] - e.green, d2 = bgr[2] - e.red;
  return static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
}

// A pixel of the second pass: steps 1 to 3 above.
class SelectiveRule {
 public:
  SelectiveRule(const Picture& picture, const EnginePalette& palette,
                const engine_link::Job& job, Work* work, const ErrorLimits& limits,
                const int32_t* factor_of)
      : picture_(picture),
        palette_(palette),
        job_(job),
        work_(work),
        limits_(limits),
        factor_of_(factor_of) {}

  void BeginRow(uint32_t y) {
    row_ = picture_.first_row + static_cast<ptrdiff_t>(y) * picture_.stride;
    nearest_ = work_->map.nearest + size_t{y} * picture_.width;
    strength_ = work_->map.strength + size_t{y} * picture_.width;
  }

  int32_t Pixel(uint32_t x, int32_t* here, int32_t* under, ptrdiff_t along, uint8_t* index) {
    // What the pixel needs after the engine's call is read before it: the
    // call may write anywhere as far as the compiler knows, and a member
    // read after it would be read again from memory for every pixel.
    const uint8_t* p = row_ + size_t{3} * x;
    const EngineRgbQuad* entries = palette_.entries;
    const int32_t factor = factor_of_[strength_[x]];
    int32_t carried[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c) carried[c] = RoundedQuotient(here[c], 16);
    const uint32_t own = work_->OwnLength(DistanceSq(p, entries[nearest_[x]]));
    const int cap = CapRatio(carried, own, limits_);
    const int range = RangeRatio(p, carried);
    ScaleError(carried, cap < range ? cap : range);
    uint8_t wanted[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c)
      wanted[c] = static_cast<uint8_t>((p[c] * kErrorOne + carried[c] + kErrorOne / 2) / kErrorOne);
    uint8_t got_index = 0;
    const int32_t code = job_.MapOne(&got_index, wanted);
    *index = got_index;
    if (code != ENGINE_OK) return code;

    const EngineRgbQuad& e = entries[got_index];
    const int got[kErrorChannels] = {e.blue, e.green, e.red};
    int32_t error[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c) error[c] = (p[c] - got[c]) * kErrorOne + carried[c];
    if (IsTiny(error, limits_) || factor == 0) return ENGINE_OK;
    int32_t out[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c)
      out[c] = static_cast<int32_t>(int64_t{error[c]} * factor / 256);
    ShareError<kErrorChannels>(here, under, along, out);
    return ENGINE_OK;
  }

 private:
  const Picture& picture_;
  const EnginePalette& palette_;
  const engine_link::Job& job_;
  Work* work_;
  const ErrorLimits& limits_;
  const int32_t* factor_of_;
  const uint8_t* row_ = nullptr;
  const uint8_t* nearest_ = nullptr;
  const uint8_t* strength_ = nullptr;
};

}  // namespace

Result DitherPicture(const Picture& picture, const EnginePalette* palette, int source_bits,
                     int strength, RowSink sink, void* sink_user, const Progress& progress,
                     const DitherTuning& tuning) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  if (palette == nullptr || sink == nullptr || palette->count < 1 ||
      palette->count > kMaxColours || source_bits < 1 || source_bits > 8 || strength < 0 ||
      strength > kFullDitherStrength || pixels > kMaxPixels ||
      (pixels > 0 && picture.first_row == nullptr)) {
    return Outcome(Status::kBadArgument);
  }
  const uint32_t width = picture.width;
  Work work(width, picture.height);
  if (!work.Allocate()) return Outcome(Status::kNoMemory);
  engine_link::Job job;
  int32_t code = job.Open(*palette, source_bits);
  if (code != ENGINE_OK) return EngineFailure(code);
  code = ComputeDitherMap(picture, job, work.map, tuning.map);
  if (code != ENGINE_OK) return EngineFailure(code);
  ProgressMeter meter(progress);
  if (picture.height > 0 && meter.Report(kMapPercent)) return Outcome(Status::kCancelled);

  // A pixel's strength in 1/256 from the map's, the leak and the caller's.
  const int64_t scale_divisor = int64_t{kMapFull} * kFullDitherStrength;
  int32_t factor_of[kMapFull + 1];
  for (int s = 0; s <= kMapFull; ++s)
    factor_of[s] = static_cast<int32_t>(int64_t{s} * tuning.carry * strength / scale_divisor);

  memset(work.own_lengths, 0xFF, Work::kOwnLengths * sizeof(uint32_t));
  SelectiveRule rule(picture, *palette, job, &work, tuning.limits, factor_of);
  return WalkSerpentine<kErrorChannels>(width, picture.height, work.current, work.below,
                                        work.indices, rule, sink, sink_user, &meter, kMapPercent);
}

}  // namespace palette
