#include "formats/palette_files.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "formats/bmp_io.h"
#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/picture_files.h"
#include "formats/png_chunk_walk.h"
#include "formats/png_io.h"
#include "formats/read_limits.h"

namespace formats {

namespace {

ToolError LineError(const std::string& path, size_t line, const std::string& what);

// The lines of a text file, without their line ends (LF or CR LF), with a
// UTF-8 byte-order mark dropped.  A NUL byte is an error naming its line: a
// text palette never holds one, and a C-string reading of the line would
// drop what follows it.
std::vector<std::string> Lines(const std::string& path, const ByteBuffer& bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos)
      throw LineError(path, lines.size() + 1, "a NUL byte; a palette is text, one colour a line");
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const char* space = " \t\r\n";
  const size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

ToolError LineError(const std::string& path, size_t line, const std::string& what) {
  return InputError(path, "line " + std::to_string(line) + ": " + what);
}

// Reads up to `wanted` numbers of 0 to 255 at the start of `text`; the
// count read.  `rest` is set to what follows them.
int ReadComponents(const std::string& text, int wanted, int* values, std::string* rest) {
  size_t at = 0;
  int count = 0;
  while (count < wanted) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at || end - at > 3) break;
    const int v = std::stoi(text.substr(at, end - at));
    if (v > 255) break;
    if (end < text.size() && text[end] != ' ' && text[end] != '\t') break;
    values[count++] = v;
    at = end;
  }
  if (rest != nullptr) *rest = text.substr(at);
  return count;
}

void CheckCount(const std::string& path, size_t count) {
  if (count > kMaxPaletteColors)
    throw InputError(path, "more than " + std::to_string(kMaxPaletteColors) + " colours");
}

std::vector<Rgb> ReadGimp(const std::string& path, const std::vector<std::string>& lines) {
  if (lines.empty() || Trim(lines[0]) != "GIMP Palette")
    throw InputError(path, "not a GIMP palette (the first line is not \"GIMP Palette\")");
  std::vector<Rgb> colors;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    if (colors.empty() && (line.compare(0, 5, "Name:") == 0 || line.compare(0, 8, "Columns:") == 0))
      continue;
    int v[3];
    std::string rest;
    if (ReadComponents(line, 3, v, &rest) != 3)
      throw LineError(path, i + 1, "expected red, green and blue, three numbers from 0 to 255");
    colors.push_back(Rgb{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])});
    CheckCount(path, colors.size());
  }
  return colors;
}

