// The cache indices of eight pixels at a time with AVX2 (map_avx2.h).
//
// Eight pixels are 24 bytes.  Two 16-byte loads, at the group's start and
// 8 bytes on, put pixels 0-3 in the low half of a register and pixels 4-7
// (the second load's bytes 4-15) in the high half, reading no byte beyond
// the group; a byte shuffle in each half then spreads them to one 32-bit
// lane each, blue, green, red and a zero byte.  The widening is an and, a
// shift and a 16-entry byte shuffle.  The index is then three masks and
// shifts for the cell and three for the slot, the same layout the scalar
// loop's tables hold.
#include "tova32/map_avx2.h"

namespace tova32 {
namespace map_avx2 {

bool MakeWidening(const uint8_t* widened, Widening* widening) {
  // The kept bits: those that always equal the source's.
  uint8_t keep = 0xFF;
  for (int c = 0; c < 256; ++c) keep &= static_cast<uint8_t>(~(widened[c] ^ c));
  widening->keep = keep;
  for (int h = 0; h < 16; ++h) widening->low[h] = static_cast<uint8_t>(widened[h << 4] & ~keep);
  for (int c = 0; c < 256; ++c) {
    if (((c & keep) | widening->low[c >> 4]) != widened[c]) return false;
  }
  // The spare fourth byte of each lane is 0 and must stay 0.
  return widening->low[0] == 0;
}

}  // namespace map_avx2
}  // namespace tova32

#if TOVA32_MAP_AVX2

#include <immintrin.h>

#define TOVA32_AVX2 __attribute__((target("avx2")))

namespace tova32 {
namespace map_avx2 {

bool Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

TOVA32_AVX2 void CacheIndices(const Widening& widening, const uint8_t* src, int count,
                              uint32_t* out) {
  // Lane k of the low half takes bytes 3k .. 3k + 2 of the first load; of
  // the high half, bytes 4 + 3k .. 6 + 3k of the second.  -1 writes a zero.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const bool widen = widening.keep != 0xFF;
  const __m256i keep = _mm256_set1_epi8(static_cast<char>(widening.keep));
  const __m128i low128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(widening.low));
  const __m256i low = _mm256_broadcastsi128_si256(low128);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i blue_cell = _mm256_set1_epi32(0xFC);
  const __m256i green_cell = _mm256_set1_epi32(0xFC00);
  const __m256i red_cell = _mm256_set1_epi32(0xFC0000);
  const __m256i blue_slot = _mm256_set1_epi32(0x3);
  const __m256i green_slot = _mm256_set1_epi32(0x300);
  const __m256i red_slot = _mm256_set1_epi32(0x30000);
  for (int i = 0; i < count; i += kGroup, src += 3 * kGroup) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    v = _mm256_shuffle_epi8(v, spread);
    if (widen) {
      const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
      v = _mm256_or_si256(_mm256_and_si256(v, keep), _mm256_shuffle_epi8(low, high));
    }
    const __m256i cell = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, blue_cell), 4),
                        _mm256_slli_epi32(_mm256_and_si256(v, green_cell), 2)),
        _mm256_and_si256(v, red_cell));
    const __m256i slot = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(v, blue_slot),
                        _mm256_srli_epi32(_mm256_and_si256(v, green_slot), 6)),
        _mm256_srli_epi32(_mm256_and_si256(v, red_slot), 12));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(cell, slot));
  }
}

// Eight colours per vector: vector v holds red offset v / 2, green offsets
// 2 (v % 2) and 2 (v % 2) + 1 in its low and high halves, and blue offsets 0
// to 3 in each half, which is slot order.  Each candidate costs two
// additions, a compare, a minimum and a blend per vector; a candidate
// replaces the answer only where it is strictly nearer, so the first of
// the nearest stays, as the candidates come in index order.
TOVA32_AVX2 void AnswerCell(const int* red, const int* green, const int* blue,
                            const uint8_t* candidates, int count, int r0, int g0, int b0,
                            uint8_t* answers) {
  const __m256i blue_offset = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
  const __m256i green_offset = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i two = _mm256_set1_epi32(2);
  __m256i best[8], answer[8];
  for (int v = 0; v < 8; ++v) {
    best[v] = _mm256_set1_epi32(0x7FFFFFFF);
    answer[v] = _mm256_setzero_si256();
  }
  for (int i = 0; i < count; ++i) {
    const int e = candidates[i];
    const __m256i index = _mm256_set1_epi32(e);
    const __m256i db = _mm256_sub_epi32(_mm256_set1_epi32(blue[e] - b0), blue_offset);
    const __m256i dg_low = _mm256_sub_epi32(_mm256_set1_epi32(green[e] - g0), green_offset);
    const __m256i dg_high = _mm256_sub_epi32(dg_low, two);
    const __m256i blue_squares = _mm256_mullo_epi32(db, db);
    const __m256i low = _mm256_add_epi32(blue_squares, _mm256_mullo_epi32(dg_low, dg_low));
    const __m256i high = _mm256_add_epi32(blue_squares, _mm256_mullo_epi32(dg_high, dg_high));
    for (int r = 0; r < 4; ++r) {
      const int dr = red[e] - r0 - r;
      const __m256i red_square = _mm256_set1_epi32(dr * dr);
      for (int half = 0; half < 2; ++half) {
        const int v = 2 * r + half;
        const __m256i distance = _mm256_add_epi32(red_square, half ? high : low);
        const __m256i closer = _mm256_cmpgt_epi32(best[v], distance);
        best[v] = _mm256_min_epi32(best[v], distance);
        answer[v] = _mm256_blendv_epi8(answer[v], index, closer);
      }
    }
  }
  // Packing works within 128-bit halves: each 32-bit group of the packed
  // vector is four answers of one vector's half, put back in order by one
  // permutation.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int part = 0; part < 2; ++part) {
    const __m256i* a = answer + 4 * part;
    const __m256i words = _mm256_packus_epi16(_mm256_packus_epi32(a[0], a[1]),
                                              _mm256_packus_epi32(a[2], a[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(answers + 32 * part),
                        _mm256_permutevar8x32_epi32(words, order));
  }
}

}  // namespace map_avx2
}  // namespace tova32

#else

namespace tova32 {
namespace map_avx2 {

bool Available() { return false; }

void CacheIndices(const Widening&, const uint8_t*, int, uint32_t*) {}

void AnswerCell(const int*, const int*, const int*, const uint8_t*, int, int, int, int,
                uint8_t*) {}

}  // namespace map_avx2
}  // namespace tova32

#endif  // TOVA32_MAP_AVX2
