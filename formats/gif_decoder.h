// A giflib decoder over a GIF file held in memory, for the still-picture
// reader and the animation reader alike: giflib reads through a callback,
// and the decoder must be closed however the reading ends (a broken file
// throws from the middle of a frame).
#ifndef FORMATS_GIF_DECODER_H
#define FORMATS_GIF_DECODER_H

#include <gif_lib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "formats/byte_buffer.h"
#include "formats/errors.h"

namespace formats {

class GifDecoder {
 public:
  // Opens a decoder over `file`, which must outlive it; `name` is the
  // picture's name in messages.  Throws an input error for a file giflib
  // cannot open.
  GifDecoder(const ByteBuffer& file, const std::string& name);
  // A decoder that reads the file's first `header_end` bytes (its screen
  // and global colour table) and then goes on at `resume_at` (a frame's
  // image descriptor), so that a frame can be decoded on its own.
  GifDecoder(const ByteBuffer& file, const std::string& name, size_t header_end, size_t resume_at);
  ~GifDecoder();
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  GifFileType* get() { return gif_; }
  // The file the decoder reads.
  const ByteBuffer& file() const { return *source_.file; }
  // Where in the file the next byte giflib asks for comes from.
  size_t position() const { return source_.position; }
  // The input error "broken GIF: ..." for giflib's error code `error`, or
  // for the decoder's last error.
  ToolError Fail(int error) const;
  ToolError Fail() const { return Fail(gif_->Error); }

 private:
  struct Source {
    const ByteBuffer* file;
    size_t position;
    size_t header_end, resume_at;  // at header_end, reading goes on at resume_at
  };
  static int ReadBytes(GifFileType* gif, GifByteType* out, int count);

  std::string name_;
  Source source_;
  GifFileType* gif_ = nullptr;
};

// The comment extension the decoder stands at (its code read, `block` its
// first data block): its bytes, all its blocks joined, appended to
// `comments` while they fit `budget` (formats/metadata_budget.h).  False
// when the file breaks inside it.
class MetadataBudget;
bool ReadGifComment(GifFileType* gif, GifByteType* block, std::vector<std::string>* comments, MetadataBudget* budget);

// Writes each of `comments` as a comment extension, in blocks of 255 bytes
// (every byte kept, a 0 among them too).  False when giflib fails.
bool PutGifComments(GifFileType* gif, const std::vector<std::string>& comments);

}  // namespace formats

#endif  // FORMATS_GIF_DECODER_H
