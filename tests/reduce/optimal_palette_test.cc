// ZeDadavaOptimalPalette_CB through its entry point (natively, and through
// the DLL's ordinal under Wine): exact colours for pictures with few enough
// of them, the least-squares colour of a two-colour picture, the source
// checks and argument refusals, progress and cancel, and a record that is
// left as it was on every status but success.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "include/zadir32e.h"
#include "tests/support/dib_builder.h"
#include "tests/support/request.h"

namespace {

using request::ChosenPalette;
using request::kUntouchedByte;

std::tuple<int, int, int> Key(const dib::Rgb& c) { return {c.red, c.green, c.blue}; }

// A picture whose pixels cycle through `colours` in raster order.
dib::Picture Cycling(uint32_t width, uint32_t height, const std::vector<dib::Rgb>& colours) {
  dib::Picture picture(width, height);
  size_t i = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) picture.at(x, y) = colours[i++ % colours.size()];
  return picture;
}

// `n` distinct colours spread over the cube.
std::vector<dib::Rgb> Spread(int n) {
  std::vector<dib::Rgb> colours;
  for (int i = 0; i < n; ++i)
    colours.push_back({static_cast<uint8_t>(i * 97 % 256), static_cast<uint8_t>(i * 31 % 256),
                       static_cast<uint8_t>(255 - i)});
  return colours;
}

void ExpectUntouched(const ChosenPalette& answer) {
  EXPECT_TRUE(std::all_of(answer.record.begin(), answer.record.end(),
                          [](uint8_t b) { return b == kUntouchedByte; }))
      << "the caller's record was written";
}

// The entries past the count are zeros; the counted ones ascend by red,
// green, blue, each colour once.
void ExpectWellFormed(const ChosenPalette& answer) {
  const int count = answer.count();
  ASSERT_GE(count, 0);
  ASSERT_LE(count, 256);
  for (int i = 1; i < count; ++i)
    EXPECT_LT(Key(answer.Entry(i - 1)), Key(answer.Entry(i))) << "entry " << i;
  for (size_t b = 4 + 4 * static_cast<size_t>(count); b < answer.record.size(); ++b)
    ASSERT_EQ(answer.record[b], 0) << "byte " << b << " past the count";
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(answer.record[4 + 4 * static_cast<size_t>(i) + 3], 0) << "reserved byte of " << i;
}

