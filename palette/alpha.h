// Palettes with alpha: choosing N colours for a picture whose pixels carry
// an alpha channel, and mapping it to any palette of colours with alpha,
// nearest or with error diffusion.
//
// Colours are compared premultiplied: a pixel stands for what it shows,
// (r a, g a, b a) / 255 and its alpha a, and the distance between two colours
// is how differently they show over black and over white together (a sum
// of squares, alpha_colour.h says which and why).  So every fully transparent
// pixel is the same colour whatever its red, green and blue, and a faint
// pixel weighs by the little it shows.  A fully transparent pixel always
// goes to a fully transparent entry: the palette chosen for a picture with
// any holds exactly one, and the mappings send every such pixel to the
// first entry whose alpha is 0 when the palette has one.
//
// The search is this library's own exact nearest search (alpha_search.h):
// the colour-mapping engine knows three channels only.  Every decision is
// taken in integer arithmetic, so the same picture gives the same bytes on
// every run and in every build.  A picture whose every alpha is 255 is
// chosen for by ChoosePalette itself, so it gets the palette of its colours
// byte for byte.  Nothing here prints, throws or keeps state between calls.
#ifndef PALETTE_ALPHA_H
#define PALETTE_ALPHA_H

#include <stddef.h>
#include <stdint.h>

#include "palette/palette.h"

namespace palette {

// A picture of 32-bit pixels (blue, green, red, alpha), read only
// (palette.h, PixelRows).
using AlphaPicture = PixelRows<4>;

// True when every pixel's alpha is 255 (an empty picture is opaque).
bool IsOpaque(const AlphaPicture& picture);

// True when any of the first `palette.count` entries (at most 256) has an
// alpha (its `reserved` byte) below 255.
bool HasTranslucentEntry(const EnginePalette& palette);

// Chooses at most `colours` (1 to kMaxColours) colours with alpha for
// `picture` and writes the count and the entries, each entry's `reserved`
// byte its alpha, into `*out` (entries past the count all 0).
//
// A fully opaque picture gets ChoosePalette's palette of its colours, every
// alpha 255.  Otherwise: one entry (0, 0, 0, 0) when any pixel is fully
// transparent, and the rest chosen for the other pixels by least error over
// black and white (a histogram of premultiplied colours, variance
// splits of it, Lloyd rounds); a picture with no more distinct colours than
// that gets exactly its own (red, green, blue, alpha).  The entries are
// distinct and in ascending order of alpha, then red, green, blue, so the
// translucent ones come first.  `stats`, when given, gets the histogram's
// figures and the error of the result (the sum of SquaredDistance,
// alpha_colour.h).
//
// An entry chosen for pixels that are mostly opaque is opaque
// (opaque_entries.h).  With `perceptual` every pixel counts by its weight
// in the importance map (importance_map.h), as ChooseOptions::perceptual
// has it; the map is measured on up to `threads` threads.
//
// On any status but kOk, `*out` is untouched.  kBadArgument for a null
// `out`, a count out of range, a null row pointer with pixels to read or
// more than kMaxPixels pixels; kNoMemory; kCancelled.
Result ChooseAlphaPalette(const AlphaPicture& picture, int colours, EnginePalette* out,
                          const Progress& progress = Progress(),
                          ChooseStats* stats = nullptr, bool perceptual = false,
                          int threads = 1);

// Maps every pixel of `picture` to the nearest of the first
// min(palette->count, 256) entries (each `reserved` byte its alpha): the
// least distance (alpha_colour.h); among entries at the same distance
// the one nearest in plain (red, green, blue, alpha), then the lowest
// index; a fully transparent pixel to the first fully transparent entry
// when there is one.  So a colour that is in the palette maps to itself.
// Rows go to `sink` in the picture's order.  Progress after row y (from 0)
// is floor(100 * y / height).  kBadArgument for a null palette or sink, a
// count below 1, a null row pointer with pixels to read or too many
// pixels; kNoMemory; kCancelled (rows sent stay sent).
Result MapAlphaPicture(const AlphaPicture& picture, const EnginePalette* palette, RowSink sink,
                       void* sink_user, const Progress& progress = Progress());

// As MapAlphaPicture, with Floyd-Steinberg error diffusion of the
// premultiplied colour: serpentine rows as DiffusePicture runs them, the
// error of all four values carried by the same weights, each
// pixel's premultiplied colour plus its carried error clamped to 0..255
// (red, green and blue to at most the alpha) before its nearest entry is
// taken.  A fully transparent pixel takes the transparent entry (as
// MapAlphaPicture) and neither takes nor passes on any error, so no colour
// bleeds into the clear parts of a picture and none leaks out of them.
// Palette counts 1 to 256; statuses as MapAlphaPicture.
Result DiffuseAlphaPicture(const AlphaPicture& picture, const EnginePalette* palette,
                           RowSink sink, void* sink_user, const Progress& progress = Progress());

// Limited diffusion with alpha: as DiffuseAlphaPicture, but each pixel
// passes on only strength / 100 of 9/16 of its error (strength 0 to 100; 0
// maps every pixel to its nearest entry as MapAlphaPicture does).  Over
// translucent pictures the whole error builds up across soft areas and
// speckles them; alpha_map.cc has the measurements.  kBadArgument also for
// a strength outside 0 .. 100.
Result DitherAlphaPicture(const AlphaPicture& picture, const EnginePalette* palette, int strength,
                          RowSink sink, void* sink_user, const Progress& progress = Progress());

}  // namespace palette

#endif  // PALETTE_ALPHA_H
