// The row error carry with AVX2, 32 rows at a time.
//
// Along a row every pixel waits for the carry of the one before it, but the
// rows themselves are independent.  So the loop gives each of 32 rows one
// byte lane of a 256-bit vector and walks the 32 rows' columns together:
// one vector step advances 32 carry chains by a pixel.
//
// Bytes, not wider lanes.  A running sum (-64 to 319) does not fit a byte,
// but neither of the two things made from it needs the whole sum:
//  - The level.  Every level bound lies within [1, 255], so a sum clamped
//    to [0, 255] passes exactly the bounds the sum passes.  With the pixel
//    value stored as value - 128 (value ^ 0x80), the signed saturating add
//    of the carry gives that clamped sum, less 128, in one instruction, and
//    "sum >= bound" becomes a signed compare against bound - 129.  The level
//    is the count of bounds passed (the compare masks are -1, so it is minus
//    their sum), and a byte shuffle looks up the level's component and index
//    share in 16-entry tables.
//  - The carry, sum - component.  It fits a signed byte (the tables hold it
//    as one), so the sum and the component taken modulo 256 give it
//    exactly: plain wrapping adds.
// Thirty-two rows to a vector halves the work per pixel against 16-bit
// lanes, and nothing is widened or narrowed on the way.
//
// Getting the 32 rows' pixels into lanes.  A tile is 16 pixels (48 bytes)
// of each row of the band.  Each 256-bit register is loaded with 16 bytes of
// row i in its low half and the same 16 bytes of row i + 16 in its high
// half; a 16 x 16 byte transpose within each half (four rounds of unpacks)
// then leaves one register per byte position of the tile, holding that byte
// of all 32 rows in row order.  The byte positions are 3x + channel, so the
// transposed tile is already split into blue, green and red.  The 16 index
// vectors of the tile go back the same way: one transpose, and each half of
// a register is 16 index bytes of one row.
//
// Memory.  The 32 rows at one column are 32 places a stride apart, and at
// common widths (4096 pixels: strides of 12288 and 4096 bytes) they all
// fall into the same set of the first-level cache, where they evict each
// other between two visits of a line.  So the loop copies a span of 64
// pixels of each row (192 bytes, three cache lines) into a contiguous
// buffer in one go, works the span's four tiles from there, and copies each
// row's 64 indices out in one go: every line of a row is touched once,
// while it is fresh.  The copies also ask for each row's bytes two spans
// ahead, since 32 interleaved streams are more than the hardware
// prefetcher follows.
//
// Edges.  Nothing is read beyond a row's last pixel: the last span of a row
// copies only the bytes that are there, and only its pixels' indices are
// copied out (the columns beyond are worked from stale bytes and dropped,
// and the carries they leave end with the band).  A band of fewer than 32
// rows repeats its last row in the spare lanes and drops their indices.

#include "quantize/row_carry_avx2.h"

#if DUVIZA_ROW_CARRY_AVX2

#include <immintrin.h>

#include <cstring>

#define DUVIZA_AVX2 __attribute__((target("avx2")))
#define DUVIZA_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

