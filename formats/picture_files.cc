#include "formats/picture_files.h"

#include <algorithm>

#include "formats/bmp_io.h"
#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/file_io.h"
#include "formats/gif_io.h"
#include "formats/interrupt.h"
#include "formats/jpeg_io.h"
#include "formats/png_io.h"
#include "formats/pnm_io.h"
#include "formats/tiff_io.h"
#include "formats/webp_io.h"

namespace tool {

namespace {

const char kWhatIsRead[] = "BMP, PNG, JPEG, GIF, TIFF, WebP, PPM";

std::string Unwritable(const std::string& path, const char* format) {
  return path + ": " + format + " output is not available to this build of duviza; name a .bmp output";
}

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

DecodedPicture FromPng(const ByteBuffer& bytes, const std::string& name, const ReadOptions& options) {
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
  out.format = "PNG, " + i.color_type + (i.interlaced ? ", interlaced" : "") +
               (i.transparency ? ", with transparency" : "");
  out.depth = std::to_string(i.bit_depth * channels) + " bits per pixel (" + std::to_string(i.bit_depth) +
              " bits per sample)";
  return out;
}

}  // namespace

PictureFormat OutputFormatOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == "bmp" || ext == "dib") return PictureFormat::kBmp;
  if (ext == "png") {
    if (!PngSupported()) throw UsageError(Unwritable(path, "PNG"));
    return PictureFormat::kPng;
  }
  if (ext == "gif") {
    if (!GifSupported()) throw UsageError(Unwritable(path, "GIF"));
    return PictureFormat::kGif;
  }
  throw UsageError(path + ": cannot tell the output format from the extension (use .bmp, .png or .gif)");
}

bool OutputFormatNamed(const std::string& name, PictureFormat* format) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "bmp") *format = PictureFormat::kBmp;
  else if (lower == "png" && PngSupported()) *format = PictureFormat::kPng;
  else if (lower == "gif" && GifSupported()) *format = PictureFormat::kGif;
  else return false;
  return true;
}

bool LooksLikePicture(const ByteBuffer& bytes) {
  return LooksLikeBmp(bytes) || LooksLikePng(bytes) || LooksLikeJpeg(bytes) || LooksLikeGif(bytes) ||
         LooksLikeTiff(bytes) || LooksLikeWebp(bytes) || LooksLikePnm(bytes);
}

InputLimits PictureInputLimits(const ReadOptions& options) {
  InputLimits limits;
  limits.max_bytes = MaxPictureFileBytes(options);
  limits.plausible = LooksLikePicture;
  limits.refusal = "not a picture duviza reads: neither a BMP nor a PNG file, nor a JPEG, GIF, TIFF, "
                   "WebP or PPM one (unknown magic bytes)";
  limits.limit_name = "a picture of at most " + std::to_string(options.max_pixels) + " pixels (--max-pixels)";
  return limits;
}

DecodedPicture DecodePicture(ByteBuffer bytes, const std::string& name, const ReadOptions& options) {
  if (LooksLikeBmp(bytes)) return FromBmp(std::move(bytes), name, options);
  if (LooksLikePng(bytes)) return FromPng(bytes, name, options);
  if (LooksLikeJpeg(bytes)) return ReadJpeg(bytes, name, options);
  if (LooksLikeGif(bytes)) return ReadGif(bytes, name, options);
  if (LooksLikeTiff(bytes)) return ReadTiff(bytes, name, options);
  if (LooksLikeWebp(bytes)) return ReadWebp(bytes, name, options);
  if (LooksLikePnm(bytes)) return ReadPnm(bytes, name, options);
  if (bytes.empty()) throw InputError(name, "nothing to read: the file is empty");
  throw InputError(name, std::string("neither a BMP nor a PNG file, nor any other picture duviza reads (") +
                             kWhatIsRead + "): unknown magic bytes");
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
  const size_t chunk = static_cast<size_t>(std::max<uint64_t>(stride * kRowsPerReport, 1u << 16));
  for (size_t done = 0; done < size; done += chunk) {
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
    if (e.exit_code() == kExitCancelled) throw;
    throw ToolError(e.exit_code(), output + ": " + e.what());
  }
}

}  // namespace

std::vector<uint8_t> EncodeIndexed(const IndexedPicture& picture, PictureFormat format,
                                   const WriteOptions& options) {
  switch (format) {
    case PictureFormat::kPng: return IndexedPng(picture, options.png, options.progress);
    case PictureFormat::kGif: return IndexedGif(picture, options.progress);
    case PictureFormat::kBmp: break;
  }
  return BmpBytes(picture.dib_data(), picture.dib_size());
}

void WriteIndexed(OutputFile* file, const IndexedPicture& picture, PictureFormat format,
                  const WriteOptions& options) {
  if (format == PictureFormat::kBmp) {
    // Written straight from where the DIB lies, behind its file header.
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

void CheckOutputSize(const std::string& output, uint64_t width, uint64_t height, const ReadOptions& options) {
  try {
    CheckDeclaredSize(output, width, height, options);
  } catch (const ToolError& e) {
    throw OutputError(output, std::string("would be too large to read back: ") +
                                  (e.what() + output.size() + 2));
  }
  // A BMP's sizes are 32-bit fields.
  if (DibStride(width, 24) * height + 54 > 0xFFFFFFFFull)
    throw OutputError(output, "would be larger than the 4 GiB a BMP can hold");
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tool
