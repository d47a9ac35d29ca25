#include "frame/picture_request.h"

#include <cstring>

#include "frame/dib_layout.h"
#include "frame/geometry.h"

namespace frame {

namespace {

// Nothing larger is allocated in a 32-bit process; the result frame keeps
// the same bound.
constexpr uint64_t kLargestWorkBlock = 0x7FFFFFFFu;

// The bytes a buffer of `rows` rows spans: every stride but the last, which
// needs only its own row.  Zero rows span nothing.
uint64_t SpannedBytes(uint64_t stride, uint32_t rows, uint64_t row_bytes) {
  return rows == 0 ? 0 : stride * (rows - 1) + row_bytes;
}

// Whether `bytes` can be addressed in this process.
bool FitsAddressSpace(uint64_t bytes) {
  return static_cast<uint64_t>(static_cast<size_t>(bytes)) == bytes;
}

// Where an empty picture's rows "are" when the caller gave no pointer, so
// that a routine stepping over zero-byte rows never offsets a null pointer.
const BYTE kNoPixels[1] = {0};

// A locked movable block that is unlocked and freed when it goes.
class WorkBlock {
 public:
  WorkBlock() = default;
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  ~WorkBlock() {
    if (block_ == nullptr) return;
    GlobalUnlock(block_);
    GlobalFree(block_);
  }

  // False when no block of `bytes` bytes (at least one, so that an empty
  // picture is served like any other) can be had or locked.
  bool Open(uint64_t bytes) {
    if (bytes > kLargestWorkBlock) return false;
    block_ = GlobalAlloc(GMEM_MOVEABLE, bytes == 0 ? 1 : static_cast<SIZE_T>(bytes));
    if (block_ == nullptr) return false;
    bytes_ = static_cast<BYTE*>(GlobalLock(block_));
    if (bytes_ != nullptr) return true;
    GlobalFree(block_);
    block_ = nullptr;
    return false;
  }

  BYTE* bytes() const { return bytes_; }

 private:
  HGLOBAL block_ = nullptr;
  BYTE* bytes_ = nullptr;
};

// Whether the routines can read the caller's rows where they are.
bool ReadInPlace(const PictureSource& source) {
  return !source.rgb && !source.top_down && !source.alpha;
}

size_t PixelBytes(const PictureSource& source) { return source.alpha ? 4 : 3; }

// The caller's memory row that holds the picture's stored row `y` (bottom
// row first, as a DIB stores it).
size_t MemoryRow(uint32_t y, uint32_t rows, bool top_down) {
  return top_down ? rows - 1 - y : y;
}

// Copies the picture into `work` as a DIB's rows: blue, green, red (and
// alpha when `with_alpha`), bottom row first, `stride` bytes apart.
void CopyAsDibRows(const PictureSource& source, BYTE* work, size_t stride, bool with_alpha) {
  const size_t row_bytes = 3 * static_cast<size_t>(source.width);
  const size_t step = PixelBytes(source);
  for (uint32_t y = 0; y < source.height; ++y) {
    const BYTE* from = source.pixels + MemoryRow(y, source.height, source.top_down) * source.stride;
    BYTE* to = work + y * stride;
    if (source.alpha) {
      const size_t out_step = with_alpha ? 4 : 3;
      for (size_t x = 0; x < source.width; ++x) {
        const BYTE* p = from + step * x;
        BYTE* q = to + out_step * x;
        q[0] = source.rgb ? p[2] : p[0];
        q[1] = p[1];
        q[2] = source.rgb ? p[0] : p[2];
        if (with_alpha) q[3] = p[3];
      }
    } else if (source.rgb) {
      for (size_t i = 0; i < row_bytes; i += 3) {
        to[i] = from[i + 2];
        to[i + 1] = from[i + 1];
        to[i + 2] = from[i];
      }
    } else {
      std::memcpy(to, from, row_bytes);
    }
  }
}

StatusCode CheckResultRoom(const PictureSource& source, const PictureResult& result,
                           const ReductRequest& request) {
  const uint64_t row_bytes = PictureRowBytes(source.width, request.bits_per_pixel);
  if (row_bytes != 0 && source.height != 0) {
    if (result.indices == nullptr || result.stride < row_bytes || result.stride > 0xFFFFFFFFu)
      return kNoResultVariable;
    if (!FitsAddressSpace(SpannedBytes(result.stride, source.height, row_bytes)))
      return kNoResultVariable;
  }
  if (request.color_count != 0 &&
      (result.colors == nullptr || result.colors_capacity < request.color_count))
    return kNoResultVariable;
  return RDE_OK;
}

// Whether every pixel's alpha is 255.
bool Opaque(const PictureSource& source) {
  for (uint32_t y = 0; y < source.height; ++y) {
    const BYTE* row = source.pixels + y * source.stride;
    for (size_t x = 0; x < source.width; ++x) {
      if (row[4 * x + 3] != 255) return false;
    }
  }
  return true;
}

// Whether a request's palette, if it has one, holds an entry that is not
// opaque (among the first 256, the most a request maps to).
bool TranslucentPalette(const ReductRequest& request) {
  if (request.palette == nullptr) return false;
  const BYTE* entries = reinterpret_cast<const BYTE*>(request.palette) + sizeof(LONG);
  const LONG count = request.palette->count < 256 ? request.palette->count : 256;
  for (LONG i = 0; i < count; ++i) {
    if (entries[4 * i + 3] != 255) return true;
  }
  return false;
}

// After an opaque picture with alpha was served as 24-bit: the fourth byte
// of every colour written says opaque.
void MarkOpaque(RGBQUAD* colours, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) colours[i].rgbReserved = 255;
}

}  // namespace

