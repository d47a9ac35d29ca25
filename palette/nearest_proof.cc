// The nearest-entry proof (see nearest_proof.h): the clearances of the
// entries, a quadratic pass over the palette once a request.
#include "palette/nearest_proof.h"

namespace palette {

uint8_t WidenChannel(int value, int source_bits) {
  const int top = value >> (8 - source_bits);
  int out = 0;
  for (int shift = 8 - source_bits; shift > -source_bits; shift -= source_bits)
    out |= shift >= 0 ? top << shift : top >> -shift;
  return static_cast<uint8_t>(out);
}

void NearestProof::Init(const EnginePalette& palette, int source_bits) {
  for (int v = 0; v < 256; ++v) widen_[v] = WidenChannel(v, source_bits);
  const int count = palette.count < 1 ? 1 : (palette.count > 256 ? 256 : palette.count);
  // 4 d^2 is at most 4 * 3 * 255^2, below this: a lone entry is always proven.
  constexpr uint32_t kClearOfAll = 0xFFFFFFFFu;
  for (int i = 0; i < 256; ++i) {
    const EngineRgbQuad& q = palette.entries[i < count ? i : 0];
    entries_[i] = Entry{q.blue, q.green, q.red, i < count ? kClearOfAll : 0};
  }
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      const int d0 = entries_[i].blue - entries_[j].blue;
      const int d1 = entries_[i].green - entries_[j].green;
      const int d2 = entries_[i].red - entries_[j].red;
      const uint32_t d = static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
      if (d < entries_[i].clear_sq) entries_[i].clear_sq = d;
      if (d < entries_[j].clear_sq) entries_[j].clear_sq = d;
    }
  }
}

}  // namespace palette
