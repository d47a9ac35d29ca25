// The indexed PNG writer: the chunks written here, the image data through
// ParallelDeflate (formats/parallel_deflate.h).
//
// What: the colour table is cut to the entries the pixels use, the
// translucent ones first (the tRNS chunk lists alphas from entry 0 on, so it
// ends at the last translucent entry); the depth is the smallest that holds
// what is left.  At 8 bits six layouts of the rows are weighed on a sample
// of them: filter none with each group of entries by use, and with each
// group by lightness every row filtered sub, up, average or Paeth, or each
// row by libpng's heuristic for samples.  The smallest wins for the whole
// picture.
//
// Why so: a reduced picture's rows are indices, not samples.  With filter
// none the order of the entries changes neither deflate's matches nor its
// code lengths (it only renames byte values), and deflate finds the repeats
// of the row above on its own, so for photographs, screenshots and icons
// filters mostly cost bytes.  But in a gradient, or any picture whose
// colours change slowly, indices in order of lightness climb by small steps
// that the sub, up, average and Paeth filters turn into runs of a few
// values: a 20000-pixel-wide gradient at 256 colours came to a third of its
// unfiltered size.  Weighing a sample (at most three bands of 96 KiB, zlib's
// level 6, six ways, on the request's threads) costs a few per cent of the
// compression and depends on the picture alone.  Packed depths (1, 2, 4 bits) stay unfiltered: their
// bytes hold several pixels, which no filter predicts.  Dropping unused
// entries can halve a row (16 used of 256 fit 4 bits).
//
// Rejected: trying every filter strategy on the whole picture, as
// zopflipng does (five or more full compressions); ordering the entries by
// lightness without filters (it changes nothing deflate sees).
//
// The chunks are written here rather than through libpng because libpng
// compresses its image data itself, on one core; the container is a few
// dozen bytes of headers and CRCs.  A palette file (keep_order) keeps its
// order and every entry, unfiltered: the order is what it says.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <new>
#include <optional>

#include "formats/errors.h"
#include "formats/indexed_rows.h"
#include "formats/interrupt.h"
#include "formats/parallel_deflate.h"
#include "formats/png_io.h"
#include "parallel/pieces.h"

