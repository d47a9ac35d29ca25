// The indexed PNG writer and the parallel deflate beneath it: streams that
// inflate to their data with pieces that reach back across the cut, the
// same bytes for any thread count, pictures of every shape and depth read
// back by libpng with their alpha, the colour table cut to the entries in
// use, and memory running out in a worker reported, with no file left.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>

#include "formats/bmp_io.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/parallel_deflate.h"
#include "formats/picture_files.h"
#include "formats/png_io.h"
#include "tests/formats/test_files.h"
#include "tests/support/temp_dir.h"

namespace format_test {
namespace {

std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stream, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
  out.resize(size);
  return out;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& data, int level, int threads, uint64_t piece) {
  formats::DeflateSettings settings;
  settings.level = level;
  settings.threads = threads;
  settings.piece_bytes = piece;
  std::vector<uint8_t> out;
  const formats::DeflateOutcome outcome = formats::ParallelDeflate(
      data.size(), [&](uint64_t begin, uint64_t end, uint8_t* to) { std::copy(data.begin() + static_cast<long>(begin), data.begin() + static_cast<long>(end), to); },
      settings, formats::DeflateTick(), &out);
  EXPECT_EQ(outcome, formats::DeflateOutcome::kDone);
  return out;
}

// zlib's own stream of `data` in one piece, at `level`.
size_t OneStreamSize(const std::vector<uint8_t>& data, int level) {
  std::vector<uint8_t> out(compressBound(data.size()));
  uLongf size = out.size();
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
  return size;
}

// `size` bytes: a block of noise repeated, so that every piece after the
// first compresses to almost nothing if and only if it sees the piece
// before it.
std::vector<uint8_t> RepeatedNoise(size_t size, size_t block, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> noise(block);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = noise[i % block];
  return data;
}

TEST(ParallelDeflate, PiecesJoinIntoOneStreamThatReachesBack) {
  const uint64_t piece = formats::kDeflatePieceBytes;
  struct Case {
    const char* name;
    size_t size;
    int level;
    uint64_t piece;
  };
  const Case kCases[] = {
      {"nothing", 0, 9, piece},
      {"one byte", 1, 9, piece},
      {"a byte short of a piece", piece - 1, 6, piece},
      {"one piece", piece, 9, piece},
      {"a byte past a piece", piece + 1, 1, piece},
      {"three pieces and a bit, stored", 3 * piece + 5, 0, piece},
      {"three pieces and a bit", 3 * piece + 5, 9, piece},
      {"small pieces", 100000, 9, 9000},
      {"small pieces, zopfli", 60000, formats::kZopfliLevel, 25000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = RepeatedNoise(c.size, 5000, static_cast<uint32_t>(c.size));
    const std::vector<uint8_t> one = Deflated(data, c.level, 1, c.piece);
    EXPECT_EQ(Inflated(one, data.size()), data);
    for (int threads : {2, 3, 8}) EXPECT_EQ(Deflated(data, c.level, threads, c.piece), one) << threads << " threads";
    // A piece that did not look back into the one before would pay for the
    // noise again (5000 bytes a piece); looking back, the pieces cost a few
    // bytes each beyond one stream.
    if (c.level > 0) {
      const size_t pieces = c.size / c.piece + 1;
      EXPECT_LT(one.size(), OneStreamSize(data, std::min(c.level, 9)) + 100 * pieces);
    }
  }
}

// zlib's allocator, failing every call after the first `budget` of them.
struct Budget {
  std::atomic<int> left;
};
void* FailingAlloc(void* opaque, unsigned items, unsigned size) {
  Budget* budget = static_cast<Budget*>(opaque);
  if (budget->left.fetch_sub(1) <= 0) return nullptr;
  return calloc(items, size);
}
void FreeAlloc(void*, void* address) { free(address); }

TEST(ParallelDeflate, MemoryRunningOutInAWorkerIsReported) {
  const std::vector<uint8_t> data = RepeatedNoise(5 * formats::kDeflatePieceBytes, 777, 5);
  // zlib's deflateInit2 makes five allocations: the budgets fail the first
  // piece, a piece in the middle, and the last.
  for (int budget : {0, 12, 24}) {
    SCOPED_TRACE(budget);
    Budget left{{budget}};
    formats::DeflateSettings settings;
    settings.threads = 4;
    settings.zalloc = FailingAlloc;
    settings.zfree = FreeAlloc;
    settings.opaque = &left;
    std::vector<uint8_t> out = {1, 2, 3};
    const formats::DeflateOutcome outcome = formats::ParallelDeflate(
        data.size(), [&](uint64_t begin, uint64_t end, uint8_t* to) { std::copy(data.begin() + static_cast<long>(begin), data.begin() + static_cast<long>(end), to); },
        settings, formats::DeflateTick(), &out);
    EXPECT_EQ(outcome, formats::DeflateOutcome::kNoMemory);
    EXPECT_TRUE(out.empty());
  }
}

// A picture of `entries` colours, `used` of them in its pixels (noise and
// runs), with `alphas` when not empty.
formats::IndexedPicture Picture(uint32_t width, uint32_t height, size_t entries, size_t used,
                                const std::vector<uint8_t>& alphas, uint32_t seed) {
  std::vector<formats::Rgb> palette;
  for (size_t i = 0; i < entries; ++i)
    palette.push_back(formats::Rgb{static_cast<uint8_t>(i * 41), static_cast<uint8_t>(255 - i * 3), static_cast<uint8_t>(i)});
  std::mt19937 random(seed);
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<uint8_t>(random() % 4 == 0 ? random() % used : (i / 7) % used);
  formats::IndexedPicture picture(formats::IndexedDib(width, height, palette, indices), "test");
  if (!alphas.empty()) picture.SetAlphas(alphas);
  return picture;
}

struct Rgba {
  std::vector<uint8_t> pixels;  // four bytes a pixel, rows from the top
  uint32_t width = 0, height = 0;
};

// The pixels of a PNG with their alpha, through libpng's simplified reader.
Rgba DecodeRgba(const std::vector<uint8_t>& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Rgba out;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) ADD_FAILURE() << image.message;
  out.width = image.width;
  out.height = image.height;
  return out;
}

// The tRNS chunk's length, or -1 for none.
long TrnsLength(const std::vector<uint8_t>& png) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "tRNS", 4) == 0) return static_cast<long>(length);
    at += 12 + length;
  }
  return -1;
}

