// --quality MIN-MAX: the fewest colours whose result is good enough, on
// pngquant's 0-100 scale, so that the ranges pngquant users' scripts were
// tuned on give about the colour count pngquant chooses.
//
// The scale.  pngquant ties each quality q to a largest error, the curve
// its --verbose output shows ("exceeded limit of 4.482 (85)", 2.938 at 90,
// 1.454 at 95): E(q) = (max(0, 0.016 / (0.001 + q) - 0.001) +
// 2.5 / (210 + q)^1.2 * (100.1 - q) / 100) * 65536 / 6, in mean squared
// error on the 0-255 scale.  Its error is measured in a space of its own
// (another gamma, alpha premultiplied, an importance map), so our mean
// squared error m (the one behind --stats' PSNR) is scaled before it is
// read on that curve: quality(m) = E^-1(k * m).  k was calibrated against
// pngquant on photographs, screenshots and icons (bench/quality_scale.sh
// shows the two side by side): within one picture it hardly moves from
// quality 20 to 95, but between kinds of pictures it does, from about 0.4
// on a photograph (grain no palette holds) to 2-4 on flat graphics.  The
// kind is told by the PSNR of the result at the most colours tried (37-41
// dB on a photograph, 45 and up on graphics), so k is a short table over
// that PSNR, interpolated in log k.
//
// Two k per row: pngquant chooses its colour count from the error it
// estimates before refining the palette, so its results land above MAX
// (--quality 0-50 on a photograph gives quality about 67).  The quality of
// a result (what is printed, and what MIN is checked on) uses the result's
// k; the colour count is the fewest whose error, scaled by the larger
// search k, is within E(MAX).  Rejected: PSNR linear from 15 to 45 dB (the
// earlier scale): --quality 80-90 refused photographs pngquant writes at
// 256 colours, and 0-50 gave a third of pngquant's colours.
//
// The search: the picture at the most colours allowed first; below MIN it
// is refused (kExitQualityTooLow) and nothing is written; else the fewest
// colours reaching MAX as above, found by bisection over the colour count
// (the error shrinks with the colours, nearly always strictly; where it
// does not, the bisection still ends at a count that reaches MAX), and the
// most colours when none fewer does.  Rejected: a walk from 2 colours up,
// up to 255 requests on a big picture instead of nine.
#ifndef TOOL_QUALITY_SEARCH_H
#define TOOL_QUALITY_SEARCH_H

#include <string>

#include "tool/library.h"
#include "formats/picture.h"
#include "tool/progress_bar.h"

namespace tool {

// pngquant's largest error (mean squared, 0-255 scale) at quality `q`
// (0 to 100; infinite at 0, 0 at 100).
double ErrorAtQuality(double q);

// The inverse: the quality, 0 to 100, of a scaled error `error`.
double QualityOfError(double error);

// The two scale factors for a picture whose result at the most colours
// tried has PSNR `psnr_at_most` dB (infinite for an exact one).
struct QualityScale {
  double result;  // k for the quality of a result
  double search;  // k for the colour count
};
QualityScale ScaleForPicture(double psnr_at_most);

// The 0-100 quality of a result of PSNR `psnr` dB under `k`.
double QualityOfPsnr(double psnr, double k);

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
