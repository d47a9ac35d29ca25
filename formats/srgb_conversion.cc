// Conversion into sRGB through Little CMS (see srgb_conversion.h for why it
// is done, and where in the pipeline).
//
// Whether a profile is sRGB's is told by what it does, not by its name:
// profiles called "sRGB" come in many versions and byte strings, and a
// profile under another name may be sRGB all the same.  The primaries, the
// white, the secondaries and a grey ramp are sent through the profile into
// sRGB; if every one comes back within one level of itself, the numbers
// already mean what sRGB's mean and the picture is left as it is.

#include "formats/srgb_conversion.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace formats {

namespace {

struct ProfileCloser {
  void operator()(void* p) const {
    if (p != nullptr) cmsCloseProfile(p);
  }
};
struct TransformCloser {
  void operator()(void* t) const {
    if (t != nullptr) cmsDeleteTransform(t);
  }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformCloser>;

// PNG's gAMA of sRGB-like pictures (1/2.2), and how far from it a gamma may
// be to be taken as that (what one rounding of 1/2.2 to five digits and the
// common 1/2.2 vs 1/2.22 spread give).
constexpr uint32_t kSrgbGamma = 45455;
constexpr uint32_t kGammaSlack = 500;
// sRGB's chromaticities, times 100000: white (D65), red, green, blue.
constexpr uint32_t kSrgbChromaticities[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
constexpr uint32_t kChromaticitySlack = 1000;

// The source profile the metadata describes: its ICC profile, or one built
// from gAMA and cHRM (sRGB's primaries and curve where either is missing).
Profile SourceProfile(const PictureMetadata& m) {
  if (!m.icc_profile.empty())
    return Profile(cmsOpenProfileFromMem(m.icc_profile.data(), static_cast<cmsUInt32Number>(m.icc_profile.size())));
  const uint32_t* c = m.has_chromaticities ? m.chromaticities : kSrgbChromaticities;
  cmsCIExyY white = {c[0] / 100000.0, c[1] / 100000.0, 1.0};
  cmsCIExyYTRIPLE primaries = {{c[2] / 100000.0, c[3] / 100000.0, 1.0},
                               {c[4] / 100000.0, c[5] / 100000.0, 1.0},
                               {c[6] / 100000.0, c[7] / 100000.0, 1.0}};
  cmsToneCurve* curve = nullptr;
  if (m.gamma != 0) {
    // gAMA is the exponent the samples were encoded with; shown, they are
    // raised to its inverse.
    curve = cmsBuildGamma(nullptr, 100000.0 / m.gamma);
  } else {
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  }
  if (curve == nullptr) return Profile();
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return profile;
}

Profile SrgbProfile() { return Profile(cmsCreate_sRGBProfile()); }

bool Near(uint32_t value, uint32_t target, uint32_t slack) {
  return value + slack >= target && value <= target + slack;
}

// The input format of a profile's colour space for a picture's blue, green,
// red rows: 0 for a space that does not fit them.
cmsUInt32Number InputFormat(void* profile) {
  switch (cmsGetColorSpace(profile)) {
    case cmsSigRgbData: return TYPE_BGR_8;
    case cmsSigGrayData: return TYPE_GRAY_8;
    default: return 0;
  }
}

Transform ToSrgb(void* source, cmsUInt32Number input, cmsUInt32Number intent) {
  Profile srgb = SrgbProfile();
  if (srgb == nullptr) return Transform();
  return Transform(cmsCreateTransform(source, input, srgb.get(), TYPE_BGR_8, intent,
                                      cmsFLAGS_BLACKPOINTCOMPENSATION));
}

bool ProfileIsSrgb(void* profile) {
  const cmsUInt32Number input = InputFormat(profile);
  if (input != TYPE_BGR_8) return false;
  Transform t = ToSrgb(profile, input, INTENT_RELATIVE_COLORIMETRIC);
  if (t == nullptr) return false;
  std::vector<uint8_t> probe;
  const uint8_t kLevels[] = {0, 255};
  for (uint8_t b : kLevels)
    for (uint8_t g : kLevels)
      for (uint8_t r : kLevels) probe.insert(probe.end(), {b, g, r});
  for (int v = 17; v < 255; v += 17) probe.insert(probe.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
  const uint8_t kMixed[][3] = {{40, 120, 200}, {200, 60, 90}, {128, 200, 30}};
  for (const auto& c : kMixed) probe.insert(probe.end(), c, c + 3);
  std::vector<uint8_t> out(probe.size());
  cmsDoTransform(t.get(), probe.data(), out.data(), static_cast<cmsUInt32Number>(probe.size() / 3));
  for (size_t i = 0; i < probe.size(); ++i)
    if (std::abs(static_cast<int>(probe[i]) - static_cast<int>(out[i])) > 1) return false;
  return true;
}

std::string ProfileText(void* profile, cmsInfoType what) {
  char text[256] = "";
  cmsGetProfileInfoASCII(profile, what, "en", "US", text, sizeof text);
  return text;
}

}  // namespace

bool ColourConversionSupported() { return true; }

bool NeedsSrgbConversion(const PictureMetadata& m) {
  if (!m.icc_profile.empty()) {
    Profile profile = SourceProfile(m);
    // A profile Little CMS cannot open is kept as it is (and said by the
    // caller when it cannot be kept): converting needs it to work.
    return profile == nullptr || !ProfileIsSrgb(profile.get());
  }
  if (m.srgb_intent >= 0) return false;  // sRGB overrides gAMA and cHRM
  if (m.gamma != 0 && !Near(m.gamma, kSrgbGamma, kGammaSlack)) return true;
  if (m.has_chromaticities)
    for (int i = 0; i < 8; ++i)
      if (!Near(m.chromaticities[i], kSrgbChromaticities[i], kChromaticitySlack)) return true;
  return false;
}

std::string EncodingName(const PictureMetadata& m) {
  if (!m.icc_profile.empty()) {
    std::string description, space;
    if (!DescribeProfile(m.icc_profile, &description, &space)) return "an ICC profile that cannot be read";
    return "the ICC profile \"" + description + "\"";
  }
  std::string text;
  if (m.gamma != 0) {
    char g[32];
    std::snprintf(g, sizeof g, "gamma %.5f", m.gamma / 100000.0);
    text = g;
  }
  if (m.has_chromaticities) text += std::string(text.empty() ? "" : " and ") + "its own chromaticities";
  return text;
}

bool DescribeProfile(const std::vector<uint8_t>& bytes, std::string* description, std::string* space) {
  Profile profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (profile == nullptr) return false;
  *description = ProfileText(profile.get(), cmsInfoDescription);
  switch (cmsGetColorSpace(profile.get())) {
    case cmsSigRgbData: *space = "RGB"; break;
    case cmsSigGrayData: *space = "grey"; break;
    case cmsSigCmykData: *space = "CMYK"; break;
    case cmsSigLabData: *space = "Lab"; break;
    default: *space = "another colour space"; break;
  }
  return true;
}

bool ConvertToSrgb(TruePicture* picture, const PictureMetadata& m, std::string* why) {
  Profile source = SourceProfile(m);
  if (source == nullptr) {
    *why = "Little CMS cannot read its colour profile";
    return false;
  }
  const cmsUInt32Number input = InputFormat(source.get());
  if (input == 0) {
    *why = "its colour profile is not of RGB or grey";
    return false;
  }
  Transform t = ToSrgb(source.get(), input, INTENT_PERCEPTUAL);
  if (t == nullptr) {
    *why = "Little CMS cannot build a transform from its colour profile";
    return false;
  }
  const uint32_t width = picture->width();
  std::vector<uint8_t> grey(input == TYPE_GRAY_8 ? width : 0);
  for (uint32_t y = 0; y < picture->height(); ++y) {
    uint8_t* row = picture->Row(y);
    if (input == TYPE_GRAY_8) {
      // A grey picture was read as three equal channels.
      for (uint32_t x = 0; x < width; ++x) grey[x] = row[3 * static_cast<size_t>(x) + 1];
      cmsDoTransform(t.get(), grey.data(), row, width);
    } else {
      cmsDoTransform(t.get(), row, row, width);
    }
  }
  return true;
}

bool ConvertFromSrgb(std::vector<Rgb>* colours, const PictureMetadata& m, std::string* why) {
  Profile target = SourceProfile(m);
  Profile srgb = SrgbProfile();
  const cmsUInt32Number output = target != nullptr ? InputFormat(target.get()) : 0;
  if (output == 0 || srgb == nullptr) {
    *why = "its colour profile cannot take sRGB colours";
    return false;
  }
  Transform t(cmsCreateTransform(srgb.get(), TYPE_RGB_8, target.get(), output == TYPE_BGR_8 ? TYPE_RGB_8 : TYPE_GRAY_8,
                                 INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION));
  if (t == nullptr) {
    *why = "Little CMS cannot build a transform into its colour profile";
    return false;
  }
  std::vector<uint8_t> in, out(3 * colours->size());
  for (const Rgb& c : *colours) in.insert(in.end(), {c.red, c.green, c.blue});
  cmsDoTransform(t.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(colours->size()));
  for (size_t i = 0; i < colours->size(); ++i) {
    if (output == TYPE_GRAY_8) {
      (*colours)[i] = Rgb{out[i], out[i], out[i]};
    } else {
      (*colours)[i] = Rgb{out[3 * i], out[3 * i + 1], out[3 * i + 2]};
    }
  }
  return true;
}

struct CmykTransform {
  cmsHTRANSFORM transform = nullptr;
};

CmykTransform* OpenCmykTransform(const uint8_t* bytes, size_t size, bool inverted) {
  Profile profile(cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size)));
  if (profile == nullptr || cmsGetColorSpace(profile.get()) != cmsSigCmykData) return nullptr;
  // Adobe's CMYK JPEGs hold 255 minus each ink: Little CMS's "vanilla"
  // flag reads such samples.
  const cmsUInt32Number input = inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  Transform t = ToSrgb(profile.get(), input, INTENT_PERCEPTUAL);
  if (t == nullptr) return nullptr;
  CmykTransform* out = new (std::nothrow) CmykTransform;
  if (out != nullptr) out->transform = t.release();
  return out;
}

void CmykRowToSrgb(CmykTransform* transform, const uint8_t* cmyk, uint8_t* bgr, uint32_t width) {
  cmsDoTransform(transform->transform, cmyk, bgr, width);
}

void CloseCmykTransform(CmykTransform* transform) {
  if (transform == nullptr) return;
  cmsDeleteTransform(transform->transform);
  delete transform;
}

PictureMetadata AfterSrgbConversion(PictureMetadata m) {
  m.icc_profile.clear();
  m.icc_name.clear();
  m.gamma = 0;
  m.has_chromaticities = false;
  m.srgb_intent = 0;
  return m;
}

}  // namespace formats
