#include "formats/gif_decoder.h"

#include "formats/metadata_budget.h"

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

bool ReadGifComment(GifFileType* gif, GifByteType* block, std::vector<std::string>* comments, MetadataBudget* budget) {
  std::string text;
  bool kept = true;
  while (block != nullptr) {
    // Taken piece by piece, so that a comment of endless blocks stops
    // costing memory at the budget.
    if (kept && !budget->Take(block[0], "a comment")) {
      kept = false;
      text.clear();
    }
    if (kept) text.append(reinterpret_cast<const char*>(block + 1), block[0]);
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  if (kept) comments->push_back(std::move(text));
  return true;
}

bool PutGifComments(GifFileType* gif, const std::vector<std::string>& comments) {
  for (const std::string& comment : comments) {
    if (EGifPutExtensionLeader(gif, COMMENT_EXT_FUNC_CODE) == GIF_ERROR) return false;
    for (size_t at = 0; at < comment.size(); at += 255) {
      const size_t n = std::min<size_t>(255, comment.size() - at);
      if (EGifPutExtensionBlock(gif, static_cast<int>(n), comment.data() + at) == GIF_ERROR) return false;
    }
    if (EGifPutExtensionTrailer(gif) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace formats
