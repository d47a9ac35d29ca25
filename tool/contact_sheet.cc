/*
 * Builds the sheet in two passes over the rows, one that measures and one that draws. SheetSize
 * adds up what the measuring helpers give, and LayOutSheet takes its canvas size from there and
 * then steps through the rows with the same helpers, so a change to the spacing in one must be
 * made in the other or the row copies leave the canvas. ToTrue and OverCheckerboard each work on a
 * single picture, apart from the layout. LayOutSheet copies colour bytes and no alpha, so
 * transparency shows on the sheet only if it was composited beforehand.
 */
#include "tool/contact_sheet.h"

#include <vector>

#include "formats/pixel_convert.h"
#include <algorithm>
#include <cstring>

#include "tool/tiny_font.h"

namespace tool {

namespace {

constexpr int kScale = 2;                   // font pixels are 2 × 2
constexpr int kMargin = 16;                 // around the sheet
constexpr int kGap = 16;                    // between cells and rows
constexpr int kLineHeight = (kGlyphHeight + 3) * kScale;
constexpr formats::Rgb kPaper{232, 232, 232};
constexpr formats::Rgb kInk{24, 24, 24};

// Even a cell without label lines gets the 4 pixels (kScale * 2) that part label and picture.
uint64_t LabelHeight(const SheetCell& cell) { return cell.label.size() * kLineHeight + kScale * 2; }

uint64_t CellWidth(const SheetCell& cell) {
  uint64_t width = cell.picture.width();
  for (const std::string& line : cell.label)
    width = std::max<uint64_t>(width, static_cast<uint64_t>(TextWidth(line, kScale)));
  return width;
}

// Each picture starts under its own label, so label and picture are added per cell before the
// largest is taken. An empty row has height 0.
uint64_t RowHeight(const SheetRow& row) {
  uint64_t height = 0;
  for (const SheetCell& cell : row) height = std::max(height, LabelHeight(cell) + cell.picture.height());
  return height;
}

// Cells with the same place in their rows share a column, as wide as the
// widest of them, so that one method's results line up down the sheet.
std::vector<uint64_t> ColumnWidths(const std::vector<SheetRow>& rows) {
  std::vector<uint64_t> widths;
  for (const SheetRow& row : rows) {
    // Rows may differ in length; a short row leaves the columns past its end alone.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], CellWidth(row[i]));
  }
  return widths;
}

}  // namespace

void SheetSize(const std::vector<SheetRow>& rows, uint64_t* width, uint64_t* height) {
  const std::vector<uint64_t> columns = ColumnWidths(rows);
  *width = 2 * kMargin;
  *height = 2 * kMargin;
  for (uint64_t column : columns) *width += column + kGap;
  for (const SheetRow& row : rows) *height += RowHeight(row) + kGap;
  // The loop counted a gap after the last column too. Columns of 100 and 50 give 32 + 116 + 66 -
  // 16 = 198, which is 16 + 100 + 16 + 50 + 16.
  if (!columns.empty()) *width -= kGap;
  if (!rows.empty()) *height -= kGap;
}

formats::TruePicture LayOutSheet(const std::vector<SheetRow>& rows) {
  const std::vector<uint64_t> columns = ColumnWidths(rows);
  uint64_t width = 0, height = 0;
  SheetSize(rows, &width, &height);
  formats::TruePicture sheet(static_cast<uint32_t>(width), static_cast<uint32_t>(height), kPaper);
  int top = kMargin;
  for (const SheetRow& row : rows) {
    int left = kMargin;
    for (size_t c = 0; c < row.size(); ++c) {
      const SheetCell& cell = row[c];
      for (size_t i = 0; i < cell.label.size(); ++i)
        DrawText(&sheet, left, top + static_cast<int>(i) * kLineHeight, cell.label[i], kInk, kScale);
      const uint32_t picture_top = static_cast<uint32_t>(top + static_cast<int>(LabelHeight(cell)));
      for (uint32_t y = 0; y < cell.picture.height(); ++y)
        std::memcpy(sheet.Row(picture_top + y) + 3 * static_cast<size_t>(left), cell.picture.Row(y),
                    3 * static_cast<size_t>(cell.picture.width()));
      // Steps by the column's width, not the cell's, to keep the columns aligned.
      left += static_cast<int>(columns[c]) + kGap;
    }
    top += static_cast<int>(RowHeight(row)) + kGap;
  }
  return sheet;
}

formats::TruePicture ToTrue(const formats::IndexedPicture& picture) {
  formats::TruePicture out(picture.width(), picture.height());
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) out.Set(x, y, picture.ColorAt(x, y));
  if (picture.has_alpha()) {
    std::vector<uint8_t> plane(static_cast<size_t>(picture.width()) * picture.height());
    for (uint32_t y = 0; y < picture.height(); ++y)
      for (uint32_t x = 0; x < picture.width(); ++x)
        plane[static_cast<size_t>(y) * picture.width() + x] = picture.AlphaOf(picture.Index(x, y));
    out.SetAlphaPlane(std::move(plane));
  }
  return out;
}

void OverCheckerboard(formats::TruePicture* picture) {
  if (!picture->has_alpha()) return;
  constexpr uint32_t kSquare = 8;
  const formats::Rgb light{255, 255, 255}, dark{204, 204, 204};
  for (uint32_t y = 0; y < picture->height(); ++y)
    for (uint32_t x = 0; x < picture->width(); ++x) {
      // Squares alternate both ways: pixel (8, 0) gives 1 and is dark, (8, 8) gives 2 and is
      // light.
      const formats::Rgb back = (x / kSquare + y / kSquare) % 2 == 0 ? light : dark;
      const formats::Rgb c = picture->At(x, y);
      const uint32_t a = picture->Alpha(x, y);
      picture->Set(x, y, formats::Rgb{formats::Composite(c.red, a, back.red), formats::Composite(c.green, a, back.green),
                             formats::Composite(c.blue, a, back.blue)});
    }
  // The colours now contain the background, so alpha kept here could be applied twice.
  picture->SetAlphaPlane({});
}

}  // namespace tool
