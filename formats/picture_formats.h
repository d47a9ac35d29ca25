// The one list of the picture formats duviza reads and writes.  The readers
// are found through it (each format's first bytes, then its reader), and the
// help text, the man page's FORMATS section (held to it by a test) and the
// messages for a file or an extension of no known format are made from it,
// so that what the tool says it reads is what it reads.
#ifndef FORMATS_PICTURE_FORMATS_H
#define FORMATS_PICTURE_FORMATS_H

#include <string>
#include <vector>

#include "formats/byte_buffer.h"
#include "formats/decoded_picture.h"
#include "formats/read_limits.h"

namespace formats {

// The formats a reduced picture can be written in.
enum class PictureFormat { kBmp, kPng, kGif };

// What reading makes of a file's alpha: none to be had, or kept (and
// composited on --background when that is given).
enum class AlphaOnRead { kNone, kKept };

// What reading makes of more than one picture in a file: the format holds
// one; an animation, kept whole for a GIF output; pages, the first read
// unless another is asked for.
enum class FramesOnRead { kOne, kAnimation, kPages };

struct PictureFormatEntry {
  const char* name;  // "BMP", as messages and the help name it
  // Reading, the format told by the file's first bytes.
  bool (*looks_like)(const ByteBuffer& file);
  DecodedPicture (*read)(ByteBuffer file, const std::string& name, const ReadOptions& options);
  bool (*readable)();  // false when this build cannot decode it
  const char* reads;   // what is read, one sentence for people
  // Writing: the output extensions (the first is the one batches give), or
  // none for a format only read.
  std::vector<const char*> extensions;
  PictureFormat output;
  bool (*writable)();  // false when this build cannot encode it
  const char* writes;  // what is written, one sentence for people
  // What alpha and frames or pages become when read: the help's and the man
  // page's sentences about them are made from these (ReadCapabilities), and
  // a test holds them to the readers on real files.
  AlphaOnRead alpha;
  FramesOnRead frames;
};

// The whole of what is said of reading a format: its `reads` sentence, then
// what its alpha and its frames or pages become.
std::string ReadCapabilities(const PictureFormatEntry& format);

// Every format, in the order the first bytes are tried.
const std::vector<PictureFormatEntry>& PictureFormats();

// The names of the formats read: "BMP, PNG, JPEG, ...".
std::string ReadFormatNames();

// What bytes that start like no format are not: "neither a BMP nor a PNG
// file, nor a JPEG, ... or PPM one".
std::string NoKnownFormat();

// The output extensions, ".bmp, .png or .gif", for the message about an
// output name of none of them.
std::string WrittenExtensionNames();

// The names --format takes: "bmp, png, gif".
std::string WrittenFormatNames();

}  // namespace formats

#endif  // FORMATS_PICTURE_FORMATS_H
