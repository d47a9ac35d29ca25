// The animation's palette sample: the pixels appended, in order, row after
// row of 4096, the last row filled up with the first pixels again; fewer
// than a row make one row of just them.  Held against the layout built
// here pixel by pixel, for counts around the row's length, room far beyond
// the count (the rows never reached stay out of the picture), appends that
// cross rows, and room too small (what does not fit is dropped).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tool/palette_sample.h"

namespace tool_test {
namespace {

// A colour of its own for every pixel of the cases (no period of a row).
formats::Rgb Pixel(size_t i) {
  const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  return formats::Rgb{static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 8)};
}

TEST(PaletteSample, PixelsRowAfterRowLastRowFilledFromTheFirst) {
  struct Case {
    const char* name;
    size_t count;  // pixels appended
    uint64_t most;  // the room asked for (whole rows of it are taken)
    size_t piece;  // pixels an Append
  };
  const Case kCases[] = {
      {"none", 0, 100, 1},
      {"one", 1, 1, 1},
      {"less than a row", 4095, 9000, 1000},
      {"one row exactly", 4096, 4096, 4096},
      {"a row and one", 4097, 4097, 3},
      {"rows and a part, far more room", 3 * 4096 + 5, 100000, 777},
      {"rows exactly, pieces crossing them", 5 * 4096, 5 * 4096, 5000},
      {"room too small", 5000, 4000, 999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool::PaletteSample sample(c.most);
    std::vector<uint8_t> bgr;
    for (size_t i = 0; i < c.count; ++i) {
      const formats::Rgb p = Pixel(i);
      bgr.insert(bgr.end(), {p.blue, p.green, p.red});
    }
    for (size_t at = 0; at < c.count; at += c.piece)
      sample.Append(bgr.data() + 3 * at, std::min(c.piece, c.count - at));
    const size_t room = static_cast<size_t>(std::max<uint64_t>(1, (c.most + 4095) / 4096)) * 4096;
    const size_t kept = std::min(c.count, room);
    EXPECT_EQ(sample.size(), kept);
    const formats::TruePicture picture = sample.Finish();
    if (kept == 0) {
      EXPECT_TRUE(picture.empty());
      continue;
    }
    const uint32_t width = kept < tool::kSampleWidth ? static_cast<uint32_t>(kept) : tool::kSampleWidth;
    ASSERT_EQ(picture.width(), width);
    ASSERT_EQ(picture.height(), (kept + width - 1) / width);
    for (uint32_t y = 0; y < picture.height(); ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        ASSERT_EQ(picture.At(x, y), Pixel(i < kept ? i : i - kept)) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace tool_test
