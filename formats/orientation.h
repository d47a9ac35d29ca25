// The EXIF orientation of a picture: read from the metadata a file holds
// (a JPEG's APP1 "Exif" block, a WebP's EXIF chunk, a TIFF's own tag), and
// applied, so that a phone's photograph taken upright comes out upright.
//
// The eight values are the TIFF/EXIF ones: 1 as stored; 2 mirrored left to
// right; 3 turned half round; 4 mirrored top to bottom; 5 mirrored along
// the top-left diagonal; 6 to be turned a quarter clockwise; 7 mirrored
// along the other diagonal; 8 to be turned a quarter anticlockwise.
#ifndef FORMATS_ORIENTATION_H
#define FORMATS_ORIENTATION_H

#include <stddef.h>
#include <stdint.h>

#include "formats/picture.h"

namespace formats {

// The orientation in an EXIF block: `size` bytes, a TIFF header and IFD0,
// behind "Exif\0\0" or not.  1 when there is none or the block is broken
// (it is read within its bytes only, whatever its offsets claim).
int ExifOrientation(const uint8_t* block, size_t size);

// The orientation in the EXIF chunk of a WebP file (RIFF), 1 when none.
int WebpExifOrientation(const uint8_t* file, size_t size);

// The orientation in the first APP1 "Exif" segment of a JPEG file, looked
// for among the segments before the first scan; 1 when none.
int JpegExifOrientation(const uint8_t* file, size_t size);

// Sets the orientation tag of an EXIF block (as ExifOrientation reads it)
// to `orientation`, in place: for a picture the tool has turned, whose EXIF
// must no longer tell a viewer to turn it again.  A block without the tag,
// or broken, is left as it is; false then.
bool SetExifOrientation(uint8_t* block, size_t size, int orientation);

// The orientation a JPEG or WebP file's EXIF block gives (from the file's
// bytes, whichever decoder reads the pixels); 1 for other files and for
// none.  A TIFF's comes from its reader (DecodedPicture.orientation).
int FileOrientation(const uint8_t* file, size_t size);

// `picture` as it is to be shown under `orientation` (1 to 8; any other
// value is 1): turned or mirrored, 5 to 8 with width and height swapped.
TruePicture Oriented(const TruePicture& picture, int orientation);

// "turned a quarter clockwise" and the like, for notes.
const char* OrientationName(int orientation);

}  // namespace formats

#endif  // FORMATS_ORIENTATION_H
