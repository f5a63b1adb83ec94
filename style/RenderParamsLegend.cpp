// The legend of a style table laid out as a grid: which entries it lists,
// how many groups of item columns and rows, the cells' content, the column
// widths and row heights.
#include "style/RenderParams.h"
#include <algorithm>

#include "style/StyleEntryImages.h"

namespace {

// Chooses the legend's entries and lays them out as a grid of cells. LayoutPalette filters the
// palette id list through the switches in m_PaletteWindow, then works out groups, rows, column
// widths and row heights. PaletteCellLayout maps a cell back to its item by the same FillOrder
// rule, so the two have to change together. The window getter and setter keep the legend's
// rectangle and zoom in that same m_PaletteWindow.
template <class T>
bool IsCatchAll(const T* e) {
  return e->Range0 == kRenderKeyFirst && e->Range1 == kRenderKeyLast;
}

// Columns per item: the symbol, then a caption and a key range when shown.
int ColumnsPerItem(const PaletteWindow& w) { return 1 + (w.Caption ? 1 : 0) + (w.Range ? 1 : 0); }

}  // namespace

// Returns 0 with the outputs untouched when the window's Size is not the expected one. On success
// items holds positions in the palette id list, not table indexes.
int RenderParams::LayoutPalette(std::vector<int>& items, int& columns, int& rows, std::vector<int>& rowHeights,
                                int flags) {
  PaletteWindow w = m_PaletteWindow;
  if (w.Size != kPaletteWindowSize) return 0;
  // Flags 1 lists only entries with a use count of at least 1, flags 3 lists unused ones too. Both
  // leave out arrows and text boxes.
  const bool usedOnly = (flags & 1) && !(flags & 2);
  const bool noArrows = (flags & 1) != 0;
  items.clear();
  for (int pos = 0; pos < GetPaletteIdCount(); ++pos) {
    void* entry = EntryFromPaletteId(pos);
    if (!entry) continue;
    const int index = GetDefaultPaletteId(pos) & kPaletteIdIndexMask;
    bool listed = false;
    switch (GetPaletteIdKind(pos)) {
      case kPaletteIdPen: {
        const auto* e = static_cast<_ARCPEN*>(entry);
        listed = w.ArcPen && !(w.HideDefPen && IsCatchAll(e)) &&
                 !(w.HideNullPen && (e->Style & kPenStyleMask) == kPenNull) &&
                 !(usedOnly && m_ArcPens[index].UseCount.load(std::memory_order_relaxed) < 1);
        break;
      }
      case kPaletteIdBrush: {
        const auto* e = static_cast<_POLBRUSH*>(entry);
        listed = w.PolBrush && !(w.HideDefBrush && IsCatchAll(e)) &&
                 !(w.HideNullBrush && e->Pattern == kPatternHollow) &&
                 !(usedOnly && m_PolBrushes[index].UseCount.load(std::memory_order_relaxed) < 1);
        break;
      }
      case kPaletteIdPntPat: {
        const auto* e = static_cast<_PNTPAT*>(entry);
        listed = w.PntPat && !(w.HideDefPat && IsCatchAll(e)) && !(w.HideNullPat && PntPatImageKind(e) == 0) &&
                 !(usedOnly && m_PntPats[index].UseCount.load(std::memory_order_relaxed) < 1);
        break;
      }
      case kPaletteIdArrow:
      case kPaletteIdTextBox: {
        const auto* e = static_cast<_PNTPAT*>(entry);
        const int32_t shown = GetPaletteIdKind(pos) == kPaletteIdArrow ? w.ArcArrow : w.TextBox;
        listed = shown && !noArrows && !(w.HideDefPat && IsCatchAll(e)) && !(w.HideNullPat && PntPatImageKind(e) == 0);
        break;
      }
      default:
        break;
    }
    if (listed) items.push_back(pos);
  }

  const int n = static_cast<int>(items.size());
  const int g = ColumnsPerItem(w);
  int groups = 1;
  int r = -1;
  // With 10 items, FillOrder 2 and Retsu 4 give 4 rows and (10 - 1) / 4 + 1 = 3 groups. FillOrder
  // 1 and Dan 3 give 3 groups and, further down, 4 rows. Otherwise there is one group with a row
  // per item.
  if (n > 0 && w.FillOrder == 2 && w.Retsu > 0) {
    r = std::min(w.Retsu, n);
    groups = std::max(1, (n - 1) / r + 1);
  } else if (n > 0 && w.FillOrder == 1 && w.Dan > 0) {
    groups = std::max(1, std::min(w.Dan, n));
  }
  columns = g * groups;
  if (r < 0) r = n > 0 ? (n - 1) / groups + 1 : 0;
  rows = r;
  // The results are stored back, so the next layout starts from these numbers.
  w.Dan = groups;
  w.Retsu = w.FillOrder == 2 ? r : 0;
  SetPaletteWindow(w);

  const int h = w.Font.lfHeight < 0 ? -w.Font.lfHeight : w.Font.lfHeight;
  std::vector<int32_t> widths;
  for (int c = 0; c < columns; ++c) {
    int kind = 0;
    PaletteCellLayout(c, 0, items, columns, rows, nullptr, &kind);
    widths.push_back(kind == 0 ? 6 * h : 12 * h);
  }
  SetColumnWidths(widths);

  rowHeights.clear();
  for (int row = 0; row < rows; ++row) {
    int height = 0;
    // One step per group is enough, since all columns of a group show the same item. Cells past
    // the last item are skipped.
    for (int c = 0; c < columns; c += g) {
      int pos = 0;
      if (!PaletteCellLayout(c, row, items, columns, rows, &pos, nullptr)) continue;
      height = std::max(height, GetPaletteIdKind(pos) == kPaletteIdPen ? 2 * h : 3 * h);
    }
    rowHeights.push_back(height);
  }
  return 1;
}

