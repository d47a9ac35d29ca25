// A second look at the colours a palette serves worst, for a palette that
// will be diffused.
//
// Lloyd rounds put each centre at the mean of what it serves, so the
// palette draws in from the edges of the picture's colours: the most
// saturated, darkest and lightest colours are served by entries inside
// them.  Nearest mapping only loses a little there; diffusion loses much
// more, since it can only mix the entries it has, and a colour outside
// them cannot be mixed: its error runs on into the neighbours as streaks
// and speckle.  Counting the cells left with the most error per pixel more
// heavily and refining again moves entries out towards them, so that the
// diffusion has colours on every side to mix from.
#ifndef PALETTE_WORST_SERVED_H
#define PALETTE_WORST_SERVED_H

#include <stdint.h>

#include "palette/histogram.h"
#include "palette/lloyd.h"

namespace palette {

// The most a cell's count is multiplied by.
constexpr uint64_t kMostWorstServedFactor = 8;

// Assigns every cell of `histogram` to its nearest of `centres` through the
// engine (on up to `threads` threads) and multiplies the moments of each
// cell whose error per pixel is above the mean error per pixel of the
// whole by 1 + that error / the mean (whole numbers, at most
// kMostWorstServedFactor).  The engine's code: ENGINE_OK, or its first
// failure (the histogram then untouched); ENGINE_E_NO_MEMORY when the
// work space cannot be had.
int32_t WeighWorstServedCells(const Centres& centres, int threads, WorkMemory* memory,
                              Histogram* histogram);

}  // namespace palette

#endif  // PALETTE_WORST_SERVED_H