namespace quantize {
namespace carry_avx2 {
namespace {

constexpr int kTilePixels = 16;
constexpr int kTileBytes = 3 * kTilePixels;
constexpr int kHalfRows = kBandRows / 2;
// A span is what the loop copies in and out of each row in one go.
constexpr uint32_t kSpanPixels = 64;
constexpr uint32_t kSpanBytes = 3 * kSpanPixels;
// How far ahead in a row the loop asks for source bytes, in spans.
constexpr uint32_t kPrefetchSpans = 2;

// After the transpose, register j holds what was position kReversed[j]
// (its four bits in reverse order): each round of unpacks moves one bit of
// the position into the register number, starting from the top bit.
constexpr int kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// The transpose of 16 registers, within each 128-bit half: afterwards byte
// i of register j is what byte kReversed[j] of register i was.  Round s
// pairs the registers whose numbers differ in bit s and interleaves
// elements of 2^s bytes.  Rounds 0 and 1 only mix registers within a group
// of four neighbours, rounds 2 and 3 only within {j, j + 4, j + 8, j + 12},
// so each half of the transpose works on four registers at a time and
// passes through memory between: sixteen registers at once would not fit
// beside the temporaries.

// Rounds 0 and 1 on registers 4g .. 4g + 3.
DUVIZA_AVX2_INLINE void RoundsZeroAndOne(__m256i a, __m256i b, __m256i c, __m256i d, __m256i* out) {
  const __m256i ab_low = _mm256_unpacklo_epi8(a, b), ab_high = _mm256_unpackhi_epi8(a, b);
  const __m256i cd_low = _mm256_unpacklo_epi8(c, d), cd_high = _mm256_unpackhi_epi8(c, d);
  out[0] = _mm256_unpacklo_epi16(ab_low, cd_low);
  out[1] = _mm256_unpacklo_epi16(ab_high, cd_high);
  out[2] = _mm256_unpackhi_epi16(ab_low, cd_low);
  out[3] = _mm256_unpackhi_epi16(ab_high, cd_high);
}

// Rounds 2 and 3 on registers j, j + 4, j + 8, j + 12 of `in` (the result
// of the first two rounds); the results land in out[j], out[j + 4], ...
DUVIZA_AVX2_INLINE void RoundsTwoAndThree(const __m256i* in, int j, __m256i* out) {
  const __m256i a = in[j], b = in[j + 4], c = in[j + 8], d = in[j + 12];
  const __m256i ab_low = _mm256_unpacklo_epi32(a, b), ab_high = _mm256_unpackhi_epi32(a, b);
  const __m256i cd_low = _mm256_unpacklo_epi32(c, d), cd_high = _mm256_unpackhi_epi32(c, d);
  out[j] = _mm256_unpacklo_epi64(ab_low, cd_low);
  out[j + 4] = _mm256_unpacklo_epi64(ab_high, cd_high);
  out[j + 8] = _mm256_unpackhi_epi64(ab_low, cd_low);
  out[j + 12] = _mm256_unpackhi_epi64(ab_high, cd_high);
}

// 16 bytes of row i in the low half, the same 16 bytes of row i + 16 in
// the high half.
DUVIZA_AVX2_INLINE __m256i LoadRowPair(const BYTE* row, size_t row_pair_distance) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + row_pair_distance));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// From the staged source rows (kSpanBytes apart), the 48 bytes at `offset`
// of each of the 32 rows: planes[p] holds byte p of every row, so
// planes[3x + c] is channel c of pixel x.
DUVIZA_AVX2_INLINE void LoadTile(const BYTE* staged, size_t offset, __m256i* planes) {
  constexpr size_t kPair = static_cast<size_t>(kHalfRows) * kSpanBytes;
  __m256i half[3][16];
#pragma GCC unroll 3
  for (int chunk = 0; chunk < 3; ++chunk) {
    const BYTE* at = staged + offset + 16 * chunk;
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      const BYTE* row = at + static_cast<size_t>(4 * g) * kSpanBytes;
      RoundsZeroAndOne(LoadRowPair(row, kPair), LoadRowPair(row + kSpanBytes, kPair),
                       LoadRowPair(row + 2 * kSpanBytes, kPair), LoadRowPair(row + 3 * kSpanBytes, kPair),
                       half[chunk] + 4 * g);
    }
  }
#pragma GCC unroll 3
  for (int chunk = 0; chunk < 3; ++chunk) {
    __m256i done[16];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) RoundsTwoAndThree(half[chunk], j, done);
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) planes[16 * chunk + kReversed[j]] = done[j];
  }
}

// Stores indices[x] (pixel x of the 32 rows) as 16 bytes at `offset` of
// each staged result row (kSpanPixels apart).
DUVIZA_AVX2_INLINE void StoreTile(const __m256i* indices, BYTE* staged, size_t offset) {
  __m256i half[16];
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    RoundsZeroAndOne(indices[4 * g], indices[4 * g + 1], indices[4 * g + 2], indices[4 * g + 3], half + 4 * g);
  }
  __m256i done[16];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) RoundsTwoAndThree(half, j, done);
#pragma GCC unroll 16
  for (int j = 0; j < 16; ++j) {
    BYTE* row = staged + offset + static_cast<size_t>(kReversed[j]) * kSpanPixels;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm256_castsi256_si128(done[j]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + static_cast<size_t>(kHalfRows) * kSpanPixels),
                     _mm256_extracti128_si256(done[j], 1));
  }
}

