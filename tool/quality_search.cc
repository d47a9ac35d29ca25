#include "tool/quality_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tool/errors.h"
#include "tool/stats.h"

namespace tool {

namespace {

constexpr double kWorstPsnr = 15.0, kBestPsnr = 45.0;

// The requests of one search as one progress: request k of at most
// `requests` fills its share of the bar.
struct SearchProgress {
  ProgressState* state;
  unsigned request = 0;
  unsigned requests = 1;
};

bool ReportSearch(void* context, unsigned percent) {
  SearchProgress* search = static_cast<SearchProgress*>(context);
  const unsigned whole = (search->request * 100 + (percent > 100 ? 100 : percent)) / search->requests;
  return ReportProgress(search->state, whole);
}

int ParseEnd(const std::string& text, const std::string& whole) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits || *end != '\0' || value > 100)
    throw formats::UsageError("--quality takes MIN-MAX, each from 0 to 100 (e.g. 65-80), not \"" + whole + "\"");
  return static_cast<int>(value);
}

}  // namespace

double QualityOfPsnr(double psnr) {
  if (!(psnr < kBestPsnr)) return 100;  // an exact result's infinite PSNR too
  if (psnr <= kWorstPsnr) return 0;
  return (psnr - kWorstPsnr) * 100 / (kBestPsnr - kWorstPsnr);
}

QualityRange ParseQualityRange(const std::string& text) {
  QualityRange range;
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    range.min = 0;
    range.max = ParseEnd(text, text);
  } else {
    const std::string low = text.substr(0, dash), high = text.substr(dash + 1);
    if (low.empty() && high.empty()) ParseEnd("", text);
    range.min = low.empty() ? 0 : ParseEnd(low, text);
    range.max = high.empty() ? 100 : ParseEnd(high, text);
  }
  if (range.min > range.max)
    throw formats::UsageError("--quality " + text + ": MIN is above MAX");
  return range;
}

uint16_t ReduceToQuality(const formats::TruePicture& source, const Reduction& reduction, const QualityRange& range,
                         ProgressState* state, const std::string& name, formats::ByteBuffer* result) {
  // The most requests: the first, then a bisection over 2 ... colours - 1.
  unsigned most = 1;
  for (unsigned span = reduction.colours; span > 1; span = (span + 1) / 2) ++most;
  SearchProgress search{state, 0, most};
  auto quality_at = [&](uint16_t colours, formats::ByteBuffer* bytes, double* quality) -> uint16_t {
    Reduction trial = reduction;
    trial.colours = colours;
    const uint16_t status = Reduce(source, trial, ReportSearch, &search, bytes);
    ++search.request;
    if (status != 0) return status;
    // Compared on a copy: the bytes are the answer if this count wins.
    formats::ByteBuffer copy(bytes->size());
    std::copy(bytes->data(), bytes->data() + bytes->size(), copy.data());
    *quality = QualityOfPsnr(CompareResult(source, formats::IndexedPicture(std::move(copy), "the library's result")).psnr);
    return 0;
  };

  formats::ByteBuffer best;
  double quality = 0;
  uint16_t status = quality_at(reduction.colours, &best, &quality);
  if (status != 0) return status;
  if (quality < range.min) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "not written: %u colours reach quality %.1f only, below the %d asked for (--quality %d-%d)",
                  static_cast<unsigned>(reduction.colours), quality, range.min, range.min, range.max);
    throw formats::ToolError(formats::kExitQualityTooLow, name + ": " + text);
  }
  if (quality >= range.max) {
    // The fewest colours in [low, high] that reach MAX; `high` always does.
    uint16_t low = 2, high = reduction.colours;
    while (low < high) {
      const uint16_t middle = static_cast<uint16_t>((low + high) / 2);
      formats::ByteBuffer bytes;
      status = quality_at(middle, &bytes, &quality);
      if (status != 0) return status;
      if (quality >= range.max) {
        high = middle;
        best = std::move(bytes);
      } else {
        low = static_cast<uint16_t>(middle + 1);
      }
    }
  }
  ReportProgress(state, 100);
  *result = std::move(best);
  return 0;
}

}  // namespace tool
