// Pixels into sRGB, through Little CMS, for outputs that cannot carry the
// input's colour profile or gamma (GIF, BMP), and for --strip.
//
// Why convert rather than drop: a picture's numbers mean colours only under
// its profile.  Adobe RGB's (200, 0, 0) is a deeper red than sRGB's, and a
// viewer that finds no profile takes the numbers as sRGB: the picture looks
// washed out.  Turning the numbers into the sRGB ones for the same colours,
// before the palette is chosen, keeps what a person sees; the palette is
// then chosen among the colours as they will be shown.  Rejected: writing
// the numbers as they are and a note (every viewer shows the wrong colours),
// and converting after the reduction (the palette, chosen in the input's
// encoding, would be spent on differences the sRGB output no longer shows
// the same way, and colours outside sRGB would pile up on the gamut's edge).
//
// The transform is Little CMS's, at perceptual intent with black-point
// compensation where the profile offers it (relative colorimetric falls
// back); 8 bits in, 8 bits out.  A profile that Little CMS cannot open, or
// of a colour space other than RGB, grey or (from JPEG) CMYK, is left as it
// is and said.  The Windows build has no Little CMS: there
// ColourConversionSupported() is false, and the tool says what it leaves.
#ifndef FORMATS_SRGB_CONVERSION_H
#define FORMATS_SRGB_CONVERSION_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/picture_metadata.h"

namespace formats {

// False in a build without Little CMS.
bool ColourConversionSupported();

// True when `metadata` says the pixels are in some encoding other than
// sRGB: a profile that does not map the primaries, the white and a grey ramp
// to sRGB's own numbers (within one level), a gAMA other than about 1/2.2
// (without an sRGB chunk), or chromaticities away from sRGB's.
bool NeedsSrgbConversion(const PictureMetadata& metadata);

// What the encoding is, for messages: "the ICC profile \"Adobe RGB (1998)\""
// or "gamma 1.00000"; "" for none.
std::string EncodingName(const PictureMetadata& metadata);

// The profile's description and colour space ("RGB", "CMYK", "grey"), for
// `duviza info`; false when the bytes are no profile Little CMS opens.
bool DescribeProfile(const std::vector<uint8_t>& profile, std::string* description, std::string* space);

// Converts `picture` (blue, green, red rows) from the encoding `metadata`
// gives into sRGB in place.  False, with the reason in `why`, when it
// cannot (no Little CMS, a profile it cannot open or of a colour space that
// does not fit the pixels); the picture is then untouched.
bool ConvertToSrgb(TruePicture* picture, const PictureMetadata& metadata, std::string* why);

// Converts colours (a palette chosen among a picture's sRGB colours) back
// into the encoding `metadata` gives, in place: so that a PNG that keeps its
// profile has its palette chosen where differences are seen alike (sRGB's
// curve spreads its levels as the eye does, a linear or wide-gamut encoding
// does not) and still holds numbers its profile means.  False, with the
// reason, when it cannot; the colours are then untouched.
bool ConvertFromSrgb(std::vector<Rgb>* colours, const PictureMetadata& metadata, std::string* why);

// A transform from CMYK samples (4 bytes a pixel, Adobe-inverted or not)
// through a CMYK profile into sRGB blue, green, red, for the JPEG reader.
// Built and freed without exceptions, so that it can live beside libjpeg's
// longjmp: Open answers null when the profile is no CMYK profile Little CMS
// opens.
struct CmykTransform;
CmykTransform* OpenCmykTransform(const uint8_t* profile, size_t size, bool inverted);
void CmykRowToSrgb(CmykTransform* transform, const uint8_t* cmyk, uint8_t* bgr, uint32_t width);
void CloseCmykTransform(CmykTransform* transform);

// The metadata of a picture once converted: the profile, gAMA and cHRM
// gone, an sRGB chunk (perceptual) in their place; the rest as it was.
PictureMetadata AfterSrgbConversion(PictureMetadata metadata);

}  // namespace formats

#endif  // FORMATS_SRGB_CONVERSION_H
