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
