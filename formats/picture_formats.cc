// The list of picture formats (see picture_formats.h), and the two readers
// whose findings it turns into a decoded picture's description here.

#include "formats/picture_formats.h"

#include "formats/bmp_io.h"
#include "formats/gif_io.h"
#include "formats/jpeg_io.h"
#include "formats/png_io.h"
#include "formats/pnm_io.h"
#include "formats/tiff_io.h"
#include "formats/webp_io.h"

namespace formats {

namespace {

// `bytes` is moved into the reader, so nothing here may look at it afterwards. The description
// comes from `bmp.info`, which the moves of picture and palette leave intact.
DecodedPicture FromBmp(ByteBuffer bytes, const std::string& name, const ReadOptions& options) {
  DecodedBmp bmp = ReadBmp(std::move(bytes), name, options);
  DecodedPicture out;
  out.picture = std::move(bmp.picture);
  out.palette = std::move(bmp.palette);
  out.used_entries = bmp.used_entries;
  out.format = "BMP, " + bmp.info.header_kind + ", " + bmp.info.compression + ", " +
               (bmp.info.top_down ? "top-down" : "bottom-up");
  out.depth = std::to_string(bmp.info.bits) + " bits per pixel" + (bmp.info.alpha ? " (with alpha)" : "");
  return out;
}

// Bits per pixel are samples per pixel times sample depth: RGBA at 8 bits gives "32 bits per pixel
// (8 bits per sample)", and RGB at 16 gives 48. A type string not matched here counts as one
// channel, so these strings have to agree with the ones ReadPng sets.
DecodedPicture FromPng(ByteBuffer bytes, const std::string& name, const ReadOptions& options) {
  DecodedPng png = ReadPng(bytes, name, options);
  const PngInfo& i = png.info;
  int channels = 1;
  if (i.color_type == "RGB") channels = 3;
  else if (i.color_type == "RGBA") channels = 4;
  else if (i.color_type == "grey + alpha") channels = 2;
  DecodedPicture out;
  out.picture = std::move(png.picture);
  out.palette = std::move(png.palette);
  out.used_entries = png.used_entries;
  out.metadata = std::move(png.metadata);
  out.notes = std::move(png.notes);
  out.format = "PNG, " + i.color_type + (i.interlaced ? ", interlaced" : "") +
               (i.transparency ? ", with transparency" : "");
  out.depth = std::to_string(i.bit_depth * channels) + " bits per pixel (" + std::to_string(i.bit_depth) +
              " bits per sample)";
  return out;
}

// The readers that take the bytes by reference, as the table's one form.
template <DecodedPicture (*Read)(const ByteBuffer&, const std::string&, const ReadOptions&)>
DecodedPicture ByReference(ByteBuffer bytes, const std::string& name, const ReadOptions& options) {
  // Read is a template argument so that each instance is a plain function whose address fits the
  // table's `read` field. This call owns `bytes`, which live until the reader has returned.
  return Read(bytes, name, options);
}

// The Windows build reads a GIF through WIC, one frame, and refuses an
// animation unless --frame 0 asks for its first frame.
#if defined(_WIN32)
constexpr FramesOnRead kGifFrames = FramesOnRead::kOne;
#else
// Goes into the GIF row of the table, from which ReadCapabilities takes its sentence about
// animations, so that text differs between the two builds.
constexpr FramesOnRead kGifFrames = FramesOnRead::kAnimation;
#endif

// Constant answers in the same shape as PngSupported, so that readable() and writable() can be
// called on each entry without a null test.
bool Always() { return true; }
bool Never() { return false; }

// "a, b or c" of `words`.
std::string Listed(const std::vector<std::string>& words, const char* last_joint) {
  // The last joint goes only before the final word: two words with " or " give "a or b", a single
  // word stands alone, and an empty list gives an empty string.
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? last_joint : ", ";
    text += words[i];
  }
  return text;
}

}  // namespace

