// The starting palette: the histogram's colour space cut into boxes, each
// cut chosen to leave the least squared error.
#ifndef PALETTE_BOX_SPLIT_H
#define PALETTE_BOX_SPLIT_H

#include "palette/alpha_colour.h"
#include "palette/colour_math.h"
#include "palette/histogram.h"
#include "palette/work_memory.h"

namespace palette {

// Cuts the histogram's colours into at most `colours` (1 to 256) boxes and
// writes each box's moments to `boxes`; answers how many there are (fewer
// when the grid runs out of cuts, 0 for an empty histogram), or -1 when
// memory runs out.
int SplitBoxes(const Histogram* histogram, int colours, WorkMemory* memory, Moments* boxes);

// The same for colours with alpha, by the same rule; ties go to the lowest
// channel (red, green, blue, alpha), then the lowest plane.  The cells are
// reordered on the way and put back in key order.
int SplitBoxes(AlphaHistogram* histogram, int colours, WorkMemory* memory, AlphaMoments* boxes);

}  // namespace palette

#endif  // PALETTE_BOX_SPLIT_H
