// PNG reading, and true-colour writing, through libpng (the indexed writer
// is indexed_png.cc).
//
// libpng reports errors by longjmp.  Each function that calls libpng keeps
// no object with a destructor in its own frame: the pictures, buffers and
// libpng structures belong to the caller, so a longjmp skips nothing, and
// the caller turns the failure into an error with libpng's message.
//
// Reading goes row by row: libpng hands each row to the tool, which turns it
// into blue, green, red straight into the picture's rows (an RGB row is read
// there directly, libpng swapping the channels).  Nothing is allocated for
// the whole picture up front, so a file that declares more than it holds
// costs the rows it really holds.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "formats/byte_order.h"
#include "formats/errors.h"
#include "formats/interrupt.h"
#include "formats/pixel_convert.h"
#include "formats/metadata_budget.h"
#include "formats/png_chunks.h"
#include "formats/png_chunk_walk.h"
#include "formats/png_io.h"
#include "formats/row_store.h"

namespace formats {

namespace {

// libpng's own limits on what one ancillary chunk may allocate, and on how
// many it keeps: metadata never costs more than a few megabytes.
constexpr png_alloc_size_t kChunkBytes = 8u << 20;
constexpr png_uint_32 kChunkCount = 1000;

// What the callbacks share with the code that set them up.
struct IoState {
  const ByteBuffer* input = nullptr;
  size_t position = 0;
  std::vector<uint8_t>* output = nullptr;
  char message[256] = "";
};

void OnError(png_structp png, png_const_charp message) {
  IoState* state = static_cast<IoState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  IoState* state = static_cast<IoState*>(png_get_io_ptr(png));
  if (count > state->input->size() - state->position)
    png_error(png, "the file ends early (truncated)");
  std::memcpy(out, state->input->data() + state->position, count);
  state->position += count;
}

void WriteBytes(png_structp png, png_bytep data, size_t count) {
  IoState* state = static_cast<IoState*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    state->output->insert(state->output->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void Flush(png_structp) {}

class ReadStructs {
 public:
  explicit ReadStructs(IoState* state) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

class WriteStructs {
 public:
  explicit WriteStructs(IoState* state) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  ~WriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

std::string ColorTypeName(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey + alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    case PNG_COLOR_TYPE_PALETTE: return "palette";
    default: return "colour type " + std::to_string(type);
  }
}

// Everything the decoder builds, owned outside its setjmp frame.
struct Decoding {
  Decoding(const std::string& name_, const ReadOptions& options_)
      : name(name_), options(options_) {}
  const std::string& name;
  const ReadOptions& options;
  DecodedPng* out = nullptr;
  PictureRows* rows = nullptr;
  RowStore* interlaced = nullptr;     // the samples of an interlaced picture
  std::vector<uint8_t> row;           // one row of samples
  int channels = 0;                   // 1 (palette index), 3 (BGR) or 4 (BGRA)
  PaletteLookup lookup;               // the palette entries, composited (or kept), and their use
  uint8_t entry_alpha[256];           // a palette entry's alpha (tRNS), for options.keep_alpha
  AlphaPlane alpha{0, false};         // the alpha plane, for options.keep_alpha
  std::string refusal;                // set instead of throwing inside the frame
  bool skip_compressed = false;       // the compressed chunks would inflate past the budget
};

// One row of samples into row y of the picture.
bool ComposeRow(Decoding* d, const uint8_t* src, uint8_t* dst, uint32_t y) {
  const uint32_t width = d->out->info.width;
  uint8_t* alpha = d->alpha.Row(y);
  if (d->channels == 1) {
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      if (!d->lookup.Put(src[x], dst)) {
        d->refusal = IndexRefusal(src[x], d->lookup.entries());
        return false;
      }
      if (alpha != nullptr) alpha[x] = d->entry_alpha[src[x]];
    }
  } else if (d->channels == 3) {
    std::memcpy(dst, src, 3 * static_cast<size_t>(width));
  } else {
    TakeBgraRow(src, width, d->options.background, dst, alpha);
  }
  return true;
}

// Sets up the transformations; false when the picture is refused (the
// reason in d->refusal).
bool Prepare(png_structp png, png_infop info, Decoding* d) {
  DecodedPng* out = d->out;
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
  out->info.width = width;
  out->info.height = height;
  out->info.bit_depth = depth;
  out->info.color_type = ColorTypeName(type);
  out->info.interlaced = interlace != PNG_INTERLACE_NONE;
  out->info.transparency = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count)) png_error(png, "palette picture without PLTE");
    uint8_t alphas[256];
    std::memset(alphas, 255, sizeof alphas);
    png_bytep trns = nullptr;
    int trns_count = 0;
    if (png_get_tRNS(png, info, &trns, &trns_count, nullptr) && trns != nullptr)
      std::memcpy(alphas, trns, static_cast<size_t>(std::min(trns_count, 256)));
    out->palette.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out->palette[i] = Rgb{entries[i].red, entries[i].green, entries[i].blue};
    // Kept alpha leaves the entries' colours as they are.
    std::memcpy(d->entry_alpha, alphas, sizeof alphas);
    if (d->options.keep_alpha && out->info.transparency) {
      d->lookup = PaletteLookup(out->palette);
    } else {
      d->lookup = PaletteLookup(out->palette, alphas, d->options.background);
    }
    png_set_packing(png);  // one byte per index at every depth
  } else {
    png_set_expand(png);  // grey below 8 bits to 8, tRNS to an alpha channel
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
  }
  return true;
}

// Runs the decoder; false on a libpng error (the message is in the state)
// or a refusal (in d->refusal).  Throws only between libpng calls.
bool Decode(ReadStructs& s, Decoding* d) {
  png_structp png = s.png;
  png_infop info = s.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kChunkBytes);
  png_set_chunk_cache_max(png, kChunkCount);
  if (d->skip_compressed) {
    // libpng passes over a chunk it is told never to keep, known or not.
    static const png_byte kCompressed[] = "zTXt\0iTXt\0iCCP";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kCompressed, 3);
  }
  png_read_info(png, info);
  CheckDeclaredSize(d->name, png_get_image_width(png, info), png_get_image_height(png, info),
                    d->options);
  if (!Prepare(png, info, d)) return false;
  *d->rows = PictureRows(d->out->info.width, d->out->info.height, PictureRows::Order::kTopFirst);
  if (d->options.keep_alpha && d->out->info.transparency)
    d->alpha = AlphaPlane(d->out->info.width, true);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  d->channels = png_get_channels(png, info);
  const uint32_t height = d->out->info.height;
  const size_t row_bytes = png_get_rowbytes(png, info);
  PictureRows& rows = *d->rows;
  if (passes > 1) {
    // Every pass fills in more of every row, so the samples are kept until
    // the last; the storage grows as the first pass reaches each row.
    RowStore& samples = *d->interlaced;
    samples = RowStore(row_bytes, height);
    samples.set_zero_new_rows(true);
    const uint64_t total = uint64_t{height} * static_cast<uint64_t>(passes);
    for (int pass = 0; pass < passes; ++pass)
      for (uint32_t y = 0; y < height; ++y) {
        if (y % kRowsPerReport == 0)
          ReportRows(d->options.progress, uint64_t{height} * static_cast<uint64_t>(pass) + y, total);
        png_read_row(png, samples.Row(y), nullptr);
      }
    for (uint32_t y = 0; y < height; ++y)
      if (!ComposeRow(d, samples.Row(y), rows.Row(y), y)) return false;
  } else {
    d->row.resize(row_bytes);
    for (uint32_t y = 0; y < height; ++y) {
      if (y % kRowsPerReport == 0) ReportRows(d->options.progress, y, height);
      if (d->channels == 3) {
        png_read_row(png, rows.Row(y), nullptr);  // already blue, green, red
      } else {
        png_read_row(png, d->row.data(), nullptr);
        if (!ComposeRow(d, d->row.data(), rows.Row(y), y)) return false;
      }
    }
  }
  // The chunks after the pixels are checked too, and their text kept.
  png_read_end(png, info);
  return true;
}

