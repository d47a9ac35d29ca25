// ZeDadavaDIB_CB: a request by method.
//
// The method table gives the result's depth, colour table and header fields
// and the routine; the frame (frame/request.h) does the rest.  An unknown
// method is still sized as an 8-bit, 256-colour result and refused once its
// result is open, after the source checks, as it always has been.

#include "frame/palette_stack.h"
#include "frame/request.h"
#include "include/zadir32e.h"
#include "reduce/method_table.h"

extern "C" StatusCode WINAPI ZeDadavaDIB_CB(HGLOBAL source, HGLOBAL* result,
                                            MethodCode method, ReductCallback* hook) {
  if (result == nullptr) return kNoResultVariable;
  *result = nullptr;
  if (method == RDM_CALLER_PALETTE && PaletteStackTop() == nullptr) return RDE_BAD_METHOD;

  const MethodInfo* info = FindMethod(method);
  ReductRequest request = {};
  request.method = method;
  request.bits_per_pixel = info != nullptr ? info->bits_per_pixel : 8;
  request.color_count = info != nullptr ? info->colors_used : 256;
  request.hook = hook;
  const frame::RequestFrame frame = {source, result,
                                     info != nullptr ? info->colors_important : 0u,
                                     info != nullptr ? info->routine : nullptr};
  return frame::RunRequest(frame, request);
}
