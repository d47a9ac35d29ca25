// GIF reading and writing through giflib's record interface.
//
// giflib's DGifSlurp would decode every frame into buffers the size each
// frame declares before the tool sees a row; the record interface reads the
// first frame one line at a time into rows that grow with it, and skips the
// others' data blocks without decoding them.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "formats/errors.h"
#include "formats/gif_decoder.h"
#include "formats/gif_encoder.h"
#include "formats/gif_io.h"
#include "formats/metadata_budget.h"
#include "formats/indexed_rows.h"
#include "formats/interrupt.h"
#include "formats/pixel_convert.h"
#include "formats/row_store.h"

namespace formats {

namespace {

// More frames than this are not counted to the end (a note says "more").
constexpr int kMaxFramesCounted = 100000;


// The frame's index rows onto the screen's rows.
class Canvas {
 public:
  // With `keep_alpha` the transparent pixels, and those the frame leaves,
  // are clear instead of the background.
  Canvas(const std::string& name, uint32_t width, uint32_t height, const std::vector<Rgb>& colors,
         int transparent, Rgb background, bool keep_alpha)
      : name_(name), width_(width), height_(height), transparent_(transparent), background_(background),
        lookup_(colors), rows_(width, height, PictureRows::Order::kTopFirst), alpha_(width, keep_alpha, 0) {
    rows_.FillNewRows(background);
  }
  // Frame row `indices` (of `frame_width` pixels at `left`) onto screen row y.
  void Put(uint32_t y, uint32_t left, const uint8_t* indices, uint32_t frame_width) {
    uint8_t* dst = rows_.Row(y);
    uint8_t* alpha = alpha_.Row(y);
    const uint32_t end = std::min<uint64_t>(uint64_t{left} + frame_width, width_);
    for (uint32_t x = left; x < end; ++x) {
      const int index = indices[x - left];
      uint8_t* p = dst + 3 * static_cast<size_t>(x);
      if (index != transparent_) {
        lookup_.PutOrThrow(static_cast<uint32_t>(index), p, name_);
        if (alpha != nullptr) alpha[x] = 255;
        continue;
      }
      lookup_.Mark(static_cast<uint32_t>(index), name_);
      p[0] = background_.blue;
      p[1] = background_.green;
      p[2] = background_.red;
    }
  }
  TruePicture Finish() {
    TruePicture picture = rows_.Finish();
    picture.SetAlphaPlane(alpha_.Finish(height_));
    return picture;
  }
  uint32_t Used() const { return lookup_.UsedEntries(); }

 private:
  const std::string& name_;
  uint32_t width_, height_;
  int transparent_;
  Rgb background_;
  PaletteLookup lookup_;
  PictureRows rows_;
  AlphaPlane alpha_;
};

void DecodeFirstFrame(GifDecoder& reader, const std::string& name, const ReadOptions& options,
                      int transparent, const uint8_t* source_signature, DecodedPicture* out) {
  GifFileType* gif = reader.get();
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr) throw InputError(name, "a frame without a colour table");
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    throw InputError(name, "a frame of " + std::to_string(frame.Width) + " x " +
                               std::to_string(frame.Height) + " pixels");
  const uint32_t fw = static_cast<uint32_t>(frame.Width), fh = static_cast<uint32_t>(frame.Height);
  CheckDeclaredSize(name, fw, fh, options);
  // A screen of 0 x 0 (some writers leave it so) is the frame's size.
  uint32_t width = static_cast<uint32_t>(gif->SWidth), height = static_cast<uint32_t>(gif->SHeight);
  if (width == 0 || height == 0) {
    width = static_cast<uint32_t>(frame.Left) + fw;
    height = static_cast<uint32_t>(frame.Top) + fh;
  }
  CheckDeclaredSize(name, width, height, options);
  out->palette.resize(static_cast<size_t>(map->ColorCount));
  for (int i = 0; i < map->ColorCount; ++i)
    out->palette[i] = Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
  // Alpha is kept for a GIF with a transparent index or a frame smaller
  // than its screen; a GIF of neither is opaque.
  const bool covers = frame.Left == 0 && frame.Top == 0 && fw >= width && fh >= height;
  const bool keep = options.keep_alpha && (transparent >= 0 || !covers);
  Canvas canvas(name, width, height, out->palette, transparent, options.background, keep);
  const uint32_t left = static_cast<uint32_t>(frame.Left), top = static_cast<uint32_t>(frame.Top);
  std::vector<uint8_t> line(fw);
  if (frame.Interlace) {
    // Four passes over the rows; the indices are kept until the last, in
    // rows that grow as the passes reach them.
    RowStore indices(fw, fh);
    static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    uint32_t lines = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = kStart[pass]; y < fh; y += kStep[pass]) {
        if (lines++ % kRowsPerReport == 0) ReportRows(options.progress, lines - 1, fh);
        if (DGifGetLine(gif, indices.Row(y), frame.Width) == GIF_ERROR) throw reader.Fail();
      }
    for (uint32_t y = 0; y < fh && top + y < height; ++y) canvas.Put(top + y, left, indices.Row(y), fw);
  } else {
    for (uint32_t y = 0; y < fh; ++y) {
      if (y % kRowsPerReport == 0) ReportRows(options.progress, y, fh);
      if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) throw reader.Fail();
      if (top + y < height) canvas.Put(top + y, left, line.data(), fw);
    }
  }
  out->picture = canvas.Finish();
  out->used_entries = canvas.Used();
  out->format = std::string(reinterpret_cast<const char*>(source_signature), 6) + (frame.Interlace ? ", interlaced" : "") +
                ", " + std::to_string(map->ColorCount) + "-entry colour table" +
                (transparent >= 0 ? ", with transparency" : "");
  out->depth = std::to_string(map->BitsPerPixel) + " bits per pixel";
}

}  // namespace

