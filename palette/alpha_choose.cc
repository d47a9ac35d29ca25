// ChooseAlphaPalette: the palette search for pictures with alpha.
//
// The stages, top-down: a fully opaque picture goes to ChoosePalette (so it
// gets today's palette byte for byte); the fully transparent pixels are
// counted and get one entry (0, 0, 0, 0); a picture with few enough other
// colours gets them exactly; otherwise the premultiplied histogram
// (0-30 %), the variance splits of it (to 35 %), the Lloyd rounds over its
// cells (to 95 %), and the palette written.
//
// The Lloyd rounds are those of the three-channel search (lloyd.cc) in four
// premultiplied channels, with this library's own exact search in place of
// the engine: assign every cell to its nearest centre, move each centre to
// the rounded mean of its cells, refill centres left empty from the cells
// with the most error, and keep the best palette measured.  A centre is
// held as the straight colour whose premultiplied form it is, so the
// palette handed out is the one the rounds measured.
//
// Rejected: rounds over the pixels afterwards, as the three-channel search
// runs when its histogram merged colours (icons and web graphics, the
// pictures with alpha people bring, stay well inside the histogram's
// budget, and each round would cost a mapping of the whole picture).
#include <algorithm>

#include "palette/alpha.h"
#include "palette/alpha_histogram.h"
#include "palette/alpha_search.h"
#include "palette/candidates.h"
#include "palette/importance_map.h"
#include "palette/opaque_entries.h"
#include "palette/progress_meter.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

bool Ok(const Result& r) { return r.status == Status::kOk; }

constexpr uint32_t kCellBudget = 1u << 18;
constexpr int kMaxRounds = 96;
// Over merged cells the rounds stop on a gain below 1/2^11 of the error.
constexpr int kMergedGainShift = 11;

const uint8_t* PixelAt(const AlphaPicture& picture, uint32_t x, uint32_t y) {
  return picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride + size_t{4} * x;
}

struct AlphaCentres {
  Rgba colour[kMaxColours];
  int count = 0;
};

// Opaque stage: the picture's colours in blue, green, red rows, chosen for
// by ChoosePalette, every alpha 255.
Result ChooseOpaque(const AlphaPicture& picture, int colours, EnginePalette* out,
                    const Progress& progress, const ChooseOptions& options, ChooseStats* stats) {
  WorkMemory memory;
  const size_t row_bytes = size_t{3} * picture.width;
  uint8_t* rows = memory.Allocate<uint8_t>(row_bytes * picture.height);
  if (rows == nullptr) return Outcome(Status::kNoMemory);
  for (uint32_t y = 0; y < picture.height; ++y) {
    uint8_t* to = rows + row_bytes * y;
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = PixelAt(picture, x, y);
      to[3 * x] = p[0];
      to[3 * x + 1] = p[1];
      to[3 * x + 2] = p[2];
    }
  }
  Picture bgr;
  bgr.first_row = rows;
  bgr.stride = static_cast<ptrdiff_t>(row_bytes);
  bgr.width = picture.width;
  bgr.height = picture.height;
  EnginePalette chosen;
  const Result result = ChoosePalette(bgr, colours, &chosen, progress, options, stats);
  memory.Release(rows, row_bytes * picture.height);
  if (!Ok(result)) return result;
  for (int i = 0; i < chosen.count; ++i) chosen.entries[i].reserved = 255;
  *out = chosen;
  return result;
}

// The picture's distinct colours with alpha above 0, if there are at most
// `room` of them: false as soon as there are more.
bool CollectOwnColours(const AlphaPicture& picture, int room, AlphaCentres* centres) {
  centres->count = 0;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const Rgba c = FromBgra(PixelAt(picture, x, y));
      if (c.alpha() == 0) continue;
      // The last colour found is the likeliest match: flat areas repeat it.
      if (centres->count > 0 && centres->colour[centres->count - 1] == c) continue;
      const Rgba* end = centres->colour + centres->count;
      if (std::find(static_cast<const Rgba*>(centres->colour), end, c) != end) continue;
      if (centres->count == room) return false;
      centres->colour[centres->count++] = c;
    }
  }
  return true;
}

