// Where error in a picture shows: a weight per pixel for the palette search.
//
// The eye sees a wrong shade on a smooth area or along a gradient at once
// and misses it inside texture and noise, which mask it; edges lie in
// between.  A palette chosen for squared error over every pixel alike
// spends colours on the noise of a busy area that nobody will see, and
// leaves the sky banded.  Counting each pixel by this weight in the
// histogram and in the rounds over the pixels moves those colours to where
// they show.
#ifndef PALETTE_IMPORTANCE_MAP_H
#define PALETTE_IMPORTANCE_MAP_H

#include <stddef.h>
#include <stdint.h>

#include "palette/palette.h"
#include "palette/work_memory.h"

namespace palette {

// The weights: kLeastWeight for the busiest texture, kMostWeight for a flat
// area or a smooth gradient.  Small whole numbers, so that weighted counts
// stay exact integers (moments of weight × pixels) and below kMaxPixels
// while the picture has at most kMaxWeightedPixels pixels.
constexpr uint8_t kLeastWeight = 1;
constexpr uint8_t kMostWeight = 16;
constexpr uint64_t kMaxWeightedPixels = kMaxPixels / kMostWeight;

// A weight for every pixel of a picture, row-major in the picture's row
// order: weights() + y * width is row y's.
class ImportanceMap {
 public:
  explicit ImportanceMap(WorkMemory* memory) : memory_(memory) {}
  ~ImportanceMap() { memory_->Release(weights_, size_); }
  ImportanceMap(const ImportanceMap&) = delete;
  ImportanceMap& operator=(const ImportanceMap&) = delete;

  // Measures `picture`, 3 (blue, green, red) or 4 (blue, green, red,
  // alpha) bytes a pixel, in bands on up to `threads` threads; the weights
  // are the same for every thread count, since each depends on the
  // picture's pixels alone.  kNoMemory, or kBadArgument for a picture of
  // more than kMaxWeightedPixels pixels (its weighted counts would not be
  // exact).  An empty picture gets an empty map.
  Result Measure(const uint8_t* first_row, ptrdiff_t stride, uint32_t width, uint32_t height,
                 int bytes_per_pixel, int threads);

  const uint8_t* weights() const { return weights_; }
  const uint8_t* Row(uint32_t y) const { return weights_ + size_t{width_} * y; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  WorkMemory* memory_;
  uint8_t* weights_ = nullptr;
  size_t size_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// The weight a pixel gets for the local activity `activity`: the mean over
// its neighbourhood of the summed absolute second differences of its
// channels (0 on a flat area or a straight gradient).  Falls from
// kMostWeight to kLeastWeight as the activity grows; exposed for the tests.
uint8_t WeightOfActivity(uint32_t activity);

}  // namespace palette

#endif  // PALETTE_IMPORTANCE_MAP_H