std::vector<Rgb> ReadJasc(const std::string& path, const std::vector<std::string>& lines) {
  if (lines.size() < 3 || Trim(lines[0]) != "JASC-PAL")
    throw InputError(path, "not a JASC-PAL palette (the first line is not \"JASC-PAL\")");
  if (Trim(lines[1]) != "0100") throw LineError(path, 2, "unknown JASC-PAL version \"" + Trim(lines[1]) + "\"");
  const std::string count_text = Trim(lines[2]);
  if (count_text.empty() || count_text.size() > 5 ||
      count_text.find_first_not_of("0123456789") != std::string::npos)
    throw LineError(path, 3, "expected the number of colours");
  const size_t count = std::stoul(count_text);
  CheckCount(path, count);
  std::vector<Rgb> colors;
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) continue;
    if (colors.size() == count)
      throw LineError(path, i + 1, "more colours than the " + std::to_string(count) + " the file announces");
    int v[4];
    std::string rest;
    const int got = ReadComponents(line, 4, v, &rest);  // a fourth value (alpha) is allowed
    if (got < 3 || !Trim(rest).empty())
      throw LineError(path, i + 1, "expected red, green and blue, three numbers from 0 to 255");
    colors.push_back(Rgb{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])});
  }
  if (colors.size() != count)
    throw InputError(path, "announces " + std::to_string(count) + " colours but holds " +
                               std::to_string(colors.size()));
  return colors;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One colour a line: RRGGBB, AARRGGBB (Paint.NET's form, bare or after
// "0x") or #RRGGBBAA (the CSS form: eight digits after "#"), and anything
// after a blank.  The "#" decides the order of eight digits, so that a
// Paint.NET file reads as it always has; `alphas` gets every colour's alpha.  ";" and "//" start a comment, and so does a "#" followed by a blank
// or nothing.  A "#" followed by anything else must be a colour: "#ff0000,",
// "#00ff0" and "#12345g" are mistakes to report, not comments to skip.
std::vector<Rgb> ReadHexList(const std::string& path, const std::vector<std::string>& lines,
                             std::vector<uint8_t>* alphas) {
  std::vector<Rgb> colors;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const size_t semicolon = line.find(';');
    if (semicolon != std::string::npos) line.erase(semicolon);
    line = Trim(line);
    if (line.empty() || line.compare(0, 2, "//") == 0) continue;
    if (line[0] == '#' && (line.size() == 1 || line[1] == ' ' || line[1] == '\t')) continue;
    const std::string given = line.substr(0, line.find_first_of(" \t"));
    std::string word = given;
    const bool css = word[0] == '#';
    if (css) word.erase(0, 1);
    else if (word.compare(0, 2, "0x") == 0 || word.compare(0, 2, "0X") == 0) word.erase(0, 2);
    bool hex = word.size() == 6 || word.size() == 8;
    for (char c : word) hex = hex && HexDigit(c) >= 0;
    if (!hex)
      throw LineError(path, i + 1, "expected a colour as six hex digits, RRGGBB, or eight, AARRGGBB "
                                   "(bare or after 0x) or #RRGGBBAA, not \"" + given + "\"; a comment starts "
                                   "with \"# \", \";\" or \"//\"");
    const bool eight = word.size() == 8;
    const size_t skip = eight && !css ? 2 : 0;
    auto byte = [&](size_t at) {
      return static_cast<uint8_t>(HexDigit(word[at]) * 16 + HexDigit(word[at + 1]));
    };
    colors.push_back(Rgb{byte(skip), byte(skip + 2), byte(skip + 4)});
    alphas->push_back(!eight ? 255 : css ? byte(6) : byte(0));
    CheckCount(path, colors.size());
  }
  return colors;
}

std::vector<Rgb> ReadRecord(const std::string& path, const ByteBuffer& bytes) {
  if (bytes.size() < 4) throw InputError(path, "truncated: a palette record needs its 4-byte count");
  const int32_t count = static_cast<int32_t>(Get32(bytes.data()));
  if (count < 0) throw InputError(path, "a negative colour count " + std::to_string(count));
  CheckCount(path, static_cast<size_t>(count));
  if (bytes.size() < 4 + 4 * static_cast<size_t>(count))
    throw InputError(path, "truncated: the count says " + std::to_string(count) + " colours, " +
                               std::to_string(bytes.size()) + " bytes hold " +
                               std::to_string((bytes.size() - 4) / 4));
  std::vector<Rgb> colors(static_cast<size_t>(count));
  for (size_t i = 0; i < colors.size(); ++i) {
    const uint8_t* q = bytes.data() + 4 + 4 * i;
    colors[i] = Rgb{q[2], q[1], q[0]};
  }
  return colors;
}

// Raw RGB: 256 entries of red, green, blue (768 bytes), as Adobe's .act and
// many tools' .bin palettes hold them; an .act may add a big-endian 16-bit
// count of the colours used and a transparent index (772 bytes).
constexpr size_t kRawRgbBytes = 768;

bool IsRawRgbSize(size_t size) { return size == kRawRgbBytes || size == kRawRgbBytes + 4; }

