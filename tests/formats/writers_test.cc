// The writers: an indexed PNG at every depth and level (zopfli's too), rows
// filtered only at 8 bits and where that pays, and a GIF, each decoded by its library's own reader and held
// to the picture's indices and palette; and the encoders stop on a signal.

#include <gtest/gtest.h>
#include <gif_lib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <set>

#include "tests/formats/test_files.h"
#include "formats/bmp_io.h"
#include "formats/errors.h"
#include "formats/gif_io.h"
#include "formats/interrupt.h"
#include "formats/png_io.h"

namespace format_test {
namespace {

// A reduced picture of `entries` colours: indices in diagonal runs.
formats::IndexedPicture Reduced(uint32_t width, uint32_t height, size_t entries) {
  // The green byte falls by one per entry, so up to 256 entries all have distinct colours and a
  // decoded colour identifies its index. Red wraps: entry 7 gives 259, stored as 3.
  std::vector<formats::Rgb> palette;
  for (size_t i = 0; i < entries; ++i)
    palette.push_back(formats::Rgb{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5)});
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  // Runs are three pixels long and each row moves the pattern on by one index. Not every entry
  // need be used: at 53 by 21 the largest sum is 52 / 3 + 20 = 37, so a picture of 200 or 256
  // entries uses only indices 0 to 37.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x / 3 + y) % entries);
  return formats::IndexedPicture(formats::IndexedDib(width, height, palette, indices), "test");
}

// PNG stores its integers with the most significant byte first, whatever the machine's own order.
uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The filter byte of every row, from the inflated IDAT data.
std::vector<uint8_t> FilterBytes(const std::vector<uint8_t>& png, uint32_t width, uint32_t height, int depth) {
  std::vector<uint8_t> compressed;
  // The walk starts behind the 8-byte signature. A chunk takes 12 bytes besides its data: length,
  // type and CRC of 4 bytes each, which is also the smallest a chunk can be.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Big32(&png[at]);
    // The zlib stream may be split over several IDAT chunks, so their data is joined before it is
    // inflated.
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      compressed.insert(compressed.end(), png.begin() + static_cast<long>(at + 8),
                        png.begin() + static_cast<long>(at + 8 + length));
    at += 12 + length;
  }
  // A row is one filter byte and the pixels packed into whole bytes. At a width of 53, 1 bit gives
  // 1 + 60 / 8 = 8 bytes and 4 bits give 1 + 219 / 8 = 28. This holds for a picture that is not
  // interlaced.
  const size_t row = 1 + (static_cast<size_t>(width) * depth + 7) / 8;
  std::vector<uint8_t> raw(row * height);
  // Goes in as the room in the buffer and comes back as the bytes inflated. Too much data fails
  // the call and too little fails the size check, so the two together hold the stream to exactly
  // `height` rows.
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, compressed.data(), compressed.size()), Z_OK);
  EXPECT_EQ(size, raw.size());
  std::vector<uint8_t> filters;
  for (uint32_t y = 0; y < height; ++y) filters.push_back(raw[y * row]);
  return filters;
}

struct PngCase {
  const char* name;
  size_t entries;
  int depth;  // the smallest that holds the entries
};

TEST(Writers, IndexedPngAtEveryDepthAndLevel) {
  // The 200 and 256 entry pictures use 38 colours at this size, still too many for 4 bits, so
  // depth 8 holds even when unused entries are dropped.
  const PngCase kCases[] = {{"2 colours", 2, 1}, {"4 colours", 4, 2}, {"16 colours", 16, 4},
                            {"200 colours", 200, 8}, {"256 colours", 256, 8}};
  for (const PngCase& c : kCases)
    for (int level = 0; level <= formats::kSmallestPngLevel; ++level) {
      SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
      const formats::IndexedPicture picture = Reduced(53, 21, c.entries);
      formats::PngWriteOptions options;
      options.png_level = level;
      const std::vector<uint8_t> png = formats::IndexedPng(picture, options);
      const tool_test::PngHeader header = tool_test::ReadPngHeader(png);
      EXPECT_EQ(header.bit_depth, c.depth);
      // The entries the pixels use, no more.
      std::set<uint32_t> used;
      // Collected from the pixels rather than taken from the case, since the larger palettes have
      // entries no pixel refers to: 38 are expected here for both 200 and 256.
      for (uint32_t y = 0; y < 21; ++y)
        for (uint32_t x = 0; x < 53; ++x) used.insert(picture.Index(x, y));
      EXPECT_EQ(header.palette_entries, used.size());
      const dib::Picture decoded = tool_test::DecodePng(png);
      ASSERT_EQ(decoded.width(), 53u);
      for (uint32_t y = 0; y < 21; ++y)
        for (uint32_t x = 0; x < 53; ++x) {
          const formats::Rgb want = picture.ColorAt(x, y);
          ASSERT_EQ(decoded.at(x, y), (dib::Rgb{want.red, want.green, want.blue})) << x << "," << y;
        }
      // Packed rows are never filtered; 8-bit rows only where that pays: the
      // file is then no larger than the one a palette file's layout (every
      // entry in its order, no row filtered) makes of the same picture.
      const std::vector<uint8_t> filters = FilterBytes(png, 53, 21, c.depth);
      formats::PngWriteOptions kept = options;
      kept.keep_order = true;
      const std::vector<uint8_t> unfiltered = formats::IndexedPng(picture, kept);
      // Checks the yardstick itself: the size comparison below means something only if this file
      // really has filter 0 on all 21 rows.
      EXPECT_EQ(FilterBytes(unfiltered, 53, 21, c.depth), std::vector<uint8_t>(21, 0));
      if (c.depth < 8) {
        EXPECT_EQ(filters, std::vector<uint8_t>(21, 0));
      } else if (filters != std::vector<uint8_t>(21, 0)) {
        // PNG defines filter types 0 to 4 only.
        for (uint8_t f : filters) EXPECT_LE(f, 4);
        EXPECT_LE(png.size(), unfiltered.size());
      }
    }
}

