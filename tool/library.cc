// Making a request: the source goes into a movable block, the palette into
// a palette record, the progress procedure into a hook; the result block is
// copied out and freed.  Every block is freed on every way out.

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

// A movable block, freed when it goes out of scope unless released.
class Block {
 public:
  explicit Block(HGLOBAL handle = nullptr) : handle_(handle) {}
  ~Block() {
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  HGLOBAL get() const { return handle_; }
  HGLOBAL* out() { return &handle_; }

 private:
  HGLOBAL handle_;
};

// The picture's packed DIB in a new movable block; false when no block was
// to be had.
bool FillSource(const TruePicture& source, Block* block) {
  *block->out() = GlobalAlloc(GMEM_MOVEABLE, source.dib_size());
  if (block->get() == nullptr) return false;
  void* at = GlobalLock(block->get());
  if (at == nullptr) return false;
  std::memcpy(at, source.dib_data(), source.dib_size());
  GlobalUnlock(block->get());
  return true;
}

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The source's rows as the buffer entry points read them: the DIB's own
// rows in place (blue, green, red, bottom row first), with threads allowed.
ReductBuffer BufferOf(const TruePicture& source, int threads) {
  ReductBuffer buffer;
  buffer.pixels = source.dib_data() + 40;
  buffer.width = source.width();
  buffer.height = source.height();
  buffer.stride = static_cast<SIZE_T>(DibStride(source.width(), 24));
  buffer.flags = RDB_THREADS | RDB_THREAD_COUNT(threads > 255 ? 255 : threads);
  return buffer;
}

// Ordinal 9 on the source block: the chosen colours, as a record of their
// count and 256 entries.
StatusCode ChooseInto(HGLOBAL source, uint16_t colours, ReductCallback* hook,
                      std::vector<uint8_t>* record) {
  record->assign(4 + 4 * 256, 0);
  return Library().optimal_palette(source, colours,
                                   reinterpret_cast<ReductPalette*>(record->data()), hook);
}

// The same through the buffer entry point (ordinal 13), on `threads`.
StatusCode ChooseFromBuffer(const TruePicture& source, uint16_t colours, int threads,
                            ReductCallback* hook, std::vector<uint8_t>* record) {
  record->assign(4 + 4 * 256, 0);
  const ReductBuffer buffer = BufferOf(source, threads);
  return Library().buffer_optimal_palette(&buffer, colours,
                                          reinterpret_cast<ReductPalette*>(record->data()), hook);
}

// The colours of a palette record written by the library.
std::vector<Rgb> ColoursOfRecord(const std::vector<uint8_t>& record) {
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | record[static_cast<size_t>(i)];
  std::vector<Rgb> colours;
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    const uint8_t* q = record.data() + 4 + 4 * static_cast<size_t>(i);
    colours.push_back(Rgb{q[2], q[1], q[0]});
  }
  return colours;
}

// The smallest depth a free-palette result of `count` colours takes.
uint16_t DepthFor(size_t count) { return count <= 2 ? 1 : count <= 16 ? 4 : 8; }

