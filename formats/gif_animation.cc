// Animated GIF through giflib's record interface: one pass that only
// describes the frames, a reader that decodes them one by one onto a screen
// of its own, and a writer that puts them out one by one.
//
// giflib's DGifSlurp would decode every frame at once; an animation of a
// few hundred frames of a large screen would then cost hundreds of
// megabytes before the first is reduced.  Here a frame costs its rectangle,
// and the screen one more (two with "restore the previous" disposal).

#include "formats/gif_animation.h"
#include "formats/metadata_budget.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "formats/errors.h"
#include "formats/gif_decoder.h"
#include "formats/gif_encoder.h"
#include "formats/gif_lzw.h"
#include "formats/row_progress.h"

namespace formats {

namespace {


// Reads the extension the decoder stands at: a graphics control block into
// *control, a NETSCAPE2.0 loop count into *loop, a comment into *comments
// (when asked for).  False when it is broken.
bool ReadExtension(GifFileType* gif, GifFrameInfo* control, int* loop,
                   std::vector<std::string>* comments = nullptr, MetadataBudget* budget = nullptr) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == COMMENT_EXT_FUNC_CODE && comments != nullptr) return ReadGifComment(gif, block, comments, budget);
  bool netscape = false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock gcb;
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
      control->has_control = true;
      control->delay = static_cast<uint32_t>(std::max(gcb.DelayTime, 0));
      control->disposal = gcb.DisposalMode;
      control->transparent = gcb.TransparentColor;
    }
  } else if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] >= 11) {
    netscape = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    if (netscape && block != nullptr && block[0] >= 3 && block[1] == 1) {
      *loop = block[2] | block[3] << 8;
      netscape = false;
    }
  }
  return true;
}

// Passes over the data blocks of the frame the decoder stands at.
bool SkipFrameData(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block != nullptr)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

GifFrameInfo FrameOf(const GifFileType* gif, const GifFrameInfo& control, const std::string& name,
                     const ReadOptions& options) {
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0)
    throw InputError(name, "a frame of " + std::to_string(d.Width) + " x " + std::to_string(d.Height) + " pixels");
  GifFrameInfo info = control;
  info.left = static_cast<uint32_t>(d.Left);
  info.top = static_cast<uint32_t>(d.Top);
  info.width = static_cast<uint32_t>(d.Width);
  info.height = static_cast<uint32_t>(d.Height);
  CheckDeclaredSize(name, info.width, info.height, options);
  return info;
}

// The screen's size; one of 0 x 0 (some writers leave it so) is the first
// frame's extent.
void ScreenOf(const GifFileType* gif, uint32_t* width, uint32_t* height) {
  *width = static_cast<uint32_t>(std::max(gif->SWidth, 0));
  *height = static_cast<uint32_t>(std::max(gif->SHeight, 0));
}

}  // namespace

GifAnimationInfo ScanGifAnimation(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  GifDecoder decoder(file, name);
  GifFileType* gif = decoder.get();
  GifAnimationInfo info;
  info.header_end = decoder.position();
  MetadataBudget budget(&info.notes);
  ScreenOf(gif, &info.width, &info.height);
  GifFrameInfo control;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  do {
    bool ok = DGifGetRecordType(gif, &record) != GIF_ERROR;
    const bool between_records = !ok;
    if (ok && record == IMAGE_DESC_RECORD_TYPE) {
      const size_t at = decoder.position() - 1;  // the descriptor's first byte, read already
      ok = DGifGetImageDesc(gif) != GIF_ERROR;
      if (ok) {
        const GifFrameInfo frame = FrameOf(gif, control, name, options);
        ok = SkipFrameData(gif);
        if (ok) {
          info.frames.push_back(frame);
          info.frame_offsets.push_back(at);
        }
      }
      control = GifFrameInfo();
    } else if (ok && record == EXTENSION_RECORD_TYPE) {
      ok = ReadExtension(gif, &control, &info.loop, &info.comments, &budget);
    }
    if (!ok) {
      if (info.frames.empty()) throw decoder.Fail();
      // What follows the last whole frame is lost; the frames before it
      // stand.  A break inside a record is one that reading the frames
      // in order meets as an error (CheckGifFramesWhole).
      if (!between_records) info.broken_error = gif->Error != 0 ? gif->Error : D_GIF_ERR_READ_FAILED;
      break;
    }
  } while (record != TERMINATE_RECORD_TYPE);
  if (info.frames.empty()) throw InputError(name, "a GIF without a frame");
  if (info.width == 0 || info.height == 0) {
    info.width = info.frames[0].left + info.frames[0].width;
    info.height = info.frames[0].top + info.frames[0].height;
  }
  CheckDeclaredSize(name, info.width, info.height, options);
  return info;
}

