// The GIF reader on any bytes, and the animation reader the same bytes
// again: the scan, every frame decoded on its own from where the scan found
// it (last first) and shown in order, the check of the file's end, and the
// in-order reader, as the tool's animation job takes them.

#include "fuzz/readers/reader_fuzz.h"
#include "formats/gif_animation.h"
#include "formats/gif_io.h"

namespace {

void ReadAnimation(const formats::ByteBuffer& bytes, const formats::ReadOptions& options) {
  const formats::GifAnimationInfo info = formats::ScanGifAnimation(bytes, "fuzz.gif", options);
  std::vector<formats::GifFrameIndices> frames(info.frames.size());
  for (size_t k = frames.size(); k-- > 0;) formats::DecodeGifFrame(bytes, "fuzz.gif", options, info, k, &frames[k]);
  formats::GifScreen screen(info.width, info.height, options.background);
  formats::GifDecodedFrame shown;
  for (const formats::GifFrameIndices& frame : frames) screen.Show(frame, "fuzz.gif", &shown);
  formats::CheckGifFramesWhole(info, "fuzz.gif");
}

void ReadInOrder(const formats::ByteBuffer& bytes, const formats::ReadOptions& options) {
  formats::GifFrameReader reader(bytes, "fuzz.gif", options);
  formats::GifDecodedFrame frame;
  while (reader.Next(&frame)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reader_fuzz::Run(data, size, [](formats::ByteBuffer bytes, const formats::ReadOptions& options) { reader_fuzz::ExerciseMetadata(formats::ReadGif(bytes, "fuzz.gif", options).metadata); });
  reader_fuzz::Run(data, size, [](formats::ByteBuffer bytes, const formats::ReadOptions& options) { ReadAnimation(bytes, options); });
  return reader_fuzz::Run(data, size, [](formats::ByteBuffer bytes, const formats::ReadOptions& options) { ReadInOrder(bytes, options); });
}
