// ZeDadavaOptimalPalette_CB: a palette chosen for the picture.
//
// A request of the frame that makes no result DIB: the source passes the
// same checks as for a reduction, then its pixels are read and the chosen
// colours written into the caller's record.  The record is written only on
// success; a cancel or a failure leaves it as it was.

#include "frame/request.h"
#include "include/zadir32e.h"
#include "reduce/request_rules.h"

extern "C" StatusCode WINAPI ZeDadavaOptimalPalette_CB(HGLOBAL source, WORD colours,
                                                       ReductPalette* palette,
                                                       ReductCallback* hook) {
  if (source == nullptr) return RDE_BAD_DIB;
  reduce::PreparedRequest prepared;
  const StatusCode status = reduce::PrepareChosenPaletteRequest(colours, palette, hook, &prepared);
  if (status != RDE_OK) return status;
  const frame::RequestFrame frame = {source, nullptr, 0, prepared.routine};
  return frame::RunRequest(frame, prepared.request);
}
