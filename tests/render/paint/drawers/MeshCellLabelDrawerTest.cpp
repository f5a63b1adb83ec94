// The labels of a layer's mesh cells: the density limits, the cells in
// view labelled with their column and row, the circle of a selected cell
// and the current layer's code 1523.
#include <gtest/gtest.h>

#include <array>

#include "WebPaintFixture.h"
#include "db/KvtDb.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/DrawCode.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "tests/util/GoldenImage.h"
#include "tests/util/PictureDigest.h"
#include "layer/mesh/MeshGrid.h"

namespace mesh_cell_label_test {

TEST(MeshCellLabels, DensityLimits) {
  struct Case {
    double across;
    int down, width, height, px, py, fits;
  } cases[] = {
      {4, 4, 400, 400, 35, 20, 1},  {4, 4, 300, 400, 100, 20, 0}, {3, 4, 300, 400, 100, 20, 1},
      {4, 20, 400, 400, 35, 20, 0}, {4, 19, 400, 400, 35, 20, 1}, {0.5, 4, 400, 400, 35, 20, 0},
      {4, 0, 400, 400, 35, 20, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MeshCellLabelsFit(c.across, c.down, c.width, c.height, c.px, c.py), c.fits)
        << c.across << " " << c.down << " " << c.width << " " << c.px;
}

class MeshLabels : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    std::filesystem::create_directories(root);
    StartUp();
    // 10 x 10 cells of 0.2 degrees over 139..141 by 35..37.
    layer->SetMeshGrid(10, 10);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c) {
        const _MESHCELL cell{c, r};
        LayerMeshSteps::AddCell(*layer, &cell);
      }
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp d;
      d.LDAttrib[0] = 1;  // the cell code
      d.Font.lfHeight = -12;
      d.FontColor = RGB(0, 0, 0);
      layer->SetLayerDisp(KIND_MESH, bk, d);
    }
  }
  // A 400 x 400 picture of 4 x 4 cells (139.4 .. 140.2 by 35.4 .. 36.2),
  // drawn as the dispatch hands on the code: the painter's draw code, the
  // element code and 1 for an ordinary layer, 0 for the current one.
  int Paint(int code, int elementCode = draw_code::Value(DrawCode::kMeshCells), int other = 1) {
    Attach(HxRotRect(139.8, 35.8, 0.8, 0.8), 400, 400, 25000);
    painter.m_nHMeshTextPX = 35;
    PaintDrawArgs args = painter.MakeDrawArgs();
    const BYTE group[8] = {0, 0, 0, 1};
    args.code = code;
    args.elementCode = elementCode;
    args.group = group;
    args.other = other;
    return painter.Drawers().Run(PaintOp::kMeshCellLabels, args);
  }
  // Dark pixels within 8 pixels of a device point.
  int DarkNear(int x, int y, COLORREF exact = 0xFFFFFFFF) const {
    int n = 0;
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 8; ++dx) {
        const COLORREF c = picture->Pixel(x + dx, y + dy);
        if (exact != 0xFFFFFFFF ? c == exact : GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) ++n;
      }
    return n;
  }
};

TEST_F(MeshLabels, CellsInViewAreLabelled) {
  ASSERT_EQ(Paint(draw_code::Value(DrawCode::kMeshCells)), 1);
  // The centres of the 16 cells in view: every 100 pixels from 50.
  for (int y = 50; y < 400; y += 100)
    for (int x = 50; x < 400; x += 100) EXPECT_GT(DarkNear(x, y), 0) << x << " " << y;
  EXPECT_EQ(DarkNear(100, 100), 0);  // a cell corner holds no text
}

TEST_F(MeshLabels, TooDenseOrSwitchedOffWritesNothing) {
  Attach(HxRotRect(139.8, 35.8, 0.8, 0.8), 300, 300, 25000);
  painter.m_nHMeshTextPX = 100;  // 4 cells across 300 pixels are too many
  PaintDrawArgs args = painter.MakeDrawArgs();
  const BYTE on[8] = {0, 0, 0, 1}, off[8] = {};
  args.code = draw_code::Value(DrawCode::kMeshCells), args.group = on, args.other = 1;
  args.elementCode = draw_code::Value(DrawCode::kMeshCells);
  painter.Drawers().Run(PaintOp::kMeshCellLabels, args);
  EXPECT_EQ(DarkNear(37, 37), 0);
  painter.m_nHMeshTextPX = 35;
  args.group = off;
  painter.Drawers().Run(PaintOp::kMeshCellLabels, args);
  EXPECT_EQ(DarkNear(37, 37), 0);
  args.group = on;
  args.elementCode = 522;
  painter.Drawers().Run(PaintOp::kMeshCellLabels, args);
  EXPECT_EQ(DarkNear(37, 37), 0);
}

