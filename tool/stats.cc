/*
 * Measures how far an indexed picture lies from its source and words the outcome as one line. A
 * single pass over the pixels gathers sums, a maximum and a flag per palette index, from which the
 * final figures are derived afterwards. The source's dimensions drive that pass, so the result
 * must cover at least the same area.
 */
#include "tool/stats.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace tool {

ReductionStats CompareResult(const formats::TruePicture& source, const formats::IndexedPicture& result) {
  ReductionStats stats;
  stats.entries = static_cast<uint32_t>(result.palette().size());
  std::vector<bool> used(256, false);
  double total = 0;
  uint64_t total_squared = 0;
  uint32_t largest_squared = 0;
  // With alpha both sides are compared premultiplied, alpha the fourth
  // channel: what each pixel shows, whatever lies behind it.
  const bool alpha = source.has_alpha() || result.has_alpha();
  // Adding 127 rounds to nearest: c 100 at alpha 129 gives 13027 / 255 = 51, where plain division
  // would give 50.
  const auto premultiply = [](uint32_t c, uint32_t a) { return static_cast<int>((c * a + 127) / 255); };
  for (uint32_t y = 0; y < source.height(); ++y) {
    const uint8_t* p = source.Row(y);
    for (uint32_t x = 0; x < source.width(); ++x, p += 3) {
      const uint32_t index = result.Index(x, y);
      used[index] = true;
      const formats::Rgb c = result.ColorAt(x, y);
      uint32_t squared;
      if (alpha) {
        const uint32_t sa = source.Alpha(x, y), ra = result.AlphaOf(index);
        const int db = premultiply(p[0], sa) - premultiply(c.blue, ra);
        const int dg = premultiply(p[1], sa) - premultiply(c.green, ra);
        const int dr = premultiply(p[2], sa) - premultiply(c.red, ra);
        const int da = static_cast<int>(sa) - static_cast<int>(ra);
        squared = static_cast<uint32_t>(db * db + dg * dg + dr * dr + da * da);
      } else {
        // Source rows hold blue, green, red in that order.
        const int db = p[0] - c.blue, dg = p[1] - c.green, dr = p[2] - c.red;
        squared = static_cast<uint32_t>(db * db + dg * dg + dr * dr);
      }
      total += std::sqrt(static_cast<double>(squared));
      total_squared += squared;
      if (squared > largest_squared) largest_squared = squared;
    }
  }
  const double pixels = static_cast<double>(source.width()) * source.height();
  stats.mean_error = pixels > 0 ? total / pixels : 0;
  stats.largest_error = std::sqrt(static_cast<double>(largest_squared));
  // The squared sum spans all channels, hence the division by their number: one opaque pixel off
  // by 3 and 4 in two channels has distance 5, mse 25 / 3 and PSNR about 38.92 dB.
  const double mse = pixels > 0 ? static_cast<double>(total_squared) / ((alpha ? 4 : 3) * pixels) : 0;
  stats.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : HUGE_VAL;
  for (uint32_t i = 0; i < stats.entries && i < used.size(); ++i)
    if (used[i]) ++stats.entries_used;
  return stats;
}

std::string FormatStats(const ReductionStats& stats) {
  char psnr[32];
  // Spelled out because printf may write infinity as "inf" or "infinity", depending on the C
  // library.
  if (std::isinf(stats.psnr)) {
    std::snprintf(psnr, sizeof psnr, "inf");
  } else {
    std::snprintf(psnr, sizeof psnr, "%.2f", stats.psnr);
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "mean error %.3f, largest error %.3f, %u of %u palette entries used, PSNR %s dB",
                stats.mean_error, stats.largest_error, stats.entries_used, stats.entries, psnr);
  return text;
}

}  // namespace tool