std::vector<Rgb> ReadRawRgb(const std::string& path, const ByteBuffer& bytes) {
  if (!IsRawRgbSize(bytes.size()))
    throw InputError(path, "a raw RGB palette holds 768 bytes (or 772 with a colour count), not " +
                               std::to_string(bytes.size()));
  size_t count = 256;
  if (bytes.size() == kRawRgbBytes + 4) {
    const size_t used = GetBig16(bytes.data() + 768);
    if (used >= 1 && used <= 256) count = used;
  }
  std::vector<Rgb> colors(count);
  for (size_t i = 0; i < count; ++i) colors[i] = Rgb{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  return colors;
}

// A .bin file is a palette record or raw RGB.  Raw RGB is 768 or 772 bytes;
// a record of that size would have to count exactly the entries that fill
// it (191 or 192), which is what the tool's own record writer makes of 191 or
// 192 colours, so such a file stays a record.
bool BinIsRawRgb(const ByteBuffer& bytes) {
  if (!IsRawRgbSize(bytes.size())) return false;
  return Get32(bytes.data()) != (bytes.size() - 4) / 4;
}

// The tRNS chunk of an indexed PNG: the alphas of its first colour-table
// entries (the rest are opaque), or nothing for a PNG of another colour
// type or without one.  The chunks are walked with every
// length checked against the bytes left, up to the first IDAT (tRNS comes
// before it); a PNG the walk cannot follow is left to the decoder, which
// reports it.
std::vector<uint8_t> IndexedPngTrns(const ByteBuffer& bytes) {
  bool indexed = false;
  std::vector<uint8_t> trns;
  WalkPngChunks(bytes.data(), bytes.size(), [&](const uint8_t* type, const uint8_t* data, uint32_t length) {
    if (IsPngChunk(type, "IHDR") && length >= 10) indexed = data[9] == 3;
    if (IsPngChunk(type, "IDAT")) return false;
    if (IsPngChunk(type, "tRNS") && indexed) {
      trns.assign(data, data + length);
      return false;
    }
    return true;
  });
  return trns;
}

// The colours of a picture used as a palette: its colour table if it has
// one, and otherwise its distinct colours in the order they first appear
// (rows from the top), when there are at most 256 of them.
std::vector<Rgb> PictureColors(const std::string& path, ByteBuffer bytes, std::vector<uint8_t>* alphas) {
  // Only an indexed PNG's table carries alpha (its tRNS chunk).
  const std::vector<uint8_t> trns = LooksLikePng(bytes) ? IndexedPngTrns(bytes) : std::vector<uint8_t>();
  ReadOptions options;
  DecodedPicture decoded = DecodePicture(std::move(bytes), path, options);
  if (!decoded.palette.empty()) {
    if (!trns.empty()) {
      alphas->assign(decoded.palette.size(), 255);
      for (size_t i = 0; i < trns.size() && i < alphas->size(); ++i) (*alphas)[i] = trns[i];
    }
    return decoded.palette;
  }
  const TruePicture& picture = decoded.picture;
  std::vector<bool> seen(size_t{1} << 24, false);
  std::vector<Rgb> colors;
  for (uint32_t y = 0; y < picture.height(); ++y) {
    const uint8_t* p = picture.Row(y);
    for (uint32_t x = 0; x < picture.width(); ++x, p += 3) {
      const uint32_t key = static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
      if (seen[key]) continue;
      if (colors.size() == 256)
        throw InputError(path, "a picture without a colour table and with more than 256 distinct "
                               "colours has no palette to take");
      seen[key] = true;
      colors.push_back(Rgb{p[2], p[1], p[0]});
    }
  }
  return colors;
}

bool StartsWith(const ByteBuffer& bytes, const char* text) {
  const size_t n = std::strlen(text);
  return bytes.size() >= n && std::memcmp(bytes.data(), text, n) == 0;
}

// The swatch picture of the BMP and PNG palette forms.
ByteBuffer SwatchDib(const std::vector<Rgb>& colors) {
  constexpr uint32_t kSwatch = 16, kColumns = 16;
  const uint32_t count = static_cast<uint32_t>(colors.size());
  const uint32_t rows = (count + kColumns - 1) / kColumns;
  const uint32_t width = kSwatch * (count < kColumns ? count : kColumns), height = kSwatch * rows;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t i = (y / kSwatch) * kColumns + x / kSwatch;
      indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(i < count ? i : 0);
    }
  return IndexedDib(width, height, colors, indices);
}

}  // namespace