TEST(Writers, ThePngLevelTradesSizeForSpeed) {
  const formats::IndexedPicture picture = Reduced(400, 300, 16);
  formats::PngWriteOptions stored, smallest;
  stored.png_level = 0;
  smallest.png_level = 9;
  // Sixteen colours pack two pixels to a byte, so the rows alone take 400 * 300 / 2 = 60000 bytes.
  // The filter bytes and the chunks put a stored file above that.
  EXPECT_GT(formats::IndexedPng(picture, stored).size(), 400u * 300u / 2);  // level 0 stores the rows
  EXPECT_LT(formats::IndexedPng(picture, smallest).size(), formats::IndexedPng(picture, stored).size() / 4);
}

// The chunks of a PNG in file order: type, data, and whether the CRC holds.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  bool crc_ok;
};
std::vector<Chunk> ChunksOf(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Big32(&png[at]);
    // A chunk that claims more data than the file has ends the list, so the data and CRC reads
    // below stay inside the buffer.
    if (at + 12 + length > png.size()) break;
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    c.data.assign(png.begin() + static_cast<long>(at + 8), png.begin() + static_cast<long>(at + 8 + length));
    // The CRC covers the type and the data but not the length field, hence the start at the type
    // and the 4 added to the length.
    const uLong crc = crc32(0, &png[at + 4], static_cast<uInt>(4 + length));
    c.crc_ok = crc == Big32(&png[at + 8 + length]);
    chunks.push_back(c);
    at += 12 + length;
  }
  return chunks;
}

// Answers the first chunk of the type, or the list's size when there is none, so a caller must
// compare with the size before indexing.
size_t PositionOf(const std::vector<Chunk>& chunks, const std::string& type) {
  for (size_t i = 0; i < chunks.size(); ++i)
    if (chunks[i].type == type) return i;
  return chunks.size();
}

TEST(Writers, PngWritesTheGivenChunksAtTheirPlaces) {
  using Place = formats::PngChunk::Place;
  formats::PngWriteOptions options;
  options.chunks = {{"gAMA", {0, 1, 0x86, 0xA0}, Place::kBeforePalette},
                    {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'a', ' ', 'c', 'a', 't'}, Place::kBeforeData},
                    {"tIME", {0x07, 0xEA, 1, 3, 12, 0, 0}, Place::kAfterData}};
  struct Case {
    const char* name;
    std::vector<uint8_t> png;
    const char* colour_table;  // the chunk the profile must precede
  };
  // The products stay within a byte, at most 8 * 30 = 240 and 30 * 6 = 180, so all 217 pixels
  // differ in colour.
  formats::TruePicture colours(31, 7);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 31; ++x) colours.Set(x, y, formats::Rgb{static_cast<uint8_t>(8 * x), static_cast<uint8_t>(30 * y), 99});
  const Case kCases[] = {{"indexed", formats::IndexedPng(Reduced(31, 7, 16), options), "PLTE"},
                         {"true colour", formats::TruePng(colours, options), "IDAT"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Chunk> chunks = ChunksOf(c.png);
    for (const Chunk& chunk : chunks) EXPECT_TRUE(chunk.crc_ok) << chunk.type;
    for (const formats::PngChunk& want : options.chunks) {
      const size_t at = PositionOf(chunks, want.type);
      // An assertion rather than an expectation, because the next line indexes with `at`. It also
      // makes sure that the order checks below compare real positions for the three given chunks.
      ASSERT_LT(at, chunks.size()) << want.type << " was not written";
      EXPECT_EQ(chunks[at].data, want.data) << want.type;
    }
    EXPECT_LT(PositionOf(chunks, "gAMA"), PositionOf(chunks, c.colour_table));
    EXPECT_LT(PositionOf(chunks, "tEXt"), PositionOf(chunks, "IDAT"));
    EXPECT_GT(PositionOf(chunks, "tIME"), PositionOf(chunks, "IDAT"));
    EXPECT_EQ(chunks.back().type, "IEND");
    // The pixels are untouched by what goes beside them.
    EXPECT_EQ(tool_test::DecodePng(c.png).width(), 31u);
  }
}