TEST(IndexedPng, EveryShapeAndDepthReadsBackWithItsAlpha) {
  const std::vector<uint8_t> none;
  std::vector<uint8_t> some_clear(200, 255);
  some_clear[3] = 0;
  some_clear[150] = 90;
  some_clear[199] = 10;
  struct Case {
    const char* name;
    uint32_t width, height;
    size_t entries, used;
    std::vector<uint8_t> alphas;
  };
  const Case kCases[] = {
      {"1x1", 1, 1, 2, 1, none},
      {"one row, 2 of 256 used", 301, 1, 256, 2, none},
      {"one column, 4 used", 1, 517, 16, 4, none},
      {"16 of 16, 4 bits", 77, 33, 16, 16, none},
      {"5 of 200 used with alpha", 64, 64, 200, 5, some_clear},
      {"200 used with alpha", 129, 80, 200, 200, some_clear},
      {"a row 20000 wide, 256 colours", 20000, 3, 256, 256, none},
      {"several pieces, 8 bits", 1200, 700, 256, 180, none},
      {"several pieces, 1 bit", 5000, 900, 2, 2, none},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::IndexedPicture picture = Picture(c.width, c.height, c.entries, c.used, c.alphas, c.width);
    std::set<uint32_t> used, translucent;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        used.insert(picture.Index(x, y));
        if (picture.AlphaOf(picture.Index(x, y)) != 255) translucent.insert(picture.Index(x, y));
      }
    for (int threads : {1, 5}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      formats::PngWriteOptions options;
      options.threads = threads;
      const std::vector<uint8_t> png = formats::IndexedPng(picture, options);
      const tool_test::PngHeader header = tool_test::ReadPngHeader(png);
      EXPECT_EQ(header.palette_entries, used.size()) << "the entries in use, no more";
      EXPECT_EQ(header.bit_depth, used.size() <= 2 ? 1 : used.size() <= 4 ? 2 : used.size() <= 16 ? 4 : 8);
      EXPECT_EQ(TrnsLength(png), translucent.empty() ? -1 : static_cast<long>(translucent.size()));
      const Rgba decoded = DecodeRgba(png);
      ASSERT_EQ(decoded.width, c.width);
      ASSERT_EQ(decoded.height, c.height);
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
          const uint8_t* p = &decoded.pixels[4 * (static_cast<size_t>(y) * c.width + x)];
          const formats::Rgb want = picture.ColorAt(x, y);
          const uint8_t alpha = picture.AlphaOf(picture.Index(x, y));
          ASSERT_EQ(p[3], alpha) << x << "," << y;
          // libpng's simplified reader gives no colour to a clear pixel.
          if (alpha == 255) {
            ASSERT_EQ(formats::Rgb({p[0], p[1], p[2]}), want) << x << "," << y;
          }
        }
    }
  }
}