// A free-palette request through the buffer entry points, its result laid
// out as the DIB entry point lays out its block: the source's header with
// biSize 40, the depth, biSizeImage and the two colour counts; the colour
// table; the index rows bottom-up, padded with zeros; one spare zero row.
StatusCode FreePaletteThroughBuffer(const TruePicture& source, const Reduction& reduction,
                                    const ReductPalette* record, uint16_t bits,
                                    uint16_t precision, ReductCallback* hook,
                                    ByteBuffer* result) {
  const LibraryEntries& library = Library();
  const ReductBuffer buffer = BufferOf(source, reduction.threads);
  const uint32_t count = static_cast<uint32_t>(record->count);
  // The depth the request takes, as its DIB counterpart picks it.
  const uint32_t depth = bits == 8 || count >= 17 ? 8 : bits == 4 || count >= 3 ? 4 : 1;
  const uint64_t stride = DibStride(source.width(), depth);
  const uint64_t table = 4ull * count;
  const uint64_t size = 40 + table + stride * (uint64_t{source.height()} + 1);
  if (size > 0x7FFFFFFFu) return RDE_NO_MEMORY;
  *result = ByteBuffer(static_cast<size_t>(size));
  uint8_t* out = result->data();
  std::memset(out, 0, result->size());
  std::memcpy(out, source.dib_data(), 40);
  ReductIndexBuffer indices;
  indices.indices = out + 40 + table;
  indices.stride = static_cast<SIZE_T>(stride);
  indices.colors = reinterpret_cast<RGBQUAD*>(out + 40);
  indices.colors_capacity = count;
  // Nearest colours, plain diffusion, or the selective diffusion at the
  // library's own strength, as the DIB path asks for them.
  StatusCode status;
  if (!reduction.dither) {
    status = library.buffer_free_palette(&buffer, &indices, precision, record, bits, hook);
  } else if (reduction.plain_diffusion) {
    status = library.buffer_free_palette_diffuse(&buffer, &indices, precision, record, bits, hook);
  } else {
    // The selective diffusion in bands (RDB_BANDS), on the request's
    // threads: the tool's bytes, the same for every --threads.
    ReductBuffer banded = buffer;
    banded.flags |= RDB_BANDS;
    status = library.buffer_free_palette_dither(&banded, &indices, precision, record, bits, 100, hook);
  }
  if (status != RDE_OK) return status;
  Put32(out + 0, 40);
  out[14] = static_cast<uint8_t>(indices.bits_per_pixel);
  out[15] = 0;
  Put32(out + 20, static_cast<uint32_t>(stride * source.height()));
  Put32(out + 32, indices.colors_used);
  Put32(out + 36, indices.colors_important);
  return RDE_OK;
}

// The alpha of each colour of a palette record written with RDB_ALPHA.
std::vector<uint8_t> AlphasOfRecord(const std::vector<uint8_t>& record) {
  std::vector<uint8_t> alphas;
  for (size_t i = 0; i < ColoursOfRecord(record).size(); ++i) alphas.push_back(record[4 + 4 * i + 3]);
  return alphas;
}

// A picture with alpha as the buffer entry points read it: blue, green,
// red, alpha, bottom row first (so that the index rows come out in a DIB's
// order).
struct AlphaSource {
  explicit AlphaSource(const TruePicture& picture) : pixels(size_t{4} * picture.width() * picture.height()) {
    const uint32_t w = picture.width(), h = picture.height();
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* from = picture.Row(y);
      uint8_t* to = &pixels[size_t{4} * w * (h - 1 - y)];
      for (uint32_t x = 0; x < w; ++x) {
        to[4 * x] = from[3 * x];
        to[4 * x + 1] = from[3 * x + 1];
        to[4 * x + 2] = from[3 * x + 2];
        to[4 * x + 3] = picture.Alpha(x, y);
      }
    }
    record = ReductBuffer{pixels.data(), w, h, size_t{4} * w, RDB_ALPHA};
  }
  std::vector<uint8_t> pixels;
  ReductBuffer record;
};

// Ordinal 13 with alpha: the chosen colours as a record.
StatusCode ChooseWithAlpha(const AlphaSource& source, uint16_t colours, ReductCallback* hook,
                           std::vector<uint8_t>* record) {
  record->assign(4 + 4 * 256, 0);
  return Library().buffer_optimal_palette(&source.record, colours,
                                          reinterpret_cast<ReductPalette*>(record->data()), hook);
}

