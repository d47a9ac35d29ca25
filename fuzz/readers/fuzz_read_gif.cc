// The GIF reader on any bytes.

#include "fuzz/readers/reader_fuzz.h"
#include "formats/gif_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return reader_fuzz::Run(data, size, [](formats::ByteBuffer bytes, const formats::ReadOptions& options) { reader_fuzz::ExerciseMetadata(formats::ReadGif(bytes, "fuzz.gif", options).metadata); });
}
