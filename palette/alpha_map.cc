// Mapping a picture with alpha to a palette with alpha: nearest, and with
// Floyd-Steinberg diffusion of the premultiplied colour.
//
// Nearest mapping looks each straight colour up in a small direct-mapped
// cache first (flat areas and icons repeat their colours), then asks the
// exact search (alpha_search.h); a hit answers what the search answered, so
// the cache changes no result.
//
// Diffusion runs as DiffusePicture does (diffusion.cc says why: serpentine
// rows, errors in whole fractions, the pixel's value plus its carried error
// clamped before the difference is taken), on the same walk (serpentine.h),
// over four premultiplied values
// instead of three colours; the limited form carries 9/16 of each error
// instead of all of it (kLimitedShare says why).  Red, green and blue are clamped to at most the
// alpha as well, so the wanted colour is always one a pixel could have.
// Fully transparent pixels take no error and pass none on: the error of an
// edge would otherwise speckle the clear area beside it, and the clear
// area's would darken the edge.
//
// Rejected: diffusing straight colours (the red, green and blue of faint
// pixels count for what they show, not for their full value); diffusing the
// alpha apart from the colour (an entry is one colour with one alpha).

#include "palette/alpha.h"
#include "palette/alpha_search.h"
#include "palette/progress_meter.h"
#include "palette/serpentine.h"
#include "palette/work_memory.h"

namespace palette {
namespace {

bool ValidMapping(const AlphaPicture& picture, const EnginePalette* palette, RowSink sink,
                  int most) {
  const uint64_t pixels = uint64_t{picture.width} * picture.height;
  return palette != nullptr && sink != nullptr && palette->count >= 1 &&
         palette->count <= most && pixels <= kMaxPixels &&
         (pixels == 0 || picture.first_row != nullptr);
}

void InitSearch(const EnginePalette& palette, AlphaSearch* search) {
  Rgba entries[AlphaSearch::kMaxEntries];
  const int count = palette.count < AlphaSearch::kMaxEntries ? palette.count
                                                             : AlphaSearch::kMaxEntries;
  for (int i = 0; i < count; ++i) {
    const EngineRgbQuad& q = palette.entries[i];
    entries[i].v[0] = q.red;
    entries[i].v[1] = q.green;
    entries[i].v[2] = q.blue;
    entries[i].v[3] = q.reserved;
  }
  search->Init(entries, count);
}

// How much of each error is carried, in 1/kWhole: plain diffusion carries
// all of it; limited diffusion at full strength kLimitedShare, at strength s
// (0 to 100) s / 100 of that.  Errors are kept in 1/(16 kWhole), so every
// share is a whole number and the four add up to the carried part exactly.
constexpr int32_t kWhole = 1600;
// The limited share, 9/16.  Measured on the RGBA samples (bench/alpha_peers.sh,
// 4 pictures at 256, 64 and 16 colours): the whole error (16) costs 2 dB
// over the composites, butteraugli 3.34 against 2.75 and 21 % more PNG
// bytes than 9/16, whose gradients show no banding by eye; 8 and 10 lie
// within 0.1 dB and 0.03 of it.  A translucent picture's error builds up
// over wide soft areas (glass, glows, shadows) and, carried whole, speckles
// them.
constexpr int32_t kLimitedShare = 9 * 100;

inline uint8_t ClampTo(int v, int most) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > most ? most : v));
}

}  // namespace

Result MapAlphaPicture(const AlphaPicture& picture, const EnginePalette* palette, RowSink sink,
                       void* sink_user, const Progress& progress) {
  if (!ValidMapping(picture, palette, sink, 0x7FFFFFFF)) return Outcome(Status::kBadArgument);
  WorkMemory memory;
  AlphaSearch* search = memory.Allocate<AlphaSearch>(1);
  uint8_t* indices = memory.Allocate<uint8_t>(picture.width);
  Result result;
  if (search == nullptr || indices == nullptr) {
    memory.Release(search, 1);
    memory.Release(indices, picture.width);
    return Outcome(Status::kNoMemory);
  }
  InitSearch(*palette, search);
  {
    NearestCache cache(*search);
    if (!cache.Init(&memory)) result = Outcome(Status::kNoMemory);
    ProgressMeter meter(progress);
    for (uint32_t y = 0; y < picture.height && result.status == Status::kOk; ++y) {
      const uint8_t* row = picture.first_row + static_cast<ptrdiff_t>(y) * picture.stride;
      for (uint32_t x = 0; x < picture.width; ++x) indices[x] = cache.Nearest(FromBgra(row + 4 * size_t{x}));
      sink(sink_user, y, indices, picture.width);
      if (meter.Report(static_cast<int>(uint64_t{100} * y / picture.height))) {
        result = Outcome(Status::kCancelled);
      }
    }
  }
  memory.Release(search, 1);
  memory.Release(indices, picture.width);
  return result;
}

