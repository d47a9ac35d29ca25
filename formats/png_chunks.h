// A picture's metadata (formats/picture_metadata.h) as the ancillary PNG
// chunks that carry it, for PngWriteOptions::chunks: iCCP, or sRGB, gAMA
// and cHRM as the input had them; tEXt, zTXt and iTXt; eXIf; the XMP
// packet as iTXt "XML:com.adobe.xmp".
#ifndef FORMATS_PNG_CHUNKS_H
#define FORMATS_PNG_CHUNKS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "formats/picture_metadata.h"

namespace formats {

// The chunks for `metadata`, each at its place: the colour chunks before
// the palette, EXIF, XMP and text before the image data (a reader that stops
// at the pixels still sees them).  A profile is written as iCCP alone: PNG
// lets iCCP stand beside sRGB and gAMA only when they agree with it, and a
// viewer that knows iCCP prefers it anyway.  A text whose keyword PNG cannot
// hold (empty, or longer than 79 bytes) is left out and its keyword added
// to `dropped` (when not null), so that the caller can say so.
std::vector<PngChunk> PngChunksOf(const PictureMetadata& metadata, std::vector<std::string>* dropped = nullptr);

// The fixed-size chunks of a PNG file held in memory (sRGB, gAMA, cHRM)
// and its eXIf, read from the file's bytes into `metadata`: libpng makes up
// gAMA and cHRM from an sRGB chunk or a profile, and what is wanted is what
// the file says.  A chunk of the wrong length or with a wrong CRC is passed
// over, as libpng passes it over; the walk stops at IDAT or a chunk that
// runs past the end.  EXIF counts against `budget`.
class MetadataBudget;
void ReadPngColourChunks(const uint8_t* file, size_t size, PictureMetadata* metadata, MetadataBudget* budget);

// Whether the compressed chunks of a PNG file held in memory (zTXt, a
// compressed iTXt, iCCP) inflate to at most `budget` bytes in all, each
// counted up to `per_chunk` (libpng's own limit on one).  They are inflated
// into a small buffer and counted, never kept: libpng would keep every one
// of them whole (up to a thousand chunks of `per_chunk` each) before the
// reader could look at them, so a file of a few megabytes could cost
// gigabytes.  The walk stops at IDAT or at a chunk that runs past the end.
bool CompressedChunksFit(const uint8_t* file, size_t size, size_t per_chunk, size_t budget);

}  // namespace formats

#endif  // FORMATS_PNG_CHUNKS_H
