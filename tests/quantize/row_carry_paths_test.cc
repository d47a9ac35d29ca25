// The loops of the row error carry against each other: the vector loop (on
// processors that have it) must write the bytes of the scalar loop and of a
// pixel-by-pixel model, on pictures of every shape, with and without
// progress reports, and stop where the scalar loop stops on a cancel.
//
// Most cases call the row loop directly on buffers of exactly the rows'
// size, so that a read past the last pixel of the last row is a read past
// the allocation (which AddressSanitizer reports); a few go through a whole
// request, with the methods' own tables.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "include/zadir32e.h"
#include "quantize/row_carry.h"
#include "frame/geometry.h"
#include "tests/support/dib_builder.h"
#include "tests/support/exports.h"
#include "tests/support/request.h"

namespace {

using quantize::RowCarryPath;

// One channel's quantiser as the model reads it: level k starts at the sum
// lower_bound[k] (level 0 takes everything below lower_bound[1]).
struct Channel {
  int levels;
  int lower_bound[10];
  int component[10];
  int weight;
};

struct Quantiser {
  const char* name;
  Channel blue, green, red;
  bool vector;  // whether the vector loop takes it
};

const Quantiser kCube = {"cube",
                         {6, {0, 26, 77, 128, 179, 230}, {0, 51, 102, 153, 204, 255}, 36},
                         {6, {0, 26, 77, 128, 179, 230}, {0, 51, 102, 153, 204, 255}, 6},
                         {6, {0, 26, 77, 128, 179, 230}, {0, 51, 102, 153, 204, 255}, 1},
                         true};
const Quantiser k488 = {"4x8x8",
                        {4, {0, 42, 127, 212}, {0, 85, 170, 255}, 64},
                        {8, {0, 18, 54, 90, 126, 162, 198, 234}, {0, 36, 72, 108, 144, 180, 216, 255}, 8},
                        {8, {0, 18, 54, 90, 126, 162, 198, 234}, {0, 36, 72, 108, 144, 180, 216, 255}, 1},
                        true};
// Shapes the vector loop has no loop of their own for: it runs them with
// spare bounds.
const Quantiser kMixed = {"6, 8 and 4 levels",
                          {6, {0, 26, 77, 128, 179, 230}, {0, 51, 102, 153, 204, 255}, 1},
                          {8, {0, 18, 54, 90, 126, 162, 198, 234}, {0, 36, 72, 108, 144, 180, 216, 255}, 6},
                          {4, {0, 42, 127, 212}, {0, 85, 170, 255}, 48},
                          true};
const Quantiser kThree = {"three levels",
                          {3, {0, 64, 192}, {0, 128, 255}, 9},
                          {3, {0, 64, 192}, {0, 128, 255}, 3},
                          {3, {0, 64, 192}, {0, 128, 255}, 1},
                          true};
// Tables the vector loop turns down: nine levels, and a level that starts
// beyond 255 (no sum reaches it, but the table has it).
const Quantiser kNine = {"nine levels",
                         {9, {0, 16, 48, 80, 112, 144, 176, 208, 240}, {0, 32, 64, 96, 128, 160, 192, 224, 255}, 1},
                         {3, {0, 64, 192}, {0, 128, 255}, 9},
                         {3, {0, 64, 192}, {0, 128, 255}, 27},
                         false};
const Quantiser kBeyond = {"a level from 300",
                           {7, {0, 26, 77, 128, 179, 230, 300}, {0, 51, 102, 153, 204, 255, 300}, 36},
                           {6, {0, 26, 77, 128, 179, 230}, {0, 51, 102, 153, 204, 255}, 6},
                           {6, {0, 26, 77, 128, 179, 230}, {0, 51, 102, 153, 204, 255}, 1},
                           false};

quantize::CarryTable Table(const Channel& c) {
  return quantize::MakeCarryTable(c.lower_bound, c.component, c.levels, c.weight);
}

quantize::CarryTables Tables(const Quantiser& q) { return {Table(q.blue), Table(q.green), Table(q.red)}; }

int Level(const Channel& c, int sum) {
  int level = 0;
  while (level + 1 < c.levels && sum >= c.lower_bound[level + 1]) ++level;
  return level;
}

enum class Fill { kNoise, kBlack, kWhite, kBlackOrWhite, kStripes, kNearBounds };

// Source rows laid out as the row loop reads them.  The buffer ends with
// the last row's last pixel; the stride's extra bytes between rows hold
// noise.
struct Frame {
  uint32_t width = 0, height = 0, padding = 0;
  size_t stride = 0;
  std::vector<uint8_t> source;
  ReductGeometry geometry{};
};

Frame MakeFrame(uint32_t width, uint32_t height, uint32_t source_extra, uint32_t padding, Fill fill,
                uint32_t salt) {
  Frame f;
  f.width = width;
  f.height = height;
  f.padding = padding;
  f.stride = 3 * static_cast<size_t>(width) + source_extra;
  f.source.resize(height == 0 ? 0 : f.stride * (height - 1) + 3 * static_cast<size_t>(width));
  static const uint8_t kNear[] = {17, 18, 25, 26, 41, 42, 53, 54, 76, 77, 126, 127, 128,
                                  211, 212, 229, 230, 233, 234, 235, 254, 255};
  uint32_t state = 0x9E3779B9u ^ (salt * 0x85EBCA6Bu) ^ (width * 131u + height);
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  for (size_t i = 0; i < f.source.size(); ++i) {
    const size_t pixel = (i % f.stride) / 3;
    switch (fill) {
      case Fill::kNoise: f.source[i] = static_cast<uint8_t>(next()); break;
      case Fill::kBlack: f.source[i] = 0; break;
      case Fill::kWhite: f.source[i] = 255; break;
      case Fill::kBlackOrWhite: f.source[i] = (next() & 1) ? 255 : 0; break;
      case Fill::kStripes: f.source[i] = (pixel & 1) ? 255 : 0; break;
      case Fill::kNearBounds: f.source[i] = kNear[next() % sizeof kNear]; break;
    }
  }
  ReductGeometry& g = f.geometry;
  g.source_width = width;
  g.source_height = height;
  g.source_stride = static_cast<uint32_t>(f.stride);
  g.source_row_bytes = 3 * width;
  g.source_padding = source_extra;
  g.dest_width = width;
  g.dest_height = height;
  g.dest_stride = width + padding;
  g.dest_row_bytes = width;
  g.dest_padding = padding;
  return f;
}

// The result rows one pixel at a time, each row's padding 0.
std::vector<uint8_t> Model(const Quantiser& q, const Frame& f) {
  const Channel* channels[3] = {&q.blue, &q.green, &q.red};
  const size_t result_stride = f.width + f.padding;
  std::vector<uint8_t> out(f.height * result_stride, 0);
  for (uint32_t y = 0; y < f.height; ++y) {
    int sums[3] = {0, 0, 0};
    for (uint32_t x = 0; x < f.width; ++x) {
      int index = 0;
      for (int c = 0; c < 3; ++c) {
        sums[c] += f.source[y * f.stride + 3 * x + c];
        const int level = Level(*channels[c], sums[c]);
        index += channels[c]->weight * level;
        sums[c] -= channels[c]->component[level];
      }
      out[y * result_stride + x] = static_cast<uint8_t>(index);
    }
  }
  return out;
}

// What the loop leaves in bytes it does not write.
constexpr uint8_t kUnwritten = 0xA5;

struct CarryRun {
  StatusCode status = RDE_OK;
  std::vector<uint8_t> result;
  RowCarryPath used = RowCarryPath::kScalar;
};

CarryRun Carry(const Frame& f, const quantize::CarryTables& tables, RowCarryPath path,
          const ReductCallback* hook = nullptr) {
  CarryRun run;
  run.result.assign(f.height * (f.width + static_cast<size_t>(f.padding)), kUnwritten);
  quantize::SetRowCarryPathForTesting(path);
  run.status = quantize::RunRowCarry(f.geometry, f.source.data(), run.result.data(), tables, hook);
  run.used = quantize::LastRowCarryPathForTesting();
  quantize::SetRowCarryPathForTesting(RowCarryPath::kAuto);
  return run;
}

// Empty when equal, else where the first difference is.
std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, size_t stride) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      std::ostringstream s;
      s << "first difference at row " << i / stride << ", byte " << i % stride << ": " << int(got[i])
        << " instead of " << int(want[i]);
      return s.str();
    }
  }
  return "";
}

