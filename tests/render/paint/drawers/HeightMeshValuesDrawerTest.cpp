// Elevation cell labels (codes 1991 and 1992): the texts of a cell by value
// and label byte, the squares at the cell centres, and the least device
// size per labelled cell.
#include <gtest/gtest.h>

#include <memory>

#include "../PaintFixture.h"
#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/HMeshPaintKit.h"
#include "render/paint/drawers/HeightMeshDrawer.h"
#include "render/paint/drawers/HeightMeshValuesDrawer.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSquare = 0x800080;

// A picture of `px` square pixels over the map (0, 0)-(100, 100), and a
// mesh of n x n cells over that square whose cell (1, 1) is water.
struct LabelScene {
  int px;
  PaintPicture picture;
  PaintProject project{1};
  KvtPaint painter;
  KvtHMeshMgr* mgr = new KvtHMeshMgr;
  PaintDispMode mode;

  LabelScene(int n, int pixels, uint8_t labelByte, bool table) : px(pixels), picture(pixels, pixels) {
    HxConfSetTarget(u"@None");
    std::vector<float> heights(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = 12.5f;
    heights[static_cast<size_t>(n) + 1] = -99999;  // water
    KvtDb* db = nullptr;
    if (table) {
      db = new KvtDb;
      db->AddFieldNamed(0, u"name", 0, 16);
      db->SetRecordCount(n * n);
      for (int r = 1; r <= n * n; ++r) db->SetText(0, r, r == n + 2 ? u"pond" : u"land");
    }
    auto* mesh = new KvtHMesh;
    EXPECT_TRUE(mesh->Create(1, _FRECT(0, 0, 100, 100), 0.01, 1, heights.data(), n, n, db));
    AddZone9Mesh(*project.layers[0], *mgr, mesh);
    project.project.SetHMeshMgr(mgr);
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, pixels, pixels);
    EXPECT_TRUE(painter.Attach(picture.Canvas(), &project.project, &view, &device, &device, 0.0, 96, 25000));
    mode.HMeshLabelMask = labelByte;
    painter.SetDispMode(&mode);
    painter.UpdateTransform();
    painter.BeginLayer(project.layers[0]);
    RegisterHeightMeshDrawers(painter.Drawers());
  }
  void Draw() { painter.RunDrawer(PaintOp::kHeightMeshValues); }
  // The device centre of cell (col, row), row 0 the southern row.
  POINT Centre(int n, int col, int row) const {
    const double c = static_cast<double>(px) / n;
    return POINT{static_cast<int>((col + 0.5) * c), static_cast<int>(px - (row + 0.5) * c)};
  }
  int InkIn(int x1, int y1, int x2, int y2) const {
    int ink = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) ink += picture.Pixel(x, y) != kWhite;
    return ink;
  }
};

}  // namespace