namespace formats {

namespace {

// The colour table as written, and each old index's new one.
struct Layout {
  std::vector<Rgb> palette;
  std::vector<uint8_t> trns;  // the tRNS chunk (empty: none)
  std::array<uint8_t, 256> map{};
  int depth = 8;
};

int DepthFor(size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

uint32_t IndexIn(const uint8_t* row, uint32_t bits, uint32_t x) {
  switch (bits) {
    case 8: return row[x];
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    default: return (row[x / 8] >> (7 - x % 8)) & 1;
  }
}

// How often each index is used; an index beyond the table counts too (it
// shows as black, and is written as a black entry).
std::array<uint64_t, 256> CountIndices(const IndexedPicture& picture, int threads) {
  // Bands of rows on the request's threads, a count per worker, added up
  // afterwards: whole numbers, so the sum is the same however it is split.
  const uint32_t rows = parallel::RowsPerPiece(picture.width(), uint64_t{1} << 20);
  const uint32_t pieces = parallel::PieceCount(picture.height(), rows);
  std::vector<std::array<uint64_t, 256>> partial(static_cast<size_t>(parallel::WorkersFor(threads, pieces)));
  for (auto& counts : partial) counts.fill(0);
  auto body = [&](int worker, uint32_t piece) {
    std::array<uint64_t, 256>& counts = partial[static_cast<size_t>(worker)];
    const uint32_t end = std::min(picture.height(), (piece + 1) * rows);
    for (uint32_t y = piece * rows; y < end; ++y) {
      const uint8_t* row = PackedRow(picture, y);
      if (picture.bits() == 8) {
        for (uint32_t x = 0; x < picture.width(); ++x) ++counts[row[x]];
      } else {
        for (uint32_t x = 0; x < picture.width(); ++x) ++counts[IndexIn(row, picture.bits(), x)];
      }
    }
    return parallel::Step::kNext;
  };
  auto tick = [](uint32_t) { return false; };
  parallel::ForEachPiece(threads, pieces, body, tick);
  std::array<uint64_t, 256> total{};
  for (const auto& counts : partial)
    for (size_t i = 0; i < 256; ++i) total[i] += counts[i];
  return total;
}

Rgb EntryOf(const IndexedPicture& picture, size_t i) {
  return i < picture.palette().size() ? picture.palette()[i] : Rgb();
}

// The lightness by which the filtered layout orders the entries (Rec. 601
// weights, in integers): neighbours in a gradient get neighbouring indices.
uint32_t Lightness(const Rgb& c) { return 299u * c.red + 587u * c.green + 114u * c.blue; }

// `counts`: CountIndices of the picture.
Layout LayOut(const IndexedPicture& picture, const std::array<uint64_t, 256>& counts, bool keep_order,
              bool by_lightness) {
  Layout layout;
  if (keep_order) {
    size_t entries = picture.palette().size();
    for (size_t i = entries; i < 256; ++i)
      if (counts[i] > 0) entries = i + 1;
    size_t translucent = 0;
    for (size_t i = 0; i < entries; ++i) {
      layout.palette.push_back(EntryOf(picture, i));
      layout.map[i] = static_cast<uint8_t>(i);
      if (picture.AlphaOf(static_cast<uint32_t>(i)) != 255) translucent = i + 1;
    }
    for (size_t i = 0; i < translucent; ++i) layout.trns.push_back(picture.AlphaOf(static_cast<uint32_t>(i)));
    layout.depth = DepthFor(std::max<size_t>(entries, 1));
    return layout;
  }
  std::vector<uint32_t> used;
  for (uint32_t i = 0; i < 256; ++i)
    if (counts[i] > 0) used.push_back(i);
  std::stable_sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) {
    const bool clear_a = picture.AlphaOf(a) != 255, clear_b = picture.AlphaOf(b) != 255;
    if (clear_a != clear_b) return clear_a;
    if (by_lightness) {
      const uint32_t la = Lightness(EntryOf(picture, a)), lb = Lightness(EntryOf(picture, b));
      if (la != lb) return la < lb;
    }
    return counts[a] > counts[b];
  });
  for (size_t n = 0; n < used.size(); ++n) {
    layout.map[used[n]] = static_cast<uint8_t>(n);
    layout.palette.push_back(EntryOf(picture, used[n]));
    if (picture.AlphaOf(used[n]) != 255) layout.trns.push_back(picture.AlphaOf(used[n]));
  }
  layout.depth = DepthFor(used.size());
  return layout;
}

void PutBig32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t size) {
  PutBig32(out, static_cast<uint32_t>(size));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (size > 0) out->insert(out->end(), data, data + size);
  uLong crc = crc32(0, out->data() + start, static_cast<uInt>(4));
  if (size > 0) crc = crc32_z(crc, data, size);
  PutBig32(out, static_cast<uint32_t>(crc));
}

