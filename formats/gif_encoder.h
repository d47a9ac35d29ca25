// What the still-picture and the animation GIF writers share of giflib's
// encoder: an encoder that writes into a byte string, a colour map of a
// palette padded as GIF needs, and the error a failed encoding throws.
#ifndef FORMATS_GIF_ENCODER_H
#define FORMATS_GIF_ENCODER_H

#include <gif_lib.h>

#include <stdint.h>

#include <vector>

#include "formats/errors.h"
#include "formats/picture.h"

namespace formats {

// A giflib encoder appending to `*bytes` (which must outlive it; close it
// with EGifCloseFile).  A failed allocation while writing is a short write,
// which giflib reports as an error: no exception unwinds through giflib.
// Throws ToolError(kExitResources) when giflib cannot start.
GifFileType* OpenGifEncoder(std::vector<uint8_t>* bytes);

// A colour map of `palette` padded with black to a power of two (at least
// 2 entries), and in *bits (when given) that power; null when giflib has
// no memory for it.
ColorMapObject* GifColourMap(const std::vector<Rgb>& palette, int* bits = nullptr);

// The output error of an encoding that failed with giflib's `error`.
ToolError GifEncodeError(int error);

}  // namespace formats

#endif  // FORMATS_GIF_ENCODER_H
