#include "tool/quality_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tool/errors.h"
#include "tool/stats.h"

namespace tool {

namespace {

// The calibration (bench/quality_scale.sh): the PSNR of the result at the
// most colours, and the two k there.  Below the first row and above the
// last the end rows hold.
struct ScaleRow {
  double psnr_at_most;
  double result_k;
  double search_k;
};
const ScaleRow kScaleRows[] = {
    {37.5, 0.46, 0.70},  // grainy photographs
    {40.0, 0.38, 0.50},  // smoother photographs
    {45.0, 0.75, 1.40},  // drawings, soft-edged icons
    {55.0, 1.50, 3.50},  // screenshots, charts, icons
    {60.0, 2.50, 5.00},  // flat graphics
};

double MeanSquaredError(double psnr) {
  if (!(psnr < 1e300)) return 0;  // an exact result
  return 255.0 * 255.0 / std::pow(10.0, psnr / 10);
}

// The requests of one search as one progress: request k of at most
// `requests` fills its share of the bar.
struct SearchProgress {
  ProgressState* state;
  unsigned request = 0;
  unsigned requests = 1;
};

bool ReportSearch(void* context, unsigned percent) {
  SearchProgress* search = static_cast<SearchProgress*>(context);
  // Request 2 of 9 at 50% gives (200 + 50) / 9 = 27. Clamping `percent` keeps the last request
  // from passing 100.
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

double ErrorAtQuality(double q) {
  if (q <= 0) return HUGE_VAL;
  if (q >= 100) return 0;
  const double low_end = std::max(0.0, 0.016 / (0.001 + q) - 0.001);
  return (low_end + 2.5 / std::pow(210.0 + q, 1.2) * (100.1 - q) / 100.0) * 65536.0 / 6.0;
}

double QualityOfError(double error) {
  if (!(error > 0)) return 100;
  if (error >= ErrorAtQuality(1e-9)) return 0;
  // E falls strictly from 0 to 100: a bisection to well below the 0.1 shown.
  double low = 0, high = 100;
  for (int i = 0; i < 40; ++i) {
    const double middle = (low + high) / 2;
    (ErrorAtQuality(middle) >= error ? low : high) = middle;
  }
  return (low + high) / 2;
}

QualityScale ScaleForPicture(double psnr_at_most) {
  const size_t rows = sizeof kScaleRows / sizeof kScaleRows[0];
  const ScaleRow& first = kScaleRows[0];
  const ScaleRow& last = kScaleRows[rows - 1];
  if (!(psnr_at_most > first.psnr_at_most)) return QualityScale{first.result_k, first.search_k};
  if (!(psnr_at_most < last.psnr_at_most)) return QualityScale{last.result_k, last.search_k};
  size_t i = 1;
  while (kScaleRows[i].psnr_at_most < psnr_at_most) ++i;
  const ScaleRow& a = kScaleRows[i - 1];
  const ScaleRow& b = kScaleRows[i];
  const double t = (psnr_at_most - a.psnr_at_most) / (b.psnr_at_most - a.psnr_at_most);
  auto between = [t](double x, double y) { return std::exp(std::log(x) + t * (std::log(y) - std::log(x))); };
  return QualityScale{between(a.result_k, b.result_k), between(a.search_k, b.search_k)};
}

double QualityOfPsnr(double psnr, double k) { return QualityOfError(k * MeanSquaredError(psnr)); }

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
  // The PSNR of each request's result; its bytes stay the answer if its
  // count wins.
  auto psnr_at = [&](uint16_t colours, formats::ByteBuffer* bytes, double* psnr) -> uint16_t {
    Reduction trial = reduction;
    trial.colours = colours;
    const uint16_t status = Reduce(source, trial, ReportSearch, &search, bytes);
    ++search.request;
    if (status != 0) return status;
    formats::ByteBuffer copy(bytes->size());
    std::copy(bytes->data(), bytes->data() + bytes->size(), copy.data());
    *psnr = CompareResult(source, formats::IndexedPicture(std::move(copy), "the library's result")).psnr;
    return 0;
  };

  formats::ByteBuffer best;
  double psnr = 0;
  uint16_t status = psnr_at(reduction.colours, &best, &psnr);
  if (status != 0) return status;
  const QualityScale scale = ScaleForPicture(psnr);
  const double quality = QualityOfPsnr(psnr, scale.result);
  if (quality < range.min) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "not written: %u colours reach quality %.1f only, below the %d asked for (--quality %d-%d)",
                  static_cast<unsigned>(reduction.colours), quality, range.min, range.min, range.max);
    throw formats::ToolError(formats::kExitQualityTooLow, name + ": " + text);
  }
  const double target = ErrorAtQuality(range.max);
  if (scale.search * MeanSquaredError(psnr) <= target) {
    // The fewest colours in [low, high] that reach MAX; `high` always does.
    uint16_t low = 2, high = reduction.colours;
    while (low < high) {
      const uint16_t middle = static_cast<uint16_t>((low + high) / 2);
      formats::ByteBuffer bytes;
      status = psnr_at(middle, &bytes, &psnr);
      if (status != 0) return status;
      if (scale.search * MeanSquaredError(psnr) <= target) {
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
