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
// The rounds are one loop for both colour spaces.  What differs is kept in
// a cell assigner per space: over three channels the engine assigns the
// cells, in pieces on threads; over colours with alpha, which the engine
// cannot compare, the exact search of alpha_search.h does, and a centre
// stands for the premultiplied colour of the straight one it holds.
//
// Rejected: assignment by a search of our own over three channels (the
// engine's search is the one the result is mapped with, and it is exact
// and fast on a warm cache); floating-point centres (results could differ
// between builds, and the palette holds whole values anyway).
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
#include "palette/alpha.h"
#include "palette/alpha_search.h"
#include "palette/candidates.h"
#include "palette/threaded.h"

namespace palette {
namespace {

// The error of a group on a centre, in each space.
uint64_t ErrorOn(const Moments& m, const Rgb& centre) { return SquaredErrorTo(m, centre); }
uint64_t ErrorOn(const AlphaMoments& m, const Rgba& centre) {
  return SquaredErrorTo(m, Premultiply(centre));
}

template <typename Space>
uint64_t ErrorOf(const ChannelGroups<Space>& groups, const ChannelCentres<Space>& centres) {
  uint64_t total = 0;
  for (int i = 0; i < centres.count; ++i) {
    if (groups.of[i].count > 0) total += ErrorOn(groups.of[i], centres.colour[i]);
  }
  return total;
}

// Moves each centre that was given something to the rounded mean; true when
// any moved.
template <typename Space>
bool MoveToMeans(const ChannelGroups<Space>& groups, ChannelCentres<Space>* centres) {
  bool moved = false;
  for (int i = 0; i < centres->count; ++i) {
    if (groups.of[i].count == 0) continue;
    const typename Space::Colour mean = CentreOf(groups.of[i]);
    if (mean != centres->colour[i]) {
      centres->colour[i] = mean;
      moved = true;
    }
  }
  return moved;
}

template <typename Colour>
bool InPalette(const Colour* colours, int count, const Colour& c) {
  return std::find(colours, colours + count, c) != colours + count;
}

// Assigns the cells to their nearest centres, per space: Init takes each
// cell's rounded mean, Assign maps them and sums the groups (the engine's
// code), CellColour is a cell's mean as a centre, ErrorLeft the error a
// cell leaves on the centre it went to.
template <typename Space>
class CellAssigner;

template <>
class CellAssigner<OpaqueSpace> {
 public:
  CellAssigner(WorkMemory* memory, uint32_t n, int threads)
      : memory_(memory), n_(n), threads_(threads) {}
  ~CellAssigner() { memory_->Release(colours_, size_t{3} * n_); }

  bool Init(const HistogramCell* cells) {
    colours_ = memory_->Allocate<uint8_t>(size_t{3} * n_);
    if (colours_ == nullptr) return false;
    for (uint32_t i = 0; i < n_; ++i) {
      const Rgb c = MeanColour(cells[i].moments);
      colours_[3 * i] = c.blue;
      colours_[3 * i + 1] = c.green;
      colours_[3 * i + 2] = c.red;
    }
    return true;
  }
  int32_t Assign(const Centres& centres, const HistogramCell* cells, uint8_t* assigned,
                 GroupSums* groups) {
    return AssignCellsInPieces(centres.colour, centres.count, colours_, cells, n_, threads_,
                               assigned, groups);
  }
  Rgb CellColour(uint32_t cell) const {
    Rgb c;
    c.blue = colours_[3 * cell];
    c.green = colours_[3 * cell + 1];
    c.red = colours_[3 * cell + 2];
    return c;
  }
  // Measured on the centres as they are now (after the update).
  uint64_t ErrorLeft(const HistogramCell& cell, int centre, const Centres& centres) const {
    return SquaredErrorTo(cell.moments, centres.colour[centre]);
  }

