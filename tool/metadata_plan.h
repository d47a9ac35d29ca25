// What of a picture's metadata (profile, gamma, text, EXIF, XMP, comments)
// its output keeps, what is converted, and what is said on stderr.
//
// A PNG keeps everything as it came (--strip aside), its palette chosen
// among the colours as seen in sRGB and put back into the input's encoding
// (a palette chosen among linear or wide-gamut numbers spends its entries
// where the eye sees little); a GIF keeps comments
// and the texts (as comments); a BMP keeps none of it.  Where the output
// cannot carry the encoding the pixels are in (a GIF, a BMP), or --strip
// asks for no profile, the pixels are converted into sRGB before the
// palette is chosen, so that the colours stay what they were; a PNG so made
// carries the sRGB chunk.  Nothing is dropped without a line on stderr
// naming the file.
#ifndef TOOL_METADATA_PLAN_H
#define TOOL_METADATA_PLAN_H

#include <string>
#include <vector>

#include "formats/picture.h"
#include "formats/picture_files.h"
#include "formats/picture_metadata.h"

namespace tool {

struct MetadataRequest {
  formats::PictureFormat format = formats::PictureFormat::kPng;
  bool strip = false;   // --strip
  bool turned = false;  // the tool turned the picture by its EXIF orientation
  std::string input_name, output_name;  // for the messages
};

// What the writer is to write beside the pixels.
struct KeptMetadata {
  formats::PictureMetadata metadata;    // for a PNG (formats/png_chunks.h)
  std::vector<std::string> gif_comments;  // for a GIF
  // The picture was converted into sRGB for its palette to be chosen there,
  // and the PNG keeps the input's encoding: the palette goes back into it
  // (PaletteIntoEncoding) before it is written.
  bool palette_into_encoding = false;
};

// Plans the output's metadata for `request`, converting `picture`'s pixels
// into sRGB where the plan says so, and saying on stderr what was converted
// and what was dropped.
KeptMetadata PlanMetadata(formats::TruePicture* picture, formats::PictureMetadata metadata,
                          const MetadataRequest& request);

// `result` with its colour table converted from sRGB into `kept`'s
// encoding (when kept.palette_into_encoding; otherwise as it is).  Its
// indices are untouched.
formats::IndexedPicture PaletteIntoEncoding(formats::IndexedPicture result, const KeptMetadata& kept);

// The comments a GIF output keeps: `metadata`'s comments, then each text
// as "keyword: text" (a GIF has no keyed texts).
std::vector<std::string> GifCommentsOf(const formats::PictureMetadata& metadata);

}  // namespace tool

#endif  // TOOL_METADATA_PLAN_H
