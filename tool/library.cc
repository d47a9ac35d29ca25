// Making a request, one way for every reduction: the picture's rows as the
// buffer entry points read them, the palette record (chosen, the caller's,
// or none for a method), the mapping into the index rows of a result laid
// out as the DIB entry points lay out their block, and that block's header
// set from what the library reported.  Nothing of the library is left
// allocated: the result is the tool's own memory from the start.

#include "tool/library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "resources/resource_ids.h"
#include "tool/errors.h"
#include "tool/library_entries.h"
#include "formats/palette_files.h"

namespace tool {

namespace {

// The caller's progress function behind a library hook.  A request made of
// two library calls (a palette chosen, then the picture mapped to it) shows
// as one: the first call's percentages fill the first half, the second's
// the rest.
struct Hook {
  ProgressFunction function;
  void* context;
  unsigned from = 0;   // the share of the whole done before this call
  unsigned span = 100; // the share this call stands for
};

LONG WINAPI OnProgress(LONG_PTR user, LONG, LONG, ULONG percentage) {
  const Hook* hook = reinterpret_cast<const Hook*>(user);
  const unsigned percent = hook->from + static_cast<unsigned>(percentage) * hook->span / 100;
  return hook->function(hook->context, percent) ? 1 : 0;
}

// The hook of one request, or none when the caller follows no progress.
class RequestHook {
 public:
  RequestHook(ProgressFunction progress, void* context)
      : state_{progress, context}, record_{reinterpret_cast<LONG_PTR>(&state_), OnProgress} {}
  RequestHook(const RequestHook&) = delete;
  RequestHook& operator=(const RequestHook&) = delete;
  ReductCallback* get() { return state_.function != nullptr ? &record_ : nullptr; }
  // The calls that follow stand for the share [from, from + span).
  void Share(unsigned from, unsigned span) {
    state_.from = from;
    state_.span = span;
  }

 private:
  Hook state_;
  ReductCallback record_;
};

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The picture as the buffer entry points read it, on `threads`.  Without
// alpha its DIB's own rows are read in place (blue, green, red, the bottom
// row first); a picture whose alpha is kept is copied once into blue,
// green, red, alpha rows in the same order, so the index rows come out in
// a DIB's order either way.
class PictureBuffer {
 public:
  PictureBuffer(const formats::TruePicture& picture, bool keep_alpha, int threads) {
    const uint32_t w = picture.width(), h = picture.height();
    const DWORD thread_flags =
        threads > 1 ? RDB_THREADS | RDB_THREAD_COUNT(threads > 255 ? 255 : threads) : 0;
    if (!keep_alpha) {
      record_ = ReductBuffer{picture.dib_data() + 40, w, h,
                             static_cast<SIZE_T>(formats::DibStride(w, 24)), thread_flags};
      return;
    }
    pixels_.resize(size_t{4} * w * h);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* from = picture.Row(y);
      uint8_t* to = &pixels_[size_t{4} * w * (h - 1 - y)];
      for (uint32_t x = 0; x < w; ++x) {
        to[4 * x] = from[3 * x];
        to[4 * x + 1] = from[3 * x + 1];
        to[4 * x + 2] = from[3 * x + 2];
        to[4 * x + 3] = picture.Alpha(x, y);
      }
    }
    record_ = ReductBuffer{pixels_.data(), w, h, size_t{4} * w, RDB_ALPHA | thread_flags};
  }
  const ReductBuffer* record() const { return &record_; }
  bool alpha() const { return (record_.flags & RDB_ALPHA) != 0; }

