// One row of the limited, selective diffusion (selective_diffusion.h), the
// step that the whole-picture pass and the banded pass (dither_bands.h)
// both repeat: what a row reads (the picture, the dither map, the errors
// carried to it), what it writes (its indices, the errors it carries on)
// and the state a request shares between its rows.
#ifndef PALETTE_DITHER_ROW_H
#define PALETTE_DITHER_ROW_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "engine_link/job.h"
#include "palette/dither_map.h"
#include "palette/error_limits.h"
#include "palette/nearest_proof.h"
#include "palette/palette.h"
#include "palette/work_memory.h"

namespace palette {

// OwnErrorLength of every squared distance, each worked out when first
// needed: a root for every pixel would cost more than the rest of the
// pixel's work, and the whole table up front more than a small picture.
// Rows on several threads may fill it at once; each slot is written only
// with its one value, through relaxed atomics, so any reader sees either
// "unknown" or that value.
class OwnLengths {
 public:
  static constexpr size_t kCount = size_t{kMostDistanceSq} + 1;

  explicit OwnLengths(WorkMemory* memory) : memory_(memory) {
    table_ = memory->Allocate<std::atomic<uint32_t>>(kCount);
    if (table_ != nullptr) {
      for (size_t i = 0; i < kCount; ++i) table_[i].store(kUnknown, std::memory_order_relaxed);
    }
  }
  ~OwnLengths() { memory_->Release(table_, kCount); }
  OwnLengths(const OwnLengths&) = delete;
  OwnLengths& operator=(const OwnLengths&) = delete;

  bool ok() const { return table_ != nullptr; }

  uint32_t Of(uint32_t distance_sq) const {
    uint32_t length = table_[distance_sq].load(std::memory_order_relaxed);
    if (length == kUnknown) {
      length = OwnErrorLength(distance_sq);
      table_[distance_sq].store(length, std::memory_order_relaxed);
    }
    return length;
  }

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  WorkMemory* memory_;
  std::atomic<uint32_t>* table_ = nullptr;
};

// What every row of one request reads and nobody writes while rows run.
struct DitherContext {
  Picture picture;
  const EnginePalette* palette = nullptr;
  NearestProof proof;
  DitherMap map;
  ErrorLimits limits;
  const OwnLengths* own = nullptr;
  // A pixel's strength in 1/256 for each strength of the map, with the
  // leak and the caller's strength applied.
  int32_t factor_of[kMapFull + 1] = {};
};

// The errors carried along one pass: this row's and the next's, in
// sixteenths of kErrorOne, with one spare pixel at each end; `values` is
// (width + 2) * kErrorChannels each.
struct ErrorRows {
  int32_t* current = nullptr;
  int32_t* below = nullptr;
  size_t values = 0;
};

// The errors of a pass that starts afresh: nothing carried.
void ClearErrors(ErrorRows* rows);

// Dithers row `y` (even rows left to right, odd rows right to left) with
// the errors carried to it in `rows->current`, writes its `width` indices
// and leaves the errors it carries on to the next row in `rows->current`.
// The engine is asked, through `job` (open on the context's palette at
// its source precision), only for pixels whose nearest entry the proof
// cannot settle.  The engine's code: ENGINE_OK, or its first failure.
int32_t DitherRow(const DitherContext& context, const engine_link::Job& job, uint32_t y,
                  ErrorRows* rows, uint8_t* indices);

}  // namespace palette

#endif  // PALETTE_DITHER_ROW_H