namespace {

// The frame's rows, after its descriptor: the indices in row order (four
// passes when interlaced) and its colour table.
void ReadFrameRows(GifDecoder* decoder, const GifFrameInfo& info, const std::string& name, const ReadOptions& options,
                   GifFrameIndices* out) {
  GifFileType* gif = decoder->get();
  const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
  if (map == nullptr) throw InputError(name, "a frame without a colour table");
  out->info = info;
  out->colours.clear();
  for (int i = 0; i < map->ColorCount; ++i)
    out->colours.push_back(Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  std::vector<uint32_t> order;
  order.reserve(info.height);
  if (gif->Image.Interlace) {
    static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = kStart[pass]; y < info.height; y += kStep[pass]) order.push_back(y);
  } else {
    for (uint32_t y = 0; y < info.height; ++y) order.push_back(y);
  }
  out->indices.resize(static_cast<size_t>(info.width) * info.height);
  for (size_t i = 0; i < order.size(); ++i) {
    if (i % kRowsPerReport == 0) ReportRows(options.progress, i, order.size());
    if (DGifGetLine(gif, out->indices.data() + static_cast<size_t>(order[i]) * info.width,
                    static_cast<int>(info.width)) == GIF_ERROR)
      throw decoder->Fail();
  }
}

}  // namespace

void CheckGifFramesWhole(const GifAnimationInfo& info, const std::string& name) {
  if (info.broken_error == 0) return;
  const char* why = GifErrorString(info.broken_error);
  throw InputError(name, std::string("broken GIF: ") + (why != nullptr ? why : "unknown error"));
}

void DecodeGifFrame(const ByteBuffer& file, const std::string& name, const ReadOptions& options,
                    const GifAnimationInfo& info, size_t k, GifFrameIndices* out) {
  if (k >= info.frame_offsets.size()) throw InputError(name, "there is no frame " + std::to_string(k));
  GifDecoder decoder(file, name, info.header_end, info.frame_offsets[k]);
  GifFileType* gif = decoder.get();
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  if (DGifGetRecordType(gif, &record) == GIF_ERROR || record != IMAGE_DESC_RECORD_TYPE ||
      DGifGetImageDesc(gif) == GIF_ERROR)
    throw decoder.Fail();
  ReadFrameRows(&decoder, FrameOf(gif, info.frames[k], name, options), name, options, out);
}

void ThrowGifColourBeyondTable(const std::string& name, int index, int count) {
  throw InputError(name, "a pixel uses colour " + std::to_string(index) + " of a " + std::to_string(count) +
                             "-entry colour table");
}

GifScreen::GifScreen(uint32_t width, uint32_t height, Rgb background)
    : screen_(width, height, background), background_(background) {}

void GifScreen::Show(const GifFrameIndices& frame, const std::string& name, GifDecodedFrame* out) {
  const GifFrameInfo& info = frame.info;
  const uint32_t sw = screen_.width(), sh = screen_.height();
  auto clip = [&](const GifFrameInfo& f, uint32_t* x_end, uint32_t* y_end) {
    *x_end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{f.left} + f.width, sw));
    *y_end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{f.top} + f.height, sh));
  };
  // The last frame's disposal, now that the next is about to be drawn.
  if (has_last_) {
    uint32_t x_end = 0, y_end = 0;
    clip(last_, &x_end, &y_end);
    if (last_.disposal == DISPOSE_BACKGROUND) {
      for (uint32_t y = last_.top; y < y_end; ++y)
        for (uint32_t x = last_.left; x < x_end; ++x) screen_.Set(x, y, background_);
    } else if (last_.disposal == DISPOSE_PREVIOUS && !saved_.empty()) {
      for (uint32_t y = last_.top; y < y_end; ++y)
        for (uint32_t x = last_.left; x < x_end; ++x) screen_.Set(x, y, saved_.At(x - last_.left, y - last_.top));
    }
  }
  uint32_t x_end = 0, y_end = 0;
  clip(info, &x_end, &y_end);
  if (info.disposal == DISPOSE_PREVIOUS) {
    saved_ = TruePicture(info.width, info.height, background_);
    for (uint32_t y = info.top; y < y_end; ++y)
      for (uint32_t x = info.left; x < x_end; ++x) saved_.Set(x - info.left, y - info.top, screen_.At(x, y));
  } else {
    saved_ = TruePicture();
  }
  out->info = info;
  // Every pixel and flag is written below, so a frame of the same size
  // (one made ready before its turn, or the last one read) is reused as it
  // is.
  if (out->pixels.width() != info.width || out->pixels.height() != info.height)
    out->pixels = TruePicture(info.width, info.height);
  out->opaque.resize(static_cast<size_t>(info.width) * info.height);
  const uint8_t fill[3] = {background_.blue, background_.green, background_.red};
  const int count = static_cast<int>(frame.colours.size());
  // The table as the rows hold colours (blue, green, red), so that a pixel
  // is three bytes copied.
  uint8_t table[256 * 3] = {0};
  for (int i = 0; i < count && i < 256; ++i) {
    table[3 * i] = frame.colours[static_cast<size_t>(i)].blue;
    table[3 * i + 1] = frame.colours[static_cast<size_t>(i)].green;
    table[3 * i + 2] = frame.colours[static_cast<size_t>(i)].red;
  }
  // The part of each row on the screen: x below `visible`.
  const uint32_t visible =
      info.left < sw ? static_cast<uint32_t>(std::min<uint64_t>(info.width, uint64_t{sw} - info.left)) : 0;
  for (uint32_t y = 0; y < info.height; ++y) {
    const uint32_t sy = info.top + y;
    const uint8_t* line = frame.indices.data() + static_cast<size_t>(y) * info.width;
    uint8_t* pixels = out->pixels.Row(y);
    uint8_t* opaque = out->opaque.data() + static_cast<size_t>(y) * info.width;
    const uint32_t on_screen = sy < sh ? visible : 0;
    uint8_t* shown = on_screen > 0 ? screen_.Row(sy) + 3 * static_cast<size_t>(info.left) : nullptr;
    for (uint32_t x = 0; x < info.width; ++x) {
      const int index = line[x];
      uint8_t* p = pixels + 3 * static_cast<size_t>(x);
      if (index == info.transparent) {
        std::memcpy(p, x < on_screen ? shown + 3 * static_cast<size_t>(x) : fill, 3);
        opaque[x] = 0;
        continue;
      }
      if (index >= count) ThrowGifColourBeyondTable(name, index, count);
      std::memcpy(p, table + 3 * index, 3);
      opaque[x] = 1;
      if (x < on_screen) std::memcpy(shown + 3 * static_cast<size_t>(x), table + 3 * index, 3);
    }
  }
  last_ = info;
  has_last_ = true;
}

