// The readers' limits: files that declare far more than they hold are
// refused at their first missing data, --max-pixels is honoured, inputs
// that are not regular files are read only up to a bound, and the unused
// bits of BI_RGB pixels mean nothing.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "tests/formats/format_fixtures.h"
#include "tests/formats/test_files.h"
#include "formats/bmp_io.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/palette_files.h"
#include "formats/picture_files.h"

namespace format_test {
namespace {

// Stores the low 16 bits of `v`, low byte first, over bytes already there; the vector must hold
// `at + 2` bytes, since `[]` checks nothing.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Little-endian like Put16: 16384 (0x4000) is laid down as 00 40 00 00. BMP, TIFF and RIFF fields
// go through here.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Append(Bytes& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
// PNG stores its numbers high byte first, and this one grows the vector instead of overwriting it.
void AppendBig32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP of the given header fields, a two-entry colour table and `data`.
Bytes RleBmp(int32_t width, int32_t height, uint32_t compression, const Bytes& data) {
  // 14 bytes of file header, 40 of info header and two 4-byte colours, 62 in all. Fields not set
  // below stay zero, which also makes entry 0 black.
  Bytes b(14 + 40 + 8, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, 14 + 40 + 8);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  // A positive height means the rows are stored bottom-up, so the first encoded row is the
  // picture's last.
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  // Compression 1 is RLE8 and needs 8 bits a pixel; the only other value passed here is 2, RLE4,
  // with 4.
  Put16(b, 28, compression == 1 ? 8 : 4);
  Put32(b, 30, compression);
  Put32(b, 46, 2);
  b[54 + 4] = b[54 + 5] = b[54 + 6] = 255;  // entry 1 white
  b.insert(b.end(), data.begin(), data.end());
  // The file size can only be filled in once the data has been appended.
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
  AppendBig32(png, static_cast<uint32_t>(data.size()));
  // Taken after the length field, because a PNG chunk's CRC covers its type and data but not its
  // length.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  AppendBig32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A PNG whose header declares width x height RGB and whose one IDAT holds
// the compressed bytes of a single zero row of 100 bytes.
Bytes TinyPng(uint32_t width, uint32_t height, bool interlaced) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  AppendBig32(ihdr, width);
  AppendBig32(ihdr, height);
  // Bit depth 8, colour type 2 (RGB), the standard compression and filter methods, then the
  // interlace flag.
  Append(ihdr, {8, 2, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  Chunk(png, "IHDR", ihdr);
  // A row of 16384 RGB pixels takes 1 + 3 * 16384 = 49153 bytes, and even the first interlace pass
  // needs 1 + 3 * 2048 = 6145 for a row, so 100 bytes run out inside the first row either way.
  Bytes raw(100, 0);
  Bytes packed(compressBound(raw.size()));
  // `compress` reads `size` as the room available and writes back the length used, hence the
  // resize after it.
  uLongf size = packed.size();
  compress(packed.data(), &size, raw.data(), raw.size());
  packed.resize(size);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  return png;
}

// A 16 x 11 PNG whose text chunk declares 1.9 GB and holds a few bytes:
// libpng would allocate the declared length before finding the file short.
Bytes PngWithAHugeTextChunk() {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  AppendBig32(ihdr, 16);
  AppendBig32(ihdr, 11);
  Append(ihdr, {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  // Written by hand and not through Chunk, which would declare the true length and add a CRC.
  AppendBig32(png, 1900000000u);
  const char text[] = "tEXtComment";
  // `sizeof text` counts the closing NUL too: 4 bytes of type, 7 of keyword and the zero that ends
  // a tEXt keyword.
  png.insert(png.end(), text, text + sizeof text);
  return png;
}

// A small JPEG with its frame header's height and width made huge.
Bytes HugeJpeg(bool progressive) {
  Bytes jpeg = JpegFile(dib::PhotoLike(16, 16), {progressive, false, 90});
  // The search starts past the two-byte start marker, and the bound keeps `i + 8`, the last byte
  // patched, inside the file.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // After the marker come a two-byte length and one byte of precision, so height sits at +5
      // and width at +7, both high byte first.
      jpeg[i + 5] = 0x40, jpeg[i + 6] = 0x00;  // height 16384
      jpeg[i + 7] = 0x40, jpeg[i + 8] = 0x00;  // width 16384
      break;
    }
  return jpeg;
}

// A GIF whose screen and frame declare 16384 x 16384 and whose data is a
// few LZW codes.
Bytes HugeGif() {
  // Sizes are little-endian, so 00 40 is 16384; flag byte 0x80 announces a global table of two
  // colours, black and white.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  // The frame descriptor repeats the size, then come the minimum code size 2, one sub-block of 4
  // data bytes, its terminator and the trailer.
  Append(gif, {0x2C, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0x00, 0x02, 0x04, 0x84, 0x8F, 0xA9, 0x0B, 0x00, 0x3B});
  return gif;
}

// A TIFF by hand: 16384 x 16384 RGB, LZW, one strip of 16 bytes.
Bytes HugeTiff() {
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Entry { uint16_t tag, type; uint32_t count, value; };
  // Each row is tag, type, count, value, in the ascending tag order TIFF asks for. Tag 273, the
  // strip's offset, is a placeholder until the directory's size is known.
  const Entry entries[] = {{256, 4, 1, 16384}, {257, 4, 1, 16384}, {258, 3, 1, 8}, {259, 3, 1, 5},
                           {262, 3, 1, 2},     {273, 4, 1, 0},     {277, 3, 1, 3}, {278, 4, 1, 16384},
                           {279, 4, 1, 16}};
  const uint16_t count = sizeof entries / sizeof entries[0];
  // Header, entry count, nine 12-byte entries and the next-directory offset: 8 + 2 + 108 + 4 =
  // 122. Adding an entry moves the strip along by itself.
  const uint32_t data_at = 8 + 2 + 12 * count + 4;
  t.push_back(static_cast<uint8_t>(count));
  t.push_back(0);
  for (const Entry& e : entries) {
    Bytes f(12, 0);
    Put16(f, 0, e.tag);
    Put16(f, 2, e.type);
    Put32(f, 4, e.count);
    // A 16-bit value may be written with Put32 as well: in little-endian order its two bytes come
    // first in the field and the rest stay zero.
    Put32(f, 8, e.tag == 273 ? data_at : e.value);
    t.insert(t.end(), f.begin(), f.end());
  }
  Append(t, {0, 0, 0, 0});
  for (int i = 0; i < 16; ++i) t.push_back(static_cast<uint8_t>(0x80 + i));
  return t;
}

// A lossless WebP header declaring 16383 x 16383, then zeros.
Bytes HugeWebp() {
  Bytes w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0, 0, 0, 0, 0x2F};
  // The header holds width and height less one in 14 bits each, so 16382 stands for 16383, the
  // most the format can declare.
  const uint32_t bits = 16382u | (16382u << 14);
  for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  for (int i = 0; i < 40; ++i) w.push_back(0);
  // Neither size counts what precedes its own payload: of 65 bytes in all, RIFF declares 57 and
  // the chunk 45.
  Put32(w, 4, static_cast<uint32_t>(w.size() - 8));
  Put32(w, 16, static_cast<uint32_t>(w.size() - 20));
  return w;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct BombCase {
  const char* name;
  Bytes file;
  const char* message;
};

TEST(ReadLimits, SmallFilesThatDeclareHugePicturesAreRefused) {
  // Thirty end-of-line marks and an end mark: rows go by without a single pixel being encoded.
  Bytes eols;
  for (int i = 0; i < 30; ++i) Append(eols, {0, 0});
  Append(eols, {0, 1});
  // Each delta moves 255 columns and 255 rows; forty of them reach 10200, still inside the 16384 x
  // 16384 picture, so the position itself is never out of range.
  Bytes deltas;
  for (int i = 0; i < 40; ++i) Append(deltas, {0, 2, 255, 255});
  Append(deltas, {0, 1});
  // 16384 x 16384 is 268435456 pixels, exactly the default limit, so those rows pass the size
  // check and must be refused for their data. Only the last row, twice that, tests the limit
  // itself.
  const BombCase kCases[] = {
      {"RLE8 ending at once", RleBmp(16384, 16384, 1, {0, 1}), "decompression bomb"},
      {"RLE4 of end-of-line marks", RleBmp(77824, 2902, 2, eols), "decompression bomb"},
      {"RLE8 of deltas", RleBmp(16384, 16384, 1, deltas), "decompression bomb"},
      {"PNG", TinyPng(16384, 16384, false), "broken PNG"},
      {"PNG interlaced", TinyPng(16384, 16384, true), "broken PNG"},
      {"PNG text chunk of 1.9 GB", PngWithAHugeTextChunk(), "broken PNG: the file ends early"},
      {"JPEG baseline", HugeJpeg(false), "broken JPEG"},
      {"JPEG progressive", HugeJpeg(true), "broken JPEG"},
      {"GIF", HugeGif(), "broken GIF"},
      {"TIFF", HugeTiff(), "TIFF"},
      {"WebP", HugeWebp(), "broken WebP"},
      {"PPM binary", Text("P6 16384 16384 255\n0123456789"), "truncated"},
      {"PPM plain", Text("P3 16384 16384 255\n1 2 3 4 5 6"), "truncated"},
      {"beyond max-pixels", TinyPng(32768, 16384, false), "more than the limit of 268435456 (--max-pixels)"},
  };
  for (const BombCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.file.size(), 1024u);
    try {
      formats::DecodePicture(Buffer(c.file), "bomb", formats::ReadOptions());
      ADD_FAILURE() << "decoded";
    } catch (const formats::ToolError& e) {
      EXPECT_EQ(e.exit_code(), formats::kExitInput) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // `rfind` with position 0 matches only at the start, so this checks that the message opens
      // with the input's name.
      EXPECT_EQ(std::string(e.what()).rfind("bomb: ", 0), 0u) << e.what();
    }
  }
}

TEST(ReadLimits, SparseRlePicturesWithinTheBoundAreServed) {
  // A picture left entirely to the background by an early end mark is
  // valid while it is small, and takes the background everywhere.
  formats::ReadOptions options;
  // Unlike both table colours, so a pixel left to the background can't be mistaken for one of
  // entry 0.
  options.background = formats::Rgb{10, 20, 30};
  // The data is one run of three pixels of entry 1, then the end mark.
  const formats::DecodedBmp bmp = formats::ReadBmp(Buffer(RleBmp(1000, 1000, 1, {3, 1, 0, 1})), "sparse", options);
  ASSERT_EQ(bmp.picture.width(), 1000u);
  EXPECT_EQ(bmp.picture.At(0, 999), (formats::Rgb{255, 255, 255}));  // the three encoded pixels, bottom row
  EXPECT_EQ(bmp.picture.At(3, 999), (formats::Rgb{10, 20, 30}));
  EXPECT_EQ(bmp.picture.At(500, 0), (formats::Rgb{10, 20, 30}));
}

struct MaxCase {
  const char* name;
  uint64_t max_pixels;
  bool accepted;
};

TEST(ReadLimits, MaxPixelsIsTheLargestPictureServed) {
  // The limit is inclusive: 6000 pixels pass at 6000 and are refused at 5999.
  const MaxCase kCases[] = {
      {"exactly the picture", 100 * 60, true},
      {"one pixel fewer", 100 * 60 - 1, false},
      {"the default", formats::kDefaultMaxPixels, true},
  };
  const Bytes kinds[] = {tool_test::BmpFile(dib::PhotoLike(100, 60), tool_test::BmpLayout()),
                         tool_test::PngFile(dib::PhotoLike(100, 60), tool_test::PngLayout()),
                         JpegFile(dib::PhotoLike(100, 60), {}), WebpLossless(dib::PhotoLike(100, 60)),
                         TiffFile(dib::PhotoLike(100, 60), TiffKind::kRgb), PpmFile(dib::PhotoLike(100, 60), true)};
  for (const MaxCase& c : kCases)
    for (const Bytes& file : kinds) {
      // `file` is a reference into `kinds`, so the subtraction gives its index; a copy in the loop
      // would break this.
      SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(&file - kinds));
      formats::ReadOptions options;
      options.max_pixels = c.max_pixels;
      bool accepted = true;
      try {
        formats::DecodePicture(Buffer(file), "p", options);
      } catch (const formats::ToolError& e) {
        accepted = false;
        EXPECT_NE(std::string(e.what()).find("--max-pixels"), std::string::npos) << e.what();
      }
      EXPECT_EQ(accepted, c.accepted);
    }
}

TEST(ReadLimits, NonRegularInputsEndQuickly) {
  struct Case {
    const char* name;
    bool palette;
    const char* message;
  };
  // /dev/zero never ends, so a reader that waited for the end of its input would hang here. The
  // picture is turned away by its first bytes, the palette by the byte bound.
  const Case kCases[] = {
      {"/dev/zero as a picture", false, "unknown magic bytes"},
      {"/dev/zero as a palette", true, "more than 16777216 bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.palette) formats::ReadPaletteFile("/dev/zero");
      else formats::ReadPictureFile("/dev/zero", formats::ReadOptions());
      ADD_FAILURE() << "read to the end of /dev/zero";
    } catch (const formats::ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("/dev/zero: ", 0), 0u) << e.what();
    }
  }
}

TEST(ReadLimits, ARegularFileAboveTheLimitIsRefusedFromItsSize) {
  // An array and not a pointer to a literal, because `mkstemp` writes the chosen name over the
  // X's.
  char path[] = "/tmp/duviza-limit-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const Bytes bytes(200, 'x');
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), 200);
  close(fd);
  formats::InputLimits limits;
  limits.max_bytes = 100;
  try {
    formats::ReadWholeFile(path, limits);
    ADD_FAILURE() << "read";
  } catch (const formats::ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("holds 200 bytes, more than 100 bytes"), std::string::npos) << e.what();
  }
  // The bound is inclusive here too: a file of exactly `max_bytes` is read whole.
  limits.max_bytes = 200;
  EXPECT_EQ(formats::ReadWholeFile(path, limits).size(), 200u);
  std::remove(path);
}