// The kind is 0 for the symbol, 1 for the caption, 2 for the range. It is set even when the cell
// has no item and 0 is returned, so column widths can be found for an empty legend.
int RenderParams::PaletteCellLayout(int column, int row, const std::vector<int>& items, int columns, int rows,
                                    int* pos, int* kind) const {
  const PaletteWindow& w = m_PaletteWindow;
  const int g = ColumnsPerItem(w);
  if (column < 0 || row < 0) return 0;
  if (kind) {
    if (w.Caption && w.Range)
      *kind = column % 3;
    else if (w.Caption)
      *kind = column % 2;
    else if (w.Range)
      *kind = 2 * (column % 2);
    else
      *kind = 0;
  }
  // With 4 rows, 9 columns and 3 columns per item, column 7 of row 1 is item 1 + 4 * 2 = 9 going
  // down, or (7 + 9) / 3 = 5 going across.
  const int64_t k = w.FillOrder == 2 ? row + static_cast<int64_t>(rows) * (column / g)
                                     : (column + static_cast<int64_t>(row) * columns) / g;
  if (k < 0 || k >= static_cast<int64_t>(items.size())) return 0;
  if (pos) *pos = items[static_cast<size_t>(k)];
  return 1;
}

// Returns 0 and writes nothing unless the position is non-negative and the size positive. Null
// pointers are allowed for values the caller does not need.
int RenderParams::GetLegendWindow(int* x, int* y, int* width, int* height, int* zoom) const {
  const PaletteWindow& w = m_PaletteWindow;
  if (w.X < 0 || w.Y < 0 || w.Width <= 0 || w.Height <= 0) return 0;
  if (x) *x = w.X;
  if (y) *y = w.Y;
  if (width) *width = w.Width;
  if (height) *height = w.Height;
  if (zoom) *zoom = w.Zoom;
  return 1;
}

void RenderParams::SetLegendWindow(int x, int y, int width, int height, int zoom) {
  m_PaletteWindow.X = x;
  m_PaletteWindow.Y = y;
  m_PaletteWindow.Width = width;
  m_PaletteWindow.Height = height;
  m_PaletteWindow.Zoom = zoom;
}
