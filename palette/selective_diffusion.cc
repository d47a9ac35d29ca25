// Limited, selective Floyd-Steinberg diffusion (see selective_diffusion.h).
//
// Two passes.  The first is the dither map (dither_map.h): every pixel's
// own nearest entry and the strength it diffuses with.  The second walks
// serpentine rows as plain diffusion does, and for each pixel:
//   1. takes the error carried to it and limits it (error_limits.h): capped
//      by the pixel's own undithered error, and scaled so that the pixel
//      plus the error stays within 0..255, one ratio for all channels;
//   2. maps the pixel plus that error to its exact nearest entry, the same
//      search as everywhere else in the library;
//   3. takes the difference to the entry, drops it when it is tiny, scales
//      it by the pixel's strength (the map's, the leak, the caller's), and
//      shares it out 7, 3, 5 and 1 sixteenths to the neighbours ahead and
//      below, as Floyd and Steinberg did.
// Each step works on the channel arrays as a whole, so a fourth channel
// changes their length and not the steps.  Step 2 asks the engine only
// when the entry nearest to the pixel's own colour (the map's) cannot be
// proven nearest to the wanted colour too (nearest_proof.h): the same
// answer, most of the time without the call.
//
// Banded (DitherSpread::bands): the rows are cut into bands by the picture
// alone and each band is diffused on its own, warmed by a few rows above
// it (dither_bands.h), so that bands can run on threads; its bytes differ
// from the whole-picture pass, and are the same for any thread count.
// Both passes run the one pixel rule below through the shared walk
// (serpentine.h): the whole picture through WalkSerpentine, a band row by
// row through DitherRow.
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
#include "palette/dither_bands.h"
#include "palette/dither_row.h"
#include "palette/progress_meter.h"
#include "palette/serpentine.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

// The planes of the map and the one-row buffers of a whole-picture pass;
// a banded pass (`whole` false) keeps its maps band by band and takes only
// the table of error lengths here.
struct Work {
  Work(uint32_t width, uint32_t height, bool whole)
      : pixels(size_t{width} * height),
        row_values(ErrorRowValues<kErrorChannels>(width)),
        width(width),
        whole(whole),
        own(&memory) {}
  bool Allocate() {
    if (!whole) return own.ok();
    map.nearest = memory.Allocate<uint8_t>(pixels);
    map.strength = memory.Allocate<uint8_t>(pixels);
    map.scratch = memory.Allocate<uint8_t>(width);
    errors.current = memory.Allocate<int32_t>(row_values);
    errors.below = memory.Allocate<int32_t>(row_values);
    errors.values = row_values;
    indices = memory.Allocate<uint8_t>(width);
    return map.nearest != nullptr && map.strength != nullptr && map.scratch != nullptr &&
           errors.current != nullptr && errors.below != nullptr && indices != nullptr &&
           own.ok();
  }
  ~Work() {
    memory.Release(map.nearest, pixels);
    memory.Release(map.strength, pixels);
    memory.Release(map.scratch, width);
    memory.Release(errors.current, row_values);
    memory.Release(errors.below, row_values);
    memory.Release(indices, width);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  const size_t pixels, row_values;
  const uint32_t width;
  const bool whole;
  WorkMemory memory;
  DitherMap map;
  ErrorRows errors;
  uint8_t* indices = nullptr;
  OwnLengths own;
};

inline uint32_t DistanceSq(const uint8_t* bgr, const EngineRgbQuad& e) {
  const int d0 = bgr[0] - e.blue, d1 = bgr[1] - e.green, d2 = bgr[2] - e.red;
  return static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
}

// A pixel of the second pass: steps 1 to 3 above.
class SelectiveRule {
 public:
  SelectiveRule(const DitherContext& context, const engine_link::Job& job)
      : context_(context), job_(job) {}

  void BeginRow(uint32_t y) {
    const Picture& picture = context_.picture;
    row_ = picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
    nearest_ = context_.map.NearestRow(y, picture.width);
    strength_ = context_.map.StrengthRow(y, picture.width);
  }