// Copies kBytes, a whole number of vectors.  Left to memcpy, the compiler
// makes a string move of it, which is slow to start for so few bytes.
template <uint32_t kBytes>
DUVIZA_AVX2_INLINE void CopyBlock(BYTE* to, const BYTE* from) {
  static_assert(kBytes % 32 == 0, "whole vectors");
#pragma GCC unroll 8
  for (uint32_t i = 0; i < kBytes; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
  }
}

// A 16-byte table in both halves, as the byte shuffle reads it.
DUVIZA_AVX2_INLINE __m256i Table(const uint8_t* entries, int count) {
  alignas(16) uint8_t bytes[16] = {};
  for (int i = 0; i < count; ++i) bytes[i] = entries[i];
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// One channel's quantiser for kLevels levels.  A channel with fewer levels
// fills the spare bounds with 127, which no clamped sum exceeds.
template <int kLevels>
struct Channel {
  static constexpr int kBounds = kLevels - 1;
  __m256i passed[kBounds > 0 ? kBounds : 1];  // bound - 129: above it, the bound is passed
  __m256i component;
  __m256i share;

  DUVIZA_AVX2_INLINE explicit Channel(const ChannelLevels& levels) {
    for (int k = 0; k < kBounds; ++k) {
      const int bound = k + 1 < levels.levels ? levels.lower_bound[k + 1] - 129 : 127;
      passed[k] = _mm256_set1_epi8(static_cast<char>(bound));
    }
    component = Table(levels.component, levels.levels);
    share = Table(levels.share, levels.levels);
  }

  // One pixel of 32 rows: `value` the channel's bytes, `carry` the rows'
  // carries, updated.  Answers the index shares.
  DUVIZA_AVX2_INLINE __m256i Step(__m256i value, __m256i& carry) const {
    const __m256i flipped = _mm256_xor_si256(value, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i clamped = _mm256_adds_epi8(flipped, carry);  // clamp(sum, 0, 255) - 128
    const __m256i sum = _mm256_add_epi8(value, carry);         // sum modulo 256
    __m256i level = _mm256_setzero_si256();
    if (kBounds > 0) {
      __m256i mask[kBounds > 0 ? kBounds : 1];
#pragma GCC unroll 8
      for (int k = 0; k < kBounds; ++k) mask[k] = _mm256_cmpgt_epi8(clamped, passed[k]);
      // Summed as a tree: the masks lie on the carry's path to the next pixel.
#pragma GCC unroll 4
      for (int step = 1; step < kBounds; step *= 2) {
#pragma GCC unroll 8
        for (int k = 0; k + step < kBounds; k += 2 * step) mask[k] = _mm256_add_epi8(mask[k], mask[k + step]);
      }
      level = _mm256_sub_epi8(level, mask[0]);
    }
    carry = _mm256_sub_epi8(sum, _mm256_shuffle_epi8(component, level));
    return _mm256_shuffle_epi8(share, level);
  }
};

// The 16 pixels of a tile for the 32 rows: planes in, indices out.
template <int kBlue, int kGreen, int kRed>
DUVIZA_AVX2_INLINE void CarryTile(const Channel<kBlue>& blue, const Channel<kGreen>& green,
                                  const Channel<kRed>& red, const __m256i* planes, __m256i* indices,
                                  __m256i& cb, __m256i& cg, __m256i& cr) {
#pragma GCC unroll 2
  for (int x = 0; x < kTilePixels; ++x) {
    const __m256i b = blue.Step(planes[3 * x], cb);
    const __m256i g = green.Step(planes[3 * x + 1], cg);
    const __m256i r = red.Step(planes[3 * x + 2], cr);
    indices[x] = _mm256_add_epi8(_mm256_add_epi8(b, g), r);
  }
}

template <int kBlue, int kGreen, int kRed>
DUVIZA_AVX2 void CarryRowsWith(const Quantiser& quantiser, const RowBlock& block, uint32_t first,
                               uint32_t count) {
  const Channel<kBlue> blue(quantiser.blue);
  const Channel<kGreen> green(quantiser.green);
  const Channel<kRed> red(quantiser.red);
  const uint32_t width = block.width;

  // A span's source bytes and indices, staged a row after another.
  alignas(32) BYTE staged_source[kBandRows * kSpanBytes];
  alignas(32) BYTE staged_result[kBandRows * kSpanPixels];
  // The columns beyond a row's end in its last span are read too; their
  // indices are dropped and their carries end with the band, but give them
  // a value.
  std::memset(staged_source, 0, sizeof staged_source);

  __m256i planes[kTileBytes];
  __m256i indices[kTilePixels];
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  for (uint32_t band = 0; band < count; band += kBandRows) {
    const uint32_t rows = count - band < kBandRows ? count - band : kBandRows;
    // A short band's spare lanes repeat its last row; their indices are
    // dropped.
    const BYTE* source_rows[kBandRows];
    BYTE* result_rows[kBandRows];
    for (uint32_t i = 0; i < kBandRows; ++i) {
      const size_t row = first + band + (i < rows ? i : rows - 1);
      source_rows[i] = block.source + row * block.source_stride;
      result_rows[i] = block.result + row * block.result_stride;
    }

    __m256i cb = _mm256_setzero_si256(), cg = cb, cr = cb;
    for (uint32_t x = 0; x < width; x += kSpanPixels) {
      const uint32_t pixels = width - x < kSpanPixels ? width - x : kSpanPixels;
      const size_t from = 3 * static_cast<size_t>(x);
      if (pixels == kSpanPixels) {
        // Ask for the row's bytes a few spans ahead (see the top of the file).
        const size_t ahead = from + kPrefetchSpans * kSpanBytes;
        for (uint32_t i = 0; i < kBandRows; ++i) {
          if (i < rows && ahead < row_bytes) {
            const char* next = reinterpret_cast<const char*>(source_rows[i] + ahead);
            _mm_prefetch(next, _MM_HINT_T0);
            _mm_prefetch(next + 64, _MM_HINT_T0);
            _mm_prefetch(next + 128, _MM_HINT_T0);
          }
          CopyBlock<kSpanBytes>(staged_source + i * kSpanBytes, source_rows[i] + from);
        }
      } else {
        for (uint32_t i = 0; i < kBandRows; ++i) {
          std::memcpy(staged_source + i * kSpanBytes, source_rows[i] + from, 3 * pixels);
        }
      }
      const uint32_t tiles = (pixels + kTilePixels - 1) / kTilePixels;
      for (uint32_t t = 0; t < tiles; ++t) {
        LoadTile(staged_source, static_cast<size_t>(t) * kTileBytes, planes);
        CarryTile(blue, green, red, planes, indices, cb, cg, cr);
        StoreTile(indices, staged_result, static_cast<size_t>(t) * kTilePixels);
      }
      if (pixels == kSpanPixels) {
        for (uint32_t i = 0; i < rows; ++i) {
          CopyBlock<kSpanPixels>(result_rows[i] + x, staged_result + i * kSpanPixels);
        }
      } else {
        for (uint32_t i = 0; i < rows; ++i) std::memcpy(result_rows[i] + x, staged_result + i * kSpanPixels, pixels);
      }
    }
    if (block.padding != 0) {
      for (uint32_t i = 0; i < rows; ++i) std::memset(result_rows[i] + width, 0, block.padding);
    }
  }
}

}  // namespace

bool Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

void CarryRows(const Quantiser& quantiser, const RowBlock& block, uint32_t first, uint32_t count) {
  // The two palettes' shapes get loops of their own size; any other shape
  // of up to eight levels a channel runs with spare bounds.
  const int b = quantiser.blue.levels, g = quantiser.green.levels, r = quantiser.red.levels;
  if (b == 6 && g == 6 && r == 6) {
    CarryRowsWith<6, 6, 6>(quantiser, block, first, count);
  } else if (b == 4 && g == 8 && r == 8) {
    CarryRowsWith<4, 8, 8>(quantiser, block, first, count);
  } else {
    CarryRowsWith<kMaxLevels, kMaxLevels, kMaxLevels>(quantiser, block, first, count);
  }
}

}  // namespace carry_avx2
}  // namespace quantize

#else  // !DUVIZA_ROW_CARRY_AVX2

namespace quantize {
namespace carry_avx2 {

bool Available() { return false; }
void CarryRows(const Quantiser&, const RowBlock&, uint32_t, uint32_t) {}

}  // namespace carry_avx2
}  // namespace quantize

#endif  // DUVIZA_ROW_CARRY_AVX2
