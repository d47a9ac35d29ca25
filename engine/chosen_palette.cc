// A palette chosen for the picture: the request makes no result DIB; it
// reads the source's pixels and answers at most the colours asked, the set
// with the least squared RGB error the palette subsystem finds.
//
// The palette is built in a record of our own and copied into the caller's
// only when the search has finished, so a cancel or a failure leaves the
// caller's record as it was whatever the subsystem did on the way.  No
// engine limit applies: the subsystem maps a wide row in parts, and the
// histogram does not care which way up the rows are stored, so a top-down
// source is read over its stored rows like any other.

#include <cstring>

#include "engine/methods.h"
#include "engine/palette_bridge.h"
#include "palette/palette.h"

StatusCode ReductChosenPalette(const ReductRequest& request) {
  if (request.answer == nullptr) return RDE_BAD_METHOD;
  palette::Picture picture;
  picture.first_row = request.source_pixels;
  picture.stride = static_cast<ptrdiff_t>(request.geometry.source_stride);
  picture.width = request.geometry.source_width;
  picture.height = GeometryRowCount(request.geometry);

  ProgressReporter reporter(request.hook);
  EnginePalette chosen;
  palette::ChooseOptions options;
  options.threads = request.threads;
  options.perceptual = request.perceptual;
  const palette::Result result =
      palette::ChoosePalette(picture, static_cast<int>(request.color_count), &chosen,
                             engine::ProgressThrough(&reporter), options);
  const StatusCode status = engine::StatusFromPalette(result);
  if (status == RDE_OK) {
    // The count, then every one of the 256 entries (those past the count
    // as zeros): the caller's record has room for all of them.
    static_assert(sizeof(chosen.count) == sizeof(request.answer->count), "a 32-bit count");
    static_assert(sizeof(chosen.entries[0]) == sizeof(RGBQUAD), "four-byte entries");
    request.answer->count = chosen.count;
    BYTE* entries = reinterpret_cast<BYTE*>(request.answer) + sizeof(chosen.count);
    std::memcpy(entries, chosen.entries, sizeof(chosen.entries));
  }
  return status;
}