TEST(IndexedPng, TheSameBytesForAnyThreadCountAtEveryLevel) {
  struct Case {
    const char* name;
    uint32_t width, height;
    size_t used;
    int level;
  };
  const Case kCases[] = {
      {"default level, 8 bits", 1500, 800, 230, formats::kDefaultPngLevel},
      {"level 1, 4 bits", 3000, 400, 12, 1},
      {"level 0", 900, 900, 256, 0},
      {"the smallest level, two pieces", 700, 500, 40, formats::kSmallestPngLevel},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const formats::IndexedPicture picture = Picture(c.width, c.height, 256, c.used, {}, 11);
    formats::PngWriteOptions options;
    options.png_level = c.level;
    const std::vector<uint8_t> one = formats::IndexedPng(picture, options);
    for (int threads : {3, 64}) {
      options.threads = threads;
      EXPECT_EQ(formats::IndexedPng(picture, options), one) << threads << " threads";
    }
    EXPECT_EQ(tool_test::DecodePng(one).width(), c.width);
  }
}

// The filter bytes of a PNG's rows (8 bits a pixel), from its inflated data.
std::vector<uint8_t> RowFilters(const std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
  std::vector<uint8_t> compressed;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      compressed.insert(compressed.end(), png.begin() + static_cast<long>(at + 8),
                        png.begin() + static_cast<long>(at + 8 + length));
    at += 12 + length;
  }
  const std::vector<uint8_t> raw = Inflated(compressed, (size_t{width} + 1) * height);
  std::vector<uint8_t> filters;
  for (uint32_t y = 0; y < height && (size_t{y} * (width + 1)) < raw.size(); ++y) filters.push_back(raw[y * (width + 1)]);
  return filters;
}

// A gradient's colours in a shuffled table: in the table's order its
// indices jump about, in order of lightness they climb by one, which the
// left neighbour predicts.  Noise is predicted by nothing.
TEST(IndexedPng, RowsAreFilteredWhereThatPays) {
  struct Case {
    const char* name;
    bool ramp;
    bool filtered;
  };
  const Case kCases[] = {{"a ramp", true, true}, {"noise", false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t width = 1024, height = 300;
    std::vector<formats::Rgb> palette;
    std::vector<uint8_t> shuffle(256);
    for (int i = 0; i < 256; ++i) shuffle[i] = static_cast<uint8_t>(i);
    std::mt19937 random(9);
    std::shuffle(shuffle.begin(), shuffle.end(), random);
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = shuffle[i];
      palette.push_back(formats::Rgb{v, v, v});
    }
    std::vector<uint8_t> where(256);  // the table index of grey v
    for (int i = 0; i < 256; ++i) where[shuffle[i]] = static_cast<uint8_t>(i);
    std::vector<uint8_t> indices(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        indices[size_t{y} * width + x] =
            c.ramp ? where[(x / 4 + y) % 256] : static_cast<uint8_t>(random());
    const formats::IndexedPicture picture(formats::IndexedDib(width, height, palette, indices), "test");
    formats::PngWriteOptions options, kept;
    kept.keep_order = true;  // every row unfiltered
    const std::vector<uint8_t> png = formats::IndexedPng(picture, options);
    const std::vector<uint8_t> unfiltered = formats::IndexedPng(picture, kept);
    const std::vector<uint8_t> filters = RowFilters(png, width, height);
    ASSERT_EQ(filters.size(), height);
    const bool any = std::any_of(filters.begin(), filters.end(), [](uint8_t f) { return f != 0; });
    EXPECT_EQ(any, c.filtered);
    if (c.filtered) {
      EXPECT_LT(png.size(), unfiltered.size() / 2);
    }
    const dib::Picture decoded = tool_test::DecodePng(png);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const formats::Rgb want = picture.ColorAt(x, y);
        ASSERT_EQ(decoded.at(x, y), (dib::Rgb{want.red, want.green, want.blue})) << x << "," << y;
      }
  }
}