TEST_F(MeshLabels, OnlyTheElementCodeOfTheCellsDraws) {
  const int cells = draw_code::Value(DrawCode::kMeshCells), current = draw_code::Value(DrawCode::kCurrentMeshCells);
  const int byLayer = draw_code::Value(DrawCode::kLayerByLayer);
  struct Case {
    const char* what;
    int code, elementCode, other;
    bool drawn;
  };
  const Case cases[] = {
      {"523 for an ordinary layer", cells, cells, 1, true},
      {"1523 for the current layer, handed on as 523", current, cells, 0, true},
      {"523 in the layer-by-layer walk", byLayer, cells, 1, true},
      {"523 of the current layer in the layer-by-layer walk", byLayer, cells, 0, true},
      {"1523 in the layer-by-layer walk", byLayer, current, 1, false},
      {"1523 of the current layer in the layer-by-layer walk", byLayer, current, 0, false},
  };
  for (const Case& c : cases) {
    Paint(c.code, c.elementCode, c.other);
    EXPECT_EQ(DarkNear(150, 250) > 0, c.drawn) << c.what;
  }
}

// The code and the label fields of the cell's row, read through the row its
// feature carries; without a table only the code.
TEST_F(MeshLabels, LabelTextIsTheCodeAndTheRowsFields) {
  const LayerFeatureSource source(layer);
  const int id = 7 * 10 + 3 + 1;  // column 3, row 7
  const std::u16string dash = u" - ";
  const int both[] = {0, 1}, second[] = {1};
  struct Case {
    const char* what;
    bool table, code;
    const int* fields;
    int count;
    const std::u16string* separator;
    std::u16string text;
  };
  const Case cases[] = {
      {"the code alone", false, true, nullptr, 0, nullptr, u"3:7"},
      {"the code alone, with a separator", false, true, nullptr, 0, &dash, u"3:7"},
      {"nothing asked", false, false, nullptr, 0, nullptr, u""},
      {"fields the table does not have: empty lines", false, true, both, 2, nullptr, u"3:7\n\n"},
      {"the code and two fields a line each", true, true, both, 2, nullptr, u"3:7\npond\n12"},
      {"the code and two fields joined", true, true, both, 2, &dash, u"3:7 - pond - 12"},
      {"one field", true, false, second, 1, nullptr, u"12"},
  };
  for (const Case& c : cases) {
    if (c.table && layer->GetDb(KIND_MESH)->GetFieldCount() == 0) {
      KvtDb* table = layer->GetDb(KIND_MESH);
      table->AddFieldNamed(0, u"name", 0, 16);
      table->AddFieldNamed(0, u"depth", 0, 16);
      table->SetText(0, id, u"pond");
      table->SetText(1, id, u"12");
    }
    EXPECT_EQ(MeshCellLabelText(source.LabelRow(KIND_MESH, id), 3, 7, c.code, c.fields, c.count, c.separator), c.text)
        << c.what;
  }
}

// Deleted cells (not yet packed away) leave the cells after them labelled:
// the cells of rows 4 and 5 come after 40 live ones, with 60 stored.
TEST_F(MeshLabels, CellsAfterDeletedOnesAreLabelled) {
  for (int id = 1; id <= 100; ++id)
    if (id <= 20 || id > 60) LayerMeshSteps::DeleteCell(*layer, id);
  ASSERT_EQ(Paint(draw_code::Value(DrawCode::kMeshCells)), 1);
  // Rows 2 to 5 are in view, row 2 at the bottom.
  for (int y = 50; y < 400; y += 100)
    for (int x = 50; x < 400; x += 100) EXPECT_GT(DarkNear(x, y), 0) << x << " " << y;
}

TEST_F(MeshLabels, SelectedCellGetsACircleAndTheCurrentLayerItsOwnRecord) {
  KvtDb* table = layer->GetDb(KIND_MESH);
  ASSERT_NE(table, nullptr);
  // Columns and rows 2 to 5 are in view, row 2 at the bottom.
  const int id = 3 * 10 + 3 + 1;  // column 3, row 3: device (150, 250)
  table->AddSelected(id, 1);
  Paint(draw_code::Value(DrawCode::kMeshCells));
  EXPECT_GT(DarkNear(150, 250, RGB(0x80, 0, 0x80)), 0);
  EXPECT_EQ(DarkNear(250, 250, RGB(0x80, 0, 0x80)), 0);
  // Code 1523 takes the record of BK 0: with its cell code off nothing is written.
  LayerDisp d;
  d.Font.lfHeight = -12;
  layer->SetLayerDisp(KIND_MESH, 0, d);
  table->ClearSelection();
  Paint(draw_code::Value(DrawCode::kCurrentMeshCells), draw_code::Value(DrawCode::kMeshCells), 0);
  EXPECT_EQ(DarkNear(250, 250), 0);
}

// A reviewed picture: 4 x 4 cells labelled with their codes in two lines, a
// dot on each, the cell at column 3, row 3 selected.
TEST_F(MeshLabels, ReviewedPicture) {
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp d = *layer->GetLayerDisp(KIND_MESH, bk);
    d.LDAttrib[1] = 1;
    layer->SetLayerDisp(KIND_MESH, bk, d);
  }
  layer->GetDb(KIND_MESH)->AddSelected(3 * 10 + 3 + 1, 1);
  ASSERT_EQ(Paint(draw_code::Value(DrawCode::kMeshCells)), 1);
  cairo_surface_t* surface = picture->bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "mesh-cell-labels.png"));
  CheckPictureIdentity("drawers", "mesh-cell-labels", surface);
  picture->bm->UnlockSurface(surface);
}

}  // namespace mesh_cell_label_test
