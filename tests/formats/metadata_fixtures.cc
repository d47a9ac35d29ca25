/*
 * Builds ICC profiles in memory with Little CMS, converts pixels through a given profile into sRGB
 * as a reference to compare with, and splices raw chunks and zlib streams into PNG bytes. The
 * profile builders end in Saved, which takes the open handle, closes it and returns plain bytes.
 * CmykProfile also lends its sampling callback a transform through a global, which is set only
 * while the table is built, so two calls must not overlap.
 */
#include "tests/formats/metadata_fixtures.h"

#include <lcms2.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

namespace format_test {

namespace {

// Takes over the handle: the profile is closed here and must not be used afterwards. The first
// save, into a null buffer, only reports the size; the second fills a buffer of that size.
Bytes Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

void Describe(cmsHPROFILE profile, const char* name) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", name);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
}

// One curve serves all three channels. The profile keeps its own copies, so the curve can be freed
// before saving.
Bytes RgbProfile(const char* name, cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  Describe(profile, name);
  return Saved(profile);
}

// CMYK (0..65535 each) to Lab, for the table of CmykProfile.
cmsHTRANSFORM g_srgb_to_lab = nullptr;
// Little CMS calls this for each node of the table. With no colour inks and k at 16384, a quarter,
// paper is 1 - 0.5 = 0.5, where a plain complement would give 0.75.
cmsInt32Number CmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  const double paper = 1.0 - std::sqrt(k);
  const double rgb[3] = {(1 - c) * paper, (1 - m) * paper, (1 - y) * paper};
  cmsCIELab lab;
  cmsDoTransform(g_srgb_to_lab, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

}  // namespace

Bytes AdobeRgbProfile() {
  return RgbProfile("Test Adobe RGB", {0.3127, 0.3290, 1.0},
                    {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 2.2);
}

Bytes RommRgbProfile() {
  return RgbProfile("Test ROMM RGB", {0.3457, 0.3585, 1.0},
                    {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8);
}

Bytes SrgbProfile() { return Saved(cmsCreate_sRGBProfile()); }

Bytes CmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Must exist before the table is sampled. Its formats match CmykSampler's arrays: RGB doubles
  // from 0 to 1 in, Lab doubles out.
  g_srgb_to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(table, CmykSampler, nullptr, 0);
  // lutAtoBType wants curves on both sides of a table: identities.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // The pipeline owns a stage once it is inserted, so cmsPipelineFree releases the table too.
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipeline);
  Describe(profile, "Test CMYK");
  cmsDeleteTransform(g_srgb_to_lab);
  g_srgb_to_lab = nullptr;
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return Saved(profile);
}

Bytes LcmsToSrgb(const Bytes& bytes, const Bytes& pixels, bool input_is_cmyk) {
  cmsHPROFILE source = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The reversed format takes a byte of 255 as no ink.
  const cmsUInt32Number input = input_is_cmyk ? TYPE_CMYK_8_REV : TYPE_BGR_8;
  cmsHTRANSFORM t = cmsCreateTransform(source, input, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  const size_t count = pixels.size() / (input_is_cmyk ? 4 : 3);
  // Without a transform the result keeps its full length and stays zero.
  Bytes out(3 * count);
  if (t != nullptr) cmsDoTransform(t, pixels.data(), out.data(), static_cast<cmsUInt32Number>(count));
  if (t != nullptr) cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  if (source != nullptr) cmsCloseProfile(source);
  return out;
}

Bytes WithChunks(const Bytes& png, const std::vector<RawChunk>& chunks, bool bad_crc) {
  // The signature's 8 bytes, then IHDR: 13 of data and 12 of length, type and CRC, 33 in all.
  const size_t after_ihdr = 8 + 12 + 13;
  Bytes out(png.begin(), png.begin() + static_cast<long>(after_ihdr));
  for (const RawChunk& chunk : chunks) {
    const uint32_t length = static_cast<uint32_t>(chunk.data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    Bytes body(chunk.type.begin(), chunk.type.end());
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    // The CRC covers type and data but not the length, which itself counts the data alone.
    uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    if (bad_crc) crc ^= 1;
    out.insert(out.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
  }
  out.insert(out.end(), png.begin() + static_cast<long>(after_ihdr), png.end());
  return out;
}

Bytes Zlib(const Bytes& data) {
  // compressBound gives the worst case; compress then sets size to the bytes really written.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

}  // namespace format_test
