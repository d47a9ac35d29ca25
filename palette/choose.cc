// ChoosePalette: the histogram, the box splits, the Lloyd rounds, and the
// palette handed out.
//
// The stages and their share of the progress: reading the picture into the
// histogram 0-30 %, the box splits to 35 %, the rounds over the histogram
// to 85 % (95 % when no rounds over the pixels follow), the rounds over the
// pixels to 99 %, and 100 % once the palette is written.
#include <algorithm>

#include "palette/box_split.h"
#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/lloyd.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

Result Outcome(Status status) {
  Result r;
  r.status = status;
  return r;
}

bool ByPacked(const Rgb& a, const Rgb& b) { return a.Packed() < b.Packed(); }
bool SamePacked(const Rgb& a, const Rgb& b) { return a == b; }

// Sorts and writes the colours, dropping repeats.
void WritePalette(Rgb* colours, int count, EnginePalette* out) {
  std::sort(colours, colours + count, ByPacked);
  count = static_cast<int>(std::unique(colours, colours + count, SamePacked) - colours);
  out->count = count;
  for (int i = 0; i < kMaxColours; ++i) {
    EngineRgbQuad q = {0, 0, 0, 0};
    if (i < count) {
      q.red = colours[i].red;
      q.green = colours[i].green;
      q.blue = colours[i].blue;
    }
    out->entries[i] = q;
  }
}

bool ReadPicture(const Picture& picture, Histogram* histogram, ProgressMeter* meter) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    histogram->AddRow(picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride,
                      picture.width);
    if (meter->ReportShare(0, 30, uint64_t{y} + 1, picture.height)) return false;
  }
  return true;
}

}  // namespace

Result ChoosePalette(const Picture& picture, int colours, EnginePalette* out,
                     const Progress& progress, const ChooseOptions& options,
                     ChooseStats* stats) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  if (out == nullptr || colours < 1 || colours > kMaxColours || pixels > kMaxPixels ||
      (pixels > 0 && picture.first_row == nullptr)) {
    return Outcome(Status::kBadArgument);
  }
  ChooseStats local_stats;
  ChooseStats& st = stats != nullptr ? *stats : local_stats;
  st = ChooseStats();

  WorkMemory memory;
  ProgressMeter meter(progress);
  Centres* centres = memory.Allocate<Centres>(1);
  if (centres == nullptr) return Outcome(Status::kNoMemory);
  Result result;
  bool exact = false;
  {
    // A picture cannot have more colours than pixels, so a small one needs
    // no more cells than it has pixels.
    uint32_t budget = options.histogram_cells;
    if (pixels < budget) budget = static_cast<uint32_t>(pixels);
    Histogram histogram(&memory);
    if (!histogram.Init(budget)) {
      result = Outcome(Status::kNoMemory);
    } else if (!ReadPicture(picture, &histogram, &meter)) {
      result = Outcome(Status::kCancelled);
    } else {
      histogram.SortByKey();
      st.histogram_bits = histogram.bits();
      st.histogram_cells = histogram.size();
      if (histogram.bits() == 8 && histogram.size() <= static_cast<uint32_t>(colours)) {
        // Few enough colours: the picture's own, exactly.
        exact = true;
        centres->count = static_cast<int>(histogram.size());
        for (int i = 0; i < centres->count; ++i) {
          centres->colour[i] = histogram.KeyColour(histogram.cells()[i].key);
        }
      } else {
        Moments boxes[kMaxColours];
        const int count = SplitBoxes(histogram, colours, &memory, boxes);
        if (count < 0) {
          result = Outcome(Status::kNoMemory);
        } else {
          centres->count = count;
          for (int i = 0; i < count; ++i) centres->colour[i] = MeanColour(boxes[i]);
          if (meter.Report(35)) result = Outcome(Status::kCancelled);
        }
        if (result.status == Status::kOk) {
          const bool pixel_rounds = histogram.bits() < 8 && options.max_pixel_rounds > 0;
          const ProgressSpan span = {&meter, 35, pixel_rounds ? 85 : 95};
          const int gain_shift = histogram.bits() < 8 ? options.merged_gain_shift : 0;
          const RefineOutcome refined = RefineOnCells(histogram, colours, options.max_rounds,
                                                      gain_shift, &memory, span, centres);
          result = refined.result;
          st.start_error = refined.start_error;
          st.error = refined.error;
          st.rounds = refined.rounds;
        }
      }
    }
  }
  // The histogram is gone by now; the rounds over the pixels need none.
  if (result.status == Status::kOk && !exact && st.histogram_bits < 8 &&
      options.max_pixel_rounds > 0 && centres->count > 0) {
    const ProgressSpan span = {&meter, 85, 99};
    const RefineOutcome refined =
        RefineOnPixels(picture, options.max_pixel_rounds, &memory, span, centres);
    result = refined.result;
    st.pixel_rounds = refined.rounds;
    if (refined.rounds > 0) st.error = refined.error;
  }
  if (result.status == Status::kOk && meter.Report(100)) result = Outcome(Status::kCancelled);
  if (result.status == Status::kOk) WritePalette(centres->colour, centres->count, out);
  memory.Release(centres, 1);
  st.peak_bytes = memory.peak();
  return result;
}

}  // namespace palette
