// What a picture reader hands back, whatever the format.
#ifndef FORMATS_DECODED_PICTURE_H
#define FORMATS_DECODED_PICTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/picture_metadata.h"

namespace formats {

struct DecodedPicture {
  TruePicture picture;           // 24 bits, alpha composited on the background
  std::vector<Rgb> palette;      // the colour table, for formats that have one
  uint32_t used_entries = 0;     // how many of its entries the pixels use
  // For `duviza info`: the format and its variant ("JPEG, progressive,
  // YCbCr 4:2:0"), and the depth as the file stores it.
  std::string format;
  std::string depth;
  // The orientation the file's own tags give (a TIFF's), 1 to 8 as in
  // orientation.h; 1 as stored.  The reader leaves the pixels as stored.
  int orientation = 1;
  // What the file carries beside its pixels (profile, gamma, EXIF, text),
  // which the pixels are in the encoding of.
  PictureMetadata metadata;
  // What a user should know that is not an error ("the first of 12 frames
  // was read").
  std::vector<std::string> notes;
};

}  // namespace formats

#endif  // FORMATS_DECODED_PICTURE_H
