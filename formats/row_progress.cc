/*
 * Calls the hook, if there is one, before looking at the interrupt flag, so it hears the count
 * even when a signal stops the work.
 */
#include "formats/row_progress.h"

#include "formats/interrupt.h"

namespace formats {

bool StopAtRow(const RowProgress& progress, uint64_t done, uint64_t total) {
  const bool asked = progress.report != nullptr && progress.report(progress.context, done, total);
  return asked || Interrupted();
}

void ReportRows(const RowProgress& progress, uint64_t done, uint64_t total) {
  if (StopAtRow(progress, done, total)) ThrowCancelled();
}

}  // namespace formats
