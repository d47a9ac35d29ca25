// The routines that keep alpha: a picture of 32-bit rows (blue, green, red,
// alpha, as the buffer frame lays them out for a source with alpha) reduced
// by the palette subsystem's search with alpha (palette/alpha.h), never by
// the colour-mapping engine, which knows three channels.
//
// Each is its counterpart's request with alpha: the same arguments, colour
// table (the caller's entries with their fourth byte, which is now alpha),
// index packing, limits and progress rule, so a caller that sets the alpha
// flag gets the layout it would get without it.  The precision word is not
// applied: the search is exact at eight bits a channel.

#include <cstring>

#include "engine/methods.h"
#include "engine/palette_bridge.h"
#include "engine/row_mapper.h"
#include "palette/alpha.h"

namespace {

palette::AlphaPicture AlphaPictureOf(const ReductRequest& request) {
  palette::AlphaPicture picture;
  picture.first_row = request.source_pixels;
  picture.stride = static_cast<ptrdiff_t>(request.geometry.source_stride);
  picture.width = request.geometry.source_width;
  picture.height = GeometryRowCount(request.geometry);
  return picture;
}

enum class Mapping { kNearest, kDiffused, kLimited };

// The rows of a free-palette request with alpha, by `mapping`.
StatusCode AlphaRows(const ReductRequest& request, Mapping mapping) {
  StatusCode status = engine::CheckEngineLimits(request);
  if (status != RDE_OK) return status;
  const EnginePalette* colours = reinterpret_cast<const EnginePalette*>(request.palette);
  if (colours == nullptr || colours->count < 1) return RDE_BAD_METHOD;
  std::memcpy(request.color_table, colours->entries, 4 * static_cast<size_t>(request.color_count));
  const uint32_t bits = request.bits_per_pixel;
  engine::WorkRow work(request.geometry.source_width, bits != 8);
  if (bits != 8 && work.bytes() == nullptr) return RDE_NO_MEMORY;
  ProgressReporter reporter(request.hook);
  engine::IndexRowWriter writer = {&request, work.bytes()};
  const palette::AlphaPicture picture = AlphaPictureOf(request);
  const palette::Progress progress = engine::ProgressThrough(&reporter);
  palette::Result result;
  switch (mapping) {
    case Mapping::kNearest:
      result = palette::MapAlphaPicture(picture, colours, engine::WriteIndexRowTo, &writer, progress);
      break;
    case Mapping::kDiffused:
      result = palette::DiffuseAlphaPicture(picture, colours, engine::WriteIndexRowTo, &writer, progress);
      break;
    case Mapping::kLimited:
      result = palette::DitherAlphaPicture(picture, colours, request.dither_strength, engine::WriteIndexRowTo,
                                           &writer, progress);
      break;
  }
  return engine::StatusFromPalette(result);
}

}  // namespace

StatusCode ReductFreePaletteRowsAlpha(const ReductRequest& request) {
  return AlphaRows(request, Mapping::kNearest);
}

StatusCode ReductFreePaletteDiffuseRowsAlpha(const ReductRequest& request) {
  return AlphaRows(request, Mapping::kDiffused);
}

StatusCode ReductFreePaletteDitherRowsAlpha(const ReductRequest& request) {
  return AlphaRows(request, Mapping::kLimited);
}

StatusCode ReductChosenPaletteAlpha(const ReductRequest& request) {
  if (request.answer == nullptr) return RDE_BAD_METHOD;
  ProgressReporter reporter(request.hook);
  EnginePalette chosen;
  const StatusCode status = engine::StatusFromPalette(palette::ChooseAlphaPalette(
      AlphaPictureOf(request), static_cast<int>(request.color_count), &chosen,
      engine::ProgressThrough(&reporter), nullptr, request.perceptual, request.threads));
  if (status == RDE_OK) {
    request.answer->count = chosen.count;
    BYTE* entries = reinterpret_cast<BYTE*>(request.answer) + sizeof(chosen.count);
    std::memcpy(entries, chosen.entries, sizeof(chosen.entries));
  }
  return status;
}
