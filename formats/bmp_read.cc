// Reading BMP files.  Every offset and count in the headers comes from the
// file and may lie; each is checked against the file's real size before the
// bytes it names are read.

#include <algorithm>
#include <cstring>

#include "formats/bmp_io.h"
#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/interrupt.h"
#include "formats/pixel_convert.h"
#include "formats/row_store.h"

namespace formats {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4,
                   kBiPng = 5, kBiAlphaBitfields = 6;

std::string HeaderKind(uint32_t size) {
  switch (size) {
    case 12: return "BITMAPCOREHEADER (12 bytes)";
    case 16: return "OS/2 BITMAPINFOHEADER2, short (16 bytes)";
    case 40: return "BITMAPINFOHEADER (40 bytes)";
    case 52: return "BITMAPV2INFOHEADER (52 bytes)";
    case 56: return "BITMAPV3INFOHEADER (56 bytes)";
    case 64: return "OS/2 BITMAPINFOHEADER2 (64 bytes)";
    case 108: return "BITMAPV4HEADER (108 bytes)";
    case 124: return "BITMAPV5HEADER (124 bytes)";
    default: return "";
  }
}

std::string CompressionName(uint32_t c) {
  switch (c) {
    case kBiRgb: return "BI_RGB";
    case kBiRle8: return "BI_RLE8";
    case kBiRle4: return "BI_RLE4";
    case kBiBitfields: return "BI_BITFIELDS";
    case kBiJpeg: return "BI_JPEG";
    case kBiPng: return "BI_PNG";
    case kBiAlphaBitfields: return "BI_ALPHABITFIELDS";
    default: return "compression " + std::to_string(c);
  }
}

// One colour channel of a 16- or 32-bit pixel: where its bits lie and how to
// widen them to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;
  uint8_t Read(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

Channel MakeChannel(const std::string& name, const char* which, uint32_t mask, uint32_t bits) {
  Channel c;
  if (mask == 0) return c;
  if (bits < 32 && (mask >> bits) != 0)
    throw InputError(name, std::string("the ") + which + " mask lies outside the " +
                               std::to_string(bits) + "-bit pixel");
  c.mask = mask;
  while (((mask >> c.shift) & 1) == 0) ++c.shift;
  const uint64_t run = static_cast<uint64_t>(mask) >> c.shift;
  if ((run & (run + 1)) != 0)
    throw InputError(name, std::string("the ") + which + " mask is not one run of bits");
  c.max = run;
  return c;
}

// The headers, read and checked.
struct Layout {
  uint32_t header_size = 0;
  bool core = false;
  uint32_t width = 0, rows = 0;
  bool top_down = false;
  uint16_t bits = 0;
  uint32_t compression = kBiRgb;
  uint32_t size_image = 0;
  int32_t x_per_metre = 0, y_per_metre = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool has_masks = false;
  std::vector<Rgb> table;
  size_t pixel_offset = 0;
};

// The file header's magic: "BM", or a word saying which OS/2 kind it is.
void CheckMagic(const ByteBuffer& file, const std::string& name) {
  const size_t size = file.size();
  if (size >= 2 && file[0] == 'B' && file[1] == 'M') return;
  if (size >= 2 && ((file[0] == 'B' && file[1] == 'A') || (file[0] == 'C' && file[1] == 'I') ||
                    (file[0] == 'C' && file[1] == 'P') || (file[0] == 'I' && file[1] == 'C') ||
                    (file[0] == 'P' && file[1] == 'T')))
    throw InputError(name, "an OS/2 bitmap array, icon or pointer, which duviza does not read");
  throw InputError(name, "not a BMP file (it does not start with \"BM\")");
}

// The DIB header's own fields: its size, the picture's size and depth, the
// compression and the resolution.
void ReadHeader(const ByteBuffer& file, const std::string& name, const ReadOptions& options,
                Layout* l) {
  const size_t size = file.size();
  if (size < kFileHeaderSize + 4)
    throw InputError(name, "truncated: " + std::to_string(size) +
                               " bytes, too short for the BMP headers");
  const uint8_t* h = file.data() + kFileHeaderSize;
  l->header_size = Get32(h);
  if (HeaderKind(l->header_size).empty())
    throw InputError(name, "unknown DIB header size " + std::to_string(l->header_size));
  if (kFileHeaderSize + l->header_size > size)
    throw InputError(name, "truncated: the " + std::to_string(l->header_size) +
                               "-byte header runs past the end of the file (" +
                               std::to_string(size) + " bytes)");
  l->core = l->header_size == 12;
  int64_t height = 0;
  if (l->core) {
    l->width = Get16(h + 4);
    height = Get16(h + 6);
    l->bits = Get16(h + 10);
    if (l->bits != 1 && l->bits != 4 && l->bits != 8 && l->bits != 24)
      throw InputError(name, std::to_string(l->bits) + " bits per pixel in a core header");
  } else {
    const int32_t width = static_cast<int32_t>(Get32(h + 4));
    if (width <= 0) throw InputError(name, "width " + std::to_string(width));
    l->width = static_cast<uint32_t>(width);
    height = static_cast<int32_t>(Get32(h + 8));
    l->bits = Get16(h + 14);
    if (l->header_size >= 20) l->compression = Get32(h + 16);
    if (l->header_size >= 24) l->size_image = Get32(h + 20);
    if (l->header_size >= 32) {
      l->x_per_metre = static_cast<int32_t>(Get32(h + 24));
      l->y_per_metre = static_cast<int32_t>(Get32(h + 28));
    }
    const bool os2 = l->header_size == 16 || l->header_size == 64;
    if (os2 && l->compression == 3)
      throw InputError(name, "OS/2 Huffman compression, which duviza does not read");
    if (os2 && l->compression == 4)
      throw InputError(name, "OS/2 RLE24 compression, which duviza does not read");
  }
  if (height < 0) {
    l->top_down = true;
    height = -height;
  }
  CheckDeclaredSize(name, l->width, static_cast<uint64_t>(height), options);
  l->rows = static_cast<uint32_t>(height);
}

// Whether the compression goes with the depth and the row order.
void CheckCompression(const std::string& name, const Layout& l) {
  switch (l.compression) {
    case kBiRgb:
      if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16 &&
          l.bits != 24 && l.bits != 32)
        throw InputError(name, std::to_string(l.bits) + " bits per pixel");
      return;
    case kBiRle8:
    case kBiRle4:
      if (l.bits != (l.compression == kBiRle8 ? 8 : 4))
        throw InputError(name, CompressionName(l.compression) + " with " +
                                   std::to_string(l.bits) + " bits per pixel");
      if (l.top_down) throw InputError(name, "a top-down picture cannot be RLE-compressed");
      return;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (l.bits != 16 && l.bits != 32)
        throw InputError(name, CompressionName(l.compression) + " with " +
                                   std::to_string(l.bits) + " bits per pixel");
      return;
    case kBiJpeg:
    case kBiPng:
      throw InputError(name, "a BMP wrapping " + std::string(l.compression == kBiJpeg ? "JPEG" : "PNG") +
                                 " data, which duviza does not read");
    default:
      throw InputError(name, "unknown " + CompressionName(l.compression));
  }
}

// The channel masks of a 16- or 32-bit picture; `*table_start` moves past
// masks stored behind a 40-byte header.  A BI_RGB picture has the fixed
// masks and no alpha: its unused bits (the top bit of a 16-bit pixel, the
// fourth byte of a 32-bit one) mean nothing, as Windows reads them.  Only a
// header that declares an alpha mask gives alpha.
void ReadMasks(const ByteBuffer& file, const std::string& name, Layout* l, size_t* table_start) {
  const uint8_t* h = file.data() + kFileHeaderSize;
  if (l->compression == kBiBitfields || l->compression == kBiAlphaBitfields) {
    l->has_masks = true;
    const uint32_t wanted = l->compression == kBiAlphaBitfields ? 4 : 3;
    if (l->header_size >= 52) {
      // The masks are part of the V2 and later headers.
      for (uint32_t i = 0; i < 3; ++i) l->masks[i] = Get32(h + 40 + 4 * i);
      if (l->header_size >= 56) l->masks[3] = Get32(h + 52);
    } else {
      // Behind a 40-byte header they follow it.
      if (*table_start + 4 * wanted > file.size())
        throw InputError(name, "truncated: the colour masks run past the end of the file");
      for (uint32_t i = 0; i < wanted; ++i) l->masks[i] = Get32(file.data() + *table_start + 4 * i);
      *table_start += 4 * wanted;
    }
  } else if (l->bits == 16) {
    l->masks[0] = 0x7C00;
    l->masks[1] = 0x03E0;
    l->masks[2] = 0x001F;
    l->has_masks = true;
  } else if (l->bits == 32) {
    l->masks[0] = 0xFF0000;
    l->masks[1] = 0x00FF00;
    l->masks[2] = 0x0000FF;
    l->has_masks = true;
  }
}

// The colour table of a picture of 8 bits or fewer.  A table that the pixel
// offset cuts short holds what fits before it.
void ReadColorTable(const ByteBuffer& file, const std::string& name, uint32_t off_bits,
                    Layout* l, size_t* table_start) {
  if (l->bits > 8) return;
  const uint8_t* h = file.data() + kFileHeaderSize;
  const size_t entry_size = l->core ? 3 : 4;
  uint64_t entries = 1u << l->bits;
  if (!l->core && l->header_size >= 36) {
    const uint32_t used = Get32(h + 32);
    if (used != 0 && used < entries) entries = used;
  }
  if (off_bits != 0) entries = std::min<uint64_t>(entries, (off_bits - *table_start) / entry_size);
  if (entries == 0)
    throw InputError(name, "a picture of " + std::to_string(l->bits) +
                               " bits per pixel without a colour table");
  if (*table_start + entries * entry_size > file.size())
    throw InputError(name, "truncated: the colour table runs past the end of the file");
  l->table.resize(static_cast<size_t>(entries));
  for (size_t i = 0; i < l->table.size(); ++i) {
    const uint8_t* q = file.data() + *table_start + i * entry_size;
    l->table[i] = Rgb{q[2], q[1], q[0]};
  }
  *table_start += static_cast<size_t>(entries) * entry_size;
}

// The headers, read and checked: every offset they give lies in the file.
Layout ReadLayout(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  CheckMagic(file, name);
  Layout l;
  ReadHeader(file, name, options, &l);
  CheckCompression(name, l);
  size_t table_start = kFileHeaderSize + l.header_size;
  ReadMasks(file, name, &l, &table_start);
  const uint32_t off_bits = Get32(file.data() + 10);
  if (off_bits != 0 && off_bits < table_start)
    throw InputError(name, "the pixel data offset " + std::to_string(off_bits) +
                               " lies inside the headers");
  if (off_bits > file.size())
    throw InputError(name, "the pixel data offset " + std::to_string(off_bits) +
                               " lies beyond the end of the file (" + std::to_string(file.size()) +
                               " bytes)");
  ReadColorTable(file, name, off_bits, &l, &table_start);
  l.pixel_offset = off_bits != 0 ? off_bits : table_start;
  if (l.pixel_offset > file.size())
    throw InputError(name, "truncated: no pixel data after the headers");
  return l;
}

void ReadRows(const ByteBuffer& file, const std::string& name, const Layout& l,
              const ReadOptions& options, DecodedBmp* out) {
  const Rgb background = options.background;
  const uint64_t stride = DibStride(l.width, l.bits);
  const uint64_t last_row = (static_cast<uint64_t>(l.bits) * l.width + 7) / 8;
  const uint64_t needed = stride * (l.rows - 1) + last_row;
  const uint64_t available = file.size() - l.pixel_offset;
  if (needed > available)
    throw InputError(name, "truncated: the pixel rows need " + std::to_string(needed) +
                               " bytes from offset " + std::to_string(l.pixel_offset) +
                               ", the file holds " + std::to_string(available));
  TruePicture& picture = out->picture;
  picture = TruePicture(l.width, l.rows);
  PaletteLookup lookup(l.table);
  Channel red, green, blue, alpha;
  if (l.has_masks) {
    red = MakeChannel(name, "red", l.masks[0], l.bits);
    green = MakeChannel(name, "green", l.masks[1], l.bits);
    blue = MakeChannel(name, "blue", l.masks[2], l.bits);
    alpha = MakeChannel(name, "alpha", l.masks[3], l.bits);
    const uint32_t all[4] = {l.masks[0], l.masks[1], l.masks[2], l.masks[3]};
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        if ((all[i] & all[j]) != 0) throw InputError(name, "the colour masks overlap");
  }
  std::vector<uint8_t> alphas;
  if (alpha.max != 0) alphas.resize(static_cast<size_t>(l.width) * l.rows);

  for (uint32_t r = 0; r < l.rows; ++r) {
    if (r % kRowsPerReport == 0) ReportRows(options.progress, r, l.rows);
    const uint8_t* src = file.data() + l.pixel_offset + r * stride;
    const uint32_t y = l.top_down ? r : l.rows - 1 - r;
    uint8_t* dst = picture.Row(y);
    if (l.bits == 24) {
      std::memcpy(dst, src, 3 * static_cast<size_t>(l.width));
      continue;
    }
    for (uint32_t x = 0; x < l.width; ++x, dst += 3) {
      if (l.bits <= 8) {
        const uint32_t per_byte = 8 / l.bits;
        const uint32_t shift = 8 - l.bits * (x % per_byte + 1);
        lookup.PutOrThrow((src[x / per_byte] >> shift) & ((1u << l.bits) - 1), dst, name);
        continue;
      }
      const uint32_t v = l.bits == 16 ? Get16(src + 2 * x) : Get32(src + 4 * x);
      const Rgb c{red.Read(v), green.Read(v), blue.Read(v)};
      if (!alphas.empty()) alphas[static_cast<size_t>(y) * l.width + x] = alpha.Read(v);
      dst[0] = c.blue;
      dst[1] = c.green;
      dst[2] = c.red;
    }
  }
  // Many writers leave the alpha bytes at 0 in pictures that mean no
  // transparency; an alpha channel that is 0 everywhere is taken as absent.
  if (std::any_of(alphas.begin(), alphas.end(), [](uint8_t a) { return a != 0; })) {
    out->info.alpha = true;
    if (options.keep_alpha) {
      picture.SetAlphaPlane(std::move(alphas));
      alphas.clear();
    }
    for (uint32_t y = 0; y < l.rows && !alphas.empty(); ++y) {
      uint8_t* p = picture.Row(y);
      const uint8_t* a = alphas.data() + static_cast<size_t>(y) * l.width;
      for (uint32_t x = 0; x < l.width; ++x, p += 3) {
        const uint32_t k = a[x];
        p[0] = Composite(p[0], k, background.blue);
        p[1] = Composite(p[1], k, background.green);
        p[2] = Composite(p[2], k, background.red);
      }
    }
  }
  out->used_entries = l.bits <= 8 ? lookup.UsedEntries() : 0;
}

// RLE data may leave pixels undefined (a delta skips them, an end-of-line or
// end-of-bitmap mark leaves the rest of a row or of the picture), and they
// take the background.  Four bytes can skip 255 rows, two can end the
// picture, so a tiny file could declare a huge picture and describe none of
// it.  The pixels left undefined may be as many as kRleFreePixels, or
// kRleSkipRatio times the pixels the data really encodes, whichever is more:
// far beyond what an RLE writer leaves, far below what a bomb needs.
constexpr uint64_t kRleFreePixels = uint64_t{1} << 24;
constexpr uint64_t kRleSkipRatio = 64;

class RleCoverage {
 public:
  RleCoverage(const std::string& name, const Layout& l) : name_(name), layout_(l) {}
  void Encoded(uint64_t pixels) { encoded_ += pixels; }
  // `x`, `r`: where the data has got to, r counting stored rows from the
  // bottom; everything before it was either encoded or left.
  void Check(uint64_t x, uint64_t r) const {
    const uint64_t reached = std::min<uint64_t>(r, layout_.rows) * layout_.width +
                             (r < layout_.rows ? std::min<uint64_t>(x, layout_.width) : 0);
    const uint64_t left = reached > encoded_ ? reached - encoded_ : 0;
    if (left > kRleFreePixels && left > kRleSkipRatio * encoded_)
      throw InputError(name_, "the " + CompressionName(layout_.compression) + " data encodes " +
                                  std::to_string(encoded_) + " pixels and leaves " +
                                  std::to_string(left) +
                                  " to the background: not a picture but a decompression bomb");
  }

