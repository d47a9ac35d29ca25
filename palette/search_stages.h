// The stages of the palette search that both colour spaces share, for
// ChoosePalette (choose.cc) and ChooseAlphaPalette (alpha_choose.cc), each
// of which fills the histogram its own way and then hands it here.
#ifndef PALETTE_SEARCH_STAGES_H
#define PALETTE_SEARCH_STAGES_H

#include "palette/alpha_colour.h"
#include "palette/histogram.h"
#include "palette/lloyd.h"
#include "palette/palette.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {

// Over a filled histogram, its cells in key order: the starting palette
// from the box splits (to 35 %), then the Lloyd rounds over the cells (to
// 85 %, or 95 % when the options want no rounds over the pixels after),
// with the options' rounds, gain and threads.  Sets the error figures and
// the rounds in `st`.  Leaves the cells in key order.
template <typename Space>
Result RefineFromHistogram(ChannelHistogram<Space>* histogram, int colours,
                           const ChooseOptions& options, WorkMemory* memory, ProgressMeter* meter,
                           ChannelCentres<Space>* centres, ChooseStats* st);

// The rounds over the pixels follow only when the histogram had to merge
// colours (over exact cells they would find the same palette again).
inline bool WantsPixelRounds(int histogram_bits, const ChooseOptions& options) {
  return histogram_bits < 8 && options.max_pixel_rounds > 0;
}

// The last stage: sorts the colours by Packed (red, green, blue; with
// alpha, alpha first), drops repeats, and writes the count and the entries
// (each reserved byte 0, or the entry's alpha), entries past the count 0.
void WritePalette(Rgb* colours, int count, EnginePalette* out);
void WritePalette(Rgba* colours, int count, EnginePalette* out);

}  // namespace palette

#endif  // PALETTE_SEARCH_STAGES_H
