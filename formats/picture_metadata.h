// What a picture carries beside its pixels: its colour profile or its
// colour encoding (gamma, chromaticities, sRGB), EXIF, XMP, text and
// comments.  The readers fill it in where their format has it; the writers
// put back what their format can hold.  The pixels of a picture are in the
// encoding this describes, and so are the colours of a palette chosen for
// it: a kept profile keeps those colours right.
#ifndef FORMATS_PICTURE_METADATA_H
#define FORMATS_PICTURE_METADATA_H

#include <stdint.h>

#include <string>
#include <vector>

namespace formats {

// A PNG chunk written as it is: its four-letter type and its data (the
// writer adds the length and the CRC).  `place` says where it goes, since
// PNG orders some chunks: a colour profile and gamma before the palette,
// EXIF before the image data, text anywhere.
struct PngChunk {
  enum class Place { kBeforePalette, kBeforeData, kAfterData };
  std::string type;  // four ASCII letters, e.g. "iCCP", "tEXt"
  std::vector<uint8_t> data;
  Place place = Place::kBeforeData;
};

// One text entry: PNG tEXt, zTXt or iTXt (keyword and text in UTF-8; an
// iTXt's language tag and translated keyword kept beside them).
struct PictureText {
  std::string keyword;
  std::string text;
  std::string language;
  std::string translated_keyword;
  bool international = false;  // came from (and goes back as) iTXt
  bool compressed = false;     // came from zTXt, or a compressed iTXt
};

struct PictureMetadata {
  std::vector<uint8_t> icc_profile;  // the ICC profile's bytes, uncompressed
  std::string icc_name;              // a PNG iCCP's profile name
  int srgb_intent = -1;              // a PNG sRGB chunk's rendering intent 0-3; -1: none
  uint32_t gamma = 0;                // a PNG gAMA, times 100000; 0: none
  bool has_chromaticities = false;
  uint32_t chromaticities[8] = {};   // cHRM: white x, y, red x, y, green x, y, blue x, y, times 100000
  std::vector<uint8_t> exif;         // the EXIF block from its TIFF header on (no "Exif\0\0")
  std::string xmp;                   // the XMP packet
  std::vector<PictureText> texts;    // PNG text chunks, in file order
  std::vector<std::string> comments; // GIF comment extensions (and JPEG COM segments)

  bool empty() const {
    return icc_profile.empty() && srgb_intent < 0 && gamma == 0 && !has_chromaticities &&
           exif.empty() && xmp.empty() && texts.empty() && comments.empty();
  }
};

}  // namespace formats

#endif  // FORMATS_PICTURE_METADATA_H