bool GifSupported() { return true; }

DecodedPicture ReadGif(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikeGif(file)) throw InputError(name, "not a GIF file (no GIF87a or GIF89a signature)");
  GifDecoder reader(file, name);
  GifFileType* gif = reader.get();
  DecodedPicture out;
  MetadataBudget budget(&out.notes);
  int frames = 0;
  int transparent = -1;  // of the next frame, from its graphics control block
  bool complete = true;  // the frames after the first were read to the end
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      if (frames == 0) throw reader.Fail();
      complete = false;
      break;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        if (frames == 0) throw reader.Fail();
        complete = false;
        break;
      }
      if (frames == 0) {
        DecodeFirstFrame(reader, name, options, transparent, file.data(), &out);
      } else {
        // Later frames: their data blocks are passed over undecoded.
        int code_size = 0;
        GifByteType* block = nullptr;
        bool ok = DGifGetCode(gif, &code_size, &block) != GIF_ERROR;
        while (ok && block != nullptr) ok = DGifGetCodeNext(gif, &block) != GIF_ERROR;
        if (!ok) {
          complete = false;
          ++frames;
          break;
        }
      }
      ++frames;
      transparent = -1;
      if (frames >= kMaxFramesCounted) {
        complete = false;
        break;
      }
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      bool ok = DGifGetExtension(gif, &code, &block) != GIF_ERROR;
      if (ok && code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparent = control.TransparentColor;
      }
      if (ok && code == COMMENT_EXT_FUNC_CODE) {
        ok = ReadGifComment(gif, block, &out.metadata.comments, &budget);
        block = nullptr;  // read to its end
      }
      while (ok && block != nullptr) ok = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
      if (!ok) {
        if (frames == 0) throw reader.Fail();
        complete = false;
        break;
      }
    }
  } while (record != TERMINATE_RECORD_TYPE);
  if (frames == 0) throw InputError(name, "a GIF without a frame");
  if (!complete)
    out.notes.push_back("the first frame was read; the file holds more after it (at least " +
                        std::to_string(frames) + " frames), not all of them readable");
  else if (frames > 1)
    out.notes.push_back("the first of " + std::to_string(frames) + " frames was read");
  return out;
}

std::vector<uint8_t> IndexedGif(const IndexedPicture& picture, const RowProgress& progress,
                                const std::vector<std::string>& comments) {
  if (picture.width() > 65535 || picture.height() > 65535)
    throw UsageError("a GIF holds at most 65535 x 65535 pixels; the picture is " +
                     std::to_string(picture.width()) + " x " + std::to_string(picture.height()));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(picture.width()) * picture.height() / 2 + 1024);
  int error = 0;
  GifFileType* gif = OpenGifEncoder(&bytes);
  int bits = 1;
  ColorMapObject* map = GifColourMap(picture.palette(), &bits);
  std::vector<uint8_t> row(picture.width() + 8);
  // GIF has one transparent index and no partial alpha: entries below half
  // opacity become that index (the first of them), the rest opaque.
  const int transparent = GifTransparentIndex(picture);
  bool ok = map != nullptr;
  // Extensions (transparency, comments) need GIF89a.
  EGifSetGifVersion(gif, transparent >= 0 || !comments.empty());
  ok = ok && EGifPutScreenDesc(gif, static_cast<int>(picture.width()), static_cast<int>(picture.height()),
                               bits, 0, map) != GIF_ERROR;
  ok = ok && PutGifComments(gif, comments);
  if (ok && transparent >= 0) {
    GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, transparent};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_ERROR;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, static_cast<int>(picture.width()),
                              static_cast<int>(picture.height()), false, nullptr) != GIF_ERROR;
  bool cancelled = false;
  for (uint32_t y = 0; ok && y < picture.height(); ++y) {
    if (y % kRowsPerReport == 0 && StopAtRow(progress, y, picture.height())) {
      cancelled = true;
      break;
    }
    UnpackGifRow(picture, y, row.data());
    ok = EGifPutLine(gif, row.data(), static_cast<int>(picture.width())) != GIF_ERROR;
  }
  if (!ok) error = gif->Error;
  GifFreeMapObject(map);
  int close_error = 0;
  if (EGifCloseFile(gif, &close_error) == GIF_ERROR && ok && !cancelled) {
    ok = false;
    error = close_error;
  }
  if (cancelled) ThrowCancelled();
  if (!ok) throw GifEncodeError(error);
  return bytes;
}

}  // namespace formats