struct GifFrameReader::State {
  State(const ByteBuffer& file, const std::string& name_, const ReadOptions& options_)
      : decoder(file, name_), name(name_), options(options_) {}
  GifDecoder decoder;
  std::string name;
  ReadOptions options;
  std::unique_ptr<GifScreen> screen;
  bool started = false, ended = false;
  bool has_last = false;
  int loop = -1;
  GifFrameIndices rows;
};

GifFrameReader::GifFrameReader(const ByteBuffer& file, const std::string& name, const ReadOptions& options)
    : state_(new State(file, name, options)) {}

GifFrameReader::~GifFrameReader() = default;

const TruePicture& GifFrameReader::screen() const {
  static const TruePicture kNone;
  return state_->screen != nullptr ? state_->screen->screen() : kNone;
}

bool GifFrameReader::Next(GifDecodedFrame* out) {
  State& s = *state_;
  GifFileType* gif = s.decoder.get();
  if (!s.started) {
    uint32_t width = 0, height = 0;
    ScreenOf(gif, &width, &height);
    if (width == 0 || height == 0) {
      // Taken from the first frame, as the scan does.
      const GifAnimationInfo info = ScanGifAnimation(s.decoder.file(), s.name, s.options);
      width = info.width;
      height = info.height;
    }
    CheckDeclaredSize(s.name, width, height, s.options);
    s.screen.reset(new GifScreen(width, height, s.options.background));
    s.started = true;
  }
  if (s.ended) return false;
  GifFrameInfo control;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      s.ended = true;
      if (!s.has_last) throw s.decoder.Fail();
      return false;
    }
    if (record == TERMINATE_RECORD_TYPE) {
      s.ended = true;
      return false;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif, &control, &s.loop)) throw s.decoder.Fail();
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) throw s.decoder.Fail();
    break;
  }
  ReadFrameRows(&s.decoder, FrameOf(gif, control, s.name, s.options), s.name, s.options, &s.rows);
  s.screen->Show(s.rows, s.name, out);
  s.has_last = true;
  return true;
}

TruePicture ReadGifFrame(const ByteBuffer& file, const std::string& name, const ReadOptions& options, uint32_t k) {
  GifFrameReader reader(file, name, options);
  GifDecodedFrame frame;
  for (uint32_t i = 0; i <= k; ++i)
    if (!reader.Next(&frame))
      throw InputError(name, "there is no frame " + std::to_string(k) + " (--frame): the GIF holds " +
                                 std::to_string(i) + (i == 1 ? " frame" : " frames") + ", counted from 0");
  const TruePicture& screen = reader.screen();
  TruePicture copy(screen.width(), screen.height());
  for (uint32_t y = 0; y < screen.height(); ++y)
    std::memcpy(copy.Row(y), screen.Row(y), 3 * static_cast<size_t>(screen.width()));
  return copy;
}

