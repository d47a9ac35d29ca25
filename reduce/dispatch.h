// The request frame's last step: from a checked source and a locked result
// to the method's routine.
#ifndef REDUCE_DISPATCH_H
#define REDUCE_DISPATCH_H

#include "include/zadir32e.h"
#include "reduce/dib_source.h"

// Looks the method up (RDE_BAD_METHOD for a code outside the table, with
// nothing written), fills the geometry, writes the result's header and runs
// the method's routine, whose status it answers.
StatusCode ReductDispatch(const reduce::SourceLayout& source, BYTE* result_header,
                          BYTE* result_pixels, MethodCode method, int progress_flag,
                          const ReductCallback* hook);

#endif  // REDUCE_DISPATCH_H
