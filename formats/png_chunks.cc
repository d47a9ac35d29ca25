// Metadata into PNG chunks.  Each chunk's data is built here byte for byte
// (the writer adds the length and CRC), so that what goes out is exactly what
// came in: a profile's bytes, a text's keyword and words, an EXIF block.
// libpng's own setters (png_set_iCCP, png_set_text) were the other way; they
// check and rewrite what they are given (a profile they dislike is dropped
// with a warning only), and the writer takes the chunks as a plain list so
// that it can be rebuilt without them.

#include "formats/png_chunks.h"

#include "formats/byte_order.h"
#include "formats/metadata_budget.h"
#include "formats/png_chunk_walk.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace formats {

namespace {

void PutBig32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(std::vector<uint8_t>* out, const std::string& text) { out->insert(out->end(), text.begin(), text.end()); }

// zlib's stream of `data` (PNG's compression method 0).
std::vector<uint8_t> Deflated(const uint8_t* data, size_t size) {
  uLongf length = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> out(length);
  if (compress2(out.data(), &length, data, static_cast<uLong>(size), 9) != Z_OK) return {};
  out.resize(length);
  return out;
}

// A keyword PNG can hold: 1 to 79 bytes, none of them 0.
bool FitKeyword(const std::string& keyword) {
  return !keyword.empty() && keyword.size() <= 79 && keyword.find('\0') == std::string::npos;
}

PngChunk Chunk(const char* type, std::vector<uint8_t> data, PngChunk::Place place) {
  PngChunk chunk;
  chunk.type = type;
  chunk.data = std::move(data);
  chunk.place = place;
  return chunk;
}

// tEXt (Latin-1 as read), zTXt, or iTXt (UTF-8, compressed or not).
PngChunk TextChunk(const PictureText& text) {
  std::vector<uint8_t> data;
  PutText(&data, text.keyword);
  data.push_back(0);
  if (text.international) {
    data.push_back(text.compressed ? 1 : 0);
    data.push_back(0);  // the compression method
    PutText(&data, text.language);
    data.push_back(0);
    PutText(&data, text.translated_keyword);
    data.push_back(0);
    if (text.compressed) {
      const std::vector<uint8_t> z = Deflated(reinterpret_cast<const uint8_t*>(text.text.data()), text.text.size());
      data.insert(data.end(), z.begin(), z.end());
    } else {
      PutText(&data, text.text);
    }
    return Chunk("iTXt", std::move(data), PngChunk::Place::kBeforeData);
  }
  if (text.compressed) {
    data.push_back(0);
    const std::vector<uint8_t> z = Deflated(reinterpret_cast<const uint8_t*>(text.text.data()), text.text.size());
    data.insert(data.end(), z.begin(), z.end());
    return Chunk("zTXt", std::move(data), PngChunk::Place::kBeforeData);
  }
  PutText(&data, text.text);
  return Chunk("tEXt", std::move(data), PngChunk::Place::kBeforeData);
}

}  // namespace

std::vector<PngChunk> PngChunksOf(const PictureMetadata& metadata, std::vector<std::string>* dropped) {
  using Place = PngChunk::Place;
  std::vector<PngChunk> chunks;
  if (!metadata.icc_profile.empty()) {
    std::string name = metadata.icc_name;
    if (!FitKeyword(name)) name = "ICC profile";
    std::vector<uint8_t> data(name.begin(), name.end());
    data.push_back(0);
    data.push_back(0);  // the compression method
    const std::vector<uint8_t> z = Deflated(metadata.icc_profile.data(), metadata.icc_profile.size());
    data.insert(data.end(), z.begin(), z.end());
    chunks.push_back(Chunk("iCCP", std::move(data), Place::kBeforePalette));
  } else {
    if (metadata.srgb_intent >= 0)
      chunks.push_back(Chunk("sRGB", {static_cast<uint8_t>(metadata.srgb_intent)}, Place::kBeforePalette));
    if (metadata.gamma != 0) {
      std::vector<uint8_t> data;
      PutBig32(&data, metadata.gamma);
      chunks.push_back(Chunk("gAMA", std::move(data), Place::kBeforePalette));
    }
    if (metadata.has_chromaticities) {
      std::vector<uint8_t> data;
      for (uint32_t value : metadata.chromaticities) PutBig32(&data, value);
      chunks.push_back(Chunk("cHRM", std::move(data), Place::kBeforePalette));
    }
  }
  if (!metadata.exif.empty()) chunks.push_back(Chunk("eXIf", metadata.exif, Place::kBeforeData));
  if (!metadata.xmp.empty()) {
    PictureText xmp;
    xmp.keyword = "XML:com.adobe.xmp";
    xmp.text = metadata.xmp;
    xmp.international = true;
    chunks.push_back(TextChunk(xmp));
  }
  for (const PictureText& text : metadata.texts) {
    if (!FitKeyword(text.keyword)) {
      if (dropped != nullptr) dropped->push_back(text.keyword.empty() ? "(no keyword)" : text.keyword.substr(0, 40));
      continue;
    }
    chunks.push_back(TextChunk(text));
  }
  // A GIF's or a JPEG's comments, as PNG says a comment.
  for (const std::string& comment : metadata.comments) {
    PictureText text;
    text.keyword = "Comment";
    text.text = comment;
    text.compressed = comment.size() > 1024;
    chunks.push_back(TextChunk(text));
  }
  return chunks;
}

