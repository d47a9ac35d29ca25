// ChoosePalette: the histogram, the box splits, the Lloyd rounds, and the
// palette handed out.
//
// The stages and their share of the progress: reading the picture into the
// histogram 0-30 %, the box splits to 35 %, the rounds over the histogram
// to 85 % (95 % when no rounds over the pixels follow), the rounds over the
// pixels to 99 %, and 100 % once the palette is written.
//
// A palette chosen for the eye (ChooseOptions::perceptual) measures the
// importance map first and weighs the histogram and the rounds over the
// pixels by it; after the rounds over the cells it counts the cells served
// worst more and runs a few rounds again (worst_served.h), within the same
// share of the progress.
//
// ChoosePalette reads as that list: each stage is a function of its own
// below, taking what the one before left in the centres and the stats, and
// answering a status that stops the rest when it is not kOk.
#include <algorithm>
#include <type_traits>

#include "palette/alpha.h"
#include "palette/box_split.h"
#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/importance_map.h"
#include "palette/lloyd.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/search_stages.h"
#include "palette/threaded.h"
#include "palette/work_memory.h"
#include "palette/worst_served.h"

namespace palette {
namespace {

bool Ok(const Result& r) { return r.status == Status::kOk; }

// A picture cannot have more colours than pixels, so a small one needs no
// more cells than it has pixels.
uint32_t CellBudget(const Picture& picture, const ChooseOptions& options) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  uint32_t budget = options.histogram_cells;
  if (pixels < budget) budget = static_cast<uint32_t>(pixels);
  return budget;
}

// Stage 1 (0-30 %): every row into the histogram, in bands on up to
// options.threads threads, then its cells in key order.
Result FillHistogram(const Picture& picture, uint32_t budget, const ChooseOptions& options,
                     const uint8_t* weights, WorkMemory* memory, Histogram* histogram,
                     ProgressMeter* meter, ChooseStats* st) {
  const Result result = FillHistogramInPieces(picture, budget, options.threads, memory,
                                              PassProgress{meter, 0, 30}, histogram, weights);
  if (result.status != Status::kOk) return result;
  histogram->SortByKey();
  st->histogram_bits = histogram->bits();
  st->histogram_cells = histogram->size();
  return Result();
}

// Few enough colours, each kept exactly: the picture's own are the palette.
bool HoldsFewColours(const Histogram& histogram, int colours) {
  return histogram.bits() == 8 && histogram.size() <= static_cast<uint32_t>(colours);
}

void TakeOwnColours(const Histogram& histogram, Centres* centres) {
  centres->count = static_cast<int>(histogram.size());
  for (int i = 0; i < centres->count; ++i) {
    centres->colour[i] = histogram.KeyColour(histogram.cells()[i].key);
  }
}

// Stage 2 (to 35 %): the starting palette, the mean of each box.
template <typename Space>
Result StartFromBoxes(ChannelHistogram<Space>* histogram, int colours, WorkMemory* memory,
                      ProgressMeter* meter, ChannelCentres<Space>* centres) {
  ChannelMoments<Space> boxes[kMaxColours];
  const int count = SplitBoxes(histogram, colours, memory, boxes);
  if (count < 0) return Outcome(Status::kNoMemory);
  centres->count = count;
  for (int i = 0; i < count; ++i) centres->colour[i] = CentreOf(boxes[i]);
  if (meter->Report(35)) return Outcome(Status::kCancelled);
  return Result();
}

// Stage 3 (to 85 %, or 95 % when no rounds over the pixels follow).
template <typename Space>
Result RefineOverCells(const ChannelHistogram<Space>& histogram, int colours,
                       const ChooseOptions& options, WorkMemory* memory, ProgressMeter* meter,
                       ChannelCentres<Space>* centres, ChooseStats* st) {
  const ProgressSpan span = {meter, 35, WantsPixelRounds(histogram.bits(), options) ? 85 : 95};
  const int gain_shift = histogram.bits() < 8 ? options.merged_gain_shift : 0;
  const RefineOutcome refined =
      RefineOnCells(histogram, colours, options.max_rounds, gain_shift, memory, span, centres,
                    options.threads);
  st->start_error = refined.start_error;
  st->error = refined.error;
  st->rounds = refined.rounds;
  return refined.result;
}

// The most rounds after the cells served worst were counted more.
constexpr int kWorstServedRounds = 12;

// Stage 3b, for the eye: the cells served worst counted more, and the
// rounds again from where they stopped (worst_served.h).
Result RefineWorstServed(int colours, const ChooseOptions& options, WorkMemory* memory,
                         ProgressMeter* meter, Histogram* histogram, Centres* centres,
                         ChooseStats* st) {
  const int32_t code = WeighWorstServedCells(*centres, options.threads, memory, histogram);
  if (code == ENGINE_E_NO_MEMORY) return Outcome(Status::kNoMemory);
  if (code != ENGINE_OK) return EngineFailure(code);
  // From a palette that is already near: a few rounds move it most of the
  // way, and keep the choice's time near that of the least-squares one.
  ChooseOptions again_options = options;
  if (again_options.max_rounds > kWorstServedRounds) again_options.max_rounds = kWorstServedRounds;
  ChooseStats again;
  const Result result = RefineOverCells(*histogram, colours, again_options, memory, meter,
                                        centres, &again);
  st->rounds += again.rounds;
  return result;
}

// Stages 1 to 3, which need the histogram.  It lives only in here, so that
// its memory is given back before the rounds over the pixels.  `*exact` is
// set when the picture's own colours were taken.
Result ChooseOverHistogram(const Picture& picture, int colours, const ChooseOptions& options,
                           const uint8_t* weights, WorkMemory* memory, ProgressMeter* meter,
                           Centres* centres, bool* exact, ChooseStats* st) {
  Histogram histogram(memory);
  const uint32_t budget = CellBudget(picture, options);
  if (!histogram.Init(budget)) return Outcome(Status::kNoMemory);
  Result result =
      FillHistogram(picture, budget, options, weights, memory, &histogram, meter, st);
  if (!Ok(result)) return result;
  if (HoldsFewColours(histogram, colours)) {
    *exact = true;
    TakeOwnColours(histogram, centres);
    return result;
  }
  return RefineFromHistogram(&histogram, colours, options, memory, meter, centres, st);
}

}  // namespace

