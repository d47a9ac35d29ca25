// The importance map: how much each pixel's error shows.
//
// What: for every pixel the sum over its channels of the absolute second
// differences along the row and along the column, |2p - left - right| +
// |2p - up - down| (0 on a flat area and on a straight gradient, large on
// noise, texture and edges).  Two measures of the neighbourhood follow:
// the mean of those sums over the 5 x 5 pixels around it (every kind of
// activity), and the mean over the same 5 x 5 of their 3 x 3 minimum, an
// erosion that wipes out the thin lines of an edge and keeps what is busy
// everywhere (texture, noise).  The activity is the eroded mean plus a
// quarter of the plain one, so a lone edge counts for about a quarter of
// what texture of the same strength counts for, and the weight falls from
// kMostWeight to kLeastWeight with it (WeightOfActivity).
//
// Why this way: the eye's masking is local and grows with contrast nearby;
// second differences leave gradients alone, where banding shows most, and
// the erosion tells a busy area from the edge of a flat one without a
// second pass of any other kind.  Whole numbers throughout, so the map is
// the same bytes on every build; the picture is measured in bands of rows,
// each band reading the rows around it from the picture itself, so the
// map is the same for every thread count.  Beyond the picture's border the
// nearest pixel stands in.
//
// Rejected: a gradient magnitude (it weighs gradients down, where error
// shows most); a variance over a window (the same, and costlier); a
// Gaussian blur of the measure (the box means do the work in whole numbers
// at a tenth of the cost); floating point (results could differ between
// builds).
#include "palette/importance_map.h"

#include <atomic>

#include "palette/threaded.h"
#include "parallel/pieces.h"

namespace palette {
namespace {

// Half the sides of the windows: the erosion's 3 x 3, the means' 5 x 5.
constexpr int kErosionReach = 1;
constexpr int kMeanReach = 2;
// Rows of second differences a band needs beyond its own.
constexpr int kBandReach = kErosionReach + kMeanReach;
// The activity at which a pixel's weight is half way between the two ends.
constexpr uint32_t kHalfWeightActivity = 8;

uint32_t Clamp(int64_t v, uint32_t size) {
  return v < 0 ? 0 : v >= size ? size - 1 : static_cast<uint32_t>(v);
}

// The channel values a pixel is measured by: blue, green, red, and with
// alpha the colour premultiplied and the alpha, so that a clear pixel's
// colour, which shows nothing, is not taken for texture.
struct Reader {
  const uint8_t* first_row;
  ptrdiff_t stride;
  int bytes;

  void Values(uint32_t x, uint32_t y, int* v) const {
    const uint8_t* p = first_row + static_cast<ptrdiff_t>(y) * stride + size_t(bytes) * x;
    if (bytes == 3) {
      v[0] = p[0];
      v[1] = p[1];
      v[2] = p[2];
      v[3] = 0;
      return;
    }
    const int a = p[3];
    for (int c = 0; c < 3; ++c) v[c] = (p[c] * a + 127) / 255;
    v[3] = a;
  }
};

// Row y's second-difference sums into `out` (width entries).
void SecondDifferences(const Reader& reader, uint32_t width, uint32_t height, uint32_t y,
                       uint16_t* out) {
  const uint32_t up = Clamp(int64_t{y} - 1, height);
  const uint32_t down = Clamp(int64_t{y} + 1, height);
  for (uint32_t x = 0; x < width; ++x) {
    int p[4], l[4], r[4], u[4], d[4];
    reader.Values(x, y, p);
    reader.Values(Clamp(int64_t{x} - 1, width), y, l);
    reader.Values(Clamp(int64_t{x} + 1, width), y, r);
    reader.Values(x, up, u);
    reader.Values(x, down, d);
    int sum = 0;
    for (int c = 0; c < 4; ++c) {
      const int h = 2 * p[c] - l[c] - r[c];
      const int v = 2 * p[c] - u[c] - d[c];
      sum += (h < 0 ? -h : h) + (v < 0 ? -v : v);
    }
    out[x] = static_cast<uint16_t>(sum);  // at most 4 x 2 x 510
  }
}

// One band's work space: the second differences and their erosion for the
// band's rows and the rows around it that its windows reach.
struct BandRows {
  uint32_t first = 0;  // the picture row of the first kept row
  uint32_t count = 0;
  uint16_t* diff = nullptr;
  uint16_t* eroded = nullptr;
};

const uint16_t* RowOf(const uint16_t* rows, const BandRows& band, uint32_t width, uint32_t y) {
  return rows + size_t{width} * (y - band.first);
}

// The weights of rows [y0, y1) from the band's rows.
void WeighRows(const BandRows& band, uint32_t width, uint32_t height, uint32_t y0, uint32_t y1,
               uint32_t* column_diff, uint32_t* column_eroded, uint8_t* weights) {
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = 0; x < width; ++x) column_diff[x] = column_eroded[x] = 0;
    for (int dy = -kMeanReach; dy <= kMeanReach; ++dy) {
      const uint32_t row = Clamp(int64_t{y} + dy, height);
      const uint16_t* d = RowOf(band.diff, band, width, row);
      const uint16_t* e = RowOf(band.eroded, band, width, row);
      for (uint32_t x = 0; x < width; ++x) {
        column_diff[x] += d[x];
        column_eroded[x] += e[x];
      }
    }
    uint8_t* out = weights + size_t{width} * y;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t all = 0, busy = 0;
      for (int dx = -kMeanReach; dx <= kMeanReach; ++dx) {
        const uint32_t at = Clamp(int64_t{x} + dx, width);
        all += column_diff[at];
        busy += column_eroded[at];
      }
      constexpr uint32_t kWindow = (2 * kMeanReach + 1) * (2 * kMeanReach + 1);
      out[x] = WeightOfActivity((4 * busy + all) / (4 * kWindow));
    }
  }
}