  int32_t Pixel(uint32_t x, int32_t* here, int32_t* under, ptrdiff_t along, uint8_t* index) {
    // What the pixel needs after the engine's call is read before it: the
    // call may write anywhere as far as the compiler knows, and a member
    // read after it would be read again from memory for every pixel.
    const uint8_t* p = row_ + size_t{3} * x;
    const EngineRgbQuad* entries = context_.palette->entries;
    const ErrorLimits& limits = context_.limits;
    const int32_t factor = context_.factor_of[strength_[x]];
    const uint8_t guess = nearest_[x];
    int32_t carried[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c) carried[c] = RoundedQuotient(here[c], 16);
    const uint32_t own = context_.own->Of(DistanceSq(p, entries[guess]));
    const int cap = CapRatio(carried, own, limits);
    const int range = RangeRatio(p, carried);
    ScaleError(carried, cap < range ? cap : range);
    uint8_t wanted[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c)
      wanted[c] = static_cast<uint8_t>((p[c] * kErrorOne + carried[c] + kErrorOne / 2) / kErrorOne);
    uint8_t got_index = guess;
    if (!context_.proof.Proves(wanted, guess)) {
      const int32_t code = job_.MapOne(&got_index, wanted);
      if (code != ENGINE_OK) return code;
    }
    *index = got_index;

    const EngineRgbQuad& e = entries[got_index];
    const int got[kErrorChannels] = {e.blue, e.green, e.red};
    int32_t error[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c) error[c] = (p[c] - got[c]) * kErrorOne + carried[c];
    if (IsTiny(error, limits) || factor == 0) return ENGINE_OK;
    int32_t out[kErrorChannels];
    for (int c = 0; c < kErrorChannels; ++c)
      out[c] = static_cast<int32_t>(int64_t{error[c]} * factor / 256);
    ShareError<kErrorChannels>(here, under, along, out);
    return ENGINE_OK;
  }

 private:
  const DitherContext& context_;
  const engine_link::Job& job_;
  const uint8_t* row_ = nullptr;
  const uint8_t* nearest_ = nullptr;
  const uint8_t* strength_ = nullptr;
};

}  // namespace

void ClearErrors(ErrorRows* rows) {
  memset(rows->current, 0, rows->values * sizeof(int32_t));
}

int32_t DitherRow(const DitherContext& context, const engine_link::Job& job, uint32_t y,
                  ErrorRows* rows, uint8_t* indices) {
  SelectiveRule rule(context, job);
  const int32_t code = WalkRow<kErrorChannels>(context.picture.width, y, rows->current,
                                               rows->below, indices, rule);
  int32_t* swap = rows->current;
  rows->current = rows->below;
  rows->below = swap;
  return code;
}

Result DitherPicture(const Picture& picture, const EnginePalette* palette, int source_bits,
                     int strength, RowSink sink, void* sink_user, const Progress& progress,
                     const DitherTuning& tuning, const DitherSpread& spread) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  if (palette == nullptr || sink == nullptr || palette->count < 1 ||
      palette->count > kMaxColours || source_bits < 1 || source_bits > 8 || strength < 0 ||
      strength > kFullDitherStrength || pixels > kMaxPixels ||
      (pixels > 0 && picture.first_row == nullptr)) {
    return Outcome(Status::kBadArgument);
  }
  const uint32_t width = picture.width;
  Work work(width, picture.height, !spread.bands);
  if (!work.Allocate()) return Outcome(Status::kNoMemory);
  engine_link::Job job;
  int32_t code = job.Open(*palette, source_bits);
  if (code != ENGINE_OK) return EngineFailure(code);
  // The banded pass makes each band's map beside its diffusion: no plane of
  // the whole picture, and the same bytes.
  if (!spread.bands) {
    const bool threaded = spread.threads > 1 && picture.height > 1;
    if (threaded) {
      const Result mapped = ComputeDitherMapOnThreads(picture, job, *palette, source_bits, work.map,
                                                      tuning.map, spread.threads, &work.memory);
      if (mapped.status != Status::kOk) return mapped;
    } else {
      code = ComputeDitherMap(picture, job, work.map, tuning.map);
      if (code != ENGINE_OK) return EngineFailure(code);
    }
  }
  ProgressMeter meter(progress);
  if (picture.height > 0 && meter.Report(kDitherMapPercent)) return Outcome(Status::kCancelled);

  DitherContext context;
  context.picture = picture;
  context.palette = palette;
  context.proof.Init(*palette, source_bits);
  context.map = work.map;
  context.limits = tuning.limits;
  context.own = &work.own;
  // A pixel's strength in 1/256 from the map's, the leak and the caller's.
  const int64_t scale_divisor = int64_t{kMapFull} * kFullDitherStrength;
  for (int s = 0; s <= kMapFull; ++s)
    context.factor_of[s] =
        static_cast<int32_t>(int64_t{s} * tuning.carry * strength / scale_divisor);

  if (spread.bands) {
    return DitherInBands(context, job, *palette, source_bits, tuning, spread, &work.memory, sink,
                         sink_user, &meter);
  }
  SelectiveRule rule(context, job);
  return WalkSerpentine<kErrorChannels>(width, picture.height, work.errors.current,
                                        work.errors.below, work.indices, rule, sink, sink_user,
                                        &meter, kDitherMapPercent);
}

}  // namespace palette
