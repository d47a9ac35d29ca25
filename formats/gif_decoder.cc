#include "formats/gif_decoder.h"

#include "formats/metadata_budget.h"

#include <algorithm>
#include <cstring>

namespace formats {

GifDecoder::GifDecoder(const ByteBuffer& file, const std::string& name) : GifDecoder(file, name, 0, 0) {}

GifDecoder::GifDecoder(const ByteBuffer& file, const std::string& name, size_t header_end, size_t resume_at)
    : name_(name), source_{&file, 0, std::min(header_end, file.size()), std::min(resume_at, file.size())} {
  if (source_.header_end == 0) source_.position = source_.resume_at;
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
  size_t done = 0;
  while (done < static_cast<size_t>(count)) {
    // The header's end, then the rest from where the frame stands (a
    // whole file: header_end 0 and resume_at 0, no jump).
    const size_t end = source->position < source->header_end ? source->header_end : source->file->size();
    const size_t n = std::min<size_t>(end - source->position, static_cast<size_t>(count) - done);
    if (n > 0) std::memcpy(out + done, source->file->data() + source->position, n);
    source->position += n;
    done += n;
    if (source->position == source->header_end && source->header_end != 0) {
      source->position = source->resume_at;
      source->header_end = 0;
      continue;
    }
    if (n == 0) break;
  }
  return static_cast<int>(done);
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