bool IsChunkType(const std::string& type) {
  if (type.size() != 4) return false;
  for (char c : type)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

void PutChunksAt(std::vector<uint8_t>* out, const std::vector<PngChunk>& chunks, PngChunk::Place place) {
  for (const PngChunk& chunk : chunks)
    if (chunk.place == place) PutChunk(out, chunk.type.c_str(), chunk.data.data(), chunk.data.size());
}

// How the rows are filtered: PNG's five filter types by their numbers, or
// each row its own by libpng's heuristic for samples (the filter whose
// bytes, read as signed, sum smallest in magnitude).
constexpr int kFilterNone = 0;
constexpr int kFilterPerRow = 5;

// The rows as one stream of bytes: each row a filter byte and its indices
// renumbered and packed at the PNG's depth, filtered (8 bits only) as
// `filter` says.
struct RawRows {
  const IndexedPicture* picture;
  const Layout* layout;
  size_t row_bytes;  // with the filter byte
  int filter;

  // Row y's renumbered indices into `out` (width() bytes; zeros above the top).
  void Indices(uint32_t y, uint8_t* out) const {
    if (y == UINT32_MAX) {
      std::memset(out, 0, picture->width());
      return;
    }
    const uint8_t* src = PackedRow(*picture, y);
    for (uint32_t x = 0; x < picture->width(); ++x) out[x] = layout->map[IndexIn(src, picture->bits(), x)];
  }

  // Row y filtered into `out` (row_bytes bytes).
  void Filtered(uint32_t y, uint8_t* out) const {
    const size_t n = picture->width();
    std::vector<uint8_t> row(n), above(n), trial(n);
    Indices(y, row.data());
    Indices(y == 0 ? UINT32_MAX : y - 1, above.data());
    uint64_t best_sum = UINT64_MAX;
    const int first = filter == kFilterPerRow ? 0 : filter, last = filter == kFilterPerRow ? 4 : filter;
    for (int type = first; type <= last; ++type) {
      uint64_t sum = 0;
      for (size_t x = 0; x < n; ++x) {
        const int a = x > 0 ? row[x - 1] : 0, b = above[x], c = x > 0 ? above[x - 1] : 0;
        int predicted = 0;
        switch (type) {
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) / 2; break;
          case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
          }
          default: break;
        }
        trial[x] = static_cast<uint8_t>(row[x] - predicted);
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(trial[x])));
      }
      if (sum < best_sum) {
        best_sum = sum;
        out[0] = static_cast<uint8_t>(type);
        std::memcpy(out + 1, trial.data(), n);
      }
    }
  }

  // Bytes [from, to) of row y.
  void Put(uint32_t y, size_t from, size_t to, uint8_t* out) const {
    if (filter != kFilterNone) {
      std::vector<uint8_t> whole(row_bytes);
      Filtered(y, whole.data());
      std::memcpy(out, whole.data() + from, to - from);
      return;
    }
    const uint8_t* src = PackedRow(*picture, y);
    const uint32_t bits = picture->bits(), width = picture->width();
    const int depth = layout->depth;
    const uint32_t per_byte = 8 / static_cast<uint32_t>(depth);
    for (size_t k = from; k < to; ++k) {
      if (k == 0) {
        *out++ = 0;
        continue;
      }
      uint32_t x = static_cast<uint32_t>((k - 1) * per_byte);
      if (depth == 8) {
        *out++ = layout->map[IndexIn(src, bits, x)];
        continue;
      }
      unsigned value = 0;
      for (uint32_t j = 0; j < per_byte; ++j, ++x) {
        const unsigned index = x < width ? layout->map[IndexIn(src, bits, x)] : 0;
        value |= index << (8 - depth * static_cast<int>(j + 1));
      }
      *out++ = static_cast<uint8_t>(value);
    }
  }

  void Fill(uint64_t begin, uint64_t end, uint8_t* out) const {
    while (begin < end) {
      const uint32_t y = static_cast<uint32_t>(begin / row_bytes);
      const size_t from = static_cast<size_t>(begin % row_bytes);
      const size_t to = static_cast<size_t>(std::min<uint64_t>(row_bytes, from + (end - begin)));
      Put(y, from, to, out);
      out += to - from;
      begin += to - from;
    }
  }
};

// The filtering that compresses smallest, told from a sample: up to
// kSampleBytes of rows from the top, the middle and the bottom of the
// picture, each compressed by zlib's level 6 unfiltered (with `plain`'s
// order) and in each of the five filterings (with `lightness`'s).  A
// sample, so that the choice costs a few per cent of the compression; from
// the picture alone, so that it is the same for any thread count.
int ChooseFilter(const RawRows& plain, const Layout& lightness, uint32_t height, int threads) {
  constexpr uint64_t kSampleBytes = 96 * 1024;
  constexpr uint32_t kWays = 6;  // none, sub, up, average, Paeth, per row
  const uint32_t band = static_cast<uint32_t>(std::max<uint64_t>(1, kSampleBytes / plain.row_bytes));
  const uint32_t starts[3] = {0, height / 2, height > band ? height - band : 0};
  // Each band compressed each way; a size of 0 says it failed.
  uLongf sizes[3 * kWays] = {};
  auto body = [&](int, uint32_t piece) {
    const uint32_t start = starts[piece / kWays], end = std::min(height, start + band);
    const int way = static_cast<int>(piece % kWays);
    const RawRows rows = way == kFilterNone ? plain : RawRows{plain.picture, &lightness, plain.row_bytes, way};
    const size_t bytes = static_cast<size_t>(end - start) * plain.row_bytes;
    try {
      std::vector<uint8_t> raw(bytes), packed(compressBound(static_cast<uLong>(bytes)));
      rows.Fill(uint64_t{start} * plain.row_bytes, uint64_t{end} * plain.row_bytes, raw.data());
      uLongf size = static_cast<uLongf>(packed.size());
      if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(bytes), 6) == Z_OK) sizes[piece] = size;
    } catch (const std::bad_alloc&) {
    }
    return parallel::Step::kNext;
  };
  auto tick = [](uint32_t) { return false; };
  parallel::ForEachPiece(threads, 3 * kWays, body, tick);
  uint64_t totals[kWays] = {};
  for (uint32_t piece = 0; piece < 3 * kWays; ++piece) {
    if (sizes[piece] == 0) return kFilterNone;
    totals[piece % kWays] += sizes[piece];
  }
  int best = kFilterNone;
  for (int way = 1; way < static_cast<int>(kWays); ++way)
    if (totals[way] < totals[best]) best = way;
  return best;
}

}  // namespace

