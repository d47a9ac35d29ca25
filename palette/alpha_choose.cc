// ChooseAlphaPalette: the palette search for pictures with alpha.
//
// The stages, top-down: a fully opaque picture goes to ChoosePalette (so it
// gets today's palette byte for byte); the fully transparent pixels are
// counted and get one entry (0, 0, 0, 0); a picture with few enough other
// colours gets them exactly; otherwise the premultiplied histogram
// (0-30 %), the variance splits of it (to 35 %), the Lloyd rounds over its
// cells (to 95 %), and the palette written.
//
// Everything after the histogram is the three-channel search's own, in
// AlphaSpace (search_stages.h): the same box splits, the same Lloyd rounds
// (lloyd.cc) with this library's own exact search in place of the engine,
// the same writing of the palette.  What is this file's own is the way in:
// the opaque case, the clear entry, the picture's own colours, and the
// pixels premultiplied into the histogram.  Chosen for the eye, each pixel
// counts by its weight in the importance map measured on the premultiplied
// colour and alpha (MeasureImportance); after the rounds, an entry that
// serves mostly opaque pixels is made opaque (opaque_entries.h).
//
// Rejected: rounds over the pixels afterwards, as the three-channel search
// runs when its histogram merged colours.  Icons and web graphics, the
// pictures with alpha people bring, stay well inside the histogram's
// budget, and each round costs a mapping of the whole picture.  On two
// large translucent photographs (a 1024 x 1024 vignette and a 1200 x 800
// glass, 0.47 and 0.54 million premultiplied colours, through
// bench/alpha_peers.sh's PICTURES) one round moved the composites' PSNR by
// at most 0.01 dB at 256, 64 and 16 colours, dithered or not, and made
// the mean butteraugli distance a little worse (25.59 to 25.65 dithered,
// 31.39 to 31.52 nearest), so it is left out.  The code
// for it is the three-channel search's own (RefineOverPixels), one option
// away (AlphaOptions, max_pixel_rounds).
#include <algorithm>

#include "palette/alpha.h"
#include "palette/histogram.h"
#include "palette/importance_map.h"
#include "palette/lloyd.h"
#include "palette/opaque_entries.h"
#include "palette/progress_meter.h"
#include "palette/search_stages.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

bool Ok(const Result& r) { return r.status == Status::kOk; }

// The search's own tuning, on the calling thread; the rounds over the
// pixels are the opaque search's alone (see above).
ChooseOptions AlphaOptions() {
  ChooseOptions options;
  options.max_pixel_rounds = 0;
  options.threads = 1;
  return options;
}

const uint8_t* PixelAt(const AlphaPicture& picture, uint32_t x, uint32_t y) {
  return picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride + size_t{4} * x;
}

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
      if (run > 0) histogram->AddRun(last.v, uint64_t{run} * last_weight);
      last = p;
      last_weight = weight;
      run = 1;
    }
    if (run > 0) histogram->AddRun(last.v, uint64_t{run} * last_weight);
    if (meter->ReportShare(0, 30, uint64_t{y} + 1, picture.height)) {
      return Outcome(Status::kCancelled);
    }
  }
  histogram->SortByKey();
  st->histogram_bits = histogram->bits();
  st->histogram_cells = histogram->size();
  return Result();
}

// The stages over the histogram; it lives only in here.
Result ChooseOverHistogram(const AlphaPicture& picture, int colours, const uint8_t* weights,
                           WorkMemory* memory, ProgressMeter* meter, AlphaCentres* centres,
                           ChooseStats* st) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  const ChooseOptions options = AlphaOptions();
  AlphaHistogram histogram(memory);
  if (!histogram.Init(pixels < options.histogram_cells ? static_cast<uint32_t>(pixels)
                                                       : options.histogram_cells)) {
    return Outcome(Status::kNoMemory);
  }
  Result result = FillHistogram(picture, weights, &histogram, meter, st);
  if (!Ok(result)) return result;
  result = RefineFromHistogram(&histogram, colours, options, memory, meter, centres, st);
  if (Ok(result)) MakeMostlyOpaqueEntriesOpaque(histogram, centres->colour, centres->count);
  return result;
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
  if (!ValidRequest(picture, colours, out)) return Outcome(Status::kBadArgument);
  if (IsOpaque(picture)) {
    ChooseOptions options;
    options.perceptual = perceptual;
    options.threads = threads;
    return ChooseOpaque(picture, colours, out, progress, options, stats);
  }

  SearchCall<AlphaSpace> call(progress, stats);
  AlphaCentres* centres = call.centres;
  if (centres == nullptr) return Outcome(Status::kNoMemory);
  const bool transparent = AnyTransparent(picture);
  const int room = transparent ? colours - 1 : colours;
  Result result;
  if (room == 0) {
    // One colour for a picture with clear pixels: the clear entry alone.
    centres->count = 0;
  } else if (!CollectOwnColours(picture, room, centres)) {
    // Chosen for the eye: the weights live to the end of the rounds.
    ImportanceMap importance(&call.memory);
    result = MeasureImportance(picture, perceptual, threads, &importance);
    const uint8_t* weights = importance.weights();
    const ChooseOptions options = AlphaOptions();
    if (Ok(result)) {
      result = ChooseOverHistogram(picture, room, weights, &call.memory, &call.meter, centres,
                                   call.st);
    }
    if (Ok(result) && WantsPixelRounds(call.st->histogram_bits, options) && centres->count > 0) {
      result = RefineOverPixels(picture, options, weights, &call.memory, &call.meter, centres,
                                call.st);
    }
  } else {
    call.st->histogram_bits = 8;
    call.st->histogram_cells = static_cast<uint32_t>(centres->count);
  }
  // The clear entry, when wanted, among the centres; the writing sorts by
  // alpha first, so it comes first.
  if (Ok(result) && transparent) centres->colour[centres->count++] = Rgba();
  return call.Finish(result, out);
}

}  // namespace palette