template <typename Space>
Result RefineFromHistogram(ChannelHistogram<Space>* histogram, int colours,
                           const ChooseOptions& options, WorkMemory* memory, ProgressMeter* meter,
                           ChannelCentres<Space>* centres, ChooseStats* st) {
  Result result = StartFromBoxes(histogram, colours, memory, meter, centres);
  if (!Ok(result) || centres->count == 0) return result;
  result = RefineOverCells(*histogram, colours, options, memory, meter, centres, st);
  // The cells served worst are found by the engine's assignment, which
  // knows three channels; a choice with alpha for the eye is weighted by
  // the importance map alone.
  if constexpr (std::is_same<Space, OpaqueSpace>::value) {
    if (Ok(result) && options.perceptual) {
      result = RefineWorstServed(colours, options, memory, meter, histogram, centres, st);
    }
  }
  return result;
}

template <typename Space>
Result RefineOverPixels(const PixelRows<Space::kPixelBytes>& picture, const ChooseOptions& options,
                        const uint8_t* weights, WorkMemory* memory, ProgressMeter* meter,
                        ChannelCentres<Space>* centres, ChooseStats* st) {
  const ProgressSpan span = {meter, 85, 99};
  const RefineOutcome refined = RefineOnPixels(picture, options.max_pixel_rounds, memory, span,
                                               centres, options.threads, weights);
  st->pixel_rounds = refined.rounds;
  if (refined.rounds > 0) st->error = refined.error;
  return refined.result;
}

template Result RefineOverPixels(const Picture&, const ChooseOptions&, const uint8_t*,
                                 WorkMemory*, ProgressMeter*, Centres*, ChooseStats*);
template Result RefineOverPixels(const AlphaPicture&, const ChooseOptions&, const uint8_t*,
                                 WorkMemory*, ProgressMeter*, AlphaCentres*, ChooseStats*);

template Result RefineFromHistogram(Histogram*, int, const ChooseOptions&, WorkMemory*,
                                    ProgressMeter*, Centres*, ChooseStats*);
template Result RefineFromHistogram(AlphaHistogram*, int, const ChooseOptions&, WorkMemory*,
                                    ProgressMeter*, AlphaCentres*, ChooseStats*);

namespace {

EngineRgbQuad QuadOf(const Rgb& c) {
  EngineRgbQuad q = {0, 0, 0, 0};
  q.red = c.red;
  q.green = c.green;
  q.blue = c.blue;
  return q;
}

EngineRgbQuad QuadOf(const Rgba& c) {
  EngineRgbQuad q = QuadOf(Rgb{c.v[0], c.v[1], c.v[2]});
  q.reserved = c.v[3];
  return q;
}

template <typename Colour>
void WriteSorted(Colour* colours, int count, EnginePalette* out) {
  std::sort(colours, colours + count,
            [](const Colour& a, const Colour& b) { return a.Packed() < b.Packed(); });
  count = static_cast<int>(std::unique(colours, colours + count) - colours);
  out->count = count;
  for (int i = 0; i < kMaxColours; ++i) {
    out->entries[i] = i < count ? QuadOf(colours[i]) : EngineRgbQuad{0, 0, 0, 0};
  }
}

}  // namespace

void WritePalette(Rgb* colours, int count, EnginePalette* out) { WriteSorted(colours, count, out); }
void WritePalette(Rgba* colours, int count, EnginePalette* out) { WriteSorted(colours, count, out); }

Result ChoosePalette(const Picture& picture, int colours, EnginePalette* out,
                     const Progress& progress, const ChooseOptions& options,
                     ChooseStats* stats) {
  if (!ValidRequest(picture, colours, out)) return Outcome(Status::kBadArgument);
  SearchCall<OpaqueSpace> call(progress, stats);
  if (call.centres == nullptr) return Outcome(Status::kNoMemory);

  // The weights, when the palette is chosen for the eye; they live to the
  // end of the rounds over the pixels.
  ImportanceMap importance(&call.memory);
  Result result = MeasureImportance(picture, options.perceptual, options.threads, &importance);
  const uint8_t* weights = importance.weights();
  bool exact = false;
  if (Ok(result)) {
    result = ChooseOverHistogram(picture, colours, options, weights, &call.memory, &call.meter,
                                 call.centres, &exact, call.st);
  }
  if (Ok(result) && !exact && WantsPixelRounds(call.st->histogram_bits, options) &&
      call.centres->count > 0) {
    result = RefineOverPixels(picture, options, weights, &call.memory, &call.meter, call.centres,
                              call.st);
  }
  return call.Finish(result, out);
}

}  // namespace palette
