#include "formats/gif_decoder.h"

#include <algorithm>
#include <cstring>

namespace formats {

GifDecoder::GifDecoder(const ByteBuffer& file, const std::string& name)
    : name_(name), source_{&file, 0} {
  int error = 0;
  gif_ = DGifOpen(&source_, ReadBytes, &error);
  if (gif_ == nullptr) throw Fail(error);
}

GifDecoder::~GifDecoder() {
  int error = 0;
  DGifCloseFile(gif_, &error);
}

ToolError GifDecoder::Fail(int error) const {
  const char* why = GifErrorString(error);
  return InputError(name_, std::string("broken GIF: ") + (why != nullptr ? why : "unknown error"));
}

// giflib asks for `count` bytes; past the end of the file it gets fewer,
// and reports the file as broken itself.
int GifDecoder::ReadBytes(GifFileType* gif, GifByteType* out, int count) {
  Source* source = static_cast<Source*>(gif->UserData);
  const size_t left = source->file->size() - source->position;
  const size_t n = std::min<size_t>(left, static_cast<size_t>(count));
  if (n > 0) std::memcpy(out, source->file->data() + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

}  // namespace formats