TEST(HeightMeshValues, TheLabelByteSelectsFieldsFromBitOne) {
  EXPECT_TRUE(HeightMeshLabelFields(1).empty());
  EXPECT_EQ(HeightMeshLabelFields(3), std::vector<int>({0}));
  EXPECT_EQ(HeightMeshLabelFields(0x0D), std::vector<int>({1, 2}));
  EXPECT_EQ(HeightMeshLabelFields(0xFF), std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
}

TEST(HeightMeshValues, CellTextsByValue) {
  const struct {
    int32_t value;
    bool table;
    const char16_t* text;
  } cases[] = {
      {1230, true, u"12.30"},        {1230, false, u"12.30"},    {-5, true, u"-0.05"},
      {kHMeshAbsent, true, u"none"}, {kHMeshNoData, true, u"water"},
      {kHMeshAbsent, false, u""},    {kHMeshNoData, false, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(HeightMeshValueText(c.value, 0.01, c.table), c.text) << c.value;
}

TEST(HeightMeshValues, RecordTextsFieldZeroAsIntegerOrTheSelectedFields) {
  KvtDb db;
  db.AddFieldNamed(1, u"code", 0, 16);
  db.AddFieldNamed(0, u"name", 0, 16);
  db.SetRecordCount(2);
  db.SetText(0, 2, u"42");
  db.SetText(1, 2, u"pond");
  EXPECT_EQ(HeightMeshRecordText(db, 2, {}), u"[42]");
  EXPECT_EQ(HeightMeshRecordText(db, 2, {0, 1}), u"[42][pond]");
  EXPECT_EQ(HeightMeshRecordText(db, 2, {1}), u"[pond]");
}

TEST(HeightMeshValues, SquaresSitAtTheCellCentres) {
  LabelScene s(4, 200, 1, false);
  s.Draw();
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const POINT c = s.Centre(4, col, row);
      EXPECT_EQ(s.picture.Pixel(c.x, c.y), kSquare) << col << "," << row;
      // Rectangle (x - 2, y - 2)-(x + 3, y + 3) without a pen fills up to x + 1.
      EXPECT_EQ(s.picture.Pixel(c.x - 2, c.y - 2), kSquare);
      EXPECT_EQ(s.picture.Pixel(c.x + 1, c.y + 1), kSquare);
      EXPECT_EQ(s.picture.Pixel(c.x + 2, c.y), kWhite);
      EXPECT_EQ(s.picture.Pixel(c.x - 3, c.y), kWhite);
    }
  // Heights under the squares of cells with a value.
  const POINT land = s.Centre(4, 0, 0);
  EXPECT_GT(s.InkIn(land.x - 20, land.y + 4, land.x + 20, land.y + 20), 0);
}

TEST(HeightMeshValues, AWaterCellShowsWaterAndItsFieldOnlyWithATable) {
  const POINT water = LabelScene(4, 200, 1, false).Centre(4, 1, 1);
  {
    LabelScene s(4, 200, 1, true);  // label byte 1: the square alone
    s.Draw();
    EXPECT_EQ(s.picture.Pixel(water.x, water.y), kSquare);
    EXPECT_EQ(s.InkIn(water.x - 20, water.y + 4, water.x + 20, water.y + 20), 0);
    EXPECT_EQ(s.InkIn(water.x - 20, water.y - 20, water.x + 20, water.y - 3), 0);
  }
  {
    LabelScene s(4, 200, 3, true);  // "water" below, "[pond]" above
    s.Draw();
    EXPECT_EQ(s.picture.Pixel(water.x, water.y), kSquare);
    EXPECT_GT(s.InkIn(water.x - 20, water.y + 4, water.x + 20, water.y + 20), 0);
    EXPECT_GT(s.InkIn(water.x - 25, water.y - 20, water.x + 25, water.y - 3), 0);
  }
}

// Squares, heights, "water" and the table's fields keep their picture.
TEST(HeightMeshValues, SquaresHeightsAndFieldsKeepTheirPicture) {
  LabelScene s(4, 200, 3, true);
  s.Draw();
  EXPECT_GT(s.InkIn(0, 0, 200, 200), 0);
  cairo_surface_t* surface = s.picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "height-mesh-values", surface);
  s.picture.bm->UnlockSurface(surface);
}

TEST(HeightMeshValues, AtMostWidthOverTextPxCellsAcross) {
  // 700 pixels and HMeshTextPX 35: at most 20 cells of the buffer range
  // across, which takes in the cells a view of 19 cells' width touches
  // (one more than fit); a view 20 cells wide has 21 and is not labelled.
  {
    LabelScene s(19, 700, 1, false);
    ASSERT_EQ(s.painter.m_nHMeshTextPX, 35);
    _FRECT r(0, 0, 100, 100);
    int cols = 0, rows = 0;
    ASSERT_TRUE(s.mgr->GetBufferRange(&r, 0, &cols, &rows));
    EXPECT_EQ(cols, 20);
    s.Draw();
    EXPECT_EQ(s.picture.Pixel(s.Centre(19, 0, 0).x, s.Centre(19, 0, 0).y), kSquare);
  }
  {
    LabelScene s(20, 700, 1, false);
    s.Draw();
    EXPECT_EQ(s.InkIn(0, 0, 700, 700), 0);
  }
}

TEST(HeightMeshValues, LabelByteZeroDrawsNothing) {
  LabelScene s(4, 200, 0, false);
  s.Draw();
  EXPECT_EQ(s.InkIn(0, 0, 200, 200), 0);
}