TEST(OptimalPalette, FewEnoughColoursComeBackExactly) {
  dib::Layout core;
  core.header_size = 12;
  dib::Layout v5;
  v5.header_size = 124;
  dib::Layout top_down;
  top_down.top_down = true;
  dib::Layout table;
  table.clr_used = 5;
  table.table_entries = 5;
  struct Case {
    const char* name;
    uint32_t width, height;
    int distinct;
    WORD asked;
    dib::Layout layout;
  };
  const Case kCases[] = {
      {"one colour, one asked", 5, 3, 1, 1, {}},
      {"two colours, two asked", 7, 2, 2, 2, {}},
      {"five colours, 256 asked", 9, 4, 5, 256, {}},
      {"sixteen colours, sixteen asked", 16, 3, 16, 16, {}},
      {"every entry used: 256 colours, 256 asked", 32, 16, 256, 256, {}},
      {"100 colours, 101 asked", 25, 8, 100, 101, {}},
      {"a core header", 6, 5, 3, 4, core},
      {"a V5 header", 6, 5, 3, 3, v5},
      {"top-down rows", 6, 5, 4, 8, top_down},
      {"a colour table before the pixels", 6, 5, 4, 8, table},
      {"wider than the engine maps at once", 16385, 1, 3, 3, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<dib::Rgb> colours = Spread(c.distinct);
    const ChosenPalette answer =
        request::Choose(dib::DibBytes(Cycling(c.width, c.height, colours), c.layout), c.asked);
    ASSERT_EQ(answer.status, RDE_OK);
    ASSERT_EQ(answer.count(), c.distinct);
    ExpectWellFormed(answer);
    std::set<std::tuple<int, int, int>> want, got;
    for (const dib::Rgb& colour : colours) want.insert(Key(colour));
    for (int i = 0; i < answer.count(); ++i) got.insert(Key(answer.Entry(i)));
    EXPECT_EQ(got, want);
  }
}

TEST(OptimalPalette, TwoColourPicture) {
  // Per channel the squared error of a single colour is least at the mean of
  // the pixels, and among whole values at the mean rounded: 3 pixels of
  // (0, 40, 200) and 1 of (255, 80, 0) give means (63.75, 50, 150).
  const dib::Rgb a = {0, 40, 200}, b = {255, 80, 0};
  const dib::Picture picture = Cycling(8, 4, {a, a, a, b});
  struct Case {
    WORD asked;
    std::vector<dib::Rgb> want;
  };
  const Case kCases[] = {
      {1, {{64, 50, 150}}},
      {2, {a, b}},
      {3, {a, b}},
      {256, {a, b}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.asked << " asked");
    const ChosenPalette answer = request::Choose(dib::DibBytes(picture), c.asked);
    ASSERT_EQ(answer.status, RDE_OK);
    ExpectWellFormed(answer);
    ASSERT_EQ(answer.count(), static_cast<int32_t>(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(answer.Entry(static_cast<int>(i)), c.want[i]) << "entry " << i;
  }
}

TEST(OptimalPalette, FewerColoursThanThePictureHas) {
  // Four tight clusters and four colours asked: one entry inside each
  // cluster's bounds.  A photograph: as many entries as asked.
  const dib::Rgb centres[4] = {{20, 20, 20}, {230, 30, 40}, {40, 200, 60}, {90, 80, 240}};
  dib::Picture clusters(24, 12);
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 24; ++x) {
      const dib::Rgb& c = centres[(x + y) % 4];
      const int d = static_cast<int>((x * 7 + y * 3) % 9) - 4;
      clusters.at(x, y) = {static_cast<uint8_t>(c.red + d), static_cast<uint8_t>(c.green - d),
                           static_cast<uint8_t>(c.blue + d)};
    }
  ChosenPalette answer = request::Choose(dib::DibBytes(clusters), 4);
  ASSERT_EQ(answer.status, RDE_OK);
  ExpectWellFormed(answer);
  ASSERT_EQ(answer.count(), 4);
  for (const dib::Rgb& c : centres) {
    int inside = 0;
    for (int i = 0; i < 4; ++i) {
      const dib::Rgb e = answer.Entry(i);
      if (std::abs(e.red - c.red) <= 4 && std::abs(e.green - c.green) <= 4 &&
          std::abs(e.blue - c.blue) <= 4)
        ++inside;
    }
    EXPECT_EQ(inside, 1) << "cluster at " << int(c.red) << "," << int(c.green) << "," << int(c.blue);
  }

  for (WORD asked : {WORD{1}, WORD{16}, WORD{64}, WORD{256}}) {
    SCOPED_TRACE(testing::Message() << asked << " asked of a photograph");
    answer = request::Choose(dib::DibBytes(dib::PhotoLike(40, 30, 2)), asked);
    ASSERT_EQ(answer.status, RDE_OK);
    ExpectWellFormed(answer);
    EXPECT_EQ(answer.count(), asked);
  }
}

TEST(OptimalPalette, TheSamePictureGivesTheSameRecord) {
  const std::vector<uint8_t> bytes = dib::DibBytes(dib::Noise(61, 23, 4));
  const ChosenPalette first = request::Choose(bytes, 37);
  const ChosenPalette second = request::Choose(bytes, 37);
  ASSERT_EQ(first.status, RDE_OK);
  EXPECT_EQ(first.record, second.record);
}

TEST(OptimalPalette, RefusalsLeaveTheRecordAsItWas) {
  const dib::Picture picture = dib::PhotoLike(6, 4);
  dib::Layout eight_bit;
  eight_bit.bit_count = 8;
  dib::Layout short_block;
  short_block.size_adjust = -1;
  struct Case {
    const char* name;
    std::vector<uint8_t> source;  // empty: a null handle
    WORD asked;
    bool with_record;
    StatusCode status;
  };
  const std::vector<uint8_t> valid = dib::DibBytes(picture);
  const Case kCases[] = {
      {"null source", {}, 16, true, RDE_BAD_DIB},
      {"null source and no colours", {}, 0, true, RDE_BAD_DIB},
      {"8-bit source", dib::DibBytes(picture, eight_bit), 16, true, RDE_NOT_24BIT},
      {"block short by a byte", dib::DibBytes(picture, short_block), 16, true, RDE_BAD_DIB},
      {"header only", std::vector<uint8_t>(valid.begin(), valid.begin() + 40), 16, true, RDE_BAD_DIB},
      {"no colours asked", valid, 0, true, RDE_BAD_METHOD},
      {"257 asked", valid, 257, true, RDE_BAD_METHOD},
      {"65535 asked", valid, 65535, true, RDE_BAD_METHOD},
      {"no record", valid, 16, false, RDE_BAD_METHOD},
      {"no colours asked of an 8-bit source", dib::DibBytes(picture, eight_bit), 0, true,
       RDE_BAD_METHOD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ChosenPalette answer =
        request::Choose(c.source, c.asked, nullptr, c.with_record, c.source.empty());
    EXPECT_EQ(answer.status, c.status);
    ExpectUntouched(answer);
  }
}

TEST(OptimalPalette, PicturesWithoutPixels) {
  struct Case {
    const char* name;
    uint32_t width, height;
  };
  const Case kCases[] = {{"no rows", 7, 0}, {"no columns", 0, 5}, {"neither", 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    request::ProgressLog log;
    ReductCallback hook = log.Hook();
    const ChosenPalette answer = request::Choose(dib::DibBytes(dib::Picture(c.width, c.height)), 8, &hook);
    ASSERT_EQ(answer.status, RDE_OK);
    EXPECT_EQ(answer.count(), 0);
    ExpectWellFormed(answer);
  }
}

TEST(OptimalPalette, ProgressOnlyGrowsAndCancelStopsAtOnce) {
  const std::vector<uint8_t> bytes = dib::DibBytes(dib::PhotoLike(48, 40, 5));
  request::ProgressLog full;
  full.expected_user = 0;
  ReductCallback hook = full.Hook();
  const ChosenPalette done = request::Choose(bytes, 32, &hook);
  ASSERT_EQ(done.status, RDE_OK);
  ASSERT_FALSE(full.percentages.empty());
  EXPECT_GE(full.percentages.front(), 1u);
  EXPECT_LE(full.percentages.back(), 100u);
  for (size_t i = 1; i < full.percentages.size(); ++i)
    EXPECT_GT(full.percentages[i], full.percentages[i - 1]);
  for (LONG a : full.middle_args) EXPECT_EQ(a, 1);

  // A hook without a procedure is no hook.
  ReductCallback silent = {0, nullptr};
  EXPECT_EQ(request::Choose(bytes, 32, &silent).record, done.record);

  struct Case {
    const char* name;
    int cancel_at;  // the report answered
    LONG reply;
    StatusCode status;
  };
  std::vector<Case> cases = {{"reply 2 goes on", 1, 2, RDE_OK}, {"reply -1 goes on", 1, -1, RDE_OK}};
  const int reports = static_cast<int>(full.percentages.size());
  static std::vector<std::string> names;
  names.reserve(static_cast<size_t>(reports));
  for (int at = 1; at <= reports; ++at) {
    names.push_back("cancel at report " + std::to_string(at));
    cases.push_back({names.back().c_str(), at, 1, RDE_CANCELED});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request::ProgressLog log;
    log.cancel_at = c.cancel_at;
    log.cancel_reply = c.reply;
    ReductCallback h = log.Hook();
    const ChosenPalette answer = request::Choose(bytes, 32, &h);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == RDE_CANCELED) {
      EXPECT_EQ(log.percentages.size(), static_cast<size_t>(c.cancel_at)) << "a report after the cancel";
      ExpectUntouched(answer);
    } else {
      EXPECT_EQ(answer.record, done.record);
    }
  }
}

}  // namespace