// A reduction of a picture with alpha to the palette `record` (entries'
// fourth bytes their alpha) at `bits`: ordinal 12 or 14, into a DIB of the
// tool's own making.
StatusCode MapWithAlpha(const AlphaSource& source, const std::vector<uint8_t>& record, uint16_t bits,
                        const Reduction& reduction, ReductCallback* hook, ByteBuffer* result,
                        std::vector<uint8_t>* alphas) {
  const uint32_t w = source.record.width, h = source.record.height;
  const size_t count = ColoursOfRecord(record).size();
  const size_t stride = static_cast<size_t>(DibStride(w, bits));
  ByteBuffer dib(40 + 4 * count + stride * h);
  std::memset(dib.data(), 0, dib.size());
  std::vector<RGBQUAD> table(256);
  ReductIndexBuffer rows = {dib.data() + 40 + 4 * count, stride, table.data(), 256, 0, 0, 0};
  // Ordinal 12 nearest, 14 plain diffusion, 16 the limited one (the
  // default), as for a picture without alpha.
  const ReductPalette* palette = reinterpret_cast<const ReductPalette*>(record.data());
  const LibraryEntries& library = Library();
  StatusCode status;
  if (!reduction.dither)
    status = library.buffer_free_palette(&source.record, &rows, 256, palette, bits, hook);
  else if (reduction.plain_diffusion)
    status = library.buffer_free_palette_diffuse(&source.record, &rows, 256, palette, bits, hook);
  else
    status = library.buffer_free_palette_dither(&source.record, &rows, 256, palette, bits, 100, hook);
  if (status != RDE_OK) return status;
  uint8_t* header = dib.data();
  const uint32_t fields[] = {40, w, h};
  for (int f = 0; f < 3; ++f)
    for (int b = 0; b < 4; ++b) header[4 * f + b] = static_cast<uint8_t>(fields[f] >> (8 * b));
  header[12] = 1;
  header[14] = static_cast<uint8_t>(rows.bits_per_pixel);
  const uint32_t image = static_cast<uint32_t>(stride * h);
  const uint32_t tail[] = {0, image, 0, 0, rows.colors_used, rows.colors_important};
  for (int f = 0; f < 6; ++f)
    for (int b = 0; b < 4; ++b) header[16 + 4 * f + b] = static_cast<uint8_t>(tail[f] >> (8 * b));
  alphas->clear();
  for (size_t i = 0; i < count && i < rows.colors_used; ++i) {
    uint8_t* q = header + 40 + 4 * i;
    q[0] = table[i].rgbBlue;
    q[1] = table[i].rgbGreen;
    q[2] = table[i].rgbRed;
    alphas->push_back(table[i].rgbReserved);
  }
  *result = std::move(dib);
  return RDE_OK;
}

}  // namespace

