// ZeDadavaDIB_CB: a request by method.
//
// The method table gives the result's depth, colour table and header fields
// and the routine; the frame (frame/request.h) does the rest.  An unknown
// method is still sized as an 8-bit, 256-colour result and refused once its
// result is open, after the source checks, as it always has been.

#include "frame/request.h"
#include "include/zadir32e.h"
#include "reduce/request_rules.h"

extern "C" StatusCode WINAPI ZeDadavaDIB_CB(HGLOBAL source, HGLOBAL* result,
                                            MethodCode method, ReductCallback* hook) {
  if (result == nullptr) return kNoResultVariable;
  *result = nullptr;
  reduce::PreparedRequest prepared;
  const StatusCode status = reduce::PrepareMethodRequest(method, hook, &prepared);
  if (status != RDE_OK) return status;
  const frame::RequestFrame frame = {source, result, prepared.colors_important, prepared.routine};
  return frame::RunRequest(frame, prepared.request);
}
