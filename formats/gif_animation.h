// Animated GIF: the frames of a file read one at a time, and an animation
// written frame by frame, so that reducing one costs a few frames of memory
// whatever its length.
//
// Reading keeps each frame as the file has it (its rectangle, delay,
// disposal and transparent index), with the colours it shows: an opaque
// pixel its own colour, a transparent one the colour beneath it on the
// screen as the frames before have left it (their disposals applied), so
// that a palette choice or an error diffusion over the rectangle sees what
// a viewer sees.  The screen itself is kept too, for --frame K.
//
// Writing is GIF89a with one global colour table (or one per frame), each
// frame's rectangle, delay, disposal and transparent index as given, and
// the loop count of the NETSCAPE2.0 block when there was one.
#ifndef FORMATS_GIF_ANIMATION_H
#define FORMATS_GIF_ANIMATION_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/byte_buffer.h"
#include "formats/picture.h"
#include "formats/read_limits.h"

namespace formats {

struct GifFrameInfo {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  uint32_t delay = 0;    // hundredths of a second
  int disposal = 0;      // 0 none, 1 keep, 2 restore the background, 3 restore the previous
  int transparent = -1;  // the transparent index, -1 for none
  bool has_control = false;  // a graphics control block came before the frame
};

struct GifAnimationInfo {
  uint32_t width = 0, height = 0;  // the logical screen
  int loop = -1;                   // the NETSCAPE2.0 loop count (0: for ever); -1 when absent
  std::vector<GifFrameInfo> frames;
  std::vector<std::string> comments;  // its comment extensions, in file order
  std::vector<std::string> notes;     // comments dropped at formats/metadata_budget.h's budget
  // Where each frame's image descriptor starts in the file, and where the
  // screen and global colour table end: what DecodeGifFrame needs to
  // decode a frame on its own.
  size_t header_end = 0;
  std::vector<size_t> frame_offsets;
  // giflib's error where the file breaks inside a record after the last
  // whole frame (a frame or extension cut short), 0 when it does not.
  int broken_error = 0;
};

// The input error GifFrameReader meets after the frames of `info` when the
// file breaks inside a record there; nothing when it does not.
void CheckGifFramesWhole(const GifAnimationInfo& info, const std::string& name);

// The screen, the loop count and every frame's description, read without
// decoding a pixel.  Input errors name `name`: a broken file, no frame, a
// frame or screen beyond `options.max_pixels`; a file cut short after its
// first frame keeps the frames read whole (the rest is lost already).
GifAnimationInfo ScanGifAnimation(const ByteBuffer& file, const std::string& name, const ReadOptions& options);

struct GifDecodedFrame {
  GifFrameInfo info;
  // The rectangle's colours as shown (see above), rows from the top.
  TruePicture pixels;
  // One byte per pixel of the rectangle, rows from the top: 1 where the
  // frame's own colour shows, 0 where it is transparent.
  std::vector<uint8_t> opaque;
};

// The frames in order, each decoded when asked for.
class GifFrameReader {
 public:
  // `file` must outlive the reader.  Errors name `name`.
  GifFrameReader(const ByteBuffer& file, const std::string& name, const ReadOptions& options);
  ~GifFrameReader();
  GifFrameReader(const GifFrameReader&) = delete;
  GifFrameReader& operator=(const GifFrameReader&) = delete;

  // Decodes the next frame into *frame; false after the last.  Throws input
  // errors for a broken frame, a cancel error on Ctrl-C or the progress hook.
  bool Next(GifDecodedFrame* frame);
  // The screen as the last frame decoded shows it.
  const TruePicture& screen() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One frame's indices as its data holds them, before they are shown.
struct GifFrameIndices {
  GifFrameInfo info;
  std::vector<uint8_t> indices;  // info.width x info.height, rows from the top
  std::vector<Rgb> colours;      // its colour table (its own, or the global one)
};

// Frame k of `info` (ScanGifAnimation's of `file`) decoded on its own, so
// that frames can be decoded on several threads at once.  The same input
// errors as GifFrameReader for a broken frame.
void DecodeGifFrame(const ByteBuffer& file, const std::string& name, const ReadOptions& options,
                    const GifAnimationInfo& info, size_t k, GifFrameIndices* out);

// The input error of a pixel that uses colour `index` of a `count`-entry
// colour table.
[[noreturn]] void ThrowGifColourBeyondTable(const std::string& name, int index, int count);

// The screen that frames are shown on, one after another in file order,
// as GifFrameReader shows them (the disposal of each applied before the
// next is drawn).
class GifScreen {
 public:
  GifScreen(uint32_t width, uint32_t height, Rgb background);
  // Draws `frame` and answers it as shown (GifDecodedFrame's colours),
  // into *out's own buffers when they are of the frame's size already.  An
  // input error naming `name` for a pixel beyond the frame's colour table.
  void Show(const GifFrameIndices& frame, const std::string& name, GifDecodedFrame* out);
  const TruePicture& screen() const { return screen_; }

 private:
  TruePicture screen_;
  Rgb background_;
  GifFrameInfo last_;
  bool has_last_ = false;
  TruePicture saved_;  // the rectangle under a frame that restores the previous
};

// Frame K (0 for the first) as it is shown: the screen after the frames up
// to it; an input error when the file has no frame K.
TruePicture ReadGifFrame(const ByteBuffer& file, const std::string& name, const ReadOptions& options,
                         uint32_t k);

// An animation being written to memory.
class GifAnimationWriter {
 public:
  // A screen of width x height (each at most 65535), `loop` as in
  // GifAnimationInfo, and the global colour table (empty: each frame gives
  // its own), at most 256 colours.
  GifAnimationWriter(uint32_t width, uint32_t height, int loop, const std::vector<Rgb>& global_palette);
  ~GifAnimationWriter();
  GifAnimationWriter(const GifAnimationWriter&) = delete;
  GifAnimationWriter& operator=(const GifAnimationWriter&) = delete;

  // Writes each of `comments` as a comment extension (before the frames
  // that follow).
  void AddComments(const std::vector<std::string>& comments);
  // Adds a frame: `indices` (info.width x info.height, rows from the top)
  // into `local_palette` when not empty, else into the global one; the
  // delay, disposal and transparent index of `info`.  An output error when
  // there is neither table.
  void AddFrame(const GifFrameInfo& info, const std::vector<uint8_t>& indices,
                const std::vector<Rgb>& local_palette);
  // AddFrame in two steps: the frame's bytes (its control block, its
  // descriptor and table, its image data), which any number of threads may
  // code at once, and those bytes added in frame order.
  std::vector<uint8_t> EncodeFrame(const GifFrameInfo& info, const std::vector<uint8_t>& indices,
                                   const std::vector<Rgb>& local_palette) const;
  void AddEncodedFrame(const std::vector<uint8_t>& frame);
  // The file's bytes; the writer is done.
  std::vector<uint8_t> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace formats

#endif  // FORMATS_GIF_ANIMATION_H
