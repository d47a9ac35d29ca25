// How far a result lies from its source, for --stats.
#ifndef TOOL_STATS_H
#define TOOL_STATS_H

#include <stdint.h>

#include <string>

#include "formats/picture.h"

namespace tool {

struct ReductionStats {
  double mean_error = 0;    // mean Euclidean RGB distance, pixel by pixel
  double largest_error = 0;
  uint32_t entries_used = 0;
  uint32_t entries = 0;     // colour-table entries of the result
  // Peak signal-to-noise ratio in dB over the three channels:
  // 10 log10(255² / mean squared channel error); infinite when the result
  // is the source's colours exactly (or has no pixels).  For a picture with
  // alpha, over four channels of premultiplied colour (each channel
  // c × alpha / 255, rounded, and alpha): what a pixel shows, so clear
  // pixels agree whatever their colour; the errors above likewise.
  double psnr = 0;
};

ReductionStats CompareResult(const formats::TruePicture& source, const formats::IndexedPicture& result);

// "mean error 7.431, largest error 44.699, 197 of 256 palette entries used,
// PSNR 31.25 dB" ("PSNR inf dB" for an exact result).
std::string FormatStats(const ReductionStats& stats);

}  // namespace tool

#endif  // TOOL_STATS_H
