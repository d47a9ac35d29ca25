/*
 * Moves pictures between files and memory, with the format table deciding both ways. On reading,
 * the input is loaded under limits that carry the same first-bytes test the decoder uses, and the
 * first table entry that claims the bytes decodes them. On writing, a BMP is streamed from the DIB
 * already in memory, while PNG and GIF are encoded into a buffer first and then written. An
 * encoder's error gains the output's name on its way out, unless it is a cancel.
 */
#include "formats/picture_files.h"

#include <algorithm>

#include "formats/bmp_io.h"
#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/gif_io.h"
#include "formats/interrupt.h"
#include "formats/picture_formats.h"
#include "formats/png_io.h"

namespace formats {

namespace {

std::string Unwritable(const std::string& path, const char* format) {
  return path + ": " + format + " output is not available to this build of duviza; name a .bmp output";
}

}  // namespace

// A format that is only read has no extensions in the table, so .jpg falls through to the last
// throw like any unknown extension. A known extension whose encoder this build lacks stops at
// writable() and gets its own message.
PictureFormat OutputFormatOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  for (const PictureFormatEntry& f : PictureFormats())
    for (const char* known : f.extensions)
      if (ext == known) {
        if (!f.writable()) throw UsageError(Unwritable(path, f.name));
        return f.output;
      }
  throw UsageError(path + ": cannot tell the output format from the extension (use " + WrittenExtensionNames() +
                   ")");
}

// Only a format's first extension counts as its name, so "BMP" matches and "dib" does not. A
// format this build cannot write gives false, and `format` is then left untouched.
bool OutputFormatNamed(const std::string& name, PictureFormat* format) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const PictureFormatEntry& f : PictureFormats())
    if (!f.extensions.empty() && lower == f.extensions[0] && f.writable()) {
      *format = f.output;
      return true;
    }
  return false;
}

bool LooksLikePicture(const ByteBuffer& bytes) {
  for (const PictureFormatEntry& f : PictureFormats())
    if (f.looks_like(bytes)) return true;
  return false;
}

const std::string& NotAPictureText() {
  static const std::string kRefusal = "not a picture duviza reads: " + NoKnownFormat() + " (unknown magic bytes)";
  return kRefusal;
}

InputLimits PictureInputLimits(const ReadOptions& options) {
  InputLimits limits;
  limits.max_bytes = MaxPictureFileBytes(options);
  limits.plausible = LooksLikePicture;
  // The limits hold a bare pointer to this text, which stays valid because NotAPictureText returns
  // a static string.
  limits.refusal = NotAPictureText().c_str();
  limits.limit_name = "a picture of at most " + std::to_string(options.max_pixels) + " pixels (--max-pixels)";
  return limits;
}

DecodedPicture DecodePicture(ByteBuffer bytes, const std::string& name, const ReadOptions& options) {
  // The first entry to recognise the bytes wins. Moving them away inside the loop is sound because
  // the loop ends with that read.
  for (const PictureFormatEntry& f : PictureFormats())
    if (f.looks_like(bytes)) return f.read(std::move(bytes), name, options);
  if (bytes.empty()) throw InputError(name, "nothing to read: the file is empty");
  throw InputError(name, NotAPictureText());
}

DecodedPicture ReadPictureFile(const std::string& path, const ReadOptions& options) {
  const std::string name = path == "-" ? "standard input" : path;
  return DecodePicture(ReadWholeFile(path, PictureInputLimits(options)), name, options);
}

TruePicture ReadPicture(const std::string& path, Rgb background) {
  ReadOptions options;
  options.background = background;
  return std::move(ReadPictureFile(path, options).picture);
}