const RowCarryPath kPaths[] = {RowCarryPath::kScalar, RowCarryPath::kAuto, RowCarryPath::kAvx2};

const char* PathName(RowCarryPath path) {
  switch (path) {
    case RowCarryPath::kAuto: return "auto";
    case RowCarryPath::kScalar: return "scalar";
    case RowCarryPath::kAvx2: return "avx2";
  }
  return "?";
}

// Every path on `f` against the model.
void ExpectEveryPathGivesTheModel(const Quantiser& q, const Frame& f) {
  const quantize::CarryTables tables = Tables(q);
  const std::vector<uint8_t> want = Model(q, f);
  for (RowCarryPath path : kPaths) {
    SCOPED_TRACE(PathName(path));
    const CarryRun run = Carry(f, tables, path);
    ASSERT_EQ(run.status, RDE_OK);
    ASSERT_EQ(Difference(run.result, want, f.width + f.padding), "");
  }
}

std::vector<uint32_t> OneTo(uint32_t last) {
  std::vector<uint32_t> values;
  for (uint32_t v = 1; v <= last; ++v) values.push_back(v);
  return values;
}

TEST(RowCarryPaths, EveryWidthAndHeightUpToForty) {
  struct Case {
    const char* name;
    uint32_t source_extra;  // bytes between rows beyond the pixels
    uint32_t padding;       // result padding
    std::vector<uint32_t> widths, heights;
  };
  // Heights around the 8-row threshold and the 32-row band; widths around
  // the 16-pixel tile.
  const Case kCases[] = {
      {"every width, packed rows", 0, 0, OneTo(40), {1, 7, 8, 31, 32, 33}},
      {"every width, odd strides", 1, 3, OneTo(40), {2, 17, 40}},
      {"every height, packed rows", 0, 0, {1, 15, 16, 17, 33, 40}, OneTo(40)},
      {"every height, longer strides", 7, 2, {3, 31, 64, 65}, OneTo(40)},
  };
  for (const Case& c : kCases) {
    for (const Quantiser* q : {&kCube, &k488}) {
      for (uint32_t height : c.heights) {
        for (uint32_t width : c.widths) {
          SCOPED_TRACE(testing::Message() << c.name << ", " << q->name << ", " << width << "x" << height);
          ExpectEveryPathGivesTheModel(*q, MakeFrame(width, height, c.source_extra, c.padding, Fill::kNoise,
                                                     width ^ (height << 8)));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(RowCarryPaths, LargerShapes) {
  struct Case {
    uint32_t width, height, source_extra, padding;
  };
  // Around the 16-pixel tile, the 64-pixel span and the 32-row band.
  const Case kCases[] = {
      {63, 32, 0, 1},  {64, 32, 0, 0},  {65, 33, 1, 3},  {127, 31, 2, 1},  {128, 64, 0, 0},
      {129, 65, 3, 3}, {191, 95, 1, 2}, {192, 96, 0, 0}, {1000, 41, 3, 0}, {4099, 33, 1, 1},
      {17, 200, 5, 3}, {16, 63, 0, 0},
  };
  for (const Case& c : kCases) {
    for (const Quantiser* q : {&kCube, &k488}) {
      SCOPED_TRACE(testing::Message() << q->name << ", " << c.width << "x" << c.height);
      ExpectEveryPathGivesTheModel(*q, MakeFrame(c.width, c.height, c.source_extra, c.padding, Fill::kNoise, 7));
    }
  }
}

TEST(RowCarryPaths, ExtremeValues) {
  struct Case {
    const char* name;
    Fill fill;
  };
  const Case kCases[] = {
      {"black", Fill::kBlack},
      {"white", Fill::kWhite},
      {"0 or 255 at random", Fill::kBlackOrWhite},
      {"black and white stripes", Fill::kStripes},
      {"values beside the bounds", Fill::kNearBounds},
  };
  struct Shape {
    uint32_t width, height;
  };
  const Shape kShapes[] = {{1, 40}, {15, 32}, {16, 33}, {17, 31}, {64, 1}, {65, 64}, {300, 35}};
  for (const Case& c : kCases) {
    for (const Shape& s : kShapes) {
      for (const Quantiser* q : {&kCube, &k488}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << q->name << ", " << s.width << "x" << s.height);
        ExpectEveryPathGivesTheModel(*q, MakeFrame(s.width, s.height, 1, 1, c.fill, 3));
      }
    }
  }
}

TEST(RowCarryPaths, OtherTables) {
  struct Case {
    const Quantiser* quantiser;
  };
  const Case kCases[] = {{&kMixed}, {&kThree}, {&kNine}, {&kBeyond}};
  struct Shape {
    uint32_t width, height;
    Fill fill;
  };
  const Shape kShapes[] = {{33, 40, Fill::kNoise}, {100, 64, Fill::kNoise}, {70, 35, Fill::kNearBounds},
                           {20, 32, Fill::kBlackOrWhite}};
  for (const Case& c : kCases) {
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(testing::Message() << c.quantiser->name << ", " << s.width << "x" << s.height);
      const Frame f = MakeFrame(s.width, s.height, 2, 1, s.fill, 11);
      ExpectEveryPathGivesTheModel(*c.quantiser, f);
      if (quantize::RowCarryAvx2Available()) {
        EXPECT_EQ(Carry(f, Tables(*c.quantiser), RowCarryPath::kAvx2).used,
                  c.quantiser->vector ? RowCarryPath::kAvx2 : RowCarryPath::kScalar);
      }
    }
  }
}

TEST(RowCarryPaths, ProgressReportsGroupTheRows) {
  struct Case {
    uint32_t width, height;
  };
  const Case kCases[] = {{5, 1}, {70, 7}, {5, 31}, {70, 33}, {19, 64}, {70, 99}, {33, 250}, {3, 1001}};
  for (const Case& c : kCases) {
    for (const Quantiser* q : {&kCube, &k488}) {
      SCOPED_TRACE(testing::Message() << q->name << ", " << c.width << "x" << c.height);
      const Frame f = MakeFrame(c.width, c.height, 1, 2, Fill::kNoise, 5);
      const quantize::CarryTables tables = Tables(*q);
      const std::vector<uint8_t> want = Model(*q, f);
      std::vector<ULONG> scalar_reports;
      for (RowCarryPath path : kPaths) {
        SCOPED_TRACE(PathName(path));
        request::ProgressLog log;
        const ReductCallback hook = log.Hook();
        const CarryRun run = Carry(f, tables, path, &hook);
        ASSERT_EQ(run.status, RDE_OK);
        EXPECT_EQ(Difference(run.result, want, f.width + f.padding), "");
        ASSERT_FALSE(log.percentages.empty());
        EXPECT_EQ(log.percentages.back(), 100u);
        if (path == RowCarryPath::kScalar) scalar_reports = log.percentages;
        EXPECT_EQ(log.percentages, scalar_reports);
      }
    }
  }
}

TEST(RowCarryPaths, ACancelStopsAfterTheRowThatReported) {
  struct Case {
    uint32_t height;
    int cancel_at;  // the report that answers 1, counting from 1
  };
  const Case kCases[] = {{64, 1}, {64, 2}, {64, 40}, {99, 50}, {250, 1}, {250, 3}, {250, 99}, {40, 13}, {1001, 37}};
  for (const Case& c : kCases) {
    for (const Quantiser* q : {&kCube, &k488}) {
      const Frame f = MakeFrame(37, c.height, 0, 3, Fill::kNoise, 9);
      const quantize::CarryTables tables = Tables(*q);
      const std::vector<uint8_t> want = Model(*q, f);
      const size_t stride = f.width + f.padding;
      for (RowCarryPath path : kPaths) {
        SCOPED_TRACE(testing::Message() << q->name << ", height " << c.height << ", cancel at report "
                                        << c.cancel_at << ", " << PathName(path));
        request::ProgressLog log;
        log.cancel_at = c.cancel_at;
        const ReductCallback hook = log.Hook();
        const CarryRun run = Carry(f, tables, path, &hook);
        ASSERT_EQ(run.status, RDE_CANCELED);
        ASSERT_EQ(log.percentages.size(), static_cast<size_t>(c.cancel_at));
        // The report of p percent comes after the first row count d with
        // ⌊100 d ÷ height⌋ = p: rows below d are written, none after.
        const uint64_t p = log.percentages.back();
        const size_t done = static_cast<size_t>((p * c.height + 99) / 100);
        ASSERT_LT(done, c.height);
        for (size_t i = 0; i < run.result.size(); ++i) {
          const uint8_t expected = i / stride < done ? want[i] : kUnwritten;
          ASSERT_EQ(run.result[i], expected) << "row " << i / stride << ", byte " << i % stride;
        }
      }
    }
  }
}

TEST(RowCarryPaths, TheVectorLoopRunsWhereItPays) {
  if (!quantize::RowCarryAvx2Available()) GTEST_SKIP() << "this processor has no AVX2";
  struct Case {
    const char* name;
    RowCarryPath path;
    uint32_t height;
    RowCarryPath used;
  };
  const Case kCases[] = {
      {"a full band", RowCarryPath::kAuto, 32, RowCarryPath::kAvx2},
      {"two rows", RowCarryPath::kAuto, 2, RowCarryPath::kScalar},
      {"one row, the vector loop asked for", RowCarryPath::kAvx2, 1, RowCarryPath::kAvx2},
      {"the scalar loop asked for", RowCarryPath::kScalar, 64, RowCarryPath::kScalar},
  };
  for (const Case& c : kCases) {
    for (const Quantiser* q : {&kCube, &k488}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << q->name);
      EXPECT_EQ(Carry(MakeFrame(50, c.height, 0, 2, Fill::kNoise, 1), Tables(*q), c.path).used, c.used);
    }
  }
}

// The path switch of the quantiser that serves requests.  Natively that is
// the test program's own copy.  In the Windows build requests run inside
// ZaDIR32E.dll, whose copy of the switch is found by its section in the
// DLL's loaded image; null if the DLL has no such section.
quantize::RowCarryPathControl* RequestPathControl() {
#if defined(_WIN32)
  exports::Get();  // loads the DLL
  const HMODULE module = GetModuleHandleA("ZaDIR32E.dll");
  if (module == nullptr) return nullptr;
  BYTE* const base = reinterpret_cast<BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
    memcpy(name, section->Name, IMAGE_SIZEOF_SHORT_NAME);
    if (strcmp(name, quantize::kRowCarryPathSection) == 0 &&
        section->Misc.VirtualSize >= sizeof(quantize::RowCarryPathControl)) {
      return reinterpret_cast<quantize::RowCarryPathControl*>(base + section->VirtualAddress);
    }
  }
  return nullptr;
#else
  return &quantize::g_row_carry_path_control;
#endif
}

#if defined(_WIN32)
// The DLL's switch is a different object from the test program's: steering
// one must not steer the other, or the test below would prove nothing.
TEST(RowCarryPaths, TheDllHasItsOwnPathSwitch) {
  quantize::RowCarryPathControl* control = RequestPathControl();
  ASSERT_NE(control, nullptr) << "no " << quantize::kRowCarryPathSection << " section in ZaDIR32E.dll";
  EXPECT_NE(control, &quantize::g_row_carry_path_control);
  EXPECT_EQ(control->forced.load(), static_cast<int>(RowCarryPath::kAuto));
}
#endif

// Through the whole request, with the methods' own tables, on every path of
// the copy that serves the request (the DLL's in the Windows build), and
// with a check, from that copy, of which loop wrote the rows.
TEST(RowCarryPaths, RequestsGiveTheModelOnEveryPath) {
  quantize::RowCarryPathControl* control = RequestPathControl();
  ASSERT_NE(control, nullptr);
  struct Case {
    uint32_t width, height;
    bool top_down;
  };
  const Case kCases[] = {{1, 1, false}, {33, 40, false}, {70, 65, true}, {129, 32, false}, {16, 97, true}};
  struct Method {
    MethodCode code;
    const Quantiser* quantiser;
  };
  const Method kMethods[] = {{RDM_CUBE_DIFFUSE, &kCube}, {RDM_488_DIFFUSE, &k488}};
  for (const Case& c : kCases) {
    const dib::Picture picture = dib::Noise(c.width, c.height, c.width * 7 + c.height);
    // The same pixels as packed rows, for the model.
    Frame f = MakeFrame(c.width, c.height, 0, 0, Fill::kBlack, 0);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        uint8_t* p = &f.source[y * f.stride + 3 * x];
        p[0] = picture.at(x, y).blue;
        p[1] = picture.at(x, y).green;
        p[2] = picture.at(x, y).red;
      }
    }
    dib::Layout layout;
    layout.top_down = c.top_down;
    for (const Method& m : kMethods) {
      const std::vector<uint8_t> want = Model(*m.quantiser, f);
      for (RowCarryPath path : kPaths) {
        SCOPED_TRACE(testing::Message() << m.quantiser->name << ", " << c.width << "x" << c.height
                                        << (c.top_down ? " top-down, " : ", ") << PathName(path));
        control->forced.store(static_cast<int>(path));
        // A value no request leaves, so that a request that never reaches
        // the loop shows.
        control->last.store(-1);
        request::Outcome out = request::ReduceDib(picture, m.code, nullptr, layout);
        const int used = control->last.load();
        control->forced.store(static_cast<int>(RowCarryPath::kAuto));
        ASSERT_EQ(out.status, RDE_OK);
        for (uint32_t y = 0; y < c.height; ++y) {
          for (uint32_t x = 0; x < c.width; ++x) {
            ASSERT_EQ(out.view->Index(x, y), want[y * c.width + x]) << x << "," << y;
          }
        }
        // The scalar path never takes the vector loop.  The methods' tables
        // are ones the vector loop takes, so with AVX2 it runs whenever a
        // full band is there or it is asked for.  (The DLL's processor is
        // this program's.)
        if (path == RowCarryPath::kScalar || !quantize::RowCarryAvx2Available()) {
          EXPECT_EQ(used, static_cast<int>(RowCarryPath::kScalar));
        } else if (path == RowCarryPath::kAvx2 || c.height >= 32) {
          EXPECT_EQ(used, static_cast<int>(RowCarryPath::kAvx2));
        }
      }
    }
  }
}

}  // namespace
