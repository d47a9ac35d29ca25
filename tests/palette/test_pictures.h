// The one way the palette tests build pictures and judge results: a raster
// of 24-bit rows with padding, either way up, and plain brute-force
// references (nearest entry, mapping error) to hold the library to.  Tested
// on its own in test_pictures_test.cc.
#ifndef TESTS_PALETTE_TEST_PICTURES_H
#define TESTS_PALETTE_TEST_PICTURES_H

#include <stdint.h>

#include <vector>

#include "palette/palette.h"
#include "tova32/tova32.h"

namespace palette_test {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb& o) const {
    return red == o.red && green == o.green && blue == o.blue;
  }
  bool operator<(const Rgb& o) const {
    if (red != o.red) return red < o.red;
    if (green != o.green) return green < o.green;
    return blue < o.blue;
  }
};

// Pixels stored as a DIB stores them: blue, green, red, each row padded to
// a multiple of four bytes plus `extra` bytes.  With `bottom_up`, row 0 is
// the last row in memory and View() walks up with a negative stride.
class Raster {
 public:
  Raster(uint32_t width, uint32_t height, Rgb fill = Rgb(), uint32_t extra = 0,
         bool bottom_up = false);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  void Set(uint32_t x, uint32_t y, const Rgb& c);
  Rgb Get(uint32_t x, uint32_t y) const;
  palette::Picture View() const;
  // The same pixels laid out another way.
  Raster Relaid(uint32_t extra, bool bottom_up) const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t stride() const { return stride_; }

 private:
  size_t Offset(uint32_t x, uint32_t y) const;
  uint32_t width_, height_;
  size_t stride_;
  bool bottom_up_;
  std::vector<uint8_t> bytes_;
};

// Smooth gradients with some texture, the same for the same arguments.
Raster PhotoLike(uint32_t width, uint32_t height, uint32_t variant = 1);
// Uniform random colours.
Raster Noise(uint32_t width, uint32_t height, uint32_t variant = 1);
// Each pixel one of `colours`, chosen at random; every colour is used at
// least once when there are at least as many pixels as colours.
Raster Scatter(uint32_t width, uint32_t height, const std::vector<Rgb>& colours,
               uint32_t variant = 1);
// `count` distinct random colours.
std::vector<Rgb> DistinctRandomColours(int count, uint32_t variant);

std::vector<Rgb> DistinctColours(const Raster& raster);  // sorted
EnginePalette MakePalette(const std::vector<Rgb>& colours);
std::vector<Rgb> EntriesOf(const EnginePalette& palette);

// The nearest entry by squared RGB distance, the lowest index on a tie.
int NearestByBruteForce(const std::vector<Rgb>& palette, const Rgb& c);
// The sum over all pixels of the squared distance to the nearest entry.
uint64_t MappingError(const Raster& raster, const std::vector<Rgb>& palette);

// A grey, and a colour.
Rgb Grey(int v);
Rgb Colour(int r, int g, int b);

// Index rows as a diffusion's row sink (palette::RowSink, Keep) receives
// them, with a check that they come in order and whole.
struct Output {
  uint32_t width = 0;  // set before the call
  std::vector<uint8_t> indices;
  uint32_t next_row = 0;
  bool in_order = true;
};
void Keep(void* user, uint32_t y, const uint8_t* indices, uint32_t width);

// True when three engine jobs can be opened at once, that is, when no job
// was left open.
bool NoEngineJobOpen();

}  // namespace palette_test

#endif  // TESTS_PALETTE_TEST_PICTURES_H
