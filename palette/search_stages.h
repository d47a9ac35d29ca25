// The stages of the palette search that both colour spaces share, for
// ChoosePalette (choose.cc) and ChooseAlphaPalette (alpha_choose.cc), each
// of which fills the histogram its own way and then hands it here.
#ifndef PALETTE_SEARCH_STAGES_H
#define PALETTE_SEARCH_STAGES_H

#include "palette/alpha_colour.h"
#include "palette/histogram.h"
#include "palette/importance_map.h"
#include "palette/lloyd.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {

// The request checks both searches make: kBadArgument for a null `out`, a
// colour count out of range, more than kMaxPixels pixels, or a null row
// pointer with pixels to read.
template <int kBytes>
bool ValidRequest(const PixelRows<kBytes>& picture, int colours, const EnginePalette* out) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  return out != nullptr && colours >= 1 && colours <= kMaxColours && pixels <= kMaxPixels &&
         (pixels == 0 || picture.first_row != nullptr);
}

// The last stage: sorts the colours by Packed (red, green, blue; with
// alpha, alpha first), drops repeats, and writes the count and the entries
// (each reserved byte 0, or the entry's alpha), entries past the count 0.
void WritePalette(Rgb* colours, int count, EnginePalette* out);
void WritePalette(Rgba* colours, int count, EnginePalette* out);

// What one call of a search holds: its memory, its progress, the centres
// and the stats (the caller's, or its own), which are cleared on the way
// in and get the peak of the memory on the way out.
template <typename Space>
class SearchCall {
 public:
  SearchCall(const Progress& progress, ChooseStats* stats)
      : meter(progress), st(stats != nullptr ? stats : &own_stats_) {
    *st = ChooseStats();
    centres = memory.Allocate<ChannelCentres<Space>>(1);
  }
  ~SearchCall() {
    memory.Release(centres, 1);
    st->peak_bytes = memory.peak();
  }
  SearchCall(const SearchCall&) = delete;
  SearchCall& operator=(const SearchCall&) = delete;

  // Reports 100 % and, unless that cancels, writes the centres to `out`.
  // `result` is the status of the stages before; the answer the call's.
  Result Finish(Result result, EnginePalette* out) {
    if (result.status == Status::kOk && meter.Report(100)) result = Outcome(Status::kCancelled);
    if (result.status == Status::kOk) WritePalette(centres->colour, centres->count, out);
    return result;
  }

  WorkMemory memory;
  ProgressMeter meter;
  ChooseStats* st;
  ChannelCentres<Space>* centres = nullptr;  // null when memory ran out

 private:
  ChooseStats own_stats_;
};

// The first stage of a choice for the eye: the importance map of `picture`
// (importance_map.h), measured on up to `threads` threads when `perceptual`
// is set and the picture is small enough for exact weighted counts; else
// the map stays empty (its weights() null) and the choice is unweighted.
template <int kBytes>
Result MeasureImportance(const PixelRows<kBytes>& picture, bool perceptual, int threads,
                         ImportanceMap* importance) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  if (!perceptual || pixels > kMaxWeightedPixels) return Result();
  return importance->Measure(picture.first_row, picture.stride, picture.width, picture.height,
                             kBytes, threads);
}

// Over a filled histogram, its cells in key order: the starting palette
// from the box splits (to 35 %), then the Lloyd rounds over the cells (to
// 85 %, or 95 % when the options want no rounds over the pixels after),
// with the options' rounds, gain and threads.  With options.perceptual (in
// OpaqueSpace, whose cells the engine assigns) the cells served worst are
// then counted more and the rounds run again from there, within the same
// share (worst_served.h); the histogram's moments are then those
// reweighed ones.  Sets the error figures and the rounds in `st`.  Leaves
// the cells in key order.
template <typename Space>
Result RefineFromHistogram(ChannelHistogram<Space>* histogram, int colours,
                           const ChooseOptions& options, WorkMemory* memory, ProgressMeter* meter,
                           ChannelCentres<Space>* centres, ChooseStats* st);

// After the rounds over the histogram (85 % to 99 %): the options' rounds
// over the picture's own pixels (RefineOnPixels), each counted by its
// weight when `weights` (MeasureImportance's) are given; sets the pixel
// rounds and, when there were any, the error in `st`.
template <typename Space>
Result RefineOverPixels(const PixelRows<Space::kPixelBytes>& picture, const ChooseOptions& options,
                        const uint8_t* weights, WorkMemory* memory, ProgressMeter* meter,
                        ChannelCentres<Space>* centres, ChooseStats* st);

// The rounds over the pixels follow only when the histogram had to merge
// colours (over exact cells they would find the same palette again).
inline bool WantsPixelRounds(int histogram_bits, const ChooseOptions& options) {
  return histogram_bits < 8 && options.max_pixel_rounds > 0;
}

}  // namespace palette

#endif  // PALETTE_SEARCH_STAGES_H
