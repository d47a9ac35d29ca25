// The palette parsers on any bytes: the first byte picks the format (and
// whether a record may be raw RGB, as a .bin file), the rest is the file.
// Picture palettes go through the picture readers, which have targets of
// their own; here they are reached too, through the palette path.

#include "fuzz/readers/reader_fuzz.h"
#include "formats/palette_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const formats::PaletteFormat kFormats[] = {
      formats::PaletteFormat::kGimp,   formats::PaletteFormat::kJasc, formats::PaletteFormat::kHexList,
      formats::PaletteFormat::kRecord, formats::PaletteFormat::kRawRgb, formats::PaletteFormat::kPicture};
  const formats::PaletteFormat format = kFormats[data[0] % 6];
  const bool bin = (data[0] / 6) % 2 == 1;
  return reader_fuzz::Run(data + 1, size - 1, [&](formats::ByteBuffer bytes, const formats::ReadOptions&) {
    formats::ParsePalette(std::move(bytes), "fuzz.palette", format, bin);
  });
}
