// The progress rule shared by every method: a percentage is reported only
// when it has grown since the request's last report, so 0 never is; a reply
// of exactly 1 cancels.  A request reports only when its hook is there and
// has a procedure; the reporter is where that is decided, once.
#ifndef FRAME_PROGRESS_H
#define FRAME_PROGRESS_H

#include <stdint.h>

#include "include/zadir32e.h"

class ProgressReporter {
 public:
  explicit ProgressReporter(const ReductCallback* hook)
      : hook_(hook != nullptr && hook->proc != nullptr ? hook : nullptr) {}

  bool active() const { return hook_ != nullptr; }
  uint32_t last() const { return last_; }

  // ⌊100 × done ÷ total⌋; 64-bit so that large pictures cannot wrap.
  static uint32_t Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 0u : static_cast<uint32_t>(done * 100u / total);
  }

  // Reports `percent` if it has grown.  True when the caller asked to cancel.
  bool Report(uint32_t percent) {
    if (hook_ == nullptr || percent <= last_) return false;
    last_ = percent;
    // A request is a single phase: the two middle arguments are always 1.
    return hook_->proc(hook_->user, 1, 1, percent) == 1;
  }

 private:
  const ReductCallback* hook_;
  uint32_t last_ = 0;
};

#endif  // FRAME_PROGRESS_H
