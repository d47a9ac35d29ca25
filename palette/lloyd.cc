// Lloyd's algorithm (k-means) for the palette.
//
// A round has two steps.  Assignment: every cell (or pixel) goes to its
// nearest centre, found by the engine, so it is the same exact nearest
// search, with the same lowest-index rule on ties, that will map the
// picture in the end.  Update: every centre moves to the mean of what was
// assigned to it, rounded to whole values per channel, which is the best
// whole-valued colour for that group, since the squared error splits into
// one parabola per channel.  Neither step can raise the squared error, so
// the error falls until the palette stops changing.  Over exact colours
// that is guaranteed; over merged cells the assignment goes by the cell's
// rounded mean, which may be off by a fraction, so the best palette
// measured is kept and the rounds stop as soon as one brings no gain.
//
// Errors are exact integers from the cells' moments (colour_math.h), so the
// stopping decision, like every other, is the same on every build.
//
// A centre left with nothing assigned, and any centre the box splits could
// not supply, is moved onto the cell with the largest error still on its
// centre (ties to the lowest cell), skipping colours already in the
// palette: such a move cannot raise the error, and it spends the colour
// where it gains most.
//
// Rejected: assignment by a search of our own (the engine's search is the
// one the result is mapped with, and it is exact and fast on a warm
// cache); floating-point centres (results could differ between builds, and
// the palette holds whole values anyway).
//
// Over exact colours the rounds run until one gains nothing, so the palette
// is a fixed point.  Over merged cells they may also stop on a small
// relative gain (an integer test, so the same on every build): a 16 MP
// photograph at 256 colours gains under 0.05 % a round after some twelve
// rounds and would go on for a dozen more, each a full mapping of the
// cells, while the round over the exact pixels that follows gains some 2 %.
#include "palette/lloyd.h"

#include <algorithm>

#include "engine_link/job.h"
#include "palette/candidates.h"
#include "palette/threaded.h"

namespace palette {
namespace {

// The moments of what each centre was given.
using Groups = GroupSums;

uint64_t ErrorOf(const Groups& groups, const Centres& centres) {
  uint64_t total = 0;
  for (int i = 0; i < centres.count; ++i) {
    if (groups.of[i].count > 0) total += SquaredErrorTo(groups.of[i], centres.colour[i]);
  }
  return total;
}

// Moves each centre that was given something to the rounded mean; true when
// any moved.
bool MoveToMeans(const Groups& groups, Centres* centres) {
  bool moved = false;
  for (int i = 0; i < centres->count; ++i) {
    if (groups.of[i].count == 0) continue;
    const Rgb mean = MeanColour(groups.of[i]);
    if (mean != centres->colour[i]) {
      centres->colour[i] = mean;
      moved = true;
    }
  }
  return moved;
}

bool InPalette(const Centres& centres, const Rgb& c) {
  for (int i = 0; i < centres.count; ++i) {
    if (centres.colour[i] == c) return true;
  }
  return false;
}

// The cell-level search: the cells' representative colours, their current
// centre, and the rounds.
class CellSearch {
 public:
  CellSearch(const Histogram& histogram, WorkMemory* memory, int threads)
      : histogram_(histogram), memory_(memory), n_(histogram.size()), threads_(threads) {}
  ~CellSearch() {
    memory_->Release(colours_, size_t{3} * n_);
    memory_->Release(assigned_, n_);
  }

  bool Init() {
    colours_ = memory_->Allocate<uint8_t>(size_t{3} * n_);
    assigned_ = memory_->Allocate<uint8_t>(n_);
    if (colours_ == nullptr || assigned_ == nullptr) return false;
    for (uint32_t i = 0; i < n_; ++i) {
      const Rgb c = MeanColour(histogram_.cells()[i].moments);
      colours_[3 * i] = c.blue;
      colours_[3 * i + 1] = c.green;
      colours_[3 * i + 2] = c.red;
    }
    return true;
  }

  // Assigns every cell to its nearest centre and sums the groups.
  int32_t Assign(const Centres& centres, Groups* groups) {
    return AssignCellsInPieces(centres.colour, centres.count, colours_, histogram_.cells(), n_,
                               threads_, assigned_, groups);
  }

