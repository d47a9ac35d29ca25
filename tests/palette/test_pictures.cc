// The palette tests' pictures and references.
#include "tests/palette/test_pictures.h"

#include <algorithm>
#include <random>
#include <set>

namespace palette_test {

// Rows are rounded up to four bytes before `extra` is added: width 61 with 2 extra gives 183, then
// 184, then a stride of 186. `bytes_` is sized from `stride_`, so `stride_` must stay declared
// before it in the class.
Raster::Raster(uint32_t width, uint32_t height, Rgb fill, uint32_t extra, bool bottom_up)
    : width_(width),
      height_(height),
      stride_(((size_t{3} * width + 3) & ~size_t{3}) + extra),
      bottom_up_(bottom_up),
      // Padding holds a value no pixel test expects, so that a reader
      // wandering into it shows up.
      bytes_(stride_ * height, 0xA5) {
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) Set(x, y, fill);
  }
}

// There is no bounds check; x and y must lie inside the raster. In a bottom-up raster of 40 rows,
// row 0 is stored as row 39.
size_t Raster::Offset(uint32_t x, uint32_t y) const {
  const size_t stored_row = bottom_up_ ? height_ - 1 - y : y;
  return stored_row * stride_ + size_t{3} * x;
}

void Raster::Set(uint32_t x, uint32_t y, const Rgb& c) {
  uint8_t* p = &bytes_[Offset(x, y)];
  // The casts keep only the low eight bits, so 256 would be stored as 0; callers keep channels
  // within 0..255.
  p[0] = static_cast<uint8_t>(c.blue);
  p[1] = static_cast<uint8_t>(c.green);
  p[2] = static_cast<uint8_t>(c.red);
}

Rgb Raster::Get(uint32_t x, uint32_t y) const {
  const uint8_t* p = &bytes_[Offset(x, y)];
  Rgb c;
  c.blue = p[0];
  c.green = p[1];
  c.red = p[2];
  return c;
}

// The view points into `bytes_` and owns nothing, so the raster must outlive it.
palette::Picture Raster::View() const {
  palette::Picture view;
  view.width = width_;
  view.height = height_;
  // With no rows, a bottom-up Offset(0, 0) would wrap round to a huge row number, so the start of
  // the buffer is used instead.
  if (height_ == 0) {
    view.first_row = bytes_.data();
    view.stride = static_cast<ptrdiff_t>(stride_);
    return view;
  }
  view.first_row = bytes_.data() + Offset(0, 0);
  // The stride is made signed before it is negated; negating the unsigned value would wrap.
  view.stride = bottom_up_ ? -static_cast<ptrdiff_t>(stride_) : static_cast<ptrdiff_t>(stride_);
  return view;
}

Raster Raster::Relaid(uint32_t extra, bool bottom_up) const {
  Raster copy(width_, height_, Rgb(), extra, bottom_up);
  for (uint32_t y = 0; y < height_; ++y) {
    for (uint32_t x = 0; x < width_; ++x) copy.Set(x, y, Get(x, y));
  }
  return copy;
}

Raster PhotoLike(uint32_t width, uint32_t height, uint32_t variant) {
  Raster r(width, height);
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Scales the position to 0..255 across the picture; a picture one pixel wide divides by 1
      // instead of 0.
      const int fx = static_cast<int>(x * 255 / (width > 1 ? width - 1 : 1));
      const int fy = static_cast<int>(y * 255 / (height > 1 ? height - 1 : 1));
      Rgb c;
      // The channels draw grain from one generator in the order red, green, blue, so reordering
      // these lines changes every picture.
      c.red = std::clamp((fx * 3 + fy) / 4 + grain(random), 0, 255);
      c.green = std::clamp(((fx * fy) / 255 + static_cast<int>(variant * 37 % 64)) + grain(random), 0, 255);
      c.blue = std::clamp(255 - (fx + 2 * fy) / 3 + grain(random), 0, 255);
      r.Set(x, y, c);
    }
  }
  return r;
}

Raster Noise(uint32_t width, uint32_t height, uint32_t variant) {
  Raster r(width, height);
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> channel(0, 255);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      Rgb c;
      c.red = channel(random);
      c.green = channel(random);
      c.blue = channel(random);
      r.Set(x, y, c);
    }
  }
  return r;
}

Raster Scatter(uint32_t width, uint32_t height, const std::vector<Rgb>& colours,
               uint32_t variant) {
  Raster r(width, height);
  std::mt19937 random(variant);
  std::vector<size_t> order(size_t{width} * height);
  // Dealing the colours out in turn before shuffling keeps their counts within one of each other:
  // 10 pixels over 4 colours give 3, 3, 2 and 2. `colours` must not be empty if there are pixels
  // to fill.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i % colours.size();
  std::shuffle(order.begin(), order.end(), random);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) r.Set(x, y, colours[order[size_t{y} * width + x]]);
  }
  return r;
}