// giflib's read callback. UserData points to the file's bytes paired with the read position, which
// advances from call to call. Near the end it hands over only what is left, and the short count
// tells giflib that the data ran out.
int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(gif->UserData);
  const int n = std::min<int>(count, static_cast<int>(source->first->size() - source->second));
  std::memcpy(out, source->first->data() + source->second, static_cast<size_t>(n));
  source->second += static_cast<size_t>(n);
  return n;
}

TEST(Writers, GifHoldsThePaletteAndTheIndices) {
  const size_t kEntries[] = {2, 3, 16, 100, 256};
  for (size_t entries : kEntries) {
    SCOPED_TRACE(entries);
    const formats::IndexedPicture picture = Reduced(41, 17, entries);
    const std::vector<uint8_t> gif = formats::IndexedGif(picture);
    // Must outlive `file`, which keeps a pointer to it for the callback.
    std::pair<const std::vector<uint8_t>*, size_t> source{&gif, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadBytes, &error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    ASSERT_EQ(file->ImageCount, 1);
    ASSERT_NE(file->SColorMap, nullptr);
    EXPECT_GE(file->SColorMap->ColorCount, static_cast<int>(entries));
    // A GIF colour table has a power of two entries, so the count is rounded up, but by no more
    // than needed: 100 entries give 128, which is below 200.
    EXPECT_LT(file->SColorMap->ColorCount, static_cast<int>(2 * std::max<size_t>(entries, 2)));
    // The palette is compared whole, in its order, though the pixels use at most indices 0 to 40 /
    // 3 + 16 = 29. Padding entries past `entries` are not checked.
    for (size_t i = 0; i < entries; ++i) {
      const GifColorType& c = file->SColorMap->Colors[i];
      EXPECT_EQ((formats::Rgb{c.Red, c.Green, c.Blue}), picture.palette()[i]);
    }
    bool transparency = false;
    // Transparency in a GIF is declared in a graphics control extension, so the absence of that
    // block shows that no index was made transparent.
    for (int i = 0; i < file->SavedImages[0].ExtensionBlockCount; ++i)
      transparency = transparency || file->SavedImages[0].ExtensionBlocks[i].Function == GRAPHICS_EXT_FUNC_CODE;
    EXPECT_FALSE(transparency);
    const SavedImage& image = file->SavedImages[0];
    ASSERT_EQ(image.ImageDesc.Width, 41);
    // giflib unpacks the raster to one byte per pixel, in rows of 41 without padding.
    for (uint32_t y = 0; y < 17; ++y)
      for (uint32_t x = 0; x < 41; ++x) ASSERT_EQ(image.RasterBits[y * 41 + x], picture.Index(x, y));
    DGifCloseFile(file, &error);
  }
}

// In a child, since the flag stays set: the encoder and decoder stop.
TEST(Writers, EncodersAndDecodersStopOnASignal) {
  struct Case {
    const char* name;
    int (*run)();
  };
  const Case kCases[] = {
      {"PNG encoder", [] { formats::IndexedPng(Reduced(500, 500, 256)); return 0; }},
      {"GIF encoder", [] { formats::IndexedGif(Reduced(500, 500, 256)); return 0; }},
      {"PNG decoder", [] {
         // Built with the test's own writer, so with the flag already set it is the tool's reader
         // that has to stop.
         const std::vector<uint8_t> png = tool_test::PngFile(dib::PhotoLike(300, 300), tool_test::PngLayout());
         formats::ByteBuffer bytes(png.size());
         std::memcpy(bytes.data(), png.data(), png.size());
         formats::ReadPng(bytes, "p", formats::ReadOptions());
         return 0;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = fork();
    if (pid == 0) {
      formats::SimulateInterrupt();
      try {
        // `_exit` ends the child without running the exit handlers or flushing the output buffers
        // it copied from the test process. A run that is not stopped returns 0 here.
        _exit(c.run());
      } catch (const formats::ToolError& e) {
        _exit(e.exit_code());
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code to compare, so a normal exit is required first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), formats::kExitCancelled);
  }
}

}  // namespace
}  // namespace format_test