 private:
  std::vector<uint8_t> pixels_;
  ReductBuffer record_;
};

// Ordinal 13: at most `colours` colours chosen for the picture, as a record
// of their count and 256 entries (each fourth byte the colour's alpha when
// the picture keeps its alpha); with `perceptual` chosen for the eye
// (RDB_PERCEPTUAL), else those of least squared error, ordinal 9's.
StatusCode ChooseInto(const PictureBuffer& picture, uint16_t colours, bool perceptual,
                      ReductCallback* hook, std::vector<uint8_t>* record) {
  record->assign(4 + 4 * 256, 0);
  ReductBuffer request = *picture.record();
  if (perceptual) request.flags |= RDB_PERCEPTUAL;
  return Library().buffer_optimal_palette(&request, colours,
                                          reinterpret_cast<ReductPalette*>(record->data()), hook);
}

uint32_t CountOfRecord(const std::vector<uint8_t>& record) {
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | record[static_cast<size_t>(i)];
  return count;
}

// The colours of a palette record written by the library.
std::vector<formats::Rgb> ColoursOfRecord(const std::vector<uint8_t>& record) {
  std::vector<formats::Rgb> colours;
  for (uint32_t i = 0; i < CountOfRecord(record) && i < 256; ++i) {
    const uint8_t* q = record.data() + 4 + 4 * static_cast<size_t>(i);
    colours.push_back(formats::Rgb{q[2], q[1], q[0]});
  }
  return colours;
}

// The alpha of each colour of a palette record written with RDB_ALPHA.
std::vector<uint8_t> AlphasOfRecord(const std::vector<uint8_t>& record) {
  std::vector<uint8_t> alphas;
  for (uint32_t i = 0; i < CountOfRecord(record) && i < 256; ++i) alphas.push_back(record[4 + 4 * i + 3]);
  return alphas;
}

// The smallest depth a free-palette result of `count` colours takes.
uint16_t DepthFor(size_t count) { return count <= 2 ? 1 : count <= 16 ? 4 : 8; }

// The palette record the mapping takes: the chosen colours (the first half
// of the progress), the caller's colours (with their alpha when the
// picture keeps its own), or none for a method.
StatusCode PaletteRecordFor(const PictureBuffer& picture, const Reduction& reduction, RequestHook* hook,
                            std::vector<uint8_t>* record) {
  switch (reduction.kind) {
    case Reduction::kMethod:
      record->clear();
      return RDE_OK;
    case Reduction::kCaller256:
      // The request reads a whole 256-entry record whatever its count says.
      *record = formats::PaletteRecord(reduction.palette, 256);
      return RDE_OK;
    case Reduction::kFreePalette:
      *record = formats::PaletteRecord(reduction.palette, 0);
      if (picture.alpha()) {
        // Opaque unless the palette file gave the colours' alpha.
        for (size_t i = 0; i < reduction.palette.size(); ++i)
          (*record)[4 + 4 * i + 3] = i < reduction.palette_alpha.size() ? reduction.palette_alpha[i] : 255;
      }
      return RDE_OK;
    case Reduction::kChosenPalette: {
      hook->Share(0, 50);
      const StatusCode status =
          ChooseInto(picture, reduction.colours, reduction.perceptual, hook->get(), record);
      hook->Share(50, 50);
      return status;
    }
  }
  return RDE_BAD_METHOD;
}

// The result block as the DIB entry points lay it out, in the making: the
// source's header, room for a colour table of `entries` and for index rows
// of up to 8 bits, and a spare row.  Finish() sets the header from what the
// library reported and closes the gaps left by a smaller depth or table.
class ResultDib {
 public:
  ResultDib(const formats::TruePicture& source, size_t entries, formats::ByteBuffer* bytes)
      : width_(source.width()), height_(source.height()), entries_(entries), bytes_(bytes) {
    const size_t stride = static_cast<size_t>(formats::DibStride(width_, 8));
    *bytes_ = formats::ByteBuffer(40 + 4 * entries_ + stride * (size_t{height_} + 1));
    std::memset(bytes_->data(), 0, bytes_->size());
    std::memcpy(bytes_->data(), source.dib_data(), 40);
    table_.assign(entries_, RGBQUAD{});
    rows_.indices = bytes_->data() + 40 + 4 * entries_;
    rows_.stride = static_cast<SIZE_T>(stride);
    rows_.colors = table_.data();
    rows_.colors_capacity = static_cast<DWORD>(entries_);
    rows_.bits_per_pixel = rows_.colors_used = rows_.colors_important = 0;
  }
  ReductIndexBuffer* rows() { return &rows_; }