// Hands `chunks` to libpng as chunks it writes unread, each at its place:
// libpng writes a chunk it knows (iCCP, tEXt) this way too once told to
// keep every chunk.  `list` must live until the writing ends (it is the
// caller's, outside the setjmp frame).
void SetRawChunks(png_structp png, png_infop info, const std::vector<PngChunk>& chunks,
                  std::vector<png_unknown_chunk>* list) {
  if (chunks.empty()) return;
  list->assign(chunks.size(), png_unknown_chunk());
  for (size_t i = 0; i < chunks.size(); ++i) {
    png_unknown_chunk& u = (*list)[i];
    std::memset(u.name, 0, sizeof u.name);
    std::memcpy(u.name, chunks[i].type.data(), std::min<size_t>(4, chunks[i].type.size()));
    u.data = const_cast<png_bytep>(chunks[i].data.data());
    u.size = chunks[i].data.size();
    u.location = PNG_HAVE_PLTE;
    if (chunks[i].place == PngChunk::Place::kBeforePalette) u.location = PNG_HAVE_IHDR;
    if (chunks[i].place == PngChunk::Place::kAfterData) u.location = PNG_AFTER_IDAT;
  }
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  png_set_unknown_chunks(png, info, list->data(), static_cast<int>(list->size()));
}

