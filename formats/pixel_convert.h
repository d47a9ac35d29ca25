// The one conversion from what a decoder hands over to the picture's rows,
// shared by every reader (the Windows Imaging Component path among them):
// a sample of any depth scaled to 8 bits, a palette index checked against
// its table and marked used, and a colour with alpha laid on the
// background.
//
// It goes in two steps.  A reader first brings its pixels to blue, green,
// red, alpha at 8 bits (the order libpng, libwebp and WIC hand over, so most
// rows need no copy); flattening that onto the background into the 24-bit
// rows the library reduces is the second step, a call of its own.  A reader
// that one day keeps alpha stops after the first.
#ifndef FORMATS_PIXEL_CONVERT_H
#define FORMATS_PIXEL_CONVERT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"

namespace formats {

// `sample` (0..maxval) scaled to 0..255, rounded to nearest.  maxval is 1 to
// 65535; for 1-, 2-, 4- and 8-bit samples the result is exact.
inline uint8_t ScaleTo8(uint32_t sample, uint32_t maxval) {
  return static_cast<uint8_t>((sample * 255 + maxval / 2) / maxval);
}

// Channel `value` at straight (not premultiplied) `alpha` over `background`.
inline uint8_t Composite(uint32_t value, uint32_t alpha, uint32_t background) {
  return static_cast<uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

// Channel `value`, already multiplied by its `alpha`, over `background`.
inline uint8_t CompositePremultiplied(uint32_t value, uint32_t alpha, uint32_t background) {
  const uint32_t sum = value + (background * (255 - alpha) + 127) / 255;
  return static_cast<uint8_t>(sum < 255 ? sum : 255);
}

// `color` at straight `alpha` over `background`.
Rgb CompositeColor(Rgb color, uint32_t alpha, Rgb background);

// Row `bgra` (`width` pixels of blue, green, red, straight alpha) flattened
// onto `background` into `bgr` (3 bytes a pixel).  The two may not overlap.
void FlattenBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr);

// The same for premultiplied colours (associated alpha).
void FlattenPremultipliedBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr);

// Row `bgra` (straight alpha) into the picture's row `bgr`: flattened onto
// `background` as FlattenBgraRow does, or, when `alpha` is not null (the
// reader keeps alpha), its colours copied as they are and its alphas
// written to `alpha`.
void TakeBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr, uint8_t* alpha);

// The same for premultiplied colours; kept, they are turned back to
// straight ones (c x 255 / alpha, rounded; 0 for a clear pixel).
void TakePremultipliedBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr,
                              uint8_t* alpha);

// The alpha plane of a picture being read, when the reader keeps alpha.
// Its rows are allocated as the reader reaches them, as PictureRows does,
// so that a small file declaring a huge picture costs nothing before its
// pixels run out.
class AlphaPlane {
 public:
  // Pixels nothing is written to have alpha `fill`.
  AlphaPlane(uint32_t width, bool keep, uint8_t fill = 255) : width_(width), keep_(keep), fill_(fill) {}
  // Row y (0 the top row), `fill` where nothing was written; null when
  // alpha is not kept.
  uint8_t* Row(uint32_t y) {
    if (!keep_) return nullptr;
    const size_t end = (static_cast<size_t>(y) + 1) * width_;
    if (plane_.size() < end) plane_.resize(end, fill_);
    return &plane_[static_cast<size_t>(y) * width_];
  }
  // The plane of `height` rows (those never reached `fill`), for
  // TruePicture::SetAlphaPlane; empty when alpha is not kept.
  std::vector<uint8_t> Finish(uint32_t height) {
    if (keep_) plane_.resize(static_cast<size_t>(height) * width_, fill_);
    return std::move(plane_);
  }

 private:
  uint32_t width_;
  bool keep_;
  uint8_t fill_;
  std::vector<uint8_t> plane_;
};

// Why a pixel's palette index is refused: "a pixel uses colour I of a
// N-entry colour table".  The one wording of every reader.
std::string IndexRefusal(uint32_t index, size_t entries);

// The palette-index lookup of an indexed picture: the colour of each index,
// which entries the pixels use, and the refusal of an index beyond the
// table.  Colours are kept as blue, green, red, ready for the rows.
class PaletteLookup {
 public:
  PaletteLookup() = default;
  // Entries `colors`, each at alpha 255.
  explicit PaletteLookup(const std::vector<Rgb>& colors);
  // Entry `colors[i]` at straight alpha `alphas[i]` (`alphas` holds as many
  // as `colors`), flattened onto `background` once here.
  PaletteLookup(const std::vector<Rgb>& colors, const uint8_t* alphas, Rgb background);

  size_t entries() const { return used_.size(); }
  // Marks `index` used and writes its colour as blue, green, red at `bgr`;
  // false, writing nothing, for an index beyond the table (IndexRefusal
  // says why).  For readers inside a longjmp frame, which may not throw.
  bool Put(uint32_t index, uint8_t* bgr) {
    if (index >= used_.size()) return false;
    used_[index] = true;
    const uint8_t* c = &bgr_[3 * static_cast<size_t>(index)];
    bgr[0] = c[0];
    bgr[1] = c[1];
    bgr[2] = c[2];
    return true;
  }
  // The same, throwing the input error of file `name` for an index beyond
  // the table.
  void PutOrThrow(uint32_t index, uint8_t* bgr, const std::string& name);
  // Marks `index` used; throws as PutOrThrow.  For a reader whose pixel is
  // not the entry's colour (a GIF's transparent index).
  void Mark(uint32_t index, const std::string& name);
  // How many entries a pixel used.
  uint32_t UsedEntries() const;

 private:
  std::vector<uint8_t> bgr_;  // 3 bytes an entry
  std::vector<bool> used_;
};

}  // namespace formats

#endif  // FORMATS_PIXEL_CONVERT_H