 private:
  WorkMemory* memory_;
  uint32_t n_;
  int threads_;
  uint8_t* colours_ = nullptr;  // blue, green, red per cell: its rounded mean
};

template <>
class CellAssigner<AlphaSpace> {
 public:
  CellAssigner(WorkMemory* memory, uint32_t n, int /*threads*/) : memory_(memory), n_(n) {}
  ~CellAssigner() {
    memory_->Release(means_, n_);
    memory_->Release(search_, 1);
  }

  bool Init(const AlphaCell* cells) {
    means_ = memory_->Allocate<Premultiplied>(n_);
    search_ = memory_->Allocate<AlphaSearch>(1);
    if (means_ == nullptr || search_ == nullptr) return false;
    for (uint32_t i = 0; i < n_; ++i) means_[i] = MeanColour(cells[i].moments);
    return true;
  }
  int32_t Assign(const AlphaCentres& centres, const AlphaCell* cells, uint8_t* assigned,
                 ChannelGroups<AlphaSpace>* groups) {
    search_->Init(centres.colour, centres.count);
    *groups = ChannelGroups<AlphaSpace>();
    for (uint32_t i = 0; i < n_; ++i) {
      const int e = search_->Nearest(means_[i], nullptr);
      assigned[i] = static_cast<uint8_t>(e);
      groups->of[e].Add(cells[i].moments);
    }
    return ENGINE_OK;
  }
  Rgba CellColour(uint32_t cell) const { return Unpremultiply(means_[cell]); }
  // Measured on the centres the cells were assigned to (before the update).
  uint64_t ErrorLeft(const AlphaCell& cell, int centre, const AlphaCentres&) const {
    return SquaredErrorTo(cell.moments, search_->premultiplied(centre));
  }

 private:
  WorkMemory* memory_;
  uint32_t n_;
  Premultiplied* means_ = nullptr;  // each cell's rounded mean
  AlphaSearch* search_ = nullptr;
};

// The cell-level search: the cells' representative colours, their current
// centre, and the rounds.
template <typename Space>
class CellSearch {
 public:
  using Centres = ChannelCentres<Space>;
  using Groups = ChannelGroups<Space>;

  CellSearch(const ChannelHistogram<Space>& histogram, WorkMemory* memory, int threads)
      : histogram_(histogram),
        memory_(memory),
        n_(histogram.size()),
        assigner_(memory, histogram.size(), threads) {}
  ~CellSearch() { memory_->Release(assigned_, n_); }

  bool Init() {
    assigned_ = memory_->Allocate<uint8_t>(n_);
    return assigned_ != nullptr && assigner_.Init(histogram_.cells());
  }

  // Assigns every cell to its nearest centre and sums the groups.
  int32_t Assign(const Centres& centres, Groups* groups) {
    return assigner_.Assign(centres, histogram_.cells(), assigned_, groups);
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
      const uint64_t error = assigner_.ErrorLeft(histogram_.cells()[i], assigned_[i], *centres);
      if (error != 0) best.Offer(error, i);
    }
    int size = 0;
    const Candidate* heap = best.Sorted(&size);

    bool placed = false;
    int next = 0;
    for (int k = 0; k < size && next < wanted; ++k) {
      const typename Space::Colour c = assigner_.CellColour(heap[k].cell);
      if (InPalette(centres->colour, centres->count, c)) continue;
      const int slot = empty[next++];
      centres->colour[slot] = c;
      if (slot >= centres->count) centres->count = slot + 1;
      placed = true;
    }
    return placed;
  }

 private:
  const ChannelHistogram<Space>& histogram_;
  WorkMemory* memory_;
  uint32_t n_;
  CellAssigner<Space> assigner_;
  uint8_t* assigned_ = nullptr;  // the centre each cell went to
};

}  // namespace