std::vector<uint8_t> IndexedPng(const IndexedPicture& picture, const PngWriteOptions& options,
                                const RowProgress& progress) {
  for (const PngChunk& chunk : options.chunks)
    if (!IsChunkType(chunk.type) || chunk.data.size() > 0x7FFFFFFF)
      throw ToolError(kExitOutput, "cannot encode the PNG: \"" + chunk.type + "\" is not a chunk PNG can hold");
  if (StopAtRow(progress, 0, picture.height())) ThrowCancelled();
  Layout plain;
  std::optional<Layout> lightness;
  int filter = kFilterNone;
  size_t row_bytes = 0;
  try {
    const std::array<uint64_t, 256> counts = CountIndices(picture, options.threads);
    plain = LayOut(picture, counts, options.keep_order, false);
    row_bytes = 1 + (static_cast<size_t>(picture.width()) * static_cast<size_t>(plain.depth) + 7) / 8;
    if (!options.keep_order && plain.depth == 8) {
      lightness.emplace(LayOut(picture, counts, false, true));
      filter = ChooseFilter(RawRows{&picture, &plain, row_bytes, kFilterNone}, *lightness, picture.height(),
                            options.threads);
    }
  } catch (const std::bad_alloc&) {
    throw ToolError(kExitResources, "cannot encode the PNG: out of memory");
  }
  const Layout& layout = filter != kFilterNone ? *lightness : plain;
  const RawRows rows{&picture, &layout, row_bytes, filter};

  DeflateSettings settings;
  settings.level = options.png_level;
  settings.threads = options.threads;
  settings.zalloc = options.zalloc;
  settings.zfree = options.zfree;
  settings.opaque = options.opaque;
  std::vector<uint8_t> data;
  const uint64_t height = picture.height();
  const DeflateOutcome outcome = ParallelDeflate(
      uint64_t{rows.row_bytes} * height,
      [&rows](uint64_t begin, uint64_t end, uint8_t* out) { rows.Fill(begin, end, out); }, settings,
      [&](uint64_t done) { return StopAtRow(progress, done / rows.row_bytes, height); }, &data);
  if (outcome == DeflateOutcome::kStopped) ThrowCancelled();
  if (outcome == DeflateOutcome::kNoMemory)
    throw ToolError(kExitResources, "cannot encode the PNG: out of memory");

  std::vector<uint8_t> png;
  try {
    png.reserve(data.size() + 1024);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), signature, signature + 8);
    std::vector<uint8_t> header;
    PutBig32(&header, picture.width());
    PutBig32(&header, picture.height());
    const uint8_t rest[] = {static_cast<uint8_t>(layout.depth), 3, 0, 0, 0};  // palette, deflate, no interlace
    header.insert(header.end(), rest, rest + 5);
    PutChunk(&png, "IHDR", header.data(), header.size());
    PutChunksAt(&png, options.chunks, PngChunk::Place::kBeforePalette);
    std::vector<uint8_t> plte;
    for (const Rgb& c : layout.palette) {
      plte.push_back(c.red);
      plte.push_back(c.green);
      plte.push_back(c.blue);
    }
    PutChunk(&png, "PLTE", plte.data(), plte.size());
    if (!layout.trns.empty()) PutChunk(&png, "tRNS", layout.trns.data(), layout.trns.size());
    if (picture.x_per_metre() > 0 && picture.y_per_metre() > 0) {
      std::vector<uint8_t> phys;
      PutBig32(&phys, static_cast<uint32_t>(picture.x_per_metre()));
      PutBig32(&phys, static_cast<uint32_t>(picture.y_per_metre()));
      phys.push_back(1);  // the unit is the metre
      PutChunk(&png, "pHYs", phys.data(), phys.size());
    }
    PutChunksAt(&png, options.chunks, PngChunk::Place::kBeforeData);
    // IDAT chunks of at most 1 MiB, as most writers make them.
    constexpr size_t kIdatBytes = 1 << 20;
    for (size_t at = 0; at < data.size(); at += kIdatBytes)
      PutChunk(&png, "IDAT", data.data() + at, std::min(kIdatBytes, data.size() - at));
    PutChunksAt(&png, options.chunks, PngChunk::Place::kAfterData);
    PutChunk(&png, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    throw ToolError(kExitResources, "cannot encode the PNG: out of memory");
  }
  return png;
}

}  // namespace formats