 private:
  const std::string& name_;
  const Layout& layout_;
  uint64_t encoded_ = 0;
};

void ReadRle(const ByteBuffer& file, const std::string& name, const Layout& l,
             const ReadOptions& options, DecodedBmp* out) {
  const Rgb background = options.background;
  const bool rle8 = l.compression == kBiRle8;
  const uint8_t* d = file.data() + l.pixel_offset;
  size_t n = file.size() - l.pixel_offset;
  if (l.size_image != 0 && l.size_image < n) n = l.size_image;
  // The rows come bottom first, as the picture keeps them, and are
  // allocated as the data reaches them.
  PictureRows rows(l.width, l.rows, PictureRows::Order::kBottomFirst);
  rows.FillNewRows(background);
  PaletteLookup lookup(l.table);
  RleCoverage coverage(name, l);
  uint64_t x = 0, r = 0;  // r counts stored rows from the bottom
  uint8_t* row = nullptr;
  auto put = [&](uint32_t index) {
    uint8_t bgr[3];
    lookup.PutOrThrow(index, bgr, name);
    if (x < l.width && r < l.rows) {
      if (row == nullptr) row = rows.Row(static_cast<uint32_t>(r));
      std::memcpy(row + 3 * x, bgr, 3);
    }
    ++x;
  };
  bool ended = false;
  size_t i = 0;
  while (!ended) {
    if (r >= l.rows) {
      ended = true;  // whatever follows the last row changes nothing
      break;
    }
    if (i + 2 > n) break;
    const uint8_t count = d[i], value = d[i + 1];
    i += 2;
    if (count > 0) {
      for (uint32_t k = 0; k < count; ++k)
        put(rle8 ? value : (k % 2 == 0 ? value >> 4 : value & 0x0F));
      coverage.Encoded(count);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++r;
      row = nullptr;
      coverage.Check(x, r);
      if (r % kRowsPerReport == 0) ReportRows(options.progress, r, l.rows);
    } else if (value == 1) {
      ended = true;
      coverage.Check(0, l.rows);
    } else if (value == 2) {
      if (i + 2 > n) break;
      x += d[i];
      r += d[i + 1];
      if (d[i + 1] != 0) row = nullptr;
      i += 2;
      coverage.Check(x, r);
    } else {
      const size_t bytes = rle8 ? value : (value + 1u) / 2;
      if (i + bytes > n) break;
      for (uint32_t k = 0; k < value; ++k)
        put(rle8 ? d[i + k] : (k % 2 == 0 ? d[i + k / 2] >> 4 : d[i + k / 2] & 0x0F));
      coverage.Encoded(value);
      i += bytes + (bytes & 1);  // runs are padded to a 16-bit boundary
    }
  }
  if (!ended)
    throw InputError(name, "truncated: the " + CompressionName(l.compression) +
                               " data ends at row " + std::to_string(r) + " of " +
                               std::to_string(l.rows) + ", before its end-of-bitmap mark");
  out->picture = rows.Finish();
  out->used_entries = lookup.UsedEntries();
}

}  // namespace