template <typename Space>
RefineOutcome RefineOnCells(const ChannelHistogram<Space>& histogram, int colours, int max_rounds,
                            int gain_shift, WorkMemory* memory, const ProgressSpan& span,
                            ChannelCentres<Space>* centres, int threads) {
  using Centres = ChannelCentres<Space>;
  using Groups = ChannelGroups<Space>;
  RefineOutcome out;
  CellSearch<Space> search(histogram, memory, threads);
  Groups* groups = memory->Allocate<Groups>(1);
  Centres* best = memory->Allocate<Centres>(1);
  if (groups == nullptr || best == nullptr || !search.Init()) {
    memory->Release(groups, 1);
    memory->Release(best, 1);
    out.result = Outcome(Status::kNoMemory);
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
      out.result = Outcome(Status::kCancelled);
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

template RefineOutcome RefineOnCells(const Histogram&, int, int, int, WorkMemory*,
                                     const ProgressSpan&, Centres*, int);
template RefineOutcome RefineOnCells(const AlphaHistogram&, int, int, int, WorkMemory*,
                                     const ProgressSpan&, AlphaCentres*, int);

namespace {

// One mapping of the pixels, each summed into the group of its centre
// (`weights` times, when given).
Result SumPixels(const Picture& picture, const Centres& centres, int threads,
                 const uint8_t* weights, WorkMemory* memory, const PassProgress& progress,
                 GroupSums* groups) {
  return SumPixelsInPieces(picture, centres.colour, centres.count, threads, memory, progress,
                           groups, weights);
}

// With alpha, on the calling thread: each pixel that shows goes where the
// nearest mapping sends it (MapAlphaPicture's rule); fully transparent
// pixels have the clear entry to themselves and are not counted.
Result SumPixels(const AlphaPicture& picture, const AlphaCentres& centres, int /*threads*/,
                 const uint8_t* weights, WorkMemory* memory, const PassProgress& progress,
                 ChannelGroups<AlphaSpace>* groups) {
  AlphaSearch* search = memory->Allocate<AlphaSearch>(1);
  if (search == nullptr) return Outcome(Status::kNoMemory);
  search->Init(centres.colour, centres.count);
  Result result;
  {
    NearestCache cache(*search);
    if (!cache.Init(memory)) result = Outcome(Status::kNoMemory);
    *groups = ChannelGroups<AlphaSpace>();
    for (uint32_t y = 0; y < picture.height && result.status == Status::kOk; ++y) {
      const uint8_t* row = picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
      const uint8_t* row_weights =
          weights != nullptr ? weights + size_t{picture.width} * y : nullptr;
      for (uint32_t x = 0; x < picture.width; ++x) {
        const Rgba c = FromBgra(row + size_t{4} * x);
        if (c.alpha() == 0) continue;
        groups->of[cache.Nearest(c)].AddPoint(BackdropOf(Premultiply(c)).t,
                                              row_weights != nullptr ? row_weights[x] : 1);
      }
      if (progress.meter->ReportShare(progress.from, progress.to, uint64_t{y} + 1,
                                      picture.height)) {
        result = Outcome(Status::kCancelled);
      }
    }
  }
  memory->Release(search, 1);
  return result;
}

}  // namespace

template <typename Space>
RefineOutcome RefineOnPixels(const PixelRows<Space::kPixelBytes>& picture, int max_rounds,
                             WorkMemory* memory, const ProgressSpan& span,
                             ChannelCentres<Space>* centres, int threads,
                             const uint8_t* weights) {
  using Groups = ChannelGroups<Space>;
  RefineOutcome out;
  Groups* groups = memory->Allocate<Groups>(1);
  if (groups == nullptr) {
    out.result = Outcome(Status::kNoMemory);
    return out;
  }
  for (int round = 0; round < max_rounds; ++round) {
    // Each round its share of the span.
    const PassProgress progress = {span.meter, span.from + (span.to - span.from) * round / max_rounds,
                                   span.from + (span.to - span.from) * (round + 1) / max_rounds};
    out.result = SumPixels(picture, *centres, threads, weights, memory, progress, groups);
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

template RefineOutcome RefineOnPixels(const Picture&, int, WorkMemory*, const ProgressSpan&,
                                      Centres*, int, const uint8_t*);
template RefineOutcome RefineOnPixels(const AlphaPicture&, int, WorkMemory*,
                                      const ProgressSpan&, AlphaCentres*, int, const uint8_t*);

}  // namespace palette