// Built once, on the first call, so the reference handed out stays valid. Rows are filled by
// position and must follow the field order of PictureFormatEntry. Row order matters too: first
// bytes are tried from the top, and NoKnownFormat names rows 0 and 1 apart from the rest. In a row
// without extensions, kBmp merely fills the field; the output lookups match through extensions and
// so do not reach it.
const std::vector<PictureFormatEntry>& PictureFormats() {
  static const std::vector<PictureFormatEntry> kFormats = {
      {"BMP", LooksLikeBmp, FromBmp, Always,
       "1, 2, 4, 8, 16, 24 or 32 bits per pixel; BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS; core, "
       "info, V4 and V5 headers; bottom-up or top-down.",
       {"bmp", "dib"}, PictureFormat::kBmp, Always, "The library's DIB behind a BMP file header.",
       AlphaOnRead::kKept, FramesOnRead::kOne},
      {"PNG", LooksLikePng, FromPng, PngSupported,
       "Every colour type and depth, interlaced or not; 16-bit samples scaled to 8 bits; alpha "
       "from RGBA, grey + alpha, or a tRNS chunk (palette, grey or RGB).",
       {"png"}, PictureFormat::kPng, PngSupported,
       "An indexed PNG of 1, 2, 4 or 8 bits, the smallest that holds the colour table; with alpha, "
       "a tRNS chunk of the translucent entries, written first.",
       AlphaOnRead::kKept, FramesOnRead::kOne},
      {"JPEG", LooksLikeJpeg, ByReference<ReadJpeg>, JpegSupported,
       "Baseline and progressive; grey, YCbCr, RGB, CMYK and YCCK.", {}, PictureFormat::kBmp, Never, "",
       AlphaOnRead::kNone, FramesOnRead::kOne},
      {"GIF", LooksLikeGif, ByReference<ReadGif>, GifSupported,
       "GIF87a and GIF89a, interlaced or not; its transparent index as clear pixels.", {"gif"},
       PictureFormat::kGif, GifSupported,
       "One opaque picture as a GIF87a, one with alpha as a GIF89a with one transparent index, an "
       "animation as a GIF89a with every frame, delay, disposal and the loop count; the colour "
       "table is the palette, padded to a power of two.",
       AlphaOnRead::kKept, kGifFrames},
      {"TIFF", LooksLikeTiff, ByReference<ReadTiff>, TiffSupported,
       "Any of its colour spaces, depths and compressions.", {}, PictureFormat::kBmp, Never, "",
       AlphaOnRead::kKept, FramesOnRead::kPages},
      {"WebP", LooksLikeWebp, ByReference<ReadWebp>, WebpSupported,
       "Still pictures, lossy or lossless.", {}, PictureFormat::kBmp, Never, "", AlphaOnRead::kKept,
       FramesOnRead::kOne},
      {"PPM", LooksLikePnm, ByReference<ReadPnm>, Always,
       "PPM and PGM, binary (P6, P5) or plain (P3, P2), any maxval up to 65535.", {}, PictureFormat::kBmp,
       Never, "", AlphaOnRead::kNone, FramesOnRead::kOne},
  };
  return kFormats;
}

// A format of one picture adds nothing about frames, so JPEG's text ends at "No alpha." The added
// sentences begin with a space because they are joined straight onto `reads`.
std::string ReadCapabilities(const PictureFormatEntry& format) {
  std::string text = format.reads;
  text += format.alpha == AlphaOnRead::kKept
              ? " Alpha kept where the output holds it (composited on --background when given)."
              : " No alpha.";
  switch (format.frames) {
    case FramesOnRead::kOne:
      break;
    case FramesOnRead::kAnimation:
      text += " An animation keeps every frame in a .gif output and is refused by one that holds "
              "one picture; --frame K takes frame K.";
      break;
    case FramesOnRead::kPages:
      text += " The first page, the others said on stderr; --frame K takes page K.";
      break;
  }
  return text;
}

// Passing ", " as the last joint too gives a plain list with no "or" in it.
std::string ReadFormatNames() {
  std::vector<std::string> names;
  for (const PictureFormatEntry& f : PictureFormats()) names.push_back(f.name);
  return Listed(names, ", ");
}

// The first two names are set into the sentence and the rest start at row 2, so the table needs at
// least two rows. With the present table the text ends "nor a JPEG, GIF, TIFF, WebP or PPM one".
std::string NoKnownFormat() {
  std::vector<std::string> rest;
  const std::vector<PictureFormatEntry>& formats = PictureFormats();
  for (size_t i = 2; i < formats.size(); ++i) rest.push_back(formats[i].name);
  return std::string("neither a ") + formats[0].name + " nor a " + formats[1].name + " file, nor a " +
         Listed(rest, " or ") + " one";
}

// Each writable format gives only its first extension, so .dib is accepted by OutputFormatOf but
// not listed here.
std::string WrittenExtensionNames() {
  std::vector<std::string> extensions;
  for (const PictureFormatEntry& f : PictureFormats())
    if (!f.extensions.empty()) extensions.push_back(std::string(".") + f.extensions[0]);
  return Listed(extensions, " or ");
}

// These are the same first extensions that OutputFormatNamed compares against, here without a dot.
std::string WrittenFormatNames() {
  std::vector<std::string> names;
  for (const PictureFormatEntry& f : PictureFormats())
    if (!f.extensions.empty()) names.push_back(f.extensions[0]);
  return Listed(names, ", ");
}

}  // namespace formats