// Stage 1 (0-30 %): the premultiplied colours of the pixels that show.
// With `weights` (one a pixel, row-major) each pixel counts that many
// times.
Result FillHistogram(const AlphaPicture& picture, const uint8_t* weights,
                     AlphaHistogram* histogram, ProgressMeter* meter, ChooseStats* st) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row_weights = weights != nullptr ? weights + size_t{picture.width} * y : nullptr;
    Premultiplied last;
    uint32_t run = 0;
    uint32_t weight = 1, last_weight = 1;
    for (uint32_t x = 0; x < picture.width; ++x) {
      const Rgba c = FromBgra(PixelAt(picture, x, y));
      if (c.alpha() == 0) continue;
      const Premultiplied p = Premultiply(c);
      if (row_weights != nullptr) weight = row_weights[x];
      if (run > 0 && p == last && weight == last_weight) {
        ++run;
        continue;
      }
      // A run's weighted count fits: a row has at most kMaxWeightedPixels
      // pixels when it is weighted.
      if (run > 0) histogram->Add(last, run * last_weight);
      last = p;
      last_weight = weight;
      run = 1;
    }
    if (run > 0) histogram->Add(last, run * last_weight);
    if (meter->ReportShare(0, 30, uint64_t{y} + 1, picture.height)) {
      return Outcome(Status::kCancelled);
    }
  }
  histogram->SortByKey();
  st->histogram_bits = histogram->bits();
  st->histogram_cells = histogram->size();
  return Result();
}

// A centre as the palette will hold it: the straight colour of a
// premultiplied mean.
Rgba CentreOf(const AlphaMoments& m) { return Unpremultiply(MeanColour(m)); }

// Stage 2 (to 35 %).
Result StartFromBoxes(const AlphaHistogram& histogram, int colours, WorkMemory* memory,
                      ProgressMeter* meter, AlphaCentres* centres) {
  AlphaMoments* boxes = memory->Allocate<AlphaMoments>(kMaxColours);
  if (boxes == nullptr) return Outcome(Status::kNoMemory);
  const int count = SplitAlphaBoxes(histogram, colours, memory, boxes);
  if (count >= 0) {
    centres->count = count;
    for (int i = 0; i < count; ++i) centres->colour[i] = CentreOf(boxes[i]);
  }
  memory->Release(boxes, kMaxColours);
  if (count < 0) return Outcome(Status::kNoMemory);
  // The splits reorder the cells; the rounds take them in key order again,
  // so that their rule on ties does not depend on how the cuts fell.
  std::sort(histogram.cells(), histogram.cells() + histogram.size(),
            [](const AlphaCell& a, const AlphaCell& b) { return a.key < b.key; });
  if (meter->Report(35)) return Outcome(Status::kCancelled);
  return Result();
}

// The rounds over the cells.
class CellRounds {
 public:
  CellRounds(const AlphaHistogram& histogram, WorkMemory* memory)
      : histogram_(histogram), memory_(memory), n_(histogram.size()) {}
  ~CellRounds() {
    memory_->Release(means_, n_);
    memory_->Release(assigned_, n_);
    memory_->Release(groups_, kMaxColours);
  }

  bool Init() {
    means_ = memory_->Allocate<Premultiplied>(n_);
    assigned_ = memory_->Allocate<uint8_t>(n_);
    groups_ = memory_->Allocate<AlphaMoments>(kMaxColours);
    if (means_ == nullptr || assigned_ == nullptr || groups_ == nullptr) return false;
    for (uint32_t i = 0; i < n_; ++i) means_[i] = MeanColour(histogram_.cells()[i].moments);
    return true;
  }

  // Every cell to its nearest centre; the groups' moments summed.
  void Assign(const AlphaCentres& centres) {
    search_.Init(centres.colour, centres.count);
    for (int i = 0; i < kMaxColours; ++i) groups_[i] = AlphaMoments();
    for (uint32_t i = 0; i < n_; ++i) {
      const int e = search_.Nearest(means_[i], nullptr);
      assigned_[i] = static_cast<uint8_t>(e);
      groups_[e].Add(histogram_.cells()[i].moments);
    }
  }

  uint64_t Error(const AlphaCentres& centres) const {
    uint64_t total = 0;
    for (int i = 0; i < centres.count; ++i) {
      if (groups_[i].count > 0) total += SquaredErrorTo(groups_[i], Premultiply(centres.colour[i]));
    }
    return total;
  }

