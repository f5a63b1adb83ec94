// Legend layout: which entries are listed, the grid, cells, widths and heights.
#include <gtest/gtest.h>

#include <algorithm>

#include "style/RenderParams.h"

namespace {

// One key fills both ends of the range, so the entry holds just that key and a test can recognise
// it by Range0 after tables have shifted.
_ARCPEN Pen(int key) {
  _ARCPEN p;
  p.Range0 = p.Range1 = key;
  return p;
}
_POLBRUSH Brush(int key) {
  _POLBRUSH b;
  b.Range0 = b.Range1 = key;
  return b;
}
_PNTPAT Pat(int key) {
  _PNTPAT p;
  p.Range0 = p.Range1 = key;
  return p;
}

// A table of `pens` pens and `others` brushes, with ids in table order.
void Fill(RenderParams& rp, int pens, int others) {
  for (int i = 0; i < pens; ++i) rp.AddArcPenWithId(Pen(i));
  for (int i = 0; i < others; ++i) rp.AddPolBrushWithId(Brush(i));
}

// Starts from the current block so that the fields not set here keep their values. Size is one of
// them, and LayoutPalette refuses a block whose Size is wrong.
void SetWindow(RenderParams& rp, int fillOrder, int dan, int retsu, int caption = 1, int range = 1) {
  PaletteWindow w = rp.GetPaletteWindowBlock();
  w.FillOrder = fillOrder;
  w.Dan = dan;
  w.Retsu = retsu;
  w.Caption = caption;
  w.Range = range;
  rp.SetPaletteWindow(w);
}

// The item number shown in a cell, -1 for an empty one.
int ItemAt(const RenderParams& rp, int c, int r, const std::vector<int>& items, int cols, int rows) {
  // PaletteCellLayout reports a position in the id list, while the tests count listed items, so
  // the position is looked up in items. The two differ as soon as an entry is left out of the
  // listing.
  int pos = -1;
  if (!rp.PaletteCellLayout(c, r, items, cols, rows, &pos, nullptr)) return -1;
  return static_cast<int>(std::find(items.begin(), items.end(), pos) - items.begin());
}

TEST(RenderParamsLegendTest, SystemPaletteShapedLegend) {
  RenderParams rp;
  // 22 pens and 10 brushes give 32 ids, which the default window lays out as one group of 32 rows
  // with three columns.
  Fill(rp, 22, 10);
  std::vector<int> items, heights;
  int cols = 0, rows = 0;
  ASSERT_EQ(rp.LayoutPalette(items, cols, rows, heights, 0), 1);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(rows, 32);
  std::vector<int32_t> widths;
  rp.GetColumnWidths(widths);
  EXPECT_EQ(widths, (std::vector<int32_t>{72, 144, 144}));
  EXPECT_EQ(heights[0], 24);
  EXPECT_EQ(heights[21], 24);
  // Rows 0 to 21 are pens, so row 22 is the first brush and the first of the taller rows.
  EXPECT_EQ(heights[22], 36);
}

TEST(RenderParamsLegendTest, GroupsAndRowsByFillOrder) {
  struct Case {
    int fillOrder, dan, retsu;
    int cols, rows, dan2, retsu2;
    int item5Column, item5Row;  // symbol column and row of item 5
  } cases[] = {
      {2, 1, 4, 9, 4, 3, 4, 3, 1},  // down first: 4 rows, 3 groups, item 5 in row 1 of group 1
      {1, 3, 1, 9, 4, 3, 0, 6, 1},  // across first: 3 groups, 4 rows, item 5 in row 1 of group 2
      {1, 20, 1, 30, 1, 10, 0, 15, 0},  // more groups asked than items
  };
  // With 10 items and 3 columns per group, down first with 4 rows needs 3 groups, and item 5 falls
  // in group 5 / 4 = 1, row 5 % 4 = 1, column 3. Across first with 3 groups needs 4 rows, and item
  // 5 falls in row 5 / 3 = 1, group 5 % 3 = 2, column 6. Asking for 20 groups is cut to 10, so
  // item 5 starts at column 15.
  for (const Case& c : cases) {
    RenderParams rp;
    Fill(rp, 10, 0);
    SetWindow(rp, c.fillOrder, c.dan, c.retsu);
    std::vector<int> items, heights;
    int cols = 0, rows = 0;
    ASSERT_EQ(rp.LayoutPalette(items, cols, rows, heights, 0), 1);
    EXPECT_EQ(cols, c.cols) << c.fillOrder << "/" << c.dan;
    EXPECT_EQ(rows, c.rows) << c.fillOrder << "/" << c.dan;
    // The layout writes the counts it settled on back into the window block, so a later layout
    // starts from these and not from the values asked for. Across first leaves Retsu at 0.
    EXPECT_EQ(rp.GetPaletteWindowBlock().Dan, c.dan2);
    EXPECT_EQ(rp.GetPaletteWindowBlock().Retsu, c.retsu2);
    EXPECT_EQ(ItemAt(rp, c.item5Column, c.item5Row, items, cols, rows), 5);
  }
}

TEST(RenderParamsLegendTest, CellKindsFollowTheShownColumns) {
  RenderParams rp;
  // With the caption off and the range on, each group has two columns, so four columns make two
  // groups and kind 1 does not occur.
  SetWindow(rp, 1, 1, 1, 0, 1);
  std::vector<int> kinds;
  for (int c = 0; c < 4; ++c) {
    int kind = -1;
    // The kind depends on the column alone: it is reported even with no items and no rows, and the
    // position may be null.
    rp.PaletteCellLayout(c, 0, {}, 4, 0, nullptr, &kind);
    kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<int>{0, 2, 0, 2}));
}

