#include "formats/webp_io.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/metadata_budget.h"
#include "formats/interrupt.h"
#include "formats/pixel_convert.h"
#include "formats/row_store.h"

namespace formats {

namespace {

// What libwebp is fed at a time, between two looks at the interrupt flag.
constexpr size_t kBlock = size_t{64} << 10;

const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "the file ends before the picture does (truncated)";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data (truncated)";
    default: return "unknown error";
  }
}

// The incremental decoder and its output, released however the reading ends.
class Decoder {
 public:
  explicit Decoder(WebPDecoderConfig* config) : config_(config) {
    decoder_ = WebPIDecode(nullptr, 0, config);
  }
  ~Decoder() {
    // The decoder goes first, as it may still refer to the output buffer that is freed next.
    if (decoder_ != nullptr) WebPIDelete(decoder_);
    WebPFreeDecBuffer(&config_->output);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  WebPIDecoder* get() { return decoder_; }

 private:
  WebPDecoderConfig* config_;
  WebPIDecoder* decoder_ = nullptr;
};

// The ICCP, EXIF and "XMP " chunks of the RIFF file, walked within its
// bytes (a chunk whose length runs past the end stops the walk).
void ReadMetadata(const ByteBuffer& file, DecodedPicture* out) {
  MetadataBudget budget(&out->notes);
  PictureMetadata& m = out->metadata;
  size_t at = 12;
  while (file.size() - at >= 8) {
    const uint8_t* chunk = file.data() + at;
    const uint32_t length = Get32(chunk + 4);
    if (length > file.size() - at - 8) return;
    const uint8_t* data = chunk + 8;
    if (std::memcmp(chunk, "ICCP", 4) == 0 && m.icc_profile.empty() && budget.Take(length, "the colour profile")) {
      m.icc_profile.assign(data, data + length);
    } else if (std::memcmp(chunk, "EXIF", 4) == 0 && m.exif.empty() && budget.Take(length, "the EXIF block")) {
      // Some writers put the JPEG's "Exif\0\0" before the TIFF header.
      const size_t skip = length >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
      m.exif.assign(data + skip, data + length);
    } else if (std::memcmp(chunk, "XMP ", 4) == 0 && m.xmp.empty() && budget.Take(length, "the XMP packet")) {
      m.xmp.assign(reinterpret_cast<const char*>(data), length);
    }
    at += 8 + size_t{length} + (length & 1);
    if (at > file.size()) return;
  }
}

}  // namespace

bool WebpSupported() { return true; }

DecodedPicture ReadWebp(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeWebp(file)) throw InputError(name, "not a WebP file (no RIFF WEBP header)");
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw ToolError(kExitUnexpected, "libwebp: version mismatch");
  const VP8StatusCode header = WebPGetFeatures(file.data(), file.size(), &config.input);
  if (header != VP8_STATUS_OK) throw InputError(name, std::string("broken WebP: ") + StatusText(header));
  if (config.input.has_animation)
    throw InputError(name, "an animated WebP, which duviza does not read (only still pictures)");
  const uint32_t width = static_cast<uint32_t>(config.input.width);
  const uint32_t height = static_cast<uint32_t>(config.input.height);
  CheckDeclaredSize(name, width, height, options);
  const bool alpha = config.input.has_alpha != 0;
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  Decoder decoder(&config);
  if (decoder.get() == nullptr) throw ToolError(kExitResources, "libwebp could not start (out of memory)");
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  // libwebp decodes what each block of the file holds: the blocks taken in
  // are the progress, told in rows (the share of the file read, of the
  // picture's height) as every other reader tells it.
  for (size_t at = 0; at < file.size() && status == VP8_STATUS_SUSPENDED; at += kBlock) {
    ReportRows(options.progress, static_cast<uint64_t>(at) * height / file.size(), height);
    status = WebPIAppend(decoder.get(), file.data() + at, std::min(kBlock, file.size() - at));
  }
  if (status != VP8_STATUS_OK) throw InputError(name, std::string("broken WebP: ") + StatusText(status));
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  PictureRows rows(width, height, PictureRows::Order::kTopFirst);
  AlphaPlane kept(width, options.keep_alpha && alpha);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = rgba.rgba + static_cast<size_t>(y) * static_cast<size_t>(rgba.stride);
    uint8_t* dst = rows.Row(y);
    if (!alpha) {
      std::memcpy(dst, src, 3 * static_cast<size_t>(width));
      continue;
    }
    TakeBgraRow(src, width, options.background, dst, kept.Row(y));
  }
  DecodedPicture out;
  out.picture = rows.Finish();
  out.picture.SetAlphaPlane(kept.Finish(height));
  out.format = std::string("WebP, ") + (config.input.format == 2 ? "lossless" : config.input.format == 1 ? "lossy" : "mixed") +
               (alpha ? ", with alpha" : "");
  out.depth = alpha ? "32 bits per pixel" : "24 bits per pixel";
  ReadMetadata(file, &out);
  return out;
}

}  // namespace formats