  // The colour table (alpha bytes cleared, since a DIB's table has none;
  // *alphas gets them when given) and the rows at the result's depth.
  void Finish(std::vector<uint8_t>* alphas) {
    uint8_t* dib = bytes_->data();
    const size_t used = rows_.colors_used, depth = rows_.bits_per_pixel;
    const size_t stride = static_cast<size_t>(formats::DibStride(width_, static_cast<uint32_t>(depth)));
    const size_t row_bytes = (depth * width_ + 7) / 8;
    uint8_t* from = dib + 40 + 4 * entries_;
    uint8_t* to = dib + 40 + 4 * used;
    // Each row moves down (or stays): a smaller table and a smaller stride
    // both only bring it closer to the start.
    for (uint32_t y = 0; y < height_; ++y) {
      std::memmove(to + stride * y, from + rows_.stride * y, row_bytes);
      std::memset(to + stride * y + row_bytes, 0, stride - row_bytes);
    }
    std::memset(to + stride * height_, 0, stride);  // the spare row
    for (size_t i = 0; i < used; ++i) {
      uint8_t* q = dib + 40 + 4 * i;
      q[0] = table_[i].rgbBlue;
      q[1] = table_[i].rgbGreen;
      q[2] = table_[i].rgbRed;
      q[3] = 0;
      if (alphas != nullptr) alphas->push_back(table_[i].rgbReserved);
    }
    Put32(dib + 0, 40);
    dib[14] = static_cast<uint8_t>(depth);
    dib[15] = 0;
    Put32(dib + 20, static_cast<uint32_t>(stride * height_));
    Put32(dib + 32, rows_.colors_used);
    Put32(dib + 36, rows_.colors_important);
    bytes_->Shrink(40 + 4 * used + stride * (size_t{height_} + 1));
  }

 private:
  uint32_t width_, height_;
  size_t entries_;
  formats::ByteBuffer* bytes_;
  std::vector<RGBQUAD> table_;
  ReductIndexBuffer rows_;
};

// Maps the picture into `rows`: by the method, to the caller's 256 colours,
// or to `record` nearest, with plain diffusion or with the selective
// diffusion at the library's own strength.
StatusCode MapInto(const PictureBuffer& picture, const Reduction& reduction, const std::vector<uint8_t>& record,
                   ReductCallback* hook, ReductIndexBuffer* rows) {
  const LibraryEntries& library = Library();
  const ReductPalette* palette = reinterpret_cast<const ReductPalette*>(record.data());
  // The rows straight into the result (RDB_ROWS_IN_PLACE): a failed
  // request's result is thrown away here anyway, and the library then holds
  // no copy of it beside ours.
  ReductBuffer buffer = *picture.record();
  buffer.flags |= RDB_ROWS_IN_PLACE;
  switch (reduction.kind) {
    case Reduction::kMethod:
      return library.buffer(&buffer, rows, reduction.method, hook);
    case Reduction::kCaller256:
      return library.buffer_256(&buffer, rows, palette, hook);
    case Reduction::kFreePalette:
    case Reduction::kChosenPalette:
      break;
  }
  // A chosen palette is mapped at full precision, at the smallest depth
  // that holds it unless a depth was asked for.
  const bool chosen = reduction.kind == Reduction::kChosenPalette;
  const WORD precision = chosen ? 256 : reduction.precision;
  const WORD bits = chosen && reduction.bits == 0 ? DepthFor(CountOfRecord(record)) : reduction.bits;
  if (!reduction.dither) return library.buffer_free_palette(&buffer, rows, precision, palette, bits, hook);
  if (reduction.plain_diffusion)
    return library.buffer_free_palette_diffuse(&buffer, rows, precision, palette, bits, hook);
  // The selective diffusion in bands (RDB_BANDS) on the request's threads:
  // the same bytes for every --threads, one included.  A picture whose
  // alpha is kept goes without, as its diffusion has no banded form.
  if (!picture.alpha()) buffer.flags |= RDB_BANDS;
  return library.buffer_free_palette_dither(&buffer, rows, precision, palette, bits, reduction.dither_strength, hook);
}

// The colour-table entries a result may have: a method's at most 256, a
// palette's its count.
size_t TableRoom(const Reduction& reduction, const std::vector<uint8_t>& record) {
  if (reduction.kind == Reduction::kMethod || reduction.kind == Reduction::kCaller256) return 256;
  return std::max<size_t>(CountOfRecord(record), 1);
}

}  // namespace