bool PaletteFormatOf(const std::string& path, PaletteFormat* format) {
  const std::string ext = LowerExtension(path);
  if (ext == "gpl") *format = PaletteFormat::kGimp;
  else if (ext == "pal") *format = PaletteFormat::kJasc;
  else if (ext == "txt" || ext == "hex") *format = PaletteFormat::kHexList;
  else if (ext == "rec" || ext == "bin") *format = PaletteFormat::kRecord;
  else if (ext == "act") *format = PaletteFormat::kRawRgb;
  else if (ext == "bmp" || ext == "dib") *format = PaletteFormat::kBmp;
  else if (ext == "png") *format = PaletteFormat::kPng;
  else if (ext == "gif" || ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff" ||
           ext == "webp" || ext == "ppm" || ext == "pgm" || ext == "pnm")
    *format = PaletteFormat::kPicture;
  else return false;
  return true;
}

const char* PaletteFormatName(PaletteFormat format) {
  switch (format) {
    case PaletteFormat::kGimp: return "GIMP palette";
    case PaletteFormat::kJasc: return "JASC-PAL palette";
    case PaletteFormat::kHexList: return "list of hex colours";
    case PaletteFormat::kRecord: return "palette record";
    case PaletteFormat::kBmp: return "BMP colour table";
    case PaletteFormat::kPng: return "PNG palette";
    case PaletteFormat::kRawRgb: return "raw RGB palette";
    case PaletteFormat::kPicture: return "colours of a picture";
  }
  return "";
}

std::vector<Rgb> ReadPaletteFile(const std::string& path, PaletteFormat* format_found,
                                 std::vector<uint8_t>* alphas) {
  InputLimits limits;
  limits.max_bytes = kMaxPaletteFileBytes;
  limits.limit_name = "a palette file";
  ByteBuffer bytes = ReadWholeFile(path, limits);
  PaletteFormat format;
  if (!PaletteFormatOf(path, &format)) {
    if (StartsWith(bytes, "GIMP Palette")) format = PaletteFormat::kGimp;
    else if (StartsWith(bytes, "JASC-PAL")) format = PaletteFormat::kJasc;
    else if (LooksLikeBmp(bytes)) format = PaletteFormat::kBmp;
    else if (LooksLikePng(bytes)) format = PaletteFormat::kPng;
    else if (LooksLikePicture(bytes)) format = PaletteFormat::kPicture;
    else throw InputError(path, "cannot tell the palette format (use .gpl, .pal, .txt, .hex, .act, .rec, .bin, "
                                "or a picture of at most 256 colours)");
  }
  const bool bin = LowerExtension(path) == "bin";
  if (format == PaletteFormat::kRecord && bin && BinIsRawRgb(bytes)) format = PaletteFormat::kRawRgb;
  if (format_found != nullptr) *format_found = format;
  return ParsePalette(std::move(bytes), path, format, bin, alphas);
}

std::vector<Rgb> ParsePalette(ByteBuffer bytes, const std::string& path, PaletteFormat format, bool bin,
                              std::vector<uint8_t>* alphas) {
  if (format == PaletteFormat::kRecord && bin && BinIsRawRgb(bytes)) format = PaletteFormat::kRawRgb;
  std::vector<Rgb> colors;
  std::vector<uint8_t> found;
  switch (format) {
    case PaletteFormat::kGimp: colors = ReadGimp(path, Lines(path, bytes)); break;
    case PaletteFormat::kJasc:
      if (StartsWith(bytes, "RIFF"))
        throw InputError(path, "a RIFF palette; duviza reads .pal files in the JASC-PAL text form");
      colors = ReadJasc(path, Lines(path, bytes));
      break;
    case PaletteFormat::kHexList: colors = ReadHexList(path, Lines(path, bytes), &found); break;
    case PaletteFormat::kRecord: colors = ReadRecord(path, bytes); break;
    case PaletteFormat::kRawRgb: colors = ReadRawRgb(path, bytes); break;
    case PaletteFormat::kBmp:
    case PaletteFormat::kPng:
    case PaletteFormat::kPicture:
      if (!LooksLikePicture(bytes)) throw InputError(path, NotAPictureText());
      colors = PictureColors(path, std::move(bytes), &found);
      break;
  }
  if (colors.empty()) throw InputError(path, "the palette holds no colours");
  // An all-opaque palette is given as one without alpha.
  if (std::all_of(found.begin(), found.end(), [](uint8_t a) { return a == 255; })) found.clear();
  if (alphas != nullptr) *alphas = std::move(found);
  return colors;
}

