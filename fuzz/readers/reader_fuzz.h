// What every reader's fuzz target does: the input as a file's bytes, handed
// to one reader, under limits small enough for the fuzzer's memory bound
// (16 M pixels; the readers' own checks are the same at any limit).  A
// refusal is an answer; a crash, a leak, a sanitizer report or an exception
// other than the tool's own error is a finding.
#ifndef FUZZ_READERS_READER_FUZZ_H
#define FUZZ_READERS_READER_FUZZ_H

#include <stddef.h>
#include <stdint.h>

#include <cstring>

#include "formats/byte_buffer.h"
#include "formats/errors.h"
#include "formats/orientation.h"
#include "formats/png_chunks.h"
#include "formats/srgb_conversion.h"
#include "formats/read_limits.h"

namespace reader_fuzz {

inline formats::ReadOptions Options() {
  formats::ReadOptions options;
  options.max_pixels = uint64_t{1} << 24;
  return options;
}

inline formats::ByteBuffer Bytes(const uint8_t* data, size_t size) {
  formats::ByteBuffer bytes(size);
  if (size > 0) std::memcpy(bytes.data(), data, size);
  return bytes;
}

// What a reader found beside the pixels, taken the ways the tool takes it:
// turned into PNG chunks, its profile described and tested for sRGB, a
// picture converted through it, its EXIF orientation read and rewritten.
// Whatever the file said, none of it may crash or read out of bounds.
inline void ExerciseMetadata(formats::PictureMetadata metadata) {
  formats::PngChunksOf(metadata);
  std::string description, space;
  formats::DescribeProfile(metadata.icc_profile, &description, &space);
  if (formats::NeedsSrgbConversion(metadata)) {
    formats::TruePicture probe(3, 2, formats::Rgb{200, 30, 90});
    std::string why;
    formats::ConvertToSrgb(&probe, metadata, &why);
  }
  formats::ExifOrientation(metadata.exif.data(), metadata.exif.size());
  formats::SetExifOrientation(metadata.exif.data(), metadata.exif.size(), 1);
}

// Runs `read` on the input with Options(); the tool's errors are expected
// answers.  Inputs of odd length are read keeping alpha, the others
// flattening it, so that both ways through every reader are fuzzed.
template <typename Read>
int Run(const uint8_t* data, size_t size, Read read) {
  formats::ReadOptions options = Options();
  options.keep_alpha = size % 2 == 1;
  try {
    read(Bytes(data, size), options);
  } catch (const formats::ToolError&) {
  }
  return 0;
}

}  // namespace reader_fuzz

#endif  // FUZZ_READERS_READER_FUZZ_H