uint16_t Reduce(const formats::TruePicture& source, const Reduction& reduction,
                ProgressFunction progress, void* context, formats::ByteBuffer* result,
                std::vector<uint8_t>* alphas) {
  if (alphas != nullptr) alphas->clear();
  // Only a palette (chosen or the caller's) can keep alpha; a method maps
  // the colours alone.
  const bool keep_alpha = source.has_alpha() && (reduction.kind == Reduction::kChosenPalette ||
                                                 reduction.kind == Reduction::kFreePalette);
  const PictureBuffer picture(source, keep_alpha, reduction.threads);
  RequestHook hook(progress, context);
  std::vector<uint8_t> record;
  StatusCode status = PaletteRecordFor(picture, reduction, &hook, &record);
  if (status != RDE_OK) return status;
  ResultDib dib(source, TableRoom(reduction, record), result);
  status = MapInto(picture, reduction, record, hook.get(), dib.rows());
  if (status != RDE_OK) return status;
  dib.Finish(keep_alpha ? alphas : nullptr);
  return RDE_OK;
}

uint16_t ChoosePalette(const formats::TruePicture& source, uint16_t colours, ProgressFunction progress,
                       void* context, std::vector<formats::Rgb>* palette, std::vector<uint8_t>* alphas,
                       int threads, bool perceptual) {
  if (alphas != nullptr) alphas->clear();
  const PictureBuffer picture(source, source.has_alpha(), threads);
  RequestHook hook(progress, context);
  std::vector<uint8_t> record;
  const StatusCode status = ChooseInto(picture, colours, perceptual, hook.get(), &record);
  if (status != RDE_OK) return status;
  *palette = ColoursOfRecord(record);
  if (alphas != nullptr && picture.alpha()) *alphas = AlphasOfRecord(record);
  return RDE_OK;
}

std::string StatusText(uint16_t status) {
  HINSTANCE module = Library().strings;
  char text[1024];
  if (LoadStringA(module, status, text, sizeof text) == 0 &&
      LoadStringA(module, IDS_UNDEFINED_ERROR, text, sizeof text) == 0)
    std::strcpy(text, "(the library's string table has no text for this status)");
  std::string s = text;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string StatusMessage(uint16_t status) {
  char code[8];
  std::snprintf(code, sizeof code, "%04X", status);
  return std::string("error ") + code + ": " + StatusText(status);
}

int ExitCodeOfStatus(uint16_t status) {
  if (status == RDE_OK) return formats::kExitOk;
  if (status == RDE_CANCELED) return formats::kExitCancelled;
  switch (status & 0xFFF0) {
    case 0x0010: return formats::kExitLibraryArgument;
    case 0x0020: return formats::kExitResources;
    case 0x0030: return formats::kExitLibraryState;
    case 0x0040: return formats::kExitEngine;
    default: return formats::kExitUnexpected;
  }
}

}  // namespace tool
