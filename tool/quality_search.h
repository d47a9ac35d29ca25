// --quality MIN-MAX: the fewest colours whose result is good enough.
//
// Quality is told on a 0-100 scale from the PSNR of the result against its
// source (the figure --stats prints): 0 at 15 dB or less, 100 at 45 dB or
// more (an exact result included), linear between.  15 dB is a picture
// plainly damaged, 45 dB one no eye tells from its source (a channel off by
// about one level); a linear scale in dB keeps the numbers easy to reason
// about ("+10 is 3 dB").  A photograph at 256 diffused colours lands near
// 70 (samples/chelsea: 36.7 dB, 72), so pngquant's common --quality 65-80
// keeps most photographs.  (pngquant has a scale of its own on the same
// range; ours is not meant to give the same numbers, only the habit.)
//
// The search: the picture at the most colours allowed first; below MIN it
// is refused (kExitQualityTooLow) and nothing is written; below MAX that
// result is kept; else the fewest colours reaching MAX, found by bisection
// over the colour count (the quality grows with the colours, nearly always
// strictly; where it does not, the bisection still ends at a count that
// reaches MAX).  Rejected: a walk from 2 colours up, up to 255 requests on
// a big picture instead of nine.
#ifndef TOOL_QUALITY_SEARCH_H
#define TOOL_QUALITY_SEARCH_H

#include <string>

#include "tool/library.h"
#include "formats/picture.h"
#include "tool/progress_bar.h"

namespace tool {

// The 0-100 quality of a result of PSNR `psnr` dB.
double QualityOfPsnr(double psnr);

struct QualityRange {
  int min = -1;  // -1: --quality not given
  int max = 100;
};

// "MIN-MAX", "MAX" (MIN 0), "MIN-" (MAX 100) or "-MAX", each 0 to 100 and
// MIN at most MAX; a usage error naming --quality otherwise.
QualityRange ParseQualityRange(const std::string& text);

// Reduces `source` by `reduction` (a chosen palette; its `colours` is the
// most tried) to the fewest colours whose result reaches range.max, as
// above, reporting to `state` (ReportProgress) over all the requests.  On
// status 0 *result holds the chosen result; a library status other than 0
// is answered as it came.  Throws ToolError(kExitQualityTooLow) naming
// `name` when the most colours stay below range.min.
uint16_t ReduceToQuality(const formats::TruePicture& source, const Reduction& reduction, const QualityRange& range,
                         ProgressState* state, const std::string& name, formats::ByteBuffer* result);

}  // namespace tool

#endif  // TOOL_QUALITY_SEARCH_H
