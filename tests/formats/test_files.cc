/*
 * Turns test pictures into BMP and PNG bytes of a chosen layout, and takes such files apart again
 * so that tests can compare pixels, headers and colour tables. The BMP side packs the pixels
 * first, because the sizes and offsets in the headers depend on them, and then writes each field
 * by hand. The PNG side packs the samples itself and leaves the chunks to libpng, whose errors
 * jump back into WritePng and leave PngFile as an exception. Pictures and alpha values are given
 * in display order, top row first; the BMP writer turns them into stored order. No state is kept
 * between calls.
 */
#include "tests/formats/test_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace tool_test {

namespace {

// Overwrites four bytes in place, low byte first; the buffer must already be long enough.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// at() throws on a file that is too short instead of reading past it. The top byte is cast before
// its shift because it would otherwise be promoted to a signed int and could reach the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
uint32_t GetBig32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

// Wants an exact match and throws otherwise, so a picture that does not fit its palette fails
// loudly. Among duplicate entries the first wins. The palette must not exceed 256 entries, as the
// index is returned in one byte.
uint8_t IndexOf(const std::vector<Rgb>& palette, const Rgb& c) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == c) return static_cast<uint8_t>(i);
  throw std::logic_error("a test pixel's colour is not in its palette");
}

// A channel value placed into `mask` keeping its top bits.
uint32_t IntoMask(uint8_t value, uint32_t mask) {
  // Without this return the search for the lowest set bit would never find one.
  if (mask == 0) return 0;
  // shift is the position of the lowest set bit and width the number of set bits in a row from
  // there: 0x03E0 gives 5 and 5.
  int shift = 0, width = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0) ++width;
  // A narrow mask drops low bits and a wide one gets zeros below: 200 in a 5-bit field becomes 25,
  // and 255 in a 10-bit field becomes 1020.
  const uint32_t v = width >= 8 ? static_cast<uint32_t>(value) << (width - 8) : value >> (8 - width);
  return v << shift;
}

// The stored bytes of one row of indices, RLE-compressed: a literal run of
// the first three pixels, then runs of equal pixels.
void RleRow(const std::vector<uint8_t>& row, bool four_bit, std::vector<uint8_t>* out) {
  size_t x = 0;
  // Shorter rows get runs only. A literal run needs at least three pixels, because after a zero
  // byte the counts 0, 1 and 2 are the marks for end of line, end of bitmap and delta.
  if (row.size() >= 6) {
    out->push_back(0);
    out->push_back(3);
    if (four_bit) {
      out->push_back(static_cast<uint8_t>(row[0] << 4 | row[1]));
      // The third index fills the high half and the low half is unused. Three 4-bit pixels take
      // two bytes, so no padding is needed here.
      out->push_back(static_cast<uint8_t>(row[2] << 4));
    } else {
      out->insert(out->end(), row.begin(), row.begin() + 3);
      out->push_back(0);  // the literal run is padded to 16 bits
    }
    x = 3;
  }
  while (x < row.size()) {
    // The count is a single byte, so runs stop at 255: 600 equal pixels become runs of 255, 255
    // and 90.
    size_t run = 1;
    while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
    out->push_back(static_cast<uint8_t>(run));
    // An RLE4 run alternates between the two halves of its byte, so both carry the same index. The
    // index must be below 16.
    out->push_back(four_bit ? static_cast<uint8_t>(row[x] << 4 | row[x]) : row[x]);
    x += run;
  }
}

}  // namespace