  // Fills the centres that have nothing (and the slots up to `colours`)
  // from the cells with the most error left; true when any was placed.
  bool Reseed(const Groups& groups, int colours, Centres* centres) {
    int empty[kMaxColours];
    int wanted = 0;
    for (int i = 0; i < centres->count; ++i) {
      if (groups.of[i].count == 0) empty[wanted++] = i;
    }
    for (int i = centres->count; i < colours; ++i) empty[wanted++] = i;
    if (wanted == 0) return false;

    // The best `keep` candidates in a heap whose top is the worst kept.
    // Every cell's colour is its own, so at most centres->count of them can
    // be skipped as already present.
    BestCandidates best(wanted + centres->count);
    for (uint32_t i = 0; i < n_; ++i) {
      const uint64_t error =
          SquaredErrorTo(histogram_.cells()[i].moments, centres->colour[assigned_[i]]);
      if (error != 0) best.Offer(error, i);
    }
    int size = 0;
    const Candidate* heap = best.Sorted(&size);

    bool placed = false;
    int next = 0;
    for (int k = 0; k < size && next < wanted; ++k) {
      const uint32_t cell = heap[k].cell;
      Rgb c;
      c.blue = colours_[3 * cell];
      c.green = colours_[3 * cell + 1];
      c.red = colours_[3 * cell + 2];
      if (InPalette(*centres, c)) continue;
      const int slot = empty[next++];
      centres->colour[slot] = c;
      if (slot >= centres->count) centres->count = slot + 1;
      placed = true;
    }
    return placed;
  }

 private:
  const Histogram& histogram_;
  WorkMemory* memory_;
  uint32_t n_;
  int threads_;
  uint8_t* colours_ = nullptr;   // blue, green, red per cell: its rounded mean
  uint8_t* assigned_ = nullptr;  // the centre each cell went to
};

Result EngineFailure(int32_t code) {
  Result r;
  r.status = Status::kEngine;
  r.engine_code = code;
  return r;
}

Result Cancelled() {
  Result r;
  r.status = Status::kCancelled;
  return r;
}

Result NoMemory() {
  Result r;
  r.status = Status::kNoMemory;
  return r;
}

}  // namespace

RefineOutcome RefineOnCells(const Histogram& histogram, int colours, int max_rounds,
                            int gain_shift, WorkMemory* memory, const ProgressSpan& span,
                            Centres* centres, int threads) {
  RefineOutcome out;
  CellSearch search(histogram, memory, threads);
  Groups* groups = memory->Allocate<Groups>(1);
  Centres* best = memory->Allocate<Centres>(1);
  if (groups == nullptr || best == nullptr || !search.Init()) {
    memory->Release(groups, 1);
    memory->Release(best, 1);
    out.result = NoMemory();
    return out;
  }

  int32_t code = search.Assign(*centres, groups);
  uint64_t best_error = 0;
  if (code == ENGINE_OK) {
    best_error = out.start_error = ErrorOf(*groups, *centres);
    *best = *centres;
  }
  while (code == ENGINE_OK && max_rounds > 0) {
    // Update: means, then the empty slots.  The groups still describe the
    // last assignment, so the error with the moved centres is exact for it.
    const bool moved = MoveToMeans(*groups, centres);
    const bool reseeded = search.Reseed(*groups, colours, centres);
    if (!moved && !reseeded) break;
    const uint64_t moved_error = ErrorOf(*groups, *centres);
    const uint64_t error_before = best_error;
    if (moved_error < best_error) {
      best_error = moved_error;
      *best = *centres;
    }
    if (out.rounds == max_rounds) break;

    code = search.Assign(*centres, groups);
    if (code != ENGINE_OK) break;
    ++out.rounds;
    const uint64_t error = ErrorOf(*groups, *centres);
    if (error < best_error) {
      best_error = error;
      *best = *centres;
    }
    if (best_error == error_before) break;
    if (gain_shift > 0 && error_before - best_error < (best_error >> gain_shift)) break;
    if (span.meter->ReportShare(span.from, span.to, static_cast<uint64_t>(out.rounds),
                                static_cast<uint64_t>(max_rounds))) {
      out.result = Cancelled();
      break;
    }
  }
  if (code != ENGINE_OK) out.result = EngineFailure(code);
  if (out.result.status == Status::kOk) {
    *centres = *best;
    out.error = best_error;
  }
  memory->Release(groups, 1);
  memory->Release(best, 1);
  return out;
}

RefineOutcome RefineOnPixels(const Picture& picture, int max_rounds, WorkMemory* memory,
                             const ProgressSpan& span, Centres* centres, int threads,
                             const uint8_t* weights) {
  RefineOutcome out;
  Groups* groups = memory->Allocate<Groups>(1);
  if (groups == nullptr) {
    out.result = NoMemory();
    return out;
  }
  for (int round = 0; round < max_rounds; ++round) {
    // Each round its share of the span.
    const PassProgress progress = {span.meter, span.from + (span.to - span.from) * round / max_rounds,
                                   span.from + (span.to - span.from) * (round + 1) / max_rounds};
    out.result = SumPixelsInPieces(picture, centres->colour, centres->count, threads, memory,
                                   progress, groups, weights);
    if (out.result.status != Status::kOk) break;
    const uint64_t error = ErrorOf(*groups, *centres);
    if (round == 0) out.start_error = error;
    out.rounds = round + 1;
    // With exact pixels the update cannot raise the error (lloyd.cc's
    // opening says why), so it is taken without another mapping.
    const bool moved = MoveToMeans(*groups, centres);
    out.error = ErrorOf(*groups, *centres);
    if (!moved) break;
  }
  memory->Release(groups, 1);
  return out;
}

}  // namespace palette