namespace {

// The DIB behind a file header.
std::vector<uint8_t> BmpBytes(const uint8_t* dib, size_t size) {
  std::vector<uint8_t> bytes = BmpFileHeader(dib, size);
  bytes.insert(bytes.end(), dib, dib + size);
  return bytes;
}

// A DIB behind its file header, written a few rows at a time so that the
// progress hook and Ctrl-C are heard while hundreds of megabytes go out.
void WriteBmp(OutputFile* file, const uint8_t* dib, size_t size, const RowProgress& progress) {
  file->Write(BmpFileHeader(dib, size));
  const uint64_t stride = DibStride(Get32(dib + 4), Get16(dib + 14));
  // At least 64 KiB goes out at a time, so narrow pictures do not become many tiny writes. With a
  // chunk of 65536, a DIB of 150000 bytes leaves as 65536, 65536 and 18928.
  const size_t chunk = static_cast<size_t>(std::max<uint64_t>(stride * kRowsPerReport, 1u << 16));
  for (size_t done = 0; done < size; done += chunk) {
    // Progress is counted in bytes of the DIB, not in rows, and is reported before each chunk so
    // that a cancel comes ahead of the write.
    ReportRows(progress, done, size);
    file->Write(dib + done, std::min(chunk, size - done));
  }
}

// Runs an encoder; its failure is reported with the output's name.
template <typename Encode>
std::vector<uint8_t> Encoded(const std::string& output, Encode encode) {
  try {
    return encode();
  } catch (const ToolError& e) {
    // A cancel passes through unchanged, since it says nothing about this output; other errors
    // keep their exit code.
    if (e.exit_code() == kExitCancelled) throw;
    throw ToolError(e.exit_code(), output + ": " + e.what());
  }
}

}  // namespace

std::vector<uint8_t> EncodeIndexed(const IndexedPicture& picture, PictureFormat format,
                                   const WriteOptions& options) {
  switch (format) {
    case PictureFormat::kPng: return IndexedPng(picture, options.png, options.progress);
    case PictureFormat::kGif: return IndexedGif(picture, options.progress, options.gif_comments);
    case PictureFormat::kBmp: break;
  }
  if (picture.has_alpha()) {
    const IndexedPicture flat = picture.Flattened(kBmpBackdrop);
    return BmpBytes(flat.dib_data(), flat.dib_size());
  }
  return BmpBytes(picture.dib_data(), picture.dib_size());
}

void WriteIndexed(OutputFile* file, const IndexedPicture& picture, PictureFormat format,
                  const WriteOptions& options) {
  if (format == PictureFormat::kBmp) {
    // Written straight from where the DIB lies, behind its file header.
    if (picture.has_alpha()) {
      // The flattened copy owns the DIB that WriteBmp reads, so it has to stay in scope until the
      // last chunk is out.
      const IndexedPicture flat = picture.Flattened(kBmpBackdrop);
      WriteBmp(file, flat.dib_data(), flat.dib_size(), options.progress);
      return;
    }
    WriteBmp(file, picture.dib_data(), picture.dib_size(), options.progress);
    return;
  }
  file->Write(Encoded(file->target(), [&] { return EncodeIndexed(picture, format, options); }));
}

void WriteTrue(OutputFile* file, const TruePicture& picture, PictureFormat format, const WriteOptions& options) {
  switch (format) {
    case PictureFormat::kBmp:
      WriteBmp(file, picture.dib_data(), picture.dib_size(), options.progress);
      return;
    case PictureFormat::kPng:
      file->Write(Encoded(file->target(), [&] { return TruePng(picture, options.png, options.progress); }));
      return;
    case PictureFormat::kGif:
      throw UsageError(file->target() + ": a GIF holds at most 256 colours, and this picture is true colour; "
                                        "name a .bmp or .png output");
  }
}

// The BMP bound counts padded 24-bit rows plus 54 bytes of headers, 14 for the file header and 40
// for the info header. It is applied whatever format the output has.
void CheckOutputSize(const std::string& output, uint64_t width, uint64_t height, const ReadOptions& options) {
  try {
    CheckDeclaredSize(output, width, height, options);
  } catch (const ToolError& e) {
    // Skips the name and the two characters after it, since OutputError is given the name itself.
    // This relies on the caught message starting with `output` and a two-character separator.
    throw OutputError(output, std::string("would be too large to read back: ") +
                                  (e.what() + output.size() + 2));
  }
  // A BMP's sizes are 32-bit fields.
  if (DibStride(width, 24) * height + 54 > 0xFFFFFFFFull)
    throw OutputError(output, "would be larger than the 4 GiB a BMP can hold");
}

// Both kinds of slash count on every platform, and a path ending in one gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace formats
