#include "quantize/row_carry.h"

#include <cstddef>
#include <cstring>

#include "frame/progress.h"
#include "quantize/row_carry_avx2.h"

namespace quantize {

CarryTable MakeCarryTable(const int* lower_bound, const int* components,
                          int levels, int weight) {
  CarryTable table{};
  for (int i = 0; i < CarryTable::kSize; ++i) {
    int sum = i + CarryTable::kLowestSum;
    int level = 0;
    while (level + 1 < levels && sum >= lower_bound[level + 1]) ++level;
    table.carry[i] = static_cast<int8_t>(sum - components[level]);
    table.share[i] = static_cast<uint8_t>(weight * level);
  }
  return table;
}

namespace {

struct RowPlan {
  const BYTE* source;
  BYTE* result;
  size_t source_stride;
  size_t result_stride;
  uint32_t width;
  uint32_t padding;
  const BYTE* tables;  // a CarryTables, as bytes
  // The vector loop's form of the tables, when it takes them.
  const carry_avx2::Quantiser* vector;
  // Leftover rows that go to the vector loop rather than the scalar one.
  uint32_t vector_rows_from;
  bool vector_used;  // whether the vector loop wrote any row
};

// Where each table lies from the start of a CarryTables, already shifted so
// that the running sum itself is the index.
constexpr size_t kTable = sizeof(CarryTable);
constexpr size_t kShare = offsetof(CarryTable, share);
constexpr ptrdiff_t kBlueCarry = -CarryTable::kLowestSum;
constexpr ptrdiff_t kGreenCarry = kTable - CarryTable::kLowestSum;
constexpr ptrdiff_t kRedCarry = 2 * kTable - CarryTable::kLowestSum;
constexpr ptrdiff_t kBlueShare = kShare - CarryTable::kLowestSum;
constexpr ptrdiff_t kGreenShare = kTable + kShare - CarryTable::kLowestSum;
constexpr ptrdiff_t kRedShare = 2 * kTable + kShare - CarryTable::kLowestSum;

inline int Carry(const BYTE* t, ptrdiff_t table, int sum) {
  return static_cast<int8_t>(t[table + sum]);
}

// The loops copy what they need of `plan` into locals: the result is
// written through a byte pointer, which may alias anything, so fields read
// through `plan` would be reloaded after every store.  All six tables are
// reached from one base pointer, which leaves the registers to the carries.

// One row.
void CarryRow(const RowPlan& plan, uint32_t row) {
  const BYTE* pixel = plan.source + row * plan.source_stride;
  BYTE* out = plan.result + row * plan.result_stride;
  const BYTE* t = plan.tables;
  const uint32_t width = plan.width;
  int blue = 0, green = 0, red = 0;
  for (uint32_t x = 0; x < width; ++x, pixel += 3) {
    const int b = blue + pixel[0], g = green + pixel[1], r = red + pixel[2];
    blue = Carry(t, kBlueCarry, b);
    green = Carry(t, kGreenCarry, g);
    red = Carry(t, kRedCarry, r);
    out[x] = static_cast<BYTE>(t[kBlueShare + b] + t[kGreenShare + g] + t[kRedShare + r]);
  }
  if (plan.padding != 0) std::memset(out + width, 0, plan.padding);
}

// Two rows side by side: their carry chains are independent, so the
// processor works on both at once.
void CarryRowPair(const RowPlan& plan, uint32_t row) {
  const BYTE* p0 = plan.source + row * plan.source_stride;
  const size_t next = plan.source_stride;
  BYTE* out0 = plan.result + row * plan.result_stride;
  BYTE* out1 = out0 + plan.result_stride;
  const BYTE* t = plan.tables;
  const uint32_t width = plan.width;
  int blue0 = 0, green0 = 0, red0 = 0, blue1 = 0, green1 = 0, red1 = 0;
  for (uint32_t x = 0; x < width; ++x, p0 += 3) {
    const int b0 = blue0 + p0[0], g0 = green0 + p0[1], r0 = red0 + p0[2];
    const int b1 = blue1 + p0[next], g1 = green1 + p0[next + 1], r1 = red1 + p0[next + 2];
    blue0 = Carry(t, kBlueCarry, b0);
    green0 = Carry(t, kGreenCarry, g0);
    red0 = Carry(t, kRedCarry, r0);
    blue1 = Carry(t, kBlueCarry, b1);
    green1 = Carry(t, kGreenCarry, g1);
    red1 = Carry(t, kRedCarry, r1);
    out0[x] = static_cast<BYTE>(t[kBlueShare + b0] + t[kGreenShare + g0] + t[kRedShare + r0]);
    out1[x] = static_cast<BYTE>(t[kBlueShare + b1] + t[kGreenShare + g1] + t[kRedShare + r1]);
  }
  if (plan.padding != 0) {
    std::memset(out0 + width, 0, plan.padding);
    std::memset(out1 + width, 0, plan.padding);
  }
}

// Rows first..last with the scalar loop, two at a time while two remain.
void CarryRowRangeScalar(const RowPlan& plan, uint32_t first, uint32_t last) {
  uint32_t row = first;
  for (; row < last; row += 2) CarryRowPair(plan, row);
  if (row == last) CarryRow(plan, row);
}

// Below this many rows a band of the vector loop, which costs about as much
// as a full one, is slower than the scalar loop.  Measured: a band takes as
// long as five scalar rows at 4096 pixels a row, sixteen at 100 pixels.
constexpr uint32_t kVectorRowsFrom = 8;

// Rows first..last: full bands with the vector loop, the rows left over
// with whichever loop is faster for that many.
void CarryRowRange(RowPlan& plan, uint32_t first, uint32_t last) {
  if (plan.vector == nullptr) {
    CarryRowRangeScalar(plan, first, last);
    return;
  }
  const uint32_t count = last - first + 1;
  const uint32_t left = count % carry_avx2::kBandRows;
  const uint32_t vector_rows = left >= plan.vector_rows_from ? count : count - left;
  if (vector_rows != 0) {
    carry_avx2::RowBlock block;
    block.source = plan.source;
    block.source_stride = plan.source_stride;
    block.result = plan.result;
    block.result_stride = plan.result_stride;
    block.width = plan.width;
    block.padding = plan.padding;
    carry_avx2::CarryRows(*plan.vector, block, first, vector_rows);
    plan.vector_used = true;
  }
  if (vector_rows != count) CarryRowRangeScalar(plan, first + vector_rows, last);
}

// Reads a channel's table back as levels: a level is a run of sums with the
// same component (sum - carry) and the same share.  False when the vector
// loop cannot take the channel.
bool ReadLevels(const CarryTable& table, carry_avx2::ChannelLevels* levels) {
  int count = 0;
  int last_component = 0, last_share = 0;
  for (int i = 0; i < CarryTable::kSize; ++i) {
    const int sum = i + CarryTable::kLowestSum;
    const int component = sum - table.carry[i];
    const int share = table.share[i];
    if (i != 0 && component == last_component && share == last_share) continue;
    if (count == carry_avx2::kMaxLevels) return false;
    if (i != 0) {
      // The loop places a sum clamped to [0, 255]; a bound outside
      // [1, 255] would need the sum itself.
      if (sum < 1 || sum > 255) return false;
      levels->lower_bound[count] = static_cast<uint8_t>(sum);
    } else {
      levels->lower_bound[count] = 0;
    }
    levels->component[count] = static_cast<uint8_t>(component);
    levels->share[count] = static_cast<uint8_t>(share);
    last_component = component;
    last_share = share;
    ++count;
  }
  levels->levels = count;
  return true;
}

// Every row, with no reports between.
StatusCode CarryAll(RowPlan& plan, uint32_t height) {
  CarryRowRange(plan, 0, height - 1);
  return RDE_OK;
}

// The rows in groups that end where the percentage grows, each followed by
// its report.
StatusCode CarryWithReports(RowPlan& plan, uint32_t height, ProgressReporter& progress) {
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

}  // namespace

// In the Windows build the hooks' state gets a section of its own, so that a
// test program can find the DLL's copy in the loaded image (row_carry.h).
#if defined(_WIN32)
__attribute__((section(".rcpath")))
#endif
RowCarryPathControl g_row_carry_path_control = {
    {static_cast<int>(RowCarryPath::kAuto)}, {static_cast<int>(RowCarryPath::kScalar)}};

StatusCode RunRowCarry(const ReductGeometry& geometry, const BYTE* source_pixels,
                       BYTE* result_pixels, const CarryTables& tables,
                       const ReductCallback* hook) {
  const uint32_t height = GeometryRowCount(geometry);
  if (height == 0) return RDE_OK;

  RowPlan plan;
  plan.source = source_pixels;
  plan.result = result_pixels;
  plan.source_stride = geometry.source_stride;
  plan.width = geometry.source_row_bytes / 3;
  plan.padding = geometry.dest_padding;
  plan.result_stride = plan.width + plan.padding;
  plan.tables = reinterpret_cast<const BYTE*>(&tables);
  plan.vector = nullptr;
  plan.vector_rows_from = kVectorRowsFrom;
  plan.vector_used = false;

  const RowCarryPath path =
      static_cast<RowCarryPath>(g_row_carry_path_control.forced.load(std::memory_order_relaxed));
  carry_avx2::Quantiser quantiser;
  if (path != RowCarryPath::kScalar && carry_avx2::Available() && ReadLevels(tables.blue, &quantiser.blue) &&
      ReadLevels(tables.green, &quantiser.green) && ReadLevels(tables.red, &quantiser.red)) {
    plan.vector = &quantiser;
    if (path == RowCarryPath::kAvx2) plan.vector_rows_from = 1;
  }
  ProgressReporter progress(hook);
  const StatusCode status = progress.active() ? CarryWithReports(plan, height, progress) : CarryAll(plan, height);
  g_row_carry_path_control.last.store(
      static_cast<int>(plan.vector_used ? RowCarryPath::kAvx2 : RowCarryPath::kScalar),
      std::memory_order_relaxed);
  return status;
}

void SetRowCarryPathForTesting(RowCarryPath path) {
  g_row_carry_path_control.forced.store(static_cast<int>(path), std::memory_order_relaxed);
}

RowCarryPath LastRowCarryPathForTesting() {
  return static_cast<RowCarryPath>(g_row_carry_path_control.last.load(std::memory_order_relaxed));
}

bool RowCarryAvx2Available() { return carry_avx2::Available(); }

CarryTables MakeCarryTables(const RowCarryMethod& method) {
  auto make = [](const ChannelRule& rule) {
    return MakeCarryTable(rule.lower_bound, rule.components, rule.levels, rule.weight);
  };
  return CarryTables{make(method.blue), make(method.green), make(method.red)};
}

StatusCode RunRowCarryMethod(const RowCarryMethod& method, const CarryTables& tables,
                             const ReductRequest& request) {
  method.build_palette(request.color_table);
  return RunRowCarry(request.geometry, request.source_pixels, request.result_pixels, tables,
                     request.hook);
}

}  // namespace quantize