std::vector<uint8_t> BmpOfPicture(const Picture& picture) {
  const std::vector<uint8_t> dib = dib::DibBytes(picture);
  std::vector<uint8_t> file(14 + dib.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<uint8_t>(file.size() >> (8 * i));
  // The pixels start at 14 + 40, which holds only if DibBytes gives a 40-byte header with no
  // colour table or masks behind it.
  file[10] = 54;
  std::copy(dib.begin(), dib.end(), file.begin() + 14);
  return file;
}

std::vector<uint8_t> BmpFile(const Picture& picture, const BmpLayout& layout) {
  const uint32_t w = picture.width(), h = picture.height();
  // The 12-byte core header has 16-bit dimensions, colour entries of three bytes, and no fields
  // for compression or colours used.
  const bool core = layout.header_size == 12;
  const size_t entry = core ? 3 : 4;
  // A 40-byte header has no room for the channel masks, so they follow it in 12 bytes of their own
  // and push the colour table back. Longer headers hold them inside.
  const bool masks_behind = layout.compression == kBiBitfields && layout.header_size == 40;
  const size_t table_at = 14 + layout.header_size + (masks_behind ? 12 : 0);
  const size_t table_bytes = entry * layout.palette.size();
  const size_t pixels_at = table_at + table_bytes;

  std::vector<uint8_t> pixels;
  // Rows are rounded up to four bytes: 13 pixels of 24 bits are 39 bytes and take 40.
  const size_t stride = (static_cast<size_t>(layout.bits) * w + 31) / 32 * 4;
  // Maps a stored row to the picture row it shows. In a bottom-up file of 7 rows, stored row 0 is
  // display row 6.
  auto stored_row = [&](uint32_t r) { return layout.top_down ? r : h - 1 - r; };  // display row
  if (layout.compression == kBiRle8 || layout.compression == kBiRle4) {
    for (uint32_t r = 0; r < h; ++r) {
      std::vector<uint8_t> row(w);
      for (uint32_t x = 0; x < w; ++x) row[x] = IndexOf(layout.palette, picture.at(x, stored_row(r)));
      RleRow(row, layout.compression == kBiRle4, &pixels);
      pixels.push_back(0);
      pixels.push_back(r + 1 == h ? 1 : 0);  // end of line, or of the bitmap
    }
  } else {
    // Starting from zero leaves the padding defined and lets pixels of less than a byte be merged
    // in with |=.
    pixels.assign(stride * h, 0);
    for (uint32_t r = 0; r < h; ++r) {
      uint8_t* row = pixels.data() + r * stride;
      const uint32_t y = stored_row(r);
      for (uint32_t x = 0; x < w; ++x) {
        const Rgb& c = picture.at(x, y);
        if (layout.bits <= 8) {
          const uint32_t per_byte = 8 / layout.bits;
          // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 is shifted by 4 and
          // pixel 1 by 0.
          const uint32_t shift = 8 - layout.bits * (x % per_byte + 1);
          row[x / per_byte] |= static_cast<uint8_t>(IndexOf(layout.palette, c) << shift);
        } else if (layout.bits == 24) {
          row[3 * x] = c.blue;
          row[3 * x + 1] = c.green;
          row[3 * x + 2] = c.red;
        } else {
          uint32_t m[4] = {layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]};
          // BI_RGB has fixed channel positions, 5-5-5 at 16 bits, so the layout's masks are
          // ignored. The zero fourth mask also drops any alpha the layout gives.
          if (layout.compression == kBiRgb) {
            m[0] = layout.bits == 16 ? 0x7C00 : 0xFF0000;
            m[1] = layout.bits == 16 ? 0x03E0 : 0xFF00;
            m[2] = layout.bits == 16 ? 0x001F : 0xFF;
            m[3] = 0;
          }
          uint32_t v = IntoMask(c.red, m[0]) | IntoMask(c.green, m[1]) | IntoMask(c.blue, m[2]);
          // Alpha is looked up by display row y, not by stored row r, so it stays with its pixel
          // in bottom-up files.
          if (!layout.alpha.empty()) v |= IntoMask(layout.alpha[static_cast<size_t>(y) * w + x], m[3]);
          for (uint32_t k = 0; k < layout.bits / 8u; ++k) row[layout.bits / 8 * x + k] = static_cast<uint8_t>(v >> (8 * k));
        }
      }
    }
  }

  std::vector<uint8_t> b(pixels_at + pixels.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(pixels_at));
  const size_t hdr = 14;
  Put32(b, hdr, layout.header_size);
  if (core) {
    Put16(b, hdr + 4, static_cast<uint16_t>(w));
    Put16(b, hdr + 6, static_cast<uint16_t>(h));
    Put16(b, hdr + 8, 1);
    Put16(b, hdr + 10, layout.bits);
  } else {
    Put32(b, hdr + 4, w);
    // A negative height marks a top-down file: 7 rows are stored as -7, or 0xFFFFFFF9.
    Put32(b, hdr + 8, layout.top_down ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h);
    Put16(b, hdr + 12, 1);
    Put16(b, hdr + 14, layout.bits);
    Put32(b, hdr + 16, layout.compression);
    Put32(b, hdr + 20, static_cast<uint32_t>(pixels.size()));
    Put32(b, hdr + 24, 3780);
    Put32(b, hdr + 28, 3780);
    // Taken from the layout as it stands, not from the palette's length, so the header can state a
    // different count than the table holds.
    Put32(b, hdr + 32, layout.clr_used);
    if (layout.compression == kBiBitfields) {
      // Behind a 40-byte header and inside a V2 or later one, the masks
      // start at the same offset.
      for (int i = 0; i < 3; ++i) Put32(b, hdr + 40 + 4 * i, layout.masks[i]);
      // Only a header of 56 bytes or more contains this field. Behind a 40-byte header the same
      // offset already belongs to the colour table or the pixels.
      if (layout.header_size >= 56) Put32(b, hdr + 52, layout.masks[3]);
    }
    if (layout.header_size >= 108) Put32(b, hdr + 56, 0x73524742);  // 'sRGB'
  }
  // Entries are stored blue first. In four-byte entries the last byte keeps its zero.
  for (size_t i = 0; i < layout.palette.size(); ++i) {
    uint8_t* q = b.data() + table_at + entry * i;
    q[0] = layout.palette[i].blue;
    q[1] = layout.palette[i].green;
    q[2] = layout.palette[i].red;
  }
  std::copy(pixels.begin(), pixels.end(), b.begin() + static_cast<long>(pixels_at));
  return b;
}

