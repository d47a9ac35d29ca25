// Progress as the library reports it: whole percentages, each reported only
// when it has grown, so 0 is never reported; a reply of true cancels.
#ifndef PALETTE_PROGRESS_METER_H
#define PALETTE_PROGRESS_METER_H

#include "palette/palette.h"

namespace palette {

class ProgressMeter {
 public:
  explicit ProgressMeter(const Progress& progress) : progress_(progress) {}

  // Reports `percent` (clamped to 100) when it is above the last one
  // reported.  True when the caller asked to cancel.
  bool Report(int percent) {
    if (progress_.report == nullptr) return false;
    if (percent > 100) percent = 100;
    if (percent <= last_) return false;
    last_ = percent;
    return progress_.report(progress_.user, percent);
  }

  // The share `done` of `total` of the span from `from` to `to` percent.
  bool ReportShare(int from, int to, uint64_t done, uint64_t total) {
    if (total == 0) return Report(to);
    return Report(from + static_cast<int>((to - from) * done / total));
  }

 private:
  Progress progress_;
  int last_ = 0;
};

}  // namespace palette

#endif  // PALETTE_PROGRESS_METER_H
