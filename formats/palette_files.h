// Palette files: GIMP .gpl, JASC-PAL .pal, plain lists of hex colours
// (.txt, .hex), raw palette records (.rec, .bin: a little-endian int32 count,
// then that many RGBQUAD entries), raw RGB (.act, and a .bin of 768 or 772
// bytes: 256 entries of red, green, blue), and pictures: the colour table of
// an indexed one, or the colours of any other with at most 256 of them (a
// PNG strip of swatches, a PPM).
#ifndef FORMATS_PALETTE_FILES_H
#define FORMATS_PALETTE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"

namespace formats {

enum class PaletteFormat { kGimp, kJasc, kHexList, kRecord, kBmp, kPng, kRawRgb, kPicture };

// The palette format that `path`'s extension names; false for none.
bool PaletteFormatOf(const std::string& path, PaletteFormat* format);

// A short name of the format, for messages and `duviza info`.
const char* PaletteFormatName(PaletteFormat format);

// The palette records can count at most this many colours (the library's
// limit); the requests that use a palette have smaller ones of their own.
constexpr size_t kMaxPaletteColors = 65535;

// Reads the palette in `path` ("-": standard input), the format taken from
// its extension or, for an extension that names none, from its first
// bytes.  Throws an input error naming the file (and the line, for the text
// formats: a malformed colour, a NUL byte) when the file is malformed.  At
// most kMaxPaletteFileBytes are read.
// `alphas`, when given, gets the alpha of each colour for a file that
// holds alpha (a hex list's AARRGGBB or #RRGGBBAA, an indexed PNG's tRNS
// chunk), or is emptied when every colour is opaque.
std::vector<Rgb> ReadPaletteFile(const std::string& path, PaletteFormat* format_found = nullptr,
                                 std::vector<uint8_t>* alphas = nullptr);

// Parses palette bytes of `format` (kRecord also takes raw RGB of 768 or 772
// bytes when `bin` is set, as a .bin file does); errors name `name`.
// `alphas` as for ReadPaletteFile.
std::vector<Rgb> ParsePalette(ByteBuffer bytes, const std::string& name, PaletteFormat format,
                              bool bin = false, std::vector<uint8_t>* alphas = nullptr);

// True for the formats that hold a colour's alpha: the hex list (written
// #RRGGBBAA) and the PNG (tRNS).
bool PaletteFormatHoldsAlpha(PaletteFormat format);

// The bytes of a palette file of `format` holding `colors`.  `title` names
// the palette where the format has a place for it.  The BMP and PNG forms
// are pictures of 16 × 16-pixel swatches whose colour table is the palette;
// the raw RGB form is 772 bytes (768 of colours, then the count).  There is
// no writer for kPicture.  `alphas` (one a colour, or empty for opaque
// ones) is written by the formats that hold it and left out by the others:
// the caller says so.  A PNG palette keeps the colours' order.
std::vector<uint8_t> EncodePalette(const std::vector<Rgb>& colors, PaletteFormat format,
                                   const std::string& title, const std::vector<uint8_t>& alphas = {});

// The library's palette record: a 32-bit count (the number of colours),
// then RGBQUAD entries, at least `min_entries` of them, those beyond the
// colours black.
std::vector<uint8_t> PaletteRecord(const std::vector<Rgb>& colors, size_t min_entries = 0);

}  // namespace formats

#endif  // FORMATS_PALETTE_FILES_H
