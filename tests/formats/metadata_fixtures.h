// Metadata for the tests of what a picture carries beside its pixels:
// colour profiles built with Little CMS's own API (so no profile file need
// be installed), and PNG files with chunks spliced in by hand (their CRCs by
// zlib), never through the tool's chunk writer.
#ifndef TESTS_FORMATS_METADATA_FIXTURES_H
#define TESTS_FORMATS_METADATA_FIXTURES_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace format_test {

using Bytes = std::vector<uint8_t>;

// Matrix-and-curve RGB profiles, saved as ICC bytes, with their usual
// primaries, white and tone curve; the description is the name given.
Bytes AdobeRgbProfile();  // "Test Adobe RGB": D65, gamma 2.2
Bytes RommRgbProfile();   // "Test ROMM RGB": D50, gamma 1.8, the widest of the three
Bytes SrgbProfile();      // Little CMS's own sRGB
// A CMYK input profile (a 4-D table into Lab) whose inks are not the plain
// complement of light: the key darkens as its square root, so that a
// picture read by the formula and one read by the profile differ.
Bytes CmykProfile();

// Little CMS's transform of `pixels` (blue, green, red, 3 bytes a pixel;
// for `input_is_cmyk` 4 bytes of inverted CMYK) from `profile` into sRGB
// blue, green, red, at perceptual intent with black-point compensation.
Bytes LcmsToSrgb(const Bytes& profile, const Bytes& pixels, bool input_is_cmyk = false);

struct RawChunk {
  std::string type;
  Bytes data;
};
// `png` with `chunks` inserted right after IHDR, each with its length and
// CRC (a chunk's CRC is spoiled when `bad_crc`).
Bytes WithChunks(const Bytes& png, const std::vector<RawChunk>& chunks, bool bad_crc = false);

// The zlib stream of `data`, for iCCP and zTXt.
Bytes Zlib(const Bytes& data);

}  // namespace format_test

#endif  // TESTS_FORMATS_METADATA_FIXTURES_H
