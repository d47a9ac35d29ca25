// The reduction requests, as the tool makes them: through the static
// libraries natively, through the exports of ZaDIR32E.dll on Windows
// (library_native.cc and library_win32.cc supply the entry points).
#ifndef TOOL_LIBRARY_H
#define TOOL_LIBRARY_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"

namespace tool {

// Called with each percentage the library reports; true asks it to cancel.
// It must not throw: it runs inside the library.
using ProgressFunction = bool (*)(void* context, unsigned percent);

struct Reduction {
  // kChosenPalette: a palette of at most `colours` chosen for the picture
  // (ordinal 9), then a free-palette request on it.
  enum Kind { kMethod, kCaller256, kFreePalette, kChosenPalette };
  Kind kind = kMethod;
  uint8_t method = 0;           // kMethod
  std::vector<formats::Rgb> palette;     // kCaller256 (1 to 256 colours), kFreePalette
  std::vector<uint8_t> palette_alpha;  // kFreePalette: each colour's alpha, from a
                                       // palette file that holds it; empty: opaque
  uint16_t bits = 8;            // kFreePalette: 1, 4 or 8; kChosenPalette: 0 for the
                                // smallest depth that holds the chosen colours
  uint16_t precision = 256;     // kFreePalette
  uint16_t colours = 256;       // kChosenPalette: 1 to 256
  bool dither = false;          // kFreePalette, kChosenPalette: error diffusion
                                // (ordinal 15, limited and selective) instead of
                                // nearest (ordinal 8)
  bool plain_diffusion = false; // with dither: plain Floyd-Steinberg (ordinal 10)
  uint16_t dither_strength = 100; // with dither, not plain: the strength, 0 to 100
                                  // (ordinals 15 and 16; --floyd=F)
  int threads = 1;              // kFreePalette, kChosenPalette: above 1, the requests go
                                // through the buffer entry points (ordinals 12, 13, 14
                                // and 16) with RDB_THREADS and this count; the same bytes
  bool perceptual = false;      // kChosenPalette: the palette chosen for the eye, through
                                // ordinal 13 with RDB_PERCEPTUAL (the tool's default);
                                // false: ordinal 13 without the flag, the least
                                // squared error (ordinal 9's palette)
};

// Runs `reduction` on the packed 24-bit DIB `source` and answers the
// library's status.  On status 0 *result holds the bytes of the result
// block.  For kCaller256 a palette of fewer than 256 colours is padded with
// black entries to the 256 the request reads, and its count is kept, so the
// pixels map to the caller's colours alone.  A library that cannot be loaded
// throws a ToolError(kExitEngine).
//
// A source with alpha (a kChosenPalette or kFreePalette request) goes
// through the buffer entry points with RDB_ALPHA: the result block is then
// a DIB built by the tool, and *alphas gets the alpha of each of its
// colour-table entries (it is emptied for every other request).  A palette
// of the caller's is taken as opaque.  Methods cannot keep alpha: flatten
// such a source first.
uint16_t Reduce(const formats::TruePicture& source, const Reduction& reduction,
                ProgressFunction progress, void* context, formats::ByteBuffer* result,
                std::vector<uint8_t>* alphas = nullptr);

// A palette of at most `colours` (1 to 256) chosen for `source` by the
// library; the status, and on 0 the colours in *palette.
// A source with alpha gets a palette chosen with alpha, and *alphas (when
// given) the alpha of each colour; it is emptied otherwise.  Above 1
// `threads` goes through the buffer entry point with RDB_THREADS: the same
// colours.  With `perceptual` the palette is chosen for the eye
// (RDB_PERCEPTUAL); without it, ordinal 9's palette of least squared error.
uint16_t ChoosePalette(const formats::TruePicture& source, uint16_t colours, ProgressFunction progress,
                       void* context, std::vector<formats::Rgb>* palette,
                       std::vector<uint8_t>* alphas = nullptr, int threads = 1,
                       bool perceptual = false);

// The library's text for `status` from its string table, line feeds shown
// as blanks; the text of "undefined error" for a status the table lacks.
std::string StatusText(uint16_t status);

// "error 0031: The data which is not 24bit ..." for `status`.
std::string StatusMessage(uint16_t status);

// The exit code of the status's class (see errors.h).
int ExitCodeOfStatus(uint16_t status);

}  // namespace tool

#endif  // TOOL_LIBRARY_H