namespace {

uint16_t ReduceWithAlpha(const TruePicture& source, const Reduction& reduction, Hook* hook_state,
                         ReductCallback* hook, ByteBuffer* result, std::vector<uint8_t>* alphas) {
  const AlphaSource buffer(source);
  std::vector<uint8_t> record;
  if (reduction.kind == Reduction::kChosenPalette) {
    hook_state->span = 50;
    const StatusCode status = ChooseWithAlpha(buffer, reduction.colours, hook, &record);
    if (status != RDE_OK) return status;
    hook_state->from = 50;
  } else {
    // The caller's colours, opaque unless the palette file gave their alpha.
    record = PaletteRecord(reduction.palette, 0);
    for (size_t i = 0; i < reduction.palette.size(); ++i)
      record[4 + 4 * i + 3] = i < reduction.palette_alpha.size() ? reduction.palette_alpha[i] : 255;
  }
  const uint16_t bits =
      reduction.bits != 0 ? reduction.bits : DepthFor(ColoursOfRecord(record).size());
  return MapWithAlpha(buffer, record, bits, reduction, hook, result, alphas);
}

// The engine's row limit, which the DIB entry points keep.
constexpr uint32_t kDibEntryMaxWidth = 16384;

// A picture wider than the DIB entry points take, through the buffer entry
// points, which map its rows in pieces: the result DIB put together as the
// library puts one together (the source's header with the result's depth,
// size and colour counts, the colour table, the rows bottom-up), so that
// the rest of the tool cannot tell.
uint16_t ReduceWide(const TruePicture& source, const Reduction& reduction, const std::vector<uint8_t>& record,
                    uint16_t bits, ReductCallback* hook, ByteBuffer* result) {
  const LibraryEntries& library = Library();
  const uint32_t width = source.width(), height = source.height();
  ReductBuffer picture;
  picture.pixels = source.dib_data() + 40;
  picture.width = width;
  picture.height = height;
  picture.stride = static_cast<SIZE_T>(DibStride(width, 24));
  picture.flags = 0;  // blue-green-red, the bottom row first: the DIB's own order
  const size_t index_stride = static_cast<size_t>(DibStride(width, 8));
  std::vector<uint8_t> indices(index_stride * height);
  std::vector<RGBQUAD> colours(reduction.kind == Reduction::kMethod ? 256 : std::max<size_t>(record.size() / 4, 1));
  ReductIndexBuffer rows;
  rows.indices = indices.data();
  rows.stride = static_cast<SIZE_T>(index_stride);
  rows.colors = colours.data();
  rows.colors_capacity = static_cast<DWORD>(colours.size());
  rows.bits_per_pixel = rows.colors_used = rows.colors_important = 0;
  const ReductPalette* palette = reinterpret_cast<const ReductPalette*>(record.data());
  StatusCode status = RDE_OK;
  if (reduction.kind == Reduction::kMethod)
    status = library.buffer(&picture, &rows, reduction.method, hook);
  else if (!reduction.dither)
    status = library.buffer_free_palette(&picture, &rows, reduction.precision, palette, bits, hook);
  else if (reduction.plain_diffusion)
    status = library.buffer_free_palette_diffuse(&picture, &rows, reduction.precision, palette, bits, hook);
  else
    status = library.buffer_free_palette_dither(&picture, &rows, reduction.precision, palette, bits, 100, hook);
  if (status != RDE_OK) return status;
  const uint32_t depth = rows.bits_per_pixel;
  const size_t stride = static_cast<size_t>(DibStride(width, depth));
  const size_t table = 4 * static_cast<size_t>(rows.colors_used);
  *result = ByteBuffer(40 + table + stride * height);
  uint8_t* dib = result->data();
  std::memcpy(dib, source.dib_data(), 40);
  auto put16 = [&](size_t at, uint32_t v) {
    dib[at] = static_cast<uint8_t>(v);
    dib[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  put32(0, 40);
  put16(14, depth);
  put32(20, static_cast<uint32_t>(stride * height));
  put32(32, rows.colors_used);
  put32(36, rows.colors_important);
  std::memcpy(dib + 40, colours.data(), table);
  const size_t used = (static_cast<size_t>(depth) * width + 7) / 8;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = dib + 40 + table + stride * y;
    std::memcpy(row, indices.data() + index_stride * y, used);
    std::memset(row + used, 0, stride - used);
  }
  return RDE_OK;
}

}  // namespace

// Through the buffer entry points, on reduction.threads threads: the same
// bytes as the DIB entry points give.
uint16_t ReduceOnThreads(const TruePicture& source, const Reduction& reduction,
                         ProgressFunction progress, void* context, ByteBuffer* result) {
  Hook hook_state = {progress, context};
  ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
  ReductCallback* hook_pointer = progress != nullptr ? &hook : nullptr;
  if (reduction.kind == Reduction::kFreePalette) {
    const std::vector<uint8_t> record = PaletteRecord(reduction.palette, 0);
    return FreePaletteThroughBuffer(source, reduction,
                                    reinterpret_cast<const ReductPalette*>(record.data()),
                                    reduction.bits, reduction.precision, hook_pointer, result);
  }
  std::vector<uint8_t> record;
  hook_state.span = 50;
  StatusCode status =
      ChooseFromBuffer(source, reduction.colours, reduction.threads, hook_pointer, &record);
  if (status != RDE_OK) return status;
  hook_state.from = 50;
  const uint16_t bits =
      reduction.bits != 0 ? reduction.bits : DepthFor(ColoursOfRecord(record).size());
  return FreePaletteThroughBuffer(source, reduction,
                                  reinterpret_cast<const ReductPalette*>(record.data()), bits, 256,
                                  hook_pointer, result);
}

uint16_t Reduce(const TruePicture& source, const Reduction& reduction,
                ProgressFunction progress, void* context, ByteBuffer* result,
                std::vector<uint8_t>* alphas) {
  const LibraryEntries& library = Library();
  std::vector<uint8_t> ignored;
  if (alphas == nullptr) alphas = &ignored;
  alphas->clear();
  if (source.has_alpha() &&
      (reduction.kind == Reduction::kChosenPalette || reduction.kind == Reduction::kFreePalette)) {
    Hook hook_state = {progress, context};
    ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
    return ReduceWithAlpha(source, reduction, &hook_state, progress != nullptr ? &hook : nullptr, result,
                           alphas);
  }
  // On threads, and for the selective diffusion on any count (its banded
  // form is the buffer entry point's alone), through the buffer entry points.
  const bool banded = reduction.dither && !reduction.plain_diffusion;
  if ((reduction.threads > 1 || banded) &&
      (reduction.kind == Reduction::kFreePalette || reduction.kind == Reduction::kChosenPalette))
    return ReduceOnThreads(source, reduction, progress, context, result);
  if (source.width() > kDibEntryMaxWidth && reduction.kind != Reduction::kCaller256) {
    Hook wide_hook = {progress, context};
    ReductCallback hook = {reinterpret_cast<LONG_PTR>(&wide_hook), OnProgress};
    ReductCallback* hook_pointer = progress != nullptr ? &hook : nullptr;
    if (reduction.kind == Reduction::kMethod) return ReduceWide(source, reduction, {}, 0, hook_pointer, result);
    if (reduction.kind == Reduction::kFreePalette)
      return ReduceWide(source, reduction, PaletteRecord(reduction.palette, 0), reduction.bits, hook_pointer, result);
    // A chosen palette: the choice has no row limit; the mapping goes in pieces.
    std::vector<Rgb> chosen;
    wide_hook.span = 50;
    const uint16_t status = ChoosePalette(source, reduction.colours, progress, context, &chosen);
    if (status != RDE_OK) return status;
    wide_hook.from = 50;
    Reduction mapping = reduction;
    mapping.kind = Reduction::kFreePalette;
    mapping.precision = 256;
    const uint16_t bits = reduction.bits != 0 ? reduction.bits : DepthFor(chosen.size());
    return ReduceWide(source, mapping, PaletteRecord(chosen, 0), bits, hook_pointer, result);
  }
  Block source_block;
  if (!FillSource(source, &source_block)) return RDE_NO_MEMORY;

  Hook hook_state = {progress, context};
  ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
  ReductCallback* hook_pointer = progress != nullptr ? &hook : nullptr;
  Block result_block;
  StatusCode status = RDE_OK;
  // Nearest colours, plain diffusion, or the library's selective diffusion
  // at its own strength.
  const auto free_palette = [&](HGLOBAL source, HGLOBAL* result, WORD precision,
                                const ReductPalette* palette, WORD bits, ReductCallback* hook) {
    if (!reduction.dither) return library.free_palette(source, result, precision, palette, bits, hook);
    if (reduction.plain_diffusion)
      return library.free_palette_diffuse(source, result, precision, palette, bits, hook);
    return library.free_palette_dither(source, result, precision, palette, bits, 100, hook);
  };
  switch (reduction.kind) {
    case Reduction::kMethod:
      status = library.dib(source_block.get(), result_block.out(), reduction.method, hook_pointer);
      break;
    case Reduction::kCaller256: {
      // The request reads a whole 256-entry record whatever its count says.
      const std::vector<uint8_t> record = PaletteRecord(reduction.palette, 256);
      status = library.dib_256(source_block.get(), result_block.out(),
                               reinterpret_cast<const ReductPalette*>(record.data()), hook_pointer);
      break;
    }
    case Reduction::kFreePalette: {
      const std::vector<uint8_t> record = PaletteRecord(reduction.palette, 0);
      status = free_palette(source_block.get(), result_block.out(), reduction.precision,
                            reinterpret_cast<const ReductPalette*>(record.data()), reduction.bits,
                            hook_pointer);
      break;
    }
    case Reduction::kChosenPalette: {
      std::vector<uint8_t> record;
      hook_state.span = 50;
      status = ChooseInto(source_block.get(), reduction.colours, hook_pointer, &record);
      if (status != RDE_OK) return status;
      hook_state.from = 50;
      const uint16_t bits =
          reduction.bits != 0 ? reduction.bits : DepthFor(ColoursOfRecord(record).size());
      status = free_palette(source_block.get(), result_block.out(), 256,
                            reinterpret_cast<const ReductPalette*>(record.data()), bits,
                            hook_pointer);
      break;
    }
  }
  if (status != RDE_OK) return status;
  if (result_block.get() == nullptr)
    throw ToolError(kExitUnexpected, "the library reported success but gave no result");
  const size_t size = GlobalSize(result_block.get());
  const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(result_block.get()));
  if (bytes == nullptr) throw ToolError(kExitUnexpected, "the library's result cannot be locked");
  *result = ByteBuffer(size);
  std::memcpy(result->data(), bytes, size);
  GlobalUnlock(result_block.get());
  return status;
}