// The eroded row y (the 3 x 3 minimum of the second differences).
void Erode(const BandRows& band, uint32_t width, uint32_t height, uint32_t y, uint16_t* out) {
  for (uint32_t x = 0; x < width; ++x) out[x] = UINT16_MAX;
  for (int dy = -kErosionReach; dy <= kErosionReach; ++dy) {
    const uint16_t* d = RowOf(band.diff, band, width, Clamp(int64_t{y} + dy, height));
    for (uint32_t x = 0; x < width; ++x) {
      for (int dx = -kErosionReach; dx <= kErosionReach; ++dx) {
        const uint16_t v = d[Clamp(int64_t{x} + dx, width)];
        if (v < out[x]) out[x] = v;
      }
    }
  }
}

}  // namespace

uint8_t WeightOfActivity(uint32_t activity) {
  // kLeastWeight + span * h / (h + activity), rounded: kMostWeight at 0,
  // half way at kHalfWeightActivity, towards kLeastWeight beyond.
  constexpr uint32_t span = kMostWeight - kLeastWeight;
  const uint64_t h = kHalfWeightActivity;
  const uint64_t num = 2 * span * h + (h + activity);
  return static_cast<uint8_t>(kLeastWeight + num / (2 * (h + activity)));
}

Result ImportanceMap::Measure(const uint8_t* first_row, ptrdiff_t stride, uint32_t width,
                              uint32_t height, int bytes_per_pixel, int threads) {
  const uint64_t pixels = uint64_t{width} * height;
  if (pixels > kMaxWeightedPixels) return Outcome(Status::kBadArgument);
  memory_->Release(weights_, size_);
  weights_ = nullptr;
  size_ = 0;
  width_ = width;
  height_ = height;
  if (pixels == 0) return Result();
  weights_ = memory_->Allocate<uint8_t>(static_cast<size_t>(pixels));
  if (weights_ == nullptr) return Outcome(Status::kNoMemory);
  size_ = static_cast<size_t>(pixels);

  const Reader reader = {first_row, stride, bytes_per_pixel};
  const uint32_t rows = parallel::RowsPerPiece(width, kPiecePixels);
  const uint32_t pieces = parallel::PieceCount(height, rows);
  std::atomic<bool> short_of_memory{false};
  auto body = [&](int, uint32_t piece) {
    const uint32_t y0 = piece * rows;
    const uint32_t y1 = height - y0 < rows ? height : y0 + rows;
    BandRows band;
    band.first = Clamp(int64_t{y0} - kBandReach, height);
    band.count = Clamp(int64_t{y1} - 1 + kBandReach, height) + 1 - band.first;
    const size_t cells = size_t{width} * band.count;
    band.diff = memory_->Allocate<uint16_t>(cells);
    band.eroded = memory_->Allocate<uint16_t>(cells);
    uint32_t* columns = memory_->Allocate<uint32_t>(size_t{2} * width);
    const bool made = band.diff != nullptr && band.eroded != nullptr && columns != nullptr;
    if (made) {
      for (uint32_t y = band.first; y < band.first + band.count; ++y) {
        SecondDifferences(reader, width, height, y, band.diff + size_t{width} * (y - band.first));
      }
      // Erosion for every row the means reach; its own reach stays inside
      // the kept rows, or is clamped to the picture as the whole would be.
      const uint32_t e0 = Clamp(int64_t{y0} - kMeanReach, height);
      const uint32_t e1 = Clamp(int64_t{y1} - 1 + kMeanReach, height) + 1;
      for (uint32_t y = e0; y < e1; ++y) {
        Erode(band, width, height, y, band.eroded + size_t{width} * (y - band.first));
      }
      WeighRows(band, width, height, y0, y1, columns, columns + width, weights_);
    }
    memory_->Release(band.diff, cells);
    memory_->Release(band.eroded, cells);
    memory_->Release(columns, size_t{2} * width);
    if (!made) {
      short_of_memory.store(true);
      return parallel::Step::kStop;
    }
    return parallel::Step::kNext;
  };
  auto tick = [](uint32_t) { return false; };
  const parallel::Outcome outcome = parallel::ForEachPiece(threads, pieces, body, tick);
  if (outcome != parallel::Outcome::kDone || short_of_memory.load()) return Outcome(Status::kNoMemory);
  return Result();
}

}  // namespace palette