bool LooksLikeBmp(const ByteBuffer& file) {
  return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

namespace {

// A file whose pixels are already laid out as the library takes them: a
// 40-byte header, 24 bits, uncompressed, bottom-up, the rows right behind.
bool IsPlainDib(const ByteBuffer& file, const Layout& l) {
  return l.header_size == 40 && l.bits == 24 && l.compression == kBiRgb && !l.top_down &&
         l.pixel_offset == kFileHeaderSize + 40 &&
         file.size() - l.pixel_offset >= DibStride(l.width, 24) * l.rows;
}

}  // namespace

DecodedBmp ReadBmp(ByteBuffer file, const std::string& name, const ReadOptions& options) {
  const Layout l = ReadLayout(file, name, options);
  DecodedBmp out;
  out.info.header_size = l.header_size;
  out.info.header_kind = HeaderKind(l.header_size);
  out.info.width = l.width;
  out.info.height = l.rows;
  out.info.top_down = l.top_down;
  out.info.bits = l.bits;
  out.info.compression = CompressionName(l.compression);
  if (IsPlainDib(file, l))
    out.picture = TruePicture(std::move(file), kFileHeaderSize, l.width, l.rows);
  else if (l.compression == kBiRle8 || l.compression == kBiRle4)
    ReadRle(file, name, l, options, &out);
  else
    ReadRows(file, name, l, options, &out);
  out.palette = l.table;
  out.picture.SetResolution(l.x_per_metre, l.y_per_metre);
  return out;
}

DecodedBmp ReadBmp(ByteBuffer file, const std::string& name, Rgb background) {
  ReadOptions options;
  options.background = background;
  return ReadBmp(std::move(file), name, options);
}

}  // namespace formats
