// The method table: every MethodCode the library serves, with the header
// fields its result carries and the routine that computes it.  The one list
// of methods; the frame, the tool and the tests all read it.
#ifndef REDUCE_METHOD_TABLE_H
#define REDUCE_METHOD_TABLE_H

#include "include/zadir32e.h"
#include "reduce/request_types.h"

// The two argument orders of the method routines.
typedef StatusCode (*BuiltinRoutine)(const ReductGeometry* geometry,
                                     const BYTE* source_header, BYTE* result_header,
                                     const BYTE* source_pixels, BYTE* result_pixels,
                                     int progress_flag, const ReductCallback* hook);
typedef StatusCode (*EngineRoutine)(MethodCode method, const ReductGeometry* geometry,
                                    const BYTE* source_pixels, BYTE* result_pixels,
                                    BYTE* result_header, int progress_flag,
                                    const ReductCallback* hook);

struct MethodInfo {
  MethodCode code;
  const char* name;         // the RDM_ name
  const char* tool_name;    // the command-line tool's name for it
  const char* description;  // one line, for listings
  WORD bits_per_pixel;      // biBitCount
  WORD colors_used;         // colour-table entries and biClrUsed
  WORD colors_important;    // biClrImportant
  BuiltinRoutine builtin;   // one of these two is set
  EngineRoutine engine;
};

// The table entry of `method`, or null for a code the library does not serve.
const MethodInfo* FindMethod(MethodCode method);

// All entries, in code order.
const MethodInfo* MethodTable(int* count);

#endif  // REDUCE_METHOD_TABLE_H