namespace {

// A pixel: its premultiplied colour plus the error carried to it, clamped
// (red, green and blue to at most the alpha), to its nearest entry, and
// `carry` (0 to kWhole) of the difference passed on; a fully transparent
// pixel to the transparent entry, taking and passing on nothing.
class AlphaRule {
 public:
  AlphaRule(const AlphaPicture& picture, const AlphaSearch& search, int32_t carry)
      : picture_(picture), search_(search), carry_(carry) {}

  void BeginRow(uint32_t y) {
    row_ = picture_.first_row + static_cast<ptrdiff_t>(y) * picture_.stride;
  }

  int32_t Pixel(uint32_t x, int32_t* here, int32_t* under, ptrdiff_t along, uint8_t* index) {
    const Rgba straight = FromBgra(row_ + 4 * size_t{x});
    if (straight.alpha() == 0) {
      *index = static_cast<uint8_t>(search_.Nearest(Premultiplied(), &straight));
      return ENGINE_OK;
    }
    const Premultiplied own = Premultiply(straight);
    constexpr int32_t kUnit = 16 * kWhole;
    Premultiplied wanted;
    wanted.v[3] = ClampTo(own.v[3] + RoundedQuotient(here[3], kUnit), 255);
    for (int c = 0; c < 3; ++c) {
      wanted.v[c] = ClampTo(own.v[c] + RoundedQuotient(here[c], kUnit), wanted.v[3]);
    }
    // With nothing carried the pixel is its own colour, and the rule on
    // ties may look at it.
    const int e = search_.Nearest(wanted, wanted == own ? &straight : nullptr);
    *index = static_cast<uint8_t>(e);
    const Premultiplied& got = search_.premultiplied(e);
    int32_t out[kAlphaChannels];
    for (int c = 0; c < kAlphaChannels; ++c) {
      out[c] = carry_ * (int32_t{wanted.v[c]} - int32_t{got.v[c]});
    }
    ShareError<kAlphaChannels>(here, under, along, out);
    return ENGINE_OK;
  }

 private:
  const AlphaPicture& picture_;
  const AlphaSearch& search_;
  int32_t carry_;
  const uint8_t* row_ = nullptr;
};

// The diffusion with `carry` (0 to kWhole) of each error passed on.
Result Diffuse(const AlphaPicture& picture, const EnginePalette* palette, int32_t carry, RowSink sink,
               void* sink_user, const Progress& progress) {
  if (!ValidMapping(picture, palette, sink, kMaxColours)) return Outcome(Status::kBadArgument);
  const uint32_t width = picture.width;
  const size_t row_values = ErrorRowValues<kAlphaChannels>(width);
  WorkMemory memory;
  AlphaSearch* search = memory.Allocate<AlphaSearch>(1);
  int32_t* current = memory.Allocate<int32_t>(row_values);
  int32_t* below = memory.Allocate<int32_t>(row_values);
  uint8_t* indices = memory.Allocate<uint8_t>(width);
  Result result;
  if (search == nullptr || current == nullptr || below == nullptr || indices == nullptr) {
    result = Outcome(Status::kNoMemory);
  } else {
    InitSearch(*palette, search);
    ProgressMeter meter(progress);
    AlphaRule rule(picture, *search, carry);
    result = WalkSerpentine<kAlphaChannels>(width, picture.height, current, below, indices, rule,
                                            sink, sink_user, &meter);
  }
  memory.Release(search, 1);
  memory.Release(current, row_values);
  memory.Release(below, row_values);
  memory.Release(indices, width);
  return result;
}

}  // namespace

Result DiffuseAlphaPicture(const AlphaPicture& picture, const EnginePalette* palette,
                           RowSink sink, void* sink_user, const Progress& progress) {
  return Diffuse(picture, palette, kWhole, sink, sink_user, progress);
}

Result DitherAlphaPicture(const AlphaPicture& picture, const EnginePalette* palette, int strength,
                          RowSink sink, void* sink_user, const Progress& progress) {
  if (strength < 0 || strength > 100) return Outcome(Status::kBadArgument);
  return Diffuse(picture, palette, kLimitedShare * strength / 100, sink, sink_user, progress);
}

}  // namespace palette