// BI_RGB 16- and 32-bit pixels: the bits no channel uses are ignored, as
// Windows reads them, whatever they hold.  Only an alpha mask gives alpha.
TEST(ReadLimits, UnusedBitsOfBiRgbPixelsMeanNothing) {
  struct Case {
    const char* name;
    uint16_t bits;
  };
  const Case kCases[] = {{"16 bits, top bit set", 16}, {"32 bits, fourth byte set", 32}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool_test::BmpLayout layout;
    layout.bits = c.bits;
    const Bytes clean = tool_test::BmpFile(dib::PhotoLike(13, 7), layout);
    Bytes dirty = clean;
    const uint32_t offset = dirty[10] | dirty[11] << 8 | dirty[12] << 16 | dirty[13] << 24;
    // Rows are padded to 4 bytes: 13 pixels take 28 bytes at 16 bits and 52 at 32.
    const size_t stride = (13u * c.bits + 31) / 32 * 4;
    for (uint32_t y = 0; y < 7; ++y)
      for (uint32_t x = 0; x < 13; ++x) {
        const size_t at = offset + y * stride + x * (c.bits / 8);
        // Pixels are little-endian, so the unused top bit of a 5-5-5 pixel is in its second byte.
        if (c.bits == 16) dirty[at + 1] |= 0x80;
        else dirty[at + 3] = static_cast<uint8_t>(1 + (x * 37 + y * 11) % 254);  // neither 0 nor 255
      }
    // The background is black, so a fourth byte wrongly taken for alpha would darken the colours
    // and show up in the comparison below.
    const formats::DecodedBmp want = formats::ReadBmp(Buffer(clean), "clean", formats::Rgb{0, 0, 0});
    const formats::DecodedBmp got = formats::ReadBmp(Buffer(dirty), "dirty", formats::Rgb{0, 0, 0});
    EXPECT_FALSE(got.info.alpha);
    for (uint32_t y = 0; y < 7; ++y)
      for (uint32_t x = 0; x < 13; ++x) ASSERT_EQ(got.picture.At(x, y), want.picture.At(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace format_test
