// The readers' pixel conversion (see pixel_convert.h).
#include "formats/pixel_convert.h"

#include <algorithm>

#include "formats/errors.h"

namespace formats {

// At alpha 128, a channel of 200 over 255 becomes (200 x 128 + 255 x 127 + 127) / 255 = 227. Alpha
// 0 gives the background and 255 the colour itself.
Rgb CompositeColor(Rgb color, uint32_t alpha, Rgb background) {
  return Rgb{Composite(color.red, alpha, background.red), Composite(color.green, alpha, background.green),
             Composite(color.blue, alpha, background.blue)};
}

void FlattenBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr) {
  for (uint32_t x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const uint32_t a = bgra[3];
    if (a == 255) {  // the common opaque pixel, whose compositing is the identity
      bgr[0] = bgra[0];
      bgr[1] = bgra[1];
      bgr[2] = bgra[2];
    } else {
      bgr[0] = Composite(bgra[0], a, background.blue);
      bgr[1] = Composite(bgra[1], a, background.green);
      bgr[2] = Composite(bgra[2], a, background.red);
    }
  }
}

// Opaque pixels need no branch of their own: at alpha 255 the background's share is 127 / 255,
// which is 0 in integers, and the colour stays as it was.
void FlattenPremultipliedBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr) {
  for (uint32_t x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const uint32_t a = bgra[3];
    bgr[0] = CompositePremultiplied(bgra[0], a, background.blue);
    bgr[1] = CompositePremultiplied(bgra[1], a, background.green);
    bgr[2] = CompositePremultiplied(bgra[2], a, background.red);
  }
}

// The background plays no part when alpha is kept; compositing is then left to whoever uses the
// plane.
void TakeBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr, uint8_t* alpha) {
  if (alpha == nullptr) {
    FlattenBgraRow(bgra, width, background, bgr);
    return;
  }
  for (uint32_t x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    bgr[0] = bgra[0];
    bgr[1] = bgra[1];
    bgr[2] = bgra[2];
    alpha[x] = bgra[3];
  }
}

void TakePremultipliedBgraRow(const uint8_t* bgra, uint32_t width, Rgb background, uint8_t* bgr,
                              uint8_t* alpha) {
  if (alpha == nullptr) {
    FlattenPremultipliedBgraRow(bgra, width, background, bgr);
    return;
  }
  for (uint32_t x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const uint32_t a = bgra[3];
    for (int c = 0; c < 3; ++c) {
      // A clear pixel is caught first, which avoids dividing by zero. Otherwise half of alpha is
      // added to round: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
      const uint32_t straight = a == 0 ? 0 : (bgra[c] * 255 + a / 2) / a;
      // A channel larger than its alpha would pass 255 and wrap in the cast: 130 at alpha 128
      // comes to 259.
      bgr[c] = static_cast<uint8_t>(straight > 255 ? 255 : straight);
    }
    alpha[x] = static_cast<uint8_t>(a);
  }
}

std::string IndexRefusal(uint32_t index, size_t entries) {
  return "a pixel uses colour " + std::to_string(index) + " of a " + std::to_string(entries) +
         "-entry colour table";
}

PaletteLookup::PaletteLookup(const std::vector<Rgb>& colors) : used_(colors.size(), false) {
  bgr_.reserve(3 * colors.size());
  for (const Rgb& c : colors) {
    bgr_.push_back(c.blue);
    bgr_.push_back(c.green);
    bgr_.push_back(c.red);
  }
}

// Compositing is paid once per entry instead of once per pixel, and Put then copies finished
// bytes. `alphas` is read up to colors.size() without a check.
PaletteLookup::PaletteLookup(const std::vector<Rgb>& colors, const uint8_t* alphas, Rgb background)
    : used_(colors.size(), false) {
  bgr_.reserve(3 * colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    const Rgb c = CompositeColor(colors[i], alphas[i], background);
    bgr_.push_back(c.blue);
    bgr_.push_back(c.green);
    bgr_.push_back(c.red);
  }
}

// Put writes nothing when it fails, so `bgr` is unchanged at the throw.
void PaletteLookup::PutOrThrow(uint32_t index, uint8_t* bgr, const std::string& name) {
  if (!Put(index, bgr)) throw InputError(name, IndexRefusal(index, used_.size()));
}

void PaletteLookup::Mark(uint32_t index, const std::string& name) {
  if (index >= used_.size()) throw InputError(name, IndexRefusal(index, used_.size()));
  used_[index] = true;
}

// Counts distinct entries, not pixels: indexes 3, 3 and 7 give 2.
uint32_t PaletteLookup::UsedEntries() const {
  return static_cast<uint32_t>(std::count(used_.begin(), used_.end(), true));
}

}  // namespace formats
