#include "quantize/row_carry.h"

#include <cstring>

namespace quantize {

CarryTable MakeCarryTable(const int* lower_bound, const int* components,
                          int levels, int weight) {
  CarryTable table{};
  for (int i = 0; i < CarryTable::kSize; ++i) {
    int sum = i + CarryTable::kLowestSum;
    int level = 0;
    while (level + 1 < levels && sum >= lower_bound[level + 1]) ++level;
    table.entry[i] = static_cast<uint32_t>(components[level]) << 16 |
                     static_cast<uint32_t>(weight * level);
  }
  return table;
}

namespace {

struct RowPlan {
  const BYTE* source;
  BYTE* result;
  uint32_t source_stride;
  uint32_t result_stride;
  uint32_t width;
  uint32_t padding;
  const uint32_t* blue;
  const uint32_t* green;
  const uint32_t* red;
};

// Quantises kRows consecutive rows side by side, starting at `row`.
template <int kRows>
void CarryRows(const RowPlan& plan, uint32_t row) {
  const BYTE* source[kRows];
  BYTE* result[kRows];
  int32_t blue[kRows], green[kRows], red[kRows];
  for (int k = 0; k < kRows; ++k) {
    source[k] = plan.source + static_cast<size_t>(row + k) * plan.source_stride;
    result[k] = plan.result + static_cast<size_t>(row + k) * plan.result_stride;
    blue[k] = green[k] = red[k] = 0;
  }
  for (uint32_t x = 0; x < plan.width; ++x) {
    for (int k = 0; k < kRows; ++k) {
      const BYTE* pixel = source[k] + 3 * static_cast<size_t>(x);
      blue[k] += pixel[0];
      green[k] += pixel[1];
      red[k] += pixel[2];
      uint32_t b = plan.blue[blue[k]];
      uint32_t g = plan.green[green[k]];
      uint32_t r = plan.red[red[k]];
      result[k][x] = static_cast<BYTE>(b + g + r);
      blue[k] -= static_cast<int32_t>(b >> 16);
      green[k] -= static_cast<int32_t>(g >> 16);
      red[k] -= static_cast<int32_t>(r >> 16);
    }
  }
  if (plan.padding != 0)
    for (int k = 0; k < kRows; ++k) std::memset(result[k] + plan.width, 0, plan.padding);
}

// Rows first..last, four at a time while four remain.
void CarryRowRange(const RowPlan& plan, uint32_t first, uint32_t last) {
  uint32_t row = first;
  for (; row <= last && last - row >= 3; row += 4) CarryRows<4>(plan, row);
  for (; row <= last; ++row) CarryRows<1>(plan, row);
}

}  // namespace

StatusCode RunRowCarry(const ReductGeometry& geometry, const BYTE* source_pixels,
                       BYTE* result_pixels, const CarryTable& blue,
                       const CarryTable& green, const CarryTable& red,
                       int progress_flag, const ReductCallback* hook) {
  const uint32_t height = GeometryRowCount(geometry);
  if (height == 0) return RDE_OK;

  RowPlan plan;
  plan.source = source_pixels;
  plan.result = result_pixels;
  plan.source_stride = geometry.source_stride;
  plan.width = geometry.source_row_bytes / 3;
  plan.padding = geometry.dest_padding;
  plan.result_stride = plan.width + plan.padding;
  plan.blue = blue.by_sum();
  plan.green = green.by_sum();
  plan.red = red.by_sum();

  ProgressReporter progress(progress_flag, hook);
  if (!progress.active()) {
    CarryRowRange(plan, 0, height - 1);
    return RDE_OK;
  }
  uint32_t row = 0;
  while (row < height) {
    // The first row after which the percentage grows: ⌊100 (r + 1) ÷ h⌋
    // exceeds the last one reported once r + 1 ≥ ⌈(last + 1) h ÷ 100⌉.
    uint64_t due = ((progress.last() + 1ull) * height + 99) / 100;
    uint32_t report_row = due == 0 ? row : static_cast<uint32_t>(due - 1);
    if (report_row < row) report_row = row;
    if (report_row >= height) report_row = height - 1;
    CarryRowRange(plan, row, report_row);
    row = report_row + 1;
    if (progress.Report(ProgressReporter::Percent(row, height))) return RDE_CANCELED;
  }
  return RDE_OK;
}

}  // namespace quantize