StatusCode CheckPictureSource(const PictureSource& source) {
  if (source.height > kMaxPictureHeight) return RDE_BAD_DIB;
  const uint64_t row_bytes = PixelBytes(source) * uint64_t{source.width};
  if (row_bytes == 0 || source.height == 0) return RDE_OK;
  if (source.pixels == nullptr) return RDE_BAD_DIB;
  if (source.stride < row_bytes || source.stride > 0xFFFFFFFFu) return RDE_BAD_DIB;
  if (!FitsAddressSpace(SpannedBytes(source.stride, source.height, row_bytes))) return RDE_BAD_DIB;
  return RDE_OK;
}

// The answer record's entries, as bytes: a count, then four bytes an entry.
void MarkAnswerOpaque(ReductPalette* answer) {
  BYTE* entries = reinterpret_cast<BYTE*>(answer) + sizeof(answer->count);
  const LONG count = answer->count < 256 ? answer->count : 256;
  for (LONG i = 0; i < count; ++i) entries[4 * i + 3] = 255;
}

StatusCode RunPictureRequest(const PictureSource& source, const PictureResult* result,
                             ReductRoutine routine, ReductRequest request,
                             ReductRoutine alpha_routine) {
  request.color_table = nullptr;
  request.result_pixels = nullptr;
  StatusCode status = CheckPictureSource(source);
  if (status != RDE_OK) return status;
  if (result != nullptr) {
    status = CheckResultRoom(source, *result, request);
    if (status != RDE_OK) return status;
  }
  // Only a picture or a palette with alpha to keep takes the alpha routine.
  const bool keep_alpha =
      source.alpha && (TranslucentPalette(request) || (source.pixels != nullptr && !Opaque(source)));
  if (keep_alpha) {
    if (alpha_routine == nullptr) return RDE_NOT_24BIT;
    routine = alpha_routine;
  }
  if (routine == nullptr) return RDE_BAD_METHOD;

  // The geometry is the bottom-up DIB's; only the source stride is the
  // caller's when the rows are read in place.
  ReductGeometryFill(source.width, source.height, request.bits_per_pixel, &request.geometry);
  if (keep_alpha) {
    request.geometry.source_row_bytes = 4 * source.width;
    request.geometry.source_stride = request.geometry.source_row_bytes;
    request.geometry.source_padding = 0;
  }
  WorkBlock source_copy;
  if (ReadInPlace(source) || source.width == 0 || source.height == 0) {
    request.source_pixels = source.pixels != nullptr ? source.pixels : kNoPixels;
    if (source.width != 0 && source.height != 0) {
      request.geometry.source_stride = static_cast<uint32_t>(source.stride);
      request.geometry.source_padding =
          request.geometry.source_stride - request.geometry.source_row_bytes;
    }
  } else {
    const uint64_t stride = request.geometry.source_stride;
    if (!source_copy.Open(stride * source.height)) return RDE_NO_MEMORY;
    CopyAsDibRows(source, source_copy.bytes(), static_cast<size_t>(stride), keep_alpha);
    request.source_pixels = source_copy.bytes();
  }

  if (result == nullptr) {
    status = routine(request);
    if (status == RDE_OK && source.alpha && !keep_alpha && request.answer != nullptr)
      MarkAnswerOpaque(request.answer);
    return status;
  }

  const uint64_t dest_stride = request.geometry.dest_stride;
  const uint64_t table_bytes = 4ull * request.color_count;
  // Rows in place: the caller's rows are laid out as the routine writes
  // them, so the routine writes there, and the picture's result is not
  // held twice.
  const bool in_place = source.rows_in_place && !source.top_down && result->stride == dest_stride &&
                        source.width != 0 && source.height != 0;
  WorkBlock work;
  if (!work.Open(table_bytes + (in_place ? 0 : dest_stride * source.height))) return RDE_NO_MEMORY;
  request.color_table = reinterpret_cast<RGBQUAD*>(work.bytes());
  request.result_pixels = in_place ? result->indices : work.bytes() + table_bytes;

  status = routine(request);
  if (status != RDE_OK) return status;

  if (source.alpha && !keep_alpha) MarkOpaque(request.color_table, request.color_count);
  if (request.color_count != 0)
    std::memcpy(result->colors, request.color_table, static_cast<size_t>(table_bytes));
  if (in_place) return RDE_OK;
  const size_t row_bytes = static_cast<size_t>(PictureRowBytes(source.width, request.bits_per_pixel));
  if (row_bytes != 0) {
    for (uint32_t y = 0; y < source.height; ++y)
      std::memcpy(result->indices + MemoryRow(y, source.height, source.top_down) * result->stride,
                  request.result_pixels + y * static_cast<size_t>(dest_stride), row_bytes);
  }
  return RDE_OK;
}

}  // namespace frame
