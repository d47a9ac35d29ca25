// The method table: every MethodCode the library serves, with the header
// fields its result carries and the routine that computes it.  The one list
// of methods; the request frame and the tests read it.
#ifndef REDUCE_METHOD_TABLE_H
#define REDUCE_METHOD_TABLE_H

#include "frame/request.h"
#include "include/zadir32e.h"

struct MethodInfo {
  MethodCode code;
  const char* name;         // the RDM_ name
  WORD bits_per_pixel;      // biBitCount
  WORD colors_used;         // colour-table entries and biClrUsed
  WORD colors_important;    // biClrImportant
  ReductRoutine routine;
};

// The table entry of `method`, or null for a code the library does not serve.
const MethodInfo* FindMethod(MethodCode method);

// All entries, in code order.
const MethodInfo* MethodTable(int* count);

#endif  // REDUCE_METHOD_TABLE_H