std::vector<Rgb> DistinctRandomColours(int count, uint32_t variant) {
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> channel(0, 255);
  std::set<Rgb> seen;
  std::vector<Rgb> out;
  while (static_cast<int>(out.size()) < count) {
    Rgb c;
    c.red = channel(random);
    c.green = channel(random);
    c.blue = channel(random);
    // A repeated colour is drawn again, so `count` must not exceed the 2^24 possible colours. The
    // result keeps the order of drawing, so a shorter list with the same variant is a prefix of a
    // longer one.
    if (seen.insert(c).second) out.push_back(c);
  }
  return out;
}

std::vector<Rgb> DistinctColours(const Raster& raster) {
  std::set<Rgb> seen;
  for (uint32_t y = 0; y < raster.height(); ++y) {
    for (uint32_t x = 0; x < raster.width(); ++x) seen.insert(raster.Get(x, y));
  }
  return std::vector<Rgb>(seen.begin(), seen.end());
}

EnginePalette MakePalette(const std::vector<Rgb>& colours) {
  EnginePalette p = {};
  // The count is stored as given even when it exceeds ENGINE_MAX_ENTRIES, while the copy stops at
  // the array's end. Entries not filled stay zero.
  p.count = static_cast<int32_t>(colours.size());
  for (size_t i = 0; i < colours.size() && i < ENGINE_MAX_ENTRIES; ++i) {
    p.entries[i].red = static_cast<uint8_t>(colours[i].red);
    p.entries[i].green = static_cast<uint8_t>(colours[i].green);
    p.entries[i].blue = static_cast<uint8_t>(colours[i].blue);
  }
  return p;
}

std::vector<Rgb> EntriesOf(const EnginePalette& palette) {
  std::vector<Rgb> out;
  // Bounded by the array as well as by `count`, so a palette with an overstated count can still be
  // read.
  for (int i = 0; i < palette.count && i < ENGINE_MAX_ENTRIES; ++i) {
    Rgb c;
    c.red = palette.entries[i].red;
    c.green = palette.entries[i].green;
    c.blue = palette.entries[i].blue;
    out.push_back(c);
  }
  return out;
}

int NearestByBruteForce(const std::vector<Rgb>& palette, const Rgb& c) {
  int best = 0;
  long best_distance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    const long dr = palette[i].red - c.red;
    const long dg = palette[i].green - c.green;
    const long db = palette[i].blue - c.blue;
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index on a tie: grey 64 between greys 0 and 128 maps
    // to 0. An empty palette also returns 0, so callers that index with the result need at least
    // one entry.
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

uint64_t MappingError(const Raster& raster, const std::vector<Rgb>& palette) {
  // One pixel can add up to 3 * 255 * 255 = 195075, so 32 bits could overflow after about 22,000
  // pixels.
  uint64_t total = 0;
  for (uint32_t y = 0; y < raster.height(); ++y) {
    for (uint32_t x = 0; x < raster.width(); ++x) {
      const Rgb c = raster.Get(x, y);
      const Rgb& e = palette[NearestByBruteForce(palette, c)];
      const int64_t dr = e.red - c.red, dg = e.green - c.green, db = e.blue - c.blue;
      total += static_cast<uint64_t>(dr * dr + dg * dg + db * db);
    }
  }
  return total;
}

Rgb Grey(int v) {
  Rgb c;
  c.red = c.green = c.blue = v;
  return c;
}

Rgb Colour(int r, int g, int b) {
  Rgb c;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

void Keep(void* user, uint32_t y, const uint8_t* indices, uint32_t width) {
  Output* out = static_cast<Output*>(user);
  // Once false, the flag stays false. The row is appended even when the check fails, and its
  // indices are copied, so the sender may reuse its buffer.
  out->in_order = out->in_order && y == out->next_row && width == out->width;
  ++out->next_row;
  out->indices.insert(out->indices.end(), indices, indices + width);
}

bool NoEngineJobOpen() {
  const EngineColorSpec spec = {20, 8, 0, 255, 0, 255, 0, 255, 0, 0};
  const EnginePalette palette = MakePalette({Rgb()});
  EngineHandle jobs[ENGINE_MAX_JOBS] = {};
  bool all = true;
  // The open stands left of `&&` so that it runs for every slot even after a failure.
  for (EngineHandle& job : jobs) all = EngineOpen(&spec, &spec, &palette, &job) == ENGINE_OK && all;
  // The probe must release its own jobs, or the next call would find the slots taken.
  for (EngineHandle job : jobs) EngineClose(job);
  return all;
}

}  // namespace palette_test
