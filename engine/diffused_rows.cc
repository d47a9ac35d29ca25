// The rows of a free-palette request with error diffusion: the caller's
// palette of 1 to 256 colours, each pixel's colour (with the error carried
// to it) mapped to its nearest entry by one of the palette subsystem's
// Floyd-Steinberg passes (plain, or limited and selective), the index bytes
// packed to 8, 4 or 1 bits as plain nearest mapping packs them.
//
// The same limits, colour table, work row and progress rule as the rows of
// plain mapping, so that a caller can switch between the two and get the
// same layout; only the choice of each index differs.

#include <cstring>

#include "engine/methods.h"
#include "engine/palette_bridge.h"
#include "engine/row_mapper.h"
#include "palette/palette.h"
#include "palette/selective_diffusion.h"

namespace {

enum class Diffusion { kPlain, kSelective };

// The threads the request allows (the map uses them in either mode, with
// the same bytes) and whether it asked for the banded diffusion.
palette::DitherSpread Spread(const ReductRequest& request) {
  palette::DitherSpread spread;
  spread.threads = request.threads;
  spread.bands = request.dither_bands;
  // An 8-bit row is its index bytes and zeros to the stride, what
  // WriteIndexRowTo would make of it: the bands write their rows there
  // themselves and hold none while they wait for the bands above.
  if (request.bits_per_pixel == 8) {
    spread.rows = request.result_pixels;
    spread.stride = request.geometry.dest_stride;
  }
  return spread;
}

StatusCode DiffuseRows(const ReductRequest& request, Diffusion diffusion) {
  StatusCode status = engine::CheckEngineLimits(request);
  if (status != RDE_OK) return status;
  const EnginePalette* colours = reinterpret_cast<const EnginePalette*>(request.palette);
  if (colours == nullptr || colours->count < 1 || colours->count > ENGINE_MAX_ENTRIES)
    return RDE_BAD_METHOD;
  std::memcpy(request.color_table, colours->entries, 4 * static_cast<size_t>(request.color_count));

  const uint32_t bits = request.bits_per_pixel;
  engine::WorkRow work(request.geometry.source_width, bits != 8);
  if (bits != 8 && work.bytes() == nullptr) return RDE_NO_MEMORY;

  palette::Picture picture;
  picture.first_row = request.source_pixels;
  picture.stride = static_cast<ptrdiff_t>(request.geometry.source_stride);
  picture.width = request.geometry.source_width;
  picture.height = request.geometry.source_height;
  ProgressReporter reporter(request.hook);
  engine::IndexRowWriter writer = {&request, work.bytes()};
  // Below 256 the precision word asks for 7 bits a channel, as in plain
  // mapping.
  const int bits_of_source = request.precision >= 256 ? 8 : 7;
  const palette::Result result =
      diffusion == Diffusion::kPlain
          ? palette::DiffusePicture(picture, colours, bits_of_source, engine::WriteIndexRowTo, &writer,
                                    engine::ProgressThrough(&reporter))
          : palette::DitherPicture(picture, colours, bits_of_source, request.dither_strength,
                                   engine::WriteIndexRowTo, &writer, engine::ProgressThrough(&reporter),
                                   palette::DitherTuning(), Spread(request));
  return engine::StatusFromPalette(result);
}

}  // namespace

StatusCode ReductFreePaletteDiffuseRows(const ReductRequest& request) {
  return DiffuseRows(request, Diffusion::kPlain);
}

StatusCode ReductFreePaletteDitherRows(const ReductRequest& request) {
  return DiffuseRows(request, Diffusion::kSelective);
}
