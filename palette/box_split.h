// The starting palette: the histogram's colour space cut into boxes, each
// cut chosen to leave the least squared error.
#ifndef PALETTE_BOX_SPLIT_H
#define PALETTE_BOX_SPLIT_H

#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/work_memory.h"

namespace palette {

// Cuts the histogram's colours into at most `colours` (1 to 256) boxes and
// writes each box's moments to `boxes`; answers how many there are (fewer
// when the grid runs out of cuts, 0 for an empty histogram), or -1 when
// memory runs out.
int SplitBoxes(const Histogram& histogram, int colours, WorkMemory* memory, Moments* boxes);

}  // namespace palette

#endif  // PALETTE_BOX_SPLIT_H