namespace {

void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value & 0xFF));
  out->push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// A colour table padded with black to 2^bits entries (at least 2), and its
// bits.
int PutColourTable(std::vector<uint8_t>* out, const std::vector<Rgb>& palette) {
  int bits = 1;
  while ((size_t{1} << bits) < palette.size()) ++bits;
  for (size_t i = 0; i < (size_t{1} << bits); ++i) {
    const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
    out->push_back(c.red);
    out->push_back(c.green);
    out->push_back(c.blue);
  }
  return bits;
}

}  // namespace

// The file is written here byte by byte, as giflib's encoder would lay it
// out (the same header, blocks and code stream), so that frames can be
// coded apart, on any thread, and joined in order.
struct GifAnimationWriter::State {
  std::vector<uint8_t> bytes;
  int global_bits = 0;  // 0: no global colour table
};

GifAnimationWriter::GifAnimationWriter(uint32_t width, uint32_t height, int loop,
                                       const std::vector<Rgb>& global_palette)
    : state_(new State) {
  if (width > 65535 || height > 65535)
    throw UsageError("a GIF holds at most 65535 x 65535 pixels; the animation is " + std::to_string(width) + " x " +
                     std::to_string(height));
  std::vector<uint8_t>& out = state_->bytes;
  // The screen: 8 bits of colour resolution, background index 0, no aspect
  // ratio; the flags say whether a global table follows.
  out.assign({'G', 'I', 'F', '8', '9', 'a'});
  Put16(&out, width);
  Put16(&out, height);
  out.push_back(0x77);
  out.push_back(0);
  out.push_back(0);
  if (!global_palette.empty()) {
    state_->global_bits = PutColourTable(&out, global_palette);
    out[10] = static_cast<uint8_t>(0x80 | 0x70 | (state_->global_bits - 1));
  }
  if (loop >= 0) {
    static const uint8_t kLoop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
    out.insert(out.end(), kLoop, kLoop + sizeof kLoop);
    Put16(&out, static_cast<uint32_t>(loop) & 0xFFFF);
    out.push_back(0);
  }
}

GifAnimationWriter::~GifAnimationWriter() = default;

void GifAnimationWriter::AddComments(const std::vector<std::string>& comments) {
  std::vector<uint8_t>& out = state_->bytes;
  for (const std::string& comment : comments) {
    out.push_back(0x21);
    out.push_back(0xFE);
    for (size_t at = 0; at < comment.size(); at += 255) {
      const size_t n = std::min<size_t>(255, comment.size() - at);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), comment.begin() + static_cast<std::ptrdiff_t>(at),
                 comment.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
  }
}

std::vector<uint8_t> GifAnimationWriter::EncodeFrame(const GifFrameInfo& info, const std::vector<uint8_t>& indices,
                                                     const std::vector<Rgb>& local_palette) const {
  if (local_palette.empty() && state_->global_bits == 0) throw GifEncodeError(E_GIF_ERR_NO_COLOR_MAP);
  std::vector<uint8_t> out;
  out.reserve(indices.size() / 2 + 1024);
  if (info.has_control || info.delay != 0 || info.disposal != 0 || info.transparent >= 0) {
    out.push_back(0x21);
    out.push_back(0xF9);
    out.push_back(4);
    out.push_back(static_cast<uint8_t>((info.disposal & 0x07) << 2 | (info.transparent >= 0 ? 1 : 0)));
    Put16(&out, info.delay & 0xFFFF);
    out.push_back(static_cast<uint8_t>(info.transparent >= 0 ? info.transparent : 0xFF));
    out.push_back(0);
  }
  out.push_back(0x2C);
  Put16(&out, info.left);
  Put16(&out, info.top);
  Put16(&out, info.width);
  Put16(&out, info.height);
  const size_t flags_at = out.size();
  out.push_back(0);
  int bits = state_->global_bits;
  if (!local_palette.empty()) {
    bits = PutColourTable(&out, local_palette);
    out[flags_at] = static_cast<uint8_t>(0x80 | (bits - 1));
  }
  AppendGifLzw(indices.data(), std::min(indices.size(), size_t{info.width} * info.height), bits, &out);
  return out;
}

void GifAnimationWriter::AddEncodedFrame(const std::vector<uint8_t>& frame) {
  state_->bytes.insert(state_->bytes.end(), frame.begin(), frame.end());
}

void GifAnimationWriter::AddFrame(const GifFrameInfo& info, const std::vector<uint8_t>& indices,
                                  const std::vector<Rgb>& local_palette) {
  AddEncodedFrame(EncodeFrame(info, indices, local_palette));
}

std::vector<uint8_t> GifAnimationWriter::Finish() {
  state_->bytes.push_back(0x3B);
  return std::move(state_->bytes);
}

}  // namespace formats