  bool MoveToMeans(AlphaCentres* centres) const {
    bool moved = false;
    for (int i = 0; i < centres->count; ++i) {
      if (groups_[i].count == 0) continue;
      const Rgba c = CentreOf(groups_[i]);
      if (c != centres->colour[i]) {
        centres->colour[i] = c;
        moved = true;
      }
    }
    return moved;
  }

  // Centres given nothing, and the slots up to `colours`, move onto the
  // cells with the most error left (ties to the lowest cell), skipping
  // colours already in the palette.  True when any was placed.
  bool Reseed(int colours, AlphaCentres* centres) const {
    int empty[kMaxColours];
    int wanted = 0;
    for (int i = 0; i < centres->count; ++i) {
      if (groups_[i].count == 0) empty[wanted++] = i;
    }
    for (int i = centres->count; i < colours; ++i) empty[wanted++] = i;
    if (wanted == 0) return false;
    BestCandidates best(wanted + centres->count);
    for (uint32_t i = 0; i < n_; ++i) {
      const uint64_t error = SquaredErrorTo(histogram_.cells()[i].moments,
                                            search_.premultiplied(assigned_[i]));
      if (error != 0) best.Offer(error, i);
    }
    int size = 0;
    const Candidate* heap = best.Sorted(&size);
    bool placed = false;
    int next = 0;
    for (int k = 0; k < size && next < wanted; ++k) {
      const Rgba c = Unpremultiply(means_[heap[k].cell]);
      const Rgba* end = centres->colour + centres->count;
      if (std::find(static_cast<const Rgba*>(centres->colour), end, c) != end) continue;
      const int slot = empty[next++];
      centres->colour[slot] = c;
      if (slot >= centres->count) centres->count = slot + 1;
      placed = true;
    }
    return placed;
  }

 private:
  const AlphaHistogram& histogram_;
  WorkMemory* memory_;
  uint32_t n_;
  Premultiplied* means_ = nullptr;  // each cell's rounded mean
  uint8_t* assigned_ = nullptr;     // the centre each cell went to
  AlphaMoments* groups_ = nullptr;  // what each centre was given
  AlphaSearch search_;
};

// Stage 3 (to 95 %): the Lloyd rounds, as RefineOnCells runs them.
Result RefineOverCells(const AlphaHistogram& histogram, int colours, WorkMemory* memory,
                       ProgressMeter* meter, AlphaCentres* centres, ChooseStats* st) {
  CellRounds rounds(histogram, memory);
  AlphaCentres* best = memory->Allocate<AlphaCentres>(1);
  if (best == nullptr || !rounds.Init()) {
    memory->Release(best, 1);
    return Outcome(Status::kNoMemory);
  }
  const int gain_shift = histogram.bits() < 8 ? kMergedGainShift : 0;
  Result result;
  rounds.Assign(*centres);
  uint64_t best_error = st->start_error = rounds.Error(*centres);
  *best = *centres;
  for (;;) {
    const bool moved = rounds.MoveToMeans(centres);
    const bool reseeded = rounds.Reseed(colours, centres);
    if (!moved && !reseeded) break;
    const uint64_t moved_error = rounds.Error(*centres);
    const uint64_t error_before = best_error;
    if (moved_error < best_error) {
      best_error = moved_error;
      *best = *centres;
    }
    if (st->rounds == kMaxRounds) break;
    rounds.Assign(*centres);
    ++st->rounds;
    const uint64_t error = rounds.Error(*centres);
    if (error < best_error) {
      best_error = error;
      *best = *centres;
    }
    if (best_error == error_before) break;
    if (gain_shift > 0 && error_before - best_error < (best_error >> gain_shift)) break;
    if (meter->ReportShare(35, 95, static_cast<uint64_t>(st->rounds), kMaxRounds)) {
      result = Outcome(Status::kCancelled);
      break;
    }
  }
  if (Ok(result)) {
    *centres = *best;
    st->error = best_error;
  }
  memory->Release(best, 1);
  return result;
}