TEST(IndexedPng, APaletteFileKeepsEveryEntryInItsOrder) {
  std::vector<uint8_t> alphas(20, 255);
  alphas[9] = 0;
  const formats::IndexedPicture picture = Picture(40, 10, 20, 3, alphas, 3);
  formats::PngWriteOptions options;
  options.keep_order = true;
  const std::vector<uint8_t> png = formats::IndexedPng(picture, options);
  const tool_test::PngHeader header = tool_test::ReadPngHeader(png);
  EXPECT_EQ(header.palette_entries, 20u);
  EXPECT_EQ(TrnsLength(png), 10);  // up to the last entry that is not opaque
  const dib::Picture decoded = tool_test::DecodePng(png);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      const formats::Rgb want = picture.ColorAt(x, y);
      ASSERT_EQ(decoded.at(x, y), (dib::Rgb{want.red, want.green, want.blue}));
    }
}

// A pixel whose index lies beyond the colour table shows as black (what
// the picture's own ColorAt says); it is written as a black entry, never
// as an index past the PLTE, which decoders refuse or read as they like.
TEST(IndexedPng, AnIndexBeyondTheTableIsWrittenAsBlack) {
  struct Case {
    const char* name;
    bool keep_order;
  };
  const Case kCases[] = {{"the writer's order", false}, {"a palette file's order", true}};
  const std::vector<formats::Rgb> palette = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  std::vector<uint8_t> indices(40);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 7 == 0 ? 5 : i % 3);
  const formats::IndexedPicture picture(formats::IndexedDib(8, 5, palette, indices), "test");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    formats::PngWriteOptions options;
    options.keep_order = c.keep_order;
    const std::vector<uint8_t> png = formats::IndexedPng(picture, options);
    const dib::Picture decoded = tool_test::DecodePng(png);  // libpng checks every index against PLTE
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const formats::Rgb want = picture.ColorAt(x, y);
        ASSERT_EQ(decoded.at(x, y), (dib::Rgb{want.red, want.green, want.blue})) << x << "," << y;
      }
  }
}

TEST(IndexedPng, AChunkPngCannotHoldIsRefused) {
  struct Case {
    const char* name;
    std::string type;
  };
  const Case kCases[] = {{"three letters", "tEX"}, {"five letters", "tEXtt"}, {"a digit", "tEX1"}, {"empty", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    formats::PngWriteOptions options;
    options.chunks = {{c.type, {1, 2, 3}, formats::PngChunk::Place::kBeforeData}};
    try {
      formats::IndexedPng(Picture(5, 5, 4, 4, {}, 1), options);
      ADD_FAILURE() << "written";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitOutput) << e.what();
    }
  }
}

TEST(IndexedPng, MemoryRunningOutLeavesNoFileBehind) {
  struct Case {
    const char* name;
    int threads;
  };
  const Case kCases[] = {{"one thread", 1}, {"many threads", 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    Budget left{{7}};
    formats::WriteOptions options;
    options.png.threads = c.threads;
    options.png.zalloc = FailingAlloc;
    options.png.zfree = FreeAlloc;
    options.png.opaque = &left;
    try {
      formats::OutputFile file(dir.Path("out.png"));
      formats::WriteIndexed(&file, Picture(1500, 900, 256, 256, {}, 2), formats::PictureFormat::kPng, options);
      file.Commit();
      ADD_FAILURE() << "written";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitResources) << e.what();
    }
    EXPECT_TRUE(dir.Entries().empty());
  }
}

}  // namespace
}  // namespace format_test