void ReadPngColourChunks(const uint8_t* file, size_t size, PictureMetadata* metadata, MetadataBudget* budget) {
  WalkPngChunks(file, size, [&](const uint8_t* type, const uint8_t* data, uint32_t length) {
    if (IsPngChunk(type, "IDAT")) return false;
    const bool sound = crc32(0, type, static_cast<uInt>(4 + length)) == GetBig32(data + length);
    if (!sound) {
      // Passed over, as libpng passes over an ancillary chunk whose CRC is wrong.
    } else if (IsPngChunk(type, "sRGB") && length == 1 && data[0] <= 3) {
      metadata->srgb_intent = data[0];
    } else if (IsPngChunk(type, "gAMA") && length == 4 && GetBig32(data) != 0) {
      metadata->gamma = GetBig32(data);
    } else if (IsPngChunk(type, "cHRM") && length == 32) {
      metadata->has_chromaticities = true;
      for (int i = 0; i < 8; ++i) metadata->chromaticities[i] = GetBig32(data + 4 * i);
    } else if (IsPngChunk(type, "eXIf") && length >= 8 && metadata->exif.empty() &&
               budget->Take(length, "the EXIF block")) {
      metadata->exif.assign(data, data + length);
    }
    return true;
  });
}

namespace {

// How many bytes the zlib stream `z` inflates to, counted up to `cap`.
size_t InflatedSize(const uint8_t* z, size_t n, size_t cap) {
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) return 0;
  stream.next_in = const_cast<Bytef*>(z);
  stream.avail_in = static_cast<uInt>(n);
  uint8_t sink[16384];
  size_t total = 0;
  int status = Z_OK;
  while (status == Z_OK && total < cap) {
    stream.next_out = sink;
    stream.avail_out = sizeof sink;
    status = inflate(&stream, Z_NO_FLUSH);
    total += sizeof sink - stream.avail_out;
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // the stream ends early
  }
  inflateEnd(&stream);
  return total;
}

// Where the zlib stream of a compressed chunk starts, or `size` for a
// chunk that holds none.
size_t StreamStart(const uint8_t* type, const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* keyword_end = std::find(data, end, uint8_t{0});
  if (keyword_end == end) return size;
  if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0)
    return static_cast<size_t>(keyword_end - data) + 2;  // the keyword's 0, the method
  if (std::memcmp(type, "iTXt", 4) != 0 || end - keyword_end < 3 || keyword_end[1] != 1) return size;
  const uint8_t* language_end = std::find(keyword_end + 3, end, uint8_t{0});
  if (language_end == end) return size;
  const uint8_t* translated_end = std::find(language_end + 1, end, uint8_t{0});
  return translated_end == end ? size : static_cast<size_t>(translated_end + 1 - data);
}

}  // namespace

bool CompressedChunksFit(const uint8_t* file, size_t size, size_t per_chunk, size_t budget) {
  size_t total = 0;
  bool fits = true;
  WalkPngChunks(file, size, [&](const uint8_t* type, const uint8_t* data, uint32_t length) {
    if (IsPngChunk(type, "IDAT")) return false;
    const size_t start = StreamStart(type, data, length);
    if (start < length) {
      total += InflatedSize(data + start, length - start, per_chunk);
      fits = total <= budget;
    }
    return fits;
  });
  return fits;
}

}  // namespace formats
