#include "tool/metadata_plan.h"

#include <cstdio>
#include <cstring>

#include "formats/orientation.h"
#include "formats/srgb_conversion.h"

namespace tool {

namespace {

const char* FormatName(formats::PictureFormat format) {
  switch (format) {
    case formats::PictureFormat::kPng: return "a PNG";
    case formats::PictureFormat::kGif: return "a GIF";
    case formats::PictureFormat::kBmp: return "a BMP";
  }
  return "the output";
}

// "EXIF, XMP and 3 texts" of what `m` holds beside its colours that
// `format` cannot hold; "" for none.
std::string Unheld(const formats::PictureMetadata& m, formats::PictureFormat format) {
  std::vector<std::string> parts;
  if (format == formats::PictureFormat::kPng) return "";
  if (!m.exif.empty()) parts.push_back("EXIF");
  if (!m.xmp.empty()) parts.push_back("XMP");
  if (format == formats::PictureFormat::kBmp) {
    if (!m.texts.empty()) parts.push_back(std::to_string(m.texts.size()) + (m.texts.size() == 1 ? " text" : " texts"));
    if (!m.comments.empty())
      parts.push_back(std::to_string(m.comments.size()) + (m.comments.size() == 1 ? " comment" : " comments"));
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

bool HasColourEncoding(const formats::PictureMetadata& m) {
  return !m.icc_profile.empty() || m.srgb_intent >= 0 || m.gamma != 0 || m.has_chromaticities;
}

// A profile the PNG can carry for the pixels the readers made (blue,
// green, red, or grey as three equal channels): one of RGB or grey.
bool FitsThePixels(const formats::PictureMetadata& m) {
  std::string description, space;
  if (m.icc_profile.empty() || !formats::DescribeProfile(m.icc_profile, &description, &space)) return true;
  return space == "RGB" || space == "grey";
}

}  // namespace

formats::IndexedPicture PaletteIntoEncoding(formats::IndexedPicture result, const KeptMetadata& kept) {
  if (!kept.palette_into_encoding) return result;
  std::vector<formats::Rgb> colours = result.palette();
  std::string why;
  if (!formats::ConvertFromSrgb(&colours, kept.metadata, &why)) return result;
  // The DIB's colour table is blue, green, red, 0 from byte 40 on.
  formats::ByteBuffer dib(result.dib_size());
  std::memcpy(dib.data(), result.dib_data(), result.dib_size());
  for (size_t i = 0; i < colours.size(); ++i) {
    uint8_t* entry = dib.data() + 40 + 4 * i;
    entry[0] = colours[i].blue;
    entry[1] = colours[i].green;
    entry[2] = colours[i].red;
  }
  std::vector<uint8_t> alphas = result.alphas();
  formats::IndexedPicture converted(std::move(dib), "the library's result");
  converted.SetAlphas(std::move(alphas));
  return converted;
}

std::vector<std::string> GifCommentsOf(const formats::PictureMetadata& m) {
  std::vector<std::string> comments = m.comments;
  for (const formats::PictureText& text : m.texts)
    comments.push_back(text.keyword == "Comment" ? text.text : text.keyword + ": " + text.text);
  return comments;
}

KeptMetadata PlanMetadata(formats::TruePicture* picture, formats::PictureMetadata m, const MetadataRequest& r) {
  const char* input = r.input_name.c_str();
  const char* output = r.output_name.c_str();
  if (r.turned && !m.exif.empty()) formats::SetExifOrientation(m.exif.data(), m.exif.size(), 1);
  // The Windows build writes through the Imaging Component, which is given
  // no metadata, and has no colour conversion: it says what it leaves.
  if (!formats::ColourConversionSupported()) {
    if (!m.empty())
      std::fprintf(stderr, "duviza: %s: note: its colour profile, gamma, text and EXIF are not kept by this "
                   "build (no colour conversion)\n", output);
    return KeptMetadata();
  }
  const bool holds_profile = r.format == formats::PictureFormat::kPng && !r.strip;
  KeptMetadata kept;
  if (holds_profile && FitsThePixels(m) && formats::NeedsSrgbConversion(m)) {
    // The PNG keeps the encoding; the palette is chosen among the colours
    // as they are seen, and put back into the encoding afterwards.  Without
    // a word: nothing is changed that the user will see.
    std::string why;
    kept.palette_into_encoding = formats::ConvertToSrgb(picture, m, &why);
  } else if (HasColourEncoding(m) && (!holds_profile || !FitsThePixels(m)) && formats::NeedsSrgbConversion(m)) {
    const std::string encoding = formats::EncodingName(m);
    std::string why;
    const std::string reason = r.strip ? "--strip" : std::string(FormatName(r.format)) + " cannot carry it";
    if (formats::ConvertToSrgb(picture, m, &why)) {
      std::fprintf(stderr, "duviza: %s: colours converted from %s to sRGB (%s)\n", input, encoding.c_str(),
                   reason.c_str());
      m = formats::AfterSrgbConversion(std::move(m));
    } else {
      std::fprintf(stderr, "duviza: %s: %s dropped, colours left as stored: %s\n", input, encoding.c_str(),
                   why.c_str());
      m.icc_profile.clear();
      m.gamma = 0;
      m.has_chromaticities = false;
    }
  } else if (r.strip && HasColourEncoding(m)) {
    // Already sRGB's numbers: the one-byte chunk says so in place of the
    // profile.
    m = formats::AfterSrgbConversion(std::move(m));
  }
  if (r.strip) {
    m.texts.clear();
    m.exif.clear();
    m.xmp.clear();
    m.comments.clear();
  } else {
    const std::string unheld = Unheld(m, r.format);
    if (!unheld.empty())
      std::fprintf(stderr, "duviza: %s: %s not kept: %s cannot hold it (--strip drops it without a word)\n",
                   output, unheld.c_str(), FormatName(r.format));
  }
  if (r.format == formats::PictureFormat::kGif) kept.gif_comments = GifCommentsOf(m);
  if (r.format == formats::PictureFormat::kPng) kept.metadata = std::move(m);
  return kept;
}

}  // namespace tool
