// The Windows build has no Little CMS: no conversion, and the tool says what
// it leaves (see srgb_conversion.h).

#include "formats/srgb_conversion.h"

namespace formats {

// Answers conversion calls with a refusal that leaves pixels and colours untouched, while still
// telling from the metadata alone whether an encoding other than sRGB is declared.
bool ColourConversionSupported() { return false; }
bool NeedsSrgbConversion(const PictureMetadata& m) {
  // Any profile counts, since none is opened here; gamma and chromaticities count only while
  // srgb_intent is negative.
  return !m.icc_profile.empty() || (m.srgb_intent < 0 && (m.gamma != 0 || m.has_chromaticities));
}
std::string EncodingName(const PictureMetadata& m) {
  return !m.icc_profile.empty() ? "an ICC profile" : m.gamma != 0 ? "a gamma of its own" : "";
}
bool DescribeProfile(const std::vector<uint8_t>&, std::string*, std::string*) { return false; }
bool ConvertToSrgb(TruePicture*, const PictureMetadata&, std::string* why) {
  *why = "this build has no colour conversion";
  return false;
}
bool ConvertFromSrgb(std::vector<Rgb>*, const PictureMetadata&, std::string* why) {
  *why = "this build has no colour conversion";
  return false;
}
CmykTransform* OpenCmykTransform(const uint8_t*, size_t, bool) { return nullptr; }
void CmykRowToSrgb(CmykTransform*, const uint8_t*, uint8_t*, uint32_t) {}
void CloseCmykTransform(CmykTransform*) {}
// The profile and gamma stay, because they still describe the unconverted pixels.
PictureMetadata AfterSrgbConversion(PictureMetadata m) { return m; }

}  // namespace formats