TEST(RenderParamsLegendTest, UsedOnlyListingAndArrows) {
  RenderParams rp;
  Fill(rp, 2, 0);
  rp.AddArcArrowWithId(Pat(1));
  rp.AddTextBoxWithId(Pat(1));
  // Only the pen with key 1 is counted as used. The id list is pen 0, pen 1, arrow, text box at
  // positions 0 to 3.
  rp.AddArcPenUse(1, 0.0, 1);
  std::vector<int> items, heights;
  int cols = 0, rows = 0;
  rp.LayoutPalette(items, cols, rows, heights, 0);
  EXPECT_EQ(items, (std::vector<int>{0, 1, 2, 3}));
  rp.LayoutPalette(items, cols, rows, heights, 1);
  EXPECT_EQ(items, (std::vector<int>{1}));
  // Flag 3 lists both pens although one is unused, so bit 1 lifts the used-only limit for pens but
  // does not bring back the other two kinds.
  rp.LayoutPalette(items, cols, rows, heights, 3);
  EXPECT_EQ(items, (std::vector<int>{0, 1}));  // arrows and text boxes never with bit 0
}

TEST(RenderParamsLegendTest, RemovingAPenShiftsTheLaterPenIds) {
  RenderParams rp;
  Fill(rp, 5, 2);
  // Position 2 is the pen with key 2. Its entry leaves the table too, so pen ids 3 and 4 drop to 2
  // and 3, while the brush ids index another table and stay.
  ASSERT_EQ(rp.RemovePaletteItem(2), 1);
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 0, kPaletteIdPen | 1, kPaletteIdPen | 2,
                                                   kPaletteIdPen | 3, kPaletteIdBrush | 0, kPaletteIdBrush | 1}));
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 2, 0)->Range0, 3);
  rp.AddArcArrowWithId(Pat(1));
  // The last id names the arrow, and an arrow cannot be removed this way.
  EXPECT_EQ(rp.RemovePaletteItem(rp.GetPaletteIdCount() - 1), 0);
}

TEST(RenderParamsLegendTest, IdBeyondItsTableListsNothing) {
  RenderParams rp;
  Fill(rp, 5, 0);
  rp.SetPaletteIds({kPaletteIdPen | 7, kPaletteIdPen | 1});
  std::vector<int> items, heights;
  int cols = 0, rows = 0;
  rp.LayoutPalette(items, cols, rows, heights, 0);
  // Items hold positions in the id list: position 0 names pen 7 of 5 and is skipped, position 1 is
  // kept. The layout leaves the faulty id out and does not rebuild the list.
  EXPECT_EQ(items, (std::vector<int>{1}));
}

TEST(RenderParamsLegendTest, BadBlockSizeTouchesNothing) {
  RenderParams rp;
  Fill(rp, 2, 0);
  PaletteWindow w = rp.GetPaletteWindowBlock();
  w.Size = 100;
  rp.SetPaletteWindow(w);
  // The odd starting values show that a refused layout returns before it writes to its outputs.
  std::vector<int> items{9}, heights;
  int cols = -1, rows = -1;
  EXPECT_EQ(rp.LayoutPalette(items, cols, rows, heights, 0), 0);
  EXPECT_EQ(items, std::vector<int>{9});
  EXPECT_EQ(cols, -1);
}

TEST(RenderParamsLegendTest, MovingIds) {
  RenderParams rp;
  Fill(rp, 4, 0);
  // The target is the position after the move: id 0 ends at position 2, and the two ids it passed
  // move up by one.
  ASSERT_EQ(rp.MovePaletteItem(0, 2), 1);
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 1, kPaletteIdPen | 2, kPaletteIdPen | 0,
                                                   kPaletteIdPen | 3}));
  // Moving past either end, or onto the same position, returns 0.
  EXPECT_EQ(rp.MovePaletteItemUp(0), 0);
  EXPECT_EQ(rp.MovePaletteItemDown(3), 0);
  EXPECT_EQ(rp.MovePaletteItem(1, 1), 0);
}

}  // namespace