bool PaletteFormatHoldsAlpha(PaletteFormat format) {
  return format == PaletteFormat::kHexList || format == PaletteFormat::kPng;
}

std::vector<uint8_t> EncodePalette(const std::vector<Rgb>& colors, PaletteFormat format,
                                   const std::string& title, const std::vector<uint8_t>& alphas) {
  std::string text;
  char line[64];
  switch (format) {
    case PaletteFormat::kGimp:
      text = "GIMP Palette\nName: " + title + "\nColumns: 16\n#\n";
      for (size_t i = 0; i < colors.size(); ++i) {
        std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %u\n", colors[i].red, colors[i].green,
                      colors[i].blue, static_cast<unsigned>(i));
        text += line;
      }
      break;
    case PaletteFormat::kJasc:
      text = "JASC-PAL\r\n0100\r\n" + std::to_string(colors.size()) + "\r\n";
      for (const Rgb& c : colors) {
        std::snprintf(line, sizeof line, "%u %u %u\r\n", c.red, c.green, c.blue);
        text += line;
      }
      break;
    case PaletteFormat::kHexList:
      for (size_t i = 0; i < colors.size(); ++i) {
        const Rgb& c = colors[i];
        if (alphas.empty())
          std::snprintf(line, sizeof line, "#%02x%02x%02x\n", c.red, c.green, c.blue);
        else
          std::snprintf(line, sizeof line, "#%02x%02x%02x%02x\n", c.red, c.green, c.blue,
                        i < alphas.size() ? alphas[i] : 255);
        text += line;
      }
      break;
    case PaletteFormat::kRecord:
      return PaletteRecord(colors);
    case PaletteFormat::kRawRgb: {
      if (colors.size() > 256)
        throw UsageError("a raw RGB palette holds at most 256 colours, the palette has " +
                         std::to_string(colors.size()));
      // 768 bytes, the colours past the palette black, then the count.
      std::vector<uint8_t> raw(772, 0);
      for (size_t i = 0; i < colors.size(); ++i) {
        raw[3 * i] = colors[i].red;
        raw[3 * i + 1] = colors[i].green;
        raw[3 * i + 2] = colors[i].blue;
      }
      PutBig16(raw.data() + 768, static_cast<uint16_t>(colors.size()));
      raw[770] = raw[771] = 0xFF;  // no transparent entry
      return raw;
    }
    case PaletteFormat::kPicture:
      throw UsageError("duviza writes palettes as .gpl, .pal, .txt, .hex, .act, .rec, .bin, .bmp or .png");
    case PaletteFormat::kBmp:
    case PaletteFormat::kPng: {
      if (colors.size() > 256)
        throw UsageError("a BMP or PNG colour table holds at most 256 colours, the palette has " +
                         std::to_string(colors.size()));
      ByteBuffer dib = SwatchDib(colors);
      if (format == PaletteFormat::kPng) {
        IndexedPicture swatches(std::move(dib), "the swatch picture");
        // A palette's order is part of it: the tRNS chunk follows the table.
        if (!alphas.empty()) {
          std::vector<uint8_t> entry_alphas(alphas);
          entry_alphas.resize(swatches.palette().size(), 255);
          swatches.SetAlphas(std::move(entry_alphas));
        }
        PngWriteOptions options;
        options.keep_order = true;
        return IndexedPng(swatches, options);
      }
      std::vector<uint8_t> file = BmpFileHeader(dib.data(), dib.size());
      file.insert(file.end(), dib.begin(), dib.end());
      return file;
    }
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> PaletteRecord(const std::vector<Rgb>& colors, size_t min_entries) {
  const size_t entries = colors.size() > min_entries ? colors.size() : min_entries;
  std::vector<uint8_t> record(4 + 4 * entries, 0);
  Put32(record.data(), static_cast<uint32_t>(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i) {
    record[4 + 4 * i] = colors[i].blue;
    record[5 + 4 * i] = colors[i].green;
    record[6 + 4 * i] = colors[i].red;
  }
  return record;
}

}  // namespace formats