bool EncodeTrue(WriteStructs& s, const TruePicture& picture, const PngWriteOptions& options,
                const RowProgress& progress, bool* stopped, std::vector<png_unknown_chunk>* raw) {
  png_structp png = s.png;
  png_infop info = s.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, picture.width(), picture.height(), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  SetRawChunks(png, info, options.chunks, raw);
  // zopfli's level is zlib's 9 here: true-colour rows go through libpng.
  png_set_compression_level(png, std::min(options.png_level, 9));
  png_write_info(png, info);
  png_set_bgr(png);  // the picture's rows are blue, green, red
  for (uint32_t y = 0; y < picture.height(); ++y) {
    if (y % kRowsPerReport == 0 && StopAtRow(progress, y, picture.height())) {
      *stopped = true;
      return false;
    }
    png_write_row(png, const_cast<png_bytep>(picture.Row(y)));
  }
  png_write_end(png, info);  // with `info`: the chunks placed after the data
  return true;
}

}  // namespace

bool PngSupported() { return true; }

bool LooksLikePng(const ByteBuffer& file) {
  return file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0;
}

namespace {

// libpng allocates a chunk's declared length before it reads the chunk's
// data, so a file of a hundred bytes that declares a text chunk of two
// gigabytes would cost that much memory before the read finds that the file
// ends early.  The whole file is in memory, so the chunks are walked first:
// one longer than what follows it is refused, with the message the read
// would have ended with.  Walking stops at IEND, or where too little is left
// for a chunk header (the read then says what is wrong).
bool ChunksFitTheFile(const ByteBuffer& file) {
  return WalkPngChunks(file.data(), file.size(), [](const uint8_t*, const uint8_t*, uint32_t) { return true; }) !=
         PngWalkEnd::kOverrun;
}

}  // namespace

// The text chunks and the profile, as libpng inflated them (each within its
// per-chunk limit), and the XMP packet among the texts.
void ReadMetadata(png_structp png, png_infop info, const ByteBuffer& file, DecodedPng* out) {
  MetadataBudget budget(&out->notes);
  PictureMetadata& m = out->metadata;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile != nullptr && length > 0 &&
      budget.Take(length, "the colour profile")) {
    m.icc_profile.assign(profile, profile + length);
    m.icc_name = name != nullptr ? name : "";
  }
  ReadPngColourChunks(file.data(), file.size(), &m, &budget);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    const png_text& t = texts[i];
    const std::string keyword = t.key != nullptr ? t.key : "";
    const size_t size = t.compression >= PNG_ITXT_COMPRESSION_NONE ? t.itxt_length : t.text_length;
    const std::string text = t.text != nullptr ? std::string(t.text, size) : std::string();
    if (!budget.Take(keyword.size() + text.size(), "the text \"" + keyword.substr(0, 40) + "\"")) continue;
    if (keyword == "XML:com.adobe.xmp" && m.xmp.empty()) {
      m.xmp = text;
      continue;
    }
    PictureText kept;
    kept.keyword = keyword;
    kept.text = text;
    kept.international = t.compression >= PNG_ITXT_COMPRESSION_NONE;
    kept.compressed = t.compression == PNG_TEXT_COMPRESSION_zTXt || t.compression == PNG_ITXT_COMPRESSION_zTXt;
    if (kept.international) {
      kept.language = t.lang != nullptr ? t.lang : "";
      kept.translated_keyword = t.lang_key != nullptr ? t.lang_key : "";
    }
    m.texts.push_back(std::move(kept));
  }
}

DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, const ReadOptions& options) {
  if (!LooksLikePng(file)) throw InputError(name, "not a PNG file (no PNG signature)");
  if (!ChunksFitTheFile(file)) throw InputError(name, "broken PNG: the file ends early (truncated)");
  IoState state;
  state.input = &file;
  ReadStructs structs(&state);
  if (structs.info == nullptr) throw ToolError(kExitResources, "libpng could not start (out of memory)");
  png_set_read_fn(structs.png, &state, ReadBytes);
  DecodedPng out;
  Decoding decoding(name, options);
  decoding.out = &out;
  // The stores are sized once the header is read.
  PictureRows rows(0, 0, PictureRows::Order::kTopFirst);
  RowStore interlaced(0, 0);
  decoding.rows = &rows;
  decoding.interlaced = &interlaced;
  decoding.skip_compressed = !CompressedChunksFit(file.data(), file.size(), kChunkBytes, kMaxMetadataBytes);
  if (decoding.skip_compressed)
    out.notes.push_back("its compressed text chunks and profile were dropped: they would inflate to more than the " +
                        std::to_string(kMaxMetadataBytes >> 20) + " MiB of metadata a picture may carry");
  const bool decoded = Decode(structs, &decoding);
  if (!decoding.refusal.empty()) throw InputError(name, decoding.refusal);
  if (!decoded) throw InputError(name, std::string("broken PNG: ") + state.message);
  out.picture = rows.Finish();
  out.picture.SetAlphaPlane(decoding.alpha.Finish(out.picture.height()));
  out.used_entries = decoding.lookup.UsedEntries();
  png_uint_32 res_x = 0, res_y = 0;
  int unit = 0;
  if (png_get_pHYs(structs.png, structs.info, &res_x, &res_y, &unit) &&
      unit == PNG_RESOLUTION_METER && res_x <= 0x7FFFFFFF && res_y <= 0x7FFFFFFF)
    out.picture.SetResolution(static_cast<int32_t>(res_x), static_cast<int32_t>(res_y));
  ReadMetadata(structs.png, structs.info, file, &out);
  return out;
}

DecodedPng ReadPng(const ByteBuffer& file, const std::string& name, Rgb background) {
  ReadOptions options;
  options.background = background;
  return ReadPng(file, name, options);
}

namespace {

// Sets libpng up to write into a byte string and runs `encode` on it.
template <typename Encode>
std::vector<uint8_t> WritePng(size_t expected, Encode encode) {
  std::vector<uint8_t> bytes;
  bytes.reserve(expected);
  IoState state;
  state.output = &bytes;
  WriteStructs structs(&state);
  if (structs.info == nullptr) throw ToolError(kExitResources, "libpng could not start (out of memory)");
  png_set_write_fn(structs.png, &state, WriteBytes, Flush);
  bool stopped = false;
  if (!encode(structs, &stopped)) {
    if (stopped) ThrowCancelled();
    throw ToolError(kExitOutput, std::string("cannot encode the PNG: ") + state.message);
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> TruePng(const TruePicture& picture, const PngWriteOptions& options,
                             const RowProgress& progress) {
  const size_t expected = static_cast<size_t>(picture.width()) * picture.height() + 1024;
  std::vector<png_unknown_chunk> raw;
  return WritePng(expected, [&](WriteStructs& structs, bool* stopped) {
    return EncodeTrue(structs, picture, options, progress, stopped, &raw);
  });
}

}  // namespace formats
