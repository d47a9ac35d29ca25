// The contact sheet: rows of labelled pictures on one canvas, for a person
// to compare methods at a glance.
#ifndef TOOL_CONTACT_SHEET_H
#define TOOL_CONTACT_SHEET_H

#include <stdint.h>

#include <string>
#include <vector>

#include "formats/picture.h"

namespace tool {

struct SheetCell {
  std::vector<std::string> label;  // lines drawn above the picture
  formats::TruePicture picture;             // may be empty: then only the label
};
using SheetRow = std::vector<SheetCell>;

// The size LayOutSheet gives `rows`, worked out without laying anything out
// (and in 64 bits, since a sheet of very wide pictures is wider than any
// picture can be), so that a sheet too large to write is refused first.
void SheetSize(const std::vector<SheetRow>& rows, uint64_t* width, uint64_t* height);

// Lays the rows out top to bottom and each row's cells left to right, every
// picture at its own size (a reduced picture is only fairly judged pixel for
// pixel) with its label above it.  The sheet must be of a size a picture
// may have (SheetSize, checked by the caller).
formats::TruePicture LayOutSheet(const std::vector<SheetRow>& rows);

// The colours of a reduced picture (with its alpha plane, when it has
// alpha).
formats::TruePicture ToTrue(const formats::IndexedPicture& picture);

// Composites a picture with alpha over a grey and white checkerboard of
// 8-pixel squares, so that what is clear shows as clear; a picture without
// alpha is left as it is.
void OverCheckerboard(formats::TruePicture* picture);

}  // namespace tool

#endif  // TOOL_CONTACT_SHEET_H