uint16_t ChoosePalette(const TruePicture& source, uint16_t colours, ProgressFunction progress,
                       void* context, std::vector<Rgb>* palette, std::vector<uint8_t>* alphas,
                       int threads) {
  if (alphas != nullptr) alphas->clear();
  if (source.has_alpha()) {
    Hook hook_state = {progress, context};
    ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
    std::vector<uint8_t> record;
    const StatusCode status =
        ChooseWithAlpha(AlphaSource(source), colours, progress != nullptr ? &hook : nullptr, &record);
    if (status == RDE_OK) {
      *palette = ColoursOfRecord(record);
      if (alphas != nullptr) *alphas = AlphasOfRecord(record);
    }
    return status;
  }
  if (threads > 1) {
    // Through the buffer entry point (ordinal 13) on threads: the same colours.
    Hook hook_state = {progress, context};
    ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
    std::vector<uint8_t> record;
    const StatusCode status = ChooseFromBuffer(source, colours, threads,
                                               progress != nullptr ? &hook : nullptr, &record);
    if (status == RDE_OK) *palette = ColoursOfRecord(record);
    return status;
  }
  Block source_block;
  if (!FillSource(source, &source_block)) return RDE_NO_MEMORY;
  Hook hook_state = {progress, context};
  ReductCallback hook = {reinterpret_cast<LONG_PTR>(&hook_state), OnProgress};
  std::vector<uint8_t> record;
  const StatusCode status =
      ChooseInto(source_block.get(), colours, progress != nullptr ? &hook : nullptr, &record);
  if (status == RDE_OK) *palette = ColoursOfRecord(record);
  return status;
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
  if (status == RDE_OK) return kExitOk;
  if (status == RDE_CANCELED) return kExitCancelled;
  switch (status & 0xFFF0) {
    case 0x0010: return kExitLibraryArgument;
    case 0x0020: return kExitResources;
    case 0x0030: return kExitLibraryState;
    case 0x0040: return kExitEngine;
    default: return kExitUnexpected;
  }
}

}  // namespace tool