namespace {

// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// WritePng after printing the message.
void PngFail(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "test PNG writer: %s\n", message);
  std::longjmp(png_jmpbuf(png), 1);
}

// The pointer is the vector that PngFile registered with png_set_write_fn, and it must outlive the
// writing.
void AppendBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Memory needs no flushing, but libpng falls back to a stdio flush when given no function, and
// that would take the vector for a FILE.
void NoFlush(png_structp) {}

// libpng's part of PngFile; everything with a destructor is the caller's.
bool WritePng(png_structp png, png_infop info, const PngLayout& layout, uint32_t w, uint32_t h,
              std::vector<png_bytep>* rows, std::vector<png_color>* plte) {
  // An error in any libpng call below lands here a second time with a nonzero result. The jump
  // runs no destructors, so this function keeps only plain locals.
  if (setjmp(png_jmpbuf(png))) return false;
  int type = PNG_COLOR_TYPE_RGB;
  switch (layout.kind) {
    case PngKind::kRgb: type = PNG_COLOR_TYPE_RGB; break;
    case PngKind::kRgba: type = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case PngKind::kGrey: type = PNG_COLOR_TYPE_GRAY; break;
    case PngKind::kGreyAlpha: type = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case PngKind::kPalette: type = PNG_COLOR_TYPE_PALETTE; break;
  }
  png_set_IHDR(png, info, w, h, layout.bit_depth, type,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Colours and their alpha must be set before png_write_info, which writes them ahead of the
  // pixels. The alpha list may be shorter than the palette; entries beyond it are opaque.
  if (layout.kind == PngKind::kPalette) {
    png_set_PLTE(png, info, plte->data(), static_cast<int>(plte->size()));
    if (!layout.palette_alpha.empty())
      png_set_tRNS(png, info, const_cast<png_bytep>(layout.palette_alpha.data()),
                   static_cast<int>(layout.palette_alpha.size()), nullptr);
  }
  png_write_info(png, info);
  // Each row pointer covers a full row of the picture; for an interlaced file libpng makes the
  // passes over them itself.
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> PngFile(const Picture& picture, const PngLayout& layout) {
  const uint32_t w = picture.width(), h = picture.height();
  int channels = 3;
  switch (layout.kind) {
    case PngKind::kRgb: channels = 3; break;
    case PngKind::kRgba: channels = 4; break;
    case PngKind::kGrey: channels = 1; break;
    case PngKind::kGreyAlpha: channels = 2; break;
    case PngKind::kPalette: channels = 1; break;
  }
  const int depth = layout.bit_depth;
  // Rounded up to whole bytes: 13 palette pixels at 4 bits are 52 bits and take 7 bytes.
  const size_t row_bytes = (static_cast<size_t>(w) * channels * depth + 7) / 8;
  std::vector<uint8_t> samples(row_bytes * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = samples.data() + y * row_bytes;
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb& c = picture.at(x, y);
      const uint8_t a = layout.alpha.empty() ? 255 : layout.alpha[static_cast<size_t>(y) * w + x];
      std::vector<uint32_t> values;
      // The grey kinds take the red channel as their value, so they suit pictures whose channels
      // are equal.
      if (layout.kind == PngKind::kPalette) values = {IndexOf(layout.palette, c)};
      else if (layout.kind == PngKind::kGrey) values = {c.red};
      else if (layout.kind == PngKind::kGreyAlpha) values = {c.red, a};
      else if (layout.kind == PngKind::kRgb) values = {c.red, c.green, c.blue};
      else values = {c.red, c.green, c.blue, a};
      for (size_t k = 0; k < values.size(); ++k) {
        const size_t sample = static_cast<size_t>(x) * channels + k;
        uint32_t v = values[k];
        if (depth == 16) {
          // 200, or 0xC8, becomes 51400, or 0xC8C8, and is stored high byte first as PNG wants.
          v *= 257;  // 8-bit v widened exactly
          row[2 * sample] = static_cast<uint8_t>(v >> 8);
          row[2 * sample + 1] = static_cast<uint8_t>(v);
        } else if (depth == 8) {
          row[sample] = static_cast<uint8_t>(v);
        } else {
          // A grey 200 at 2 bits becomes 3. Palette indices are not scaled and must already fit
          // the depth.
          if (layout.kind != PngKind::kPalette) v >>= 8 - depth;  // grey: the top bits
          const size_t bit = sample * depth;
          // Samples fill each byte from the top: at 2 bits, sample 1 starts at bit 2 and is
          // shifted left by 4.
          row[bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> rows(h);
  // These pointers lead into samples, which must not be resized until the file is written.
  for (uint32_t y = 0; y < h; ++y) rows[y] = samples.data() + y * row_bytes;
  std::vector<png_color> plte;
  for (const Rgb& c : layout.palette) plte.push_back(png_color{c.red, c.green, c.blue});
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  const bool ok = WritePng(png, info, layout, w, h, &rows, &plte);
  // Runs on success and failure alike, before the throw, so that libpng's structures are released
  // either way.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("the test PNG could not be written");
  return out;
}

PngHeader ReadPngHeader(const std::vector<uint8_t>& png) {
  PngHeader header;
  // The signature takes 8 bytes and the IHDR chunk 25: length, type, 13 bytes of data and
  // checksum. Its data therefore starts at byte 16.
  if (png.size() < 33 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    throw std::runtime_error("not a PNG with an IHDR chunk");
  header.width = GetBig32(png, 16);
  header.height = GetBig32(png, 20);
  header.bit_depth = png[24];
  header.color_type = png[25];
  // Walks from chunk to chunk while a length and a type can still be read. A step is the data plus
  // 12 bytes for length, type and checksum. A PLTE of 768 bytes gives 256 entries; without one the
  // count keeps its initial value.
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t length = GetBig32(png, at);
    if (std::memcmp(png.data() + at + 4, "PLTE", 4) == 0) header.palette_entries = length / 3;
    at += 12 + static_cast<size_t>(length);
  }
  return header;
}

Picture DecodePng(const std::vector<uint8_t>& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error(std::string("libpng: ") + image.message);
  // Set after the header has been read, because that call fills in the file's own format, and
  // before the buffer is sized, because the size depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
    throw std::runtime_error(std::string("libpng: ") + image.message);
  Picture picture(image.width, image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * image.width + x);
      picture.at(x, y) = Rgb{p[0], p[1], p[2]};
    }
  return picture;
}

std::vector<uint8_t> DibOfBmp(const std::vector<uint8_t>& bmp) {
  EXPECT_GE(bmp.size(), 54u);
  // EXPECT_GE records a failure but carries on, so this return keeps the reads below inside the
  // data.
  if (bmp.size() < 54) return {};
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Get32(bmp, 2), bmp.size()) << "bfSize";
  const uint32_t bits = bmp[14 + 14] | bmp[14 + 15] << 8;
  uint32_t entries = Get32(bmp, 14 + 32);
  // Zero colours used means a full table up to 8 bits. At 8 bits that is 256 entries, and the
  // pixels must start at 14 + 40 + 1024 = 1078.
  if (entries == 0 && bits <= 8) entries = 1u << bits;
  EXPECT_EQ(Get32(bmp, 10), 14 + 40 + 4 * entries) << "bfOffBits";
  return std::vector<uint8_t>(bmp.begin() + 14, bmp.end());
}

Rgb DisplayColor(const dib::DibView& view, uint32_t x, uint32_t y) {
  // A positive height means bottom-up storage, so the row is flipped: with 7 rows, display row 0
  // is stored row 6. A negative height leaves it as it is.
  const int32_t h = view.height();
  return view.Color(x, h > 0 ? static_cast<uint32_t>(h) - 1 - y : y);
}

std::string GimpPalette(const std::vector<Rgb>& colors) {
  std::string text = "GIMP Palette\nName: test\nColumns: 4\n# a comment\n";
  for (const Rgb& c : colors)
    text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\tcolour\n";
  return text;
}

// The squared distance is at most 3 * 255 * 255 = 195075, well within an int.
int Distance2(const Rgb& a, const Rgb& b) {
  const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

int NearestDistance2(const Rgb& c, const std::vector<Rgb>& palette) {
  // Larger than any real distance, and also the result for an empty palette.
  int best = 1 << 30;
  for (const Rgb& p : palette) best = std::min(best, Distance2(c, p));
  return best;
}

std::vector<Rgb> TableOf(const dib::DibView& view) {
  std::vector<Rgb> table(view.clr_used());
  for (uint32_t i = 0; i < table.size(); ++i) {
    const RGBQUAD q = view.Entry(i);
    table[i] = Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
  }
  return table;
}

}  // namespace tool_test