// The stages over the histogram; it lives only in here.
Result ChooseOverHistogram(const AlphaPicture& picture, int colours, const uint8_t* weights,
                           WorkMemory* memory, ProgressMeter* meter, AlphaCentres* centres,
                           ChooseStats* st) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  AlphaHistogram histogram(memory);
  if (!histogram.Init(pixels < kCellBudget ? static_cast<uint32_t>(pixels) : kCellBudget)) {
    return Outcome(Status::kNoMemory);
  }
  Result result = FillHistogram(picture, weights, &histogram, meter, st);
  if (!Ok(result)) return result;
  result = StartFromBoxes(histogram, colours, memory, meter, centres);
  if (!Ok(result) || centres->count == 0) return result;
  result = RefineOverCells(histogram, colours, memory, meter, centres, st);
  if (Ok(result)) MakeMostlyOpaqueEntriesOpaque(histogram, centres->colour, centres->count);
  return result;
}

// Stage 4: the transparent entry (when wanted) and the centres, sorted by
// alpha, then red, green, blue, repeats dropped.
void WritePalette(AlphaCentres* centres, bool transparent, EnginePalette* out) {
  if (transparent) centres->colour[centres->count++] = Rgba();
  Rgba* first = centres->colour;
  Rgba* last = first + centres->count;
  std::sort(first, last, [](const Rgba& a, const Rgba& b) { return a.Packed() < b.Packed(); });
  const int count = static_cast<int>(std::unique(first, last) - first);
  out->count = count;
  for (int i = 0; i < kMaxColours; ++i) {
    EngineRgbQuad q = {0, 0, 0, 0};
    if (i < count) {
      q.red = first[i].v[0];
      q.green = first[i].v[1];
      q.blue = first[i].v[2];
      q.reserved = first[i].v[3];
    }
    out->entries[i] = q;
  }
}

bool AnyTransparent(const AlphaPicture& picture) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (PixelAt(picture, x, y)[3] == 0) return true;
    }
  }
  return false;
}

}  // namespace

bool IsOpaque(const AlphaPicture& picture) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (PixelAt(picture, x, y)[3] != 255) return false;
    }
  }
  return true;
}

bool HasTranslucentEntry(const EnginePalette& palette) {
  const int count = palette.count < kMaxColours ? palette.count : kMaxColours;
  for (int i = 0; i < count; ++i) {
    if (palette.entries[i].reserved != 255) return true;
  }
  return false;
}

Result ChooseAlphaPalette(const AlphaPicture& picture, int colours, EnginePalette* out,
                          const Progress& progress, ChooseStats* stats, bool perceptual,
                          int threads) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  if (out == nullptr || colours < 1 || colours > kMaxColours || pixels > kMaxPixels ||
      (pixels > 0 && picture.first_row == nullptr)) {
    return Outcome(Status::kBadArgument);
  }
  if (IsOpaque(picture)) {
    ChooseOptions options;
    options.perceptual = perceptual;
    options.threads = threads;
    return ChooseOpaque(picture, colours, out, progress, options, stats);
  }

  ChooseStats local_stats;
  ChooseStats* st = stats != nullptr ? stats : &local_stats;
  *st = ChooseStats();
  WorkMemory memory;
  ProgressMeter meter(progress);
  AlphaCentres* centres = memory.Allocate<AlphaCentres>(1);
  if (centres == nullptr) return Outcome(Status::kNoMemory);

  const bool transparent = AnyTransparent(picture);
  const int room = transparent ? colours - 1 : colours;
  Result result;
  if (room == 0) {
    // One colour for a picture with clear pixels: the clear entry alone.
    centres->count = 0;
  } else if (!CollectOwnColours(picture, room, centres)) {
    // Chosen for the eye: the weights live as long as the histogram.
    ImportanceMap importance(&memory);
    if (perceptual && pixels <= kMaxWeightedPixels) {
      result = importance.Measure(picture.first_row, picture.stride, picture.width,
                                  picture.height, 4, threads);
    }
    if (Ok(result)) {
      result = ChooseOverHistogram(picture, room, importance.weights(), &memory, &meter,
                                   centres, st);
    }
  } else {
    st->histogram_bits = 8;
    st->histogram_cells = static_cast<uint32_t>(centres->count);
  }
  if (Ok(result) && meter.Report(100)) result = Outcome(Status::kCancelled);
  if (Ok(result)) WritePalette(centres, transparent, out);
  memory.Release(centres, 1);
  st->peak_bytes = memory.peak();
  return result;
}

}  // namespace palette
