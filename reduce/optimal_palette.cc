// ZeDadavaOptimalPalette_CB: a palette chosen for the picture.
//
// A request of the frame that makes no result DIB: the source passes the
// same checks as for a reduction, then its pixels are read and the chosen
// colours written into the caller's record.  The record is written only on
// success; a cancel or a failure leaves it as it was.

#include "engine/methods.h"
#include "frame/request.h"
#include "include/zadir32e.h"

extern "C" StatusCode WINAPI ZeDadavaOptimalPalette_CB(HGLOBAL source, WORD colours,
                                                       ReductPalette* palette,
                                                       ReductCallback* hook) {
  if (source == nullptr) return RDE_BAD_DIB;
  if (palette == nullptr || colours < 1 || colours > 256) return RDE_BAD_METHOD;

  ReductRequest request = {};
  request.color_count = colours;
  request.hook = hook;
  request.answer = palette;
  const frame::RequestFrame frame = {source, nullptr, 0, ReductChosenPalette};
  return frame::RunRequest(frame, request);
}
