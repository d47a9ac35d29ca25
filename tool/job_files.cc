#include "tool/job_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#define read _read
#define write _write
#else
#include <unistd.h>
#endif

#include "tool/bmp_io.h"
#include "tool/errors.h"
#include "tool/png_io.h"

namespace tool {

namespace {

constexpr char kStandardInput[] = "standard input";
constexpr char kStandardOutput[] = "standard output";

// The bytes of standard input, read to its end.  The first block must
// start like a picture, so that an endless stream of anything else (a
// device, a wrong pipe) is refused at once; the whole is bounded.
ByteBuffer ReadStandardInput(uint64_t max_bytes) {
#if defined(_WIN32)
  _setmode(0, _O_BINARY);
#endif
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  bool checked = false;
  for (;;) {
    const auto got = read(0, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw InputError(kStandardInput, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (!checked && bytes.size() >= 8) {
      ByteBuffer first(8);
      std::memcpy(first.data(), bytes.data(), 8);
      if (!LooksLikeBmp(first) && !LooksLikePng(first))
        throw InputError(kStandardInput, "neither a BMP nor a PNG picture (unknown magic bytes)");
      checked = true;
    }
    if (bytes.size() > max_bytes)
      throw InputError(kStandardInput, "more than " + std::to_string(max_bytes) +
                                           " bytes, more than any picture within --max-pixels needs");
  }
  ByteBuffer buffer(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return buffer;
}

TruePicture DecodeStandardInput(uint64_t max_pixels, Rgb background) {
  ByteBuffer bytes = ReadStandardInput(MaxStandardInputBytes(max_pixels));
  if (LooksLikeBmp(bytes)) return std::move(ReadBmp(std::move(bytes), kStandardInput, background).picture);
  if (LooksLikePng(bytes)) return ReadPng(bytes, kStandardInput, background).picture;
  if (bytes.empty()) throw InputError(kStandardInput, "nothing to read (it is empty)");
  throw InputError(kStandardInput, "neither a BMP nor a PNG picture (unknown magic bytes)");
}

// "x.NAME" names the format NAME; the readers' own rules tell which exist.
PictureFormat FormatOfExtension(const std::string& extension) {
  return OutputFormatOf("x." + extension);
}

bool KnownExtension(const std::string& path, PictureFormat* format) {
  const std::string extension = LowerExtension(path);
  if (extension.empty()) return false;
  try {
    *format = FormatOfExtension(extension);
    return true;
  } catch (const ToolError&) {
    return false;
  }
}

void WriteAll(const std::vector<uint8_t>& bytes) {
#if defined(_WIN32)
  // Text mode would turn every byte 10 of the picture into 13, 10.
  _setmode(1, _O_BINARY);
#endif
  size_t done = 0;
  while (done < bytes.size()) {
    const auto wrote = write(1, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0)
      throw OutputError(kStandardOutput, std::string("cannot write: ") + std::strerror(errno));
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

uint64_t MaxStandardInputBytes(uint64_t max_pixels) { return 4 * max_pixels + (uint64_t{1} << 20); }

TruePicture ReadJobPicture(const std::string& path, Rgb background, uint64_t max_pixels) {
  const bool standard_input = path == "-";
  TruePicture picture = standard_input ? DecodeStandardInput(max_pixels, background) : ReadPicture(path, background);
  const uint64_t pixels = static_cast<uint64_t>(picture.width()) * picture.height();
  if (pixels > max_pixels)
    throw InputError(standard_input ? kStandardInput : path,
                     std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
                         " pixels, more than --max-pixels " + std::to_string(max_pixels));
  return picture;
}

PictureFormat JobOutputFormat(const std::string& output, const std::string& format_name) {
  PictureFormat by_name = PictureFormat::kBmp;
  const bool named = KnownExtension(output, &by_name);
  if (format_name.empty()) {
    if (output == "-") throw UsageError("standard output (-) needs --format to say what to write");
    return OutputFormatOf(output);
  }
  const PictureFormat asked = FormatOfExtension(format_name);
  if (output != "-" && named && by_name != asked)
    throw UsageError(output + ": its extension names another format than --format " + format_name);
  return asked;
}

JobOutput::JobOutput(const std::string& path, PictureFormat format, int png_level)
    : path_(path), format_(format), png_level_(png_level) {
  if (path != "-") file_ = std::make_unique<OutputFile>(path);
}

void JobOutput::Write(const IndexedPicture& picture) {
  // The PNG writer of this build compresses at its own level; png_level_ is
  // carried for one that takes it.
  (void)png_level_;
  if (file_ != nullptr) {
    WriteIndexed(file_.get(), picture, format_);
    return;
  }
  if (format_ == PictureFormat::kBmp) {
    WriteAll(BmpFileHeader(picture.dib_data(), picture.dib_size()));
    WriteAll(std::vector<uint8_t>(picture.dib_data(), picture.dib_data() + picture.dib_size()));
  } else {
    WriteAll(IndexedPng(picture));
  }
}

void JobOutput::Commit() {
  if (file_ != nullptr) file_->Commit();
}

}  // namespace tool
