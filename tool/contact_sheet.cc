#include "tool/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "tool/tiny_font.h"

namespace tool {

namespace {

constexpr int kScale = 2;                   // font pixels are 2 × 2
constexpr int kMargin = 16;                 // around the sheet
constexpr int kGap = 16;                    // between cells and rows
constexpr int kLineHeight = (kGlyphHeight + 3) * kScale;
constexpr Rgb kPaper{232, 232, 232};
constexpr Rgb kInk{24, 24, 24};

int LabelHeight(const SheetCell& cell) {
  return static_cast<int>(cell.label.size()) * kLineHeight + kScale * 2;
}

int CellWidth(const SheetCell& cell) {
  int width = static_cast<int>(cell.picture.width());
  for (const std::string& line : cell.label) width = std::max(width, TextWidth(line, kScale));
  return width;
}

int RowHeight(const SheetRow& row) {
  int height = 0;
  for (const SheetCell& cell : row)
    height = std::max(height, LabelHeight(cell) + static_cast<int>(cell.picture.height()));
  return height;
}

// Cells with the same place in their rows share a column, as wide as the
// widest of them, so that one method's results line up down the sheet.
std::vector<int> ColumnWidths(const std::vector<SheetRow>& rows) {
  std::vector<int> widths;
  for (const SheetRow& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], CellWidth(row[i]));
  }
  return widths;
}

}  // namespace

TruePicture LayOutSheet(const std::vector<SheetRow>& rows) {
  const std::vector<int> columns = ColumnWidths(rows);
  int width = 2 * kMargin, height = 2 * kMargin;
  for (int column : columns) width += column + kGap;
  for (const SheetRow& row : rows) height += RowHeight(row) + kGap;
  if (!columns.empty()) width -= kGap;
  if (!rows.empty()) height -= kGap;
  TruePicture sheet(static_cast<uint32_t>(width), static_cast<uint32_t>(height), kPaper);
  int top = kMargin;
  for (const SheetRow& row : rows) {
    int left = kMargin;
    for (size_t c = 0; c < row.size(); ++c) {
      const SheetCell& cell = row[c];
      for (size_t i = 0; i < cell.label.size(); ++i)
        DrawText(&sheet, left, top + static_cast<int>(i) * kLineHeight, cell.label[i], kInk, kScale);
      const uint32_t picture_top = static_cast<uint32_t>(top + LabelHeight(cell));
      for (uint32_t y = 0; y < cell.picture.height(); ++y)
        std::memcpy(sheet.Row(picture_top + y) + 3 * static_cast<size_t>(left), cell.picture.Row(y),
                    3 * static_cast<size_t>(cell.picture.width()));
      left += columns[c] + kGap;
    }
    top += RowHeight(row) + kGap;
  }
  return sheet;
}

TruePicture ToTrue(const IndexedPicture& picture) {
  TruePicture out(picture.width(), picture.height());
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) out.Set(x, y, picture.ColorAt(x, y));
  return out;
}

}  // namespace tool
