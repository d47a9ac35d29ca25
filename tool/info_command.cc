// duviza info FILE...: what a picture or palette file holds.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/bmp_io.h"
#include "tool/commands.h"
#include "tool/errors.h"
#include "formats/file_io.h"
#include "tool/options.h"
#include "formats/palette_files.h"
#include "formats/picture_files.h"
#include "formats/orientation.h"
#include "formats/png_io.h"
#include "formats/srgb_conversion.h"

namespace tool {

namespace {

// Marks each 24-bit colour the first time it turns up, so the cost is one pass over the pixels
// plus a table of 16,777,216 flags, however many colours there are. A picture with no pixels gives
// 0.
uint32_t DistinctColors(const formats::TruePicture& picture) {
  std::vector<bool> seen(1u << 24, false);
  uint32_t count = 0;
  for (uint32_t y = 0; y < picture.height(); ++y) {
    const uint8_t* p = picture.Row(y);
    for (uint32_t x = 0; x < picture.width(); ++x, p += 3) {
      // The three bytes become one table index below 2^24: bytes 1, 2, 3 give 3 * 65536 + 2 * 256
      // + 1 = 197121. Channel order doesn't affect the count, as long as different colours get
      // different keys.
      const uint32_t key = static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
      if (!seen[key]) {
        seen[key] = true;
        ++count;
      }
    }
  }
  return count;
}

// Names are padded to nine characters so the values line up; a longer name would push its own
// value to the right. An empty name leaves the column blank, which PrintAlpha uses for its second
// line.
void Field(const char* name, const std::string& value) {
  std::printf("  %-9s %s\n", name, value.c_str());
}

// With a colour table the count is the caller's `used`; without one the pixels are scanned and
// `used` is ignored.
void PrintColors(const formats::TruePicture& picture, const std::vector<formats::Rgb>& palette, uint32_t used) {
  if (!palette.empty())
    Field("colours:", std::to_string(palette.size()) + "-entry colour table, " +
                          std::to_string(used) + " used");
  else
    Field("colours:", std::to_string(DistinctColors(picture)) + " distinct");
}

// What the picture's alpha holds, as reduce would keep it: none, only clear
// and opaque pixels, or translucent ones, with how many of each.
std::string AlphaSummary(const formats::TruePicture& picture) {
  if (!picture.has_alpha()) return "none, every pixel opaque";
  uint64_t clear = 0, translucent = 0;
  // Opaque pixels are in neither counter, only in the total: alphas 0, 128, 255, 255 are reported
  // as 1 clear and 1 translucent of 4 pixels.
  for (const uint8_t a : picture.alpha_plane()) {
    if (a == 0) ++clear;
    else if (a != 255) ++translucent;
  }
  // Widened before the multiplication, since 65536 x 65536 would wrap to 0 in 32 bits.
  const uint64_t total = uint64_t{picture.width()} * picture.height();
  std::string text = translucent == 0 ? "binary transparency, " : "translucent, ";
  text += std::to_string(clear) + " clear and " + std::to_string(translucent) + " translucent of " +
          std::to_string(total) + " pixels";
  return text;
}

// The picture in `bytes` decoded again with its alpha kept (the description
// above it shows the colours as reduce --background would see them); from a
// copy, since standard input cannot be read twice.
formats::TruePicture WithAlphaKept(const formats::ByteBuffer& bytes, const std::string& path) {
  formats::ByteBuffer copy(bytes.size());
  // An empty buffer may have a null data pointer, which memcpy doesn't allow even for a length of
  // zero.
  if (bytes.size() != 0) std::memcpy(copy.data(), bytes.data(), bytes.size());
  formats::ReadOptions options;
  options.keep_alpha = true;
  return formats::DecodePicture(std::move(copy), path, options).picture;
}

void PrintAlpha(const formats::TruePicture& kept) {
  Field("alpha:", AlphaSummary(kept));
  if (kept.has_alpha())
    Field("", "reduce keeps the alpha unless --background is given (a BMP output is flattened on white)");
}

// What the picture carries beside its pixels: its colour encoding always
// (so that "none" is said too), EXIF, XMP, texts and comments when there.
void PrintMetadata(const formats::PictureMetadata& m) {
  std::string profile = "none";
  // An embedded ICC profile wins over the sRGB marking, so only one of them is shown; a negative
  // intent leaves "none".
  if (!m.icc_profile.empty()) {
    std::string description, space;
    profile = formats::DescribeProfile(m.icc_profile, &description, &space)
                  ? "\"" + description + "\", " + space + ", "
                  : std::string("unreadable, ");
    profile += std::to_string(m.icc_profile.size()) + " bytes";
  } else if (m.srgb_intent >= 0) {
    static const char* const kIntents[] = {"perceptual", "relative colorimetric", "saturation",
                                           "absolute colorimetric"};
    // The mask keeps the index inside the four names whatever value was stored.
    profile = std::string("sRGB (") + kIntents[m.srgb_intent & 3] + ")";
  }
  Field("profile:", profile);
  // Gamma is held as an integer times 100000. Zero means absent, and the test also protects the
  // division below: 45455 prints as 0.45455 and as the power 2.20.
  if (m.gamma != 0) {
    char gamma[64];
    std::snprintf(gamma, sizeof gamma, "%.5f (shown as samples to the power %.2f)", m.gamma / 100000.0,
                  100000.0 / m.gamma);
    Field("gamma:", gamma);
  }
  if (m.has_chromaticities) {
    char text[160];
    // Four x, y pairs in the order white, red, green, blue, each scaled by 100000, so 31270 prints
    // as 0.3127.
    const uint32_t* c = m.chromaticities;
    std::snprintf(text, sizeof text, "white %.4f %.4f, red %.4f %.4f, green %.4f %.4f, blue %.4f %.4f",
                  c[0] / 1e5, c[1] / 1e5, c[2] / 1e5, c[3] / 1e5, c[4] / 1e5, c[5] / 1e5, c[6] / 1e5, c[7] / 1e5);
    Field("cHRM:", text);
  }
  if (!m.exif.empty()) {
    const int orientation = formats::ExifOrientation(m.exif.data(), m.exif.size());
    Field("EXIF:", std::to_string(m.exif.size()) + " bytes, orientation " + std::to_string(orientation) + " (" +
                       formats::OrientationName(orientation) + ")");
  }
  if (!m.xmp.empty()) Field("XMP:", std::to_string(m.xmp.size()) + " bytes");
  for (const formats::PictureText& text : m.texts)
    Field("text:", text.keyword + " (" + std::to_string(text.text.size()) + " bytes" +
                       (text.international ? ", UTF-8" : "") + (text.compressed ? ", compressed" : "") + ")");
  for (const std::string& comment : m.comments) Field("comment:", std::to_string(comment.size()) + " bytes");
}

void DescribeBmp(formats::ByteBuffer bytes, const std::string& path) {
  const formats::DecodedBmp bmp = formats::ReadBmp(std::move(bytes), path, formats::Rgb{255, 255, 255});
  const formats::BmpInfo& i = bmp.info;
  Field("format:", "BMP, " + i.header_kind + ", " + i.compression + ", " +
                       (i.top_down ? "top-down" : "bottom-up"));
  Field("size:", std::to_string(i.width) + " x " + std::to_string(i.height) + " pixels");
  Field("depth:", std::to_string(i.bits) + " bits per pixel" + (i.alpha ? " (with alpha)" : ""));
  PrintColors(bmp.picture, bmp.palette, bmp.used_entries);
}

void DescribePng(const formats::ByteBuffer& bytes, const std::string& path) {
  const formats::DecodedPng png = formats::ReadPng(bytes, path, formats::Rgb{255, 255, 255});
  const formats::PngInfo& i = png.info;
  // A colour type not matched below counts as one channel, so these strings have to stay the same
  // as the ones ReadPng sets. Eight bits per sample in RGBA gives 32 bits per pixel.
  int channels = 1;
  if (i.color_type == "RGB") channels = 3;
  else if (i.color_type == "RGBA") channels = 4;
  else if (i.color_type == "grey + alpha") channels = 2;
  Field("format:", "PNG, " + i.color_type + (i.interlaced ? ", interlaced" : "") +
                       (i.transparency ? ", with transparency" : ""));
  Field("size:", std::to_string(i.width) + " x " + std::to_string(i.height) + " pixels");
  Field("depth:", std::to_string(i.bit_depth * channels) + " bits per pixel (" +
                      std::to_string(i.bit_depth) + " bits per sample)");
  PrintColors(png.picture, png.palette, png.used_entries);
  PrintMetadata(png.metadata);
  for (const std::string& note : png.notes) Field("note:", note);
}

// Tries BMP, then PNG, then the other picture formats, and takes what is left as a palette. The
// path is printed only after the file has been read, so a failed read leaves no heading.
void Describe(const std::string& path) {
  formats::ByteBuffer bytes = formats::ReadWholeFile(path);
  std::printf("%s\n", path.c_str());
  if (formats::LooksLikeBmp(bytes)) {
    // Decoded before DescribeBmp takes over the buffer, as the contents of `bytes` can't be relied
    // on after the move; the result is held back so that the alpha lines come last.
    const formats::TruePicture kept = WithAlphaKept(bytes, path);
    DescribeBmp(std::move(bytes), path);
    return PrintAlpha(kept);
  }
  if (formats::LooksLikePng(bytes)) {
    DescribePng(bytes, path);
    // DescribePng only borrows the buffer, so the second decoding can wait until here.
    return PrintAlpha(WithAlphaKept(bytes, path));
  }
  if (formats::LooksLikePicture(bytes)) {
    const formats::TruePicture kept = WithAlphaKept(bytes, path);
    const formats::DecodedPicture picture = formats::DecodePicture(std::move(bytes), path, formats::ReadOptions());
    Field("format:", picture.format);
    Field("size:", std::to_string(picture.picture.width()) + " x " +
                       std::to_string(picture.picture.height()) + " pixels");
    Field("depth:", picture.depth);
    PrintColors(picture.picture, picture.palette, picture.used_entries);
    PrintMetadata(picture.metadata);
    for (const std::string& note : picture.notes) Field("note:", note);
    return PrintAlpha(kept);
  }
  formats::PaletteFormat format;
  std::vector<uint8_t> alphas;
  const std::vector<formats::Rgb> colors = formats::ReadPaletteFile(path, &format, &alphas);
  Field("format:", formats::PaletteFormatName(format));
  Field("colours:", std::to_string(colors.size()));
  if (!alphas.empty()) {
    // Entries equal to 255 are subtracted from the whole, so alphas 255, 255, 0, 128 give 2 not
    // opaque.
    const size_t opaque = static_cast<size_t>(std::count(alphas.begin(), alphas.end(), uint8_t{255}));
    Field("alpha:", std::to_string(alphas.size() - opaque) + " of the colours not opaque");
  }
}

}  // namespace

int RunInfo(int argc, char** argv, int first) {
  const ParsedOptions options(argc, argv, first, {{"help", 'h', false}});
  if (options.Has("help")) return PrintHelp("info") ? formats::kExitOk : formats::kExitUsage;
  if (options.operands().empty()) throw formats::UsageError("info takes one or more files: duviza info FILE...");
  // Each file is described in turn; one that cannot be read is reported and
  // the others still are, and the exit code is that of the last failure.
  int code = formats::kExitOk;
  for (const std::string& path : options.operands()) {
    // Only ToolError is handled per file; another kind of exception would leave RunInfo with the
    // later files not described.
    try {
      Describe(path);
    } catch (const formats::ToolError& e) {
      // Standard output may be buffered, so what was already printed is pushed out first;
      // otherwise the message could appear ahead of the file's own heading.
      std::fflush(stdout);
      std::fprintf(stderr, "duviza: %s\n", e.what());
      code = e.exit_code();
    }
  }
  return code;
}

}  // namespace tool
