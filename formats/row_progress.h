// How far a reader or a writer has come, and the one place where they look
// at Ctrl-C.
//
// Decoding a 16384 x 16384 PNG takes seconds, and so does encoding one: a
// bar that shows only the reduction freezes for that long, and a reader
// that looks at the interrupt flag only between phases cannot stop within a
// fraction of a second.  So every reader and writer calls ReportRows every
// kRowsPerReport rows (or, for a format decoded in one call, every block of
// input): the caller's hook learns how far it has come, and the interrupt
// flag is read there.  64 rows of the widest picture the tool reads is a
// few milliseconds of work for any codec.
#ifndef FORMATS_ROW_PROGRESS_H
#define FORMATS_ROW_PROGRESS_H

#include <stdint.h>

namespace formats {

constexpr uint32_t kRowsPerReport = 64;

struct RowProgress {
  // Told that `done` of `total` units are finished: rows, or for a picture
  // decoded in several passes the rows of every pass.  Answers true to stop
  // the reading or writing, as Ctrl-C does.  Null: no one listens.
  bool (*report)(void* context, uint64_t done, uint64_t total) = nullptr;
  void* context = nullptr;
};

// Tells the hook and looks at the interrupt flag: true when the work is to
// stop (a signal came, or the hook asked).
bool StopAtRow(const RowProgress& progress, uint64_t done, uint64_t total);

// The same, throwing ThrowCancelled's error to stop.
void ReportRows(const RowProgress& progress, uint64_t done, uint64_t total);

}  // namespace formats

#endif  // FORMATS_ROW_PROGRESS_H
