// The 3D view of a project's polygons: faces of raised polygons only, the
// current layer last, hollow brushes and hidden layers left out, and the
// picture: background gradient, a lit box, sizes refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "render/export/PlaneLayer.h"
#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "render/export/KvtView3D.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"

namespace {

// A project of one plane layer with a box 10 high at (40..60, 40..60) and a
// flat square; brushes by the "Kind" render key: 1 solid red, 2 hollow.
struct BoxProject {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  explicit BoxProject(int kind = 1) {
    HxConfSetTarget(u"@None");
    auto owned = TestPlaneLayer(u"Blocks");
    layer = owned.get();
    KvtDb* table = layer->GetDb(KIND_POL);
    table->AddFieldNamed(kFtInteger, u"Kind", 0, 16);
    table->GetField(0)->RenderMainKey = 1;
    LayerBuilder b(*layer);
    const int box = b.Pol({b.Arc({{40, 40, 10}, {40, 60, 10}, {60, 60, 10}, {60, 40, 10}, {40, 40, 10}})});
    const int flat = b.Pol({b.Arc({{5, 5, 0}, {5, 15, 0}, {15, 15, 0}, {15, 5, 0}, {5, 5, 0}})});
    table->SetInt(0, box, kind);
    table->SetInt(0, flat, kind);
    for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
    auto styles = std::make_unique<RenderParams>();
    styles->SetTitle(u"Blocks styles");
    _POLBRUSH brushes[2];
    brushes[0].Range0 = brushes[0].Range1 = 1, brushes[0].Color = RGB(220, 40, 40);
    brushes[1].Range0 = brushes[1].Range1 = 2, brushes[1].Pattern = kPatternHollow;
    styles->AddPolBrushes(brushes, 2, 1);
    project.AddRenderParams(styles.release());
    layer->SetRenderName(KIND_POL, u"Blocks styles");
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
  }
};

uint32_t PixelAt(const std::vector<uint8_t>& dib, int x, int yFromTop) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  const size_t stride = (static_cast<size_t>(h.biWidth) * 3 + 3) / 4 * 4;
  const uint8_t* p = dib.data() + 40 + stride * static_cast<size_t>(h.biHeight - 1 - yFromTop) + 3 * x;
  return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

}  // namespace

TEST(KvtView3D, RaisedPolygonsGiveWallsAndTops) {
  BoxProject p;
  KvtView3D view;
  view.Attach(&p.project);
  _FRECT extent;
  ASSERT_EQ(view.BuildTiles(extent), 1);
  int walls = 0, tops = 0;
  for (const _TILE3D& t : view.Tiles()) (t.count == 4 && t.topImage < 0 ? walls : tops) += 1;
  EXPECT_EQ(walls, 4) << "the flat square makes no walls";
  EXPECT_EQ(tops, 2);
  EXPECT_GT(extent.x2, extent.x1);

  const std::vector<uint8_t> dib = view.Render(64, 64);
  ASSERT_EQ(dib.size(), 40u + 64 * 3 * 64);
  // Background: the top colour in row 0, the bottom colour in the last row.
  EXPECT_EQ(PixelAt(dib, 0, 0), 0x80FFFFu) << "0xFFFF80 as red, green, blue";
  EXPECT_EQ(PixelAt(dib, 0, 63), 0x40C0C0u);
  // Somewhere the red box is drawn, lit.
  int red = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = PixelAt(dib, x, y);
      red += (v >> 16) > 60 && ((v >> 8) & 0xFF) < 40 && (v & 0xFF) < 40;
    }
  EXPECT_GT(red, 50);
  EXPECT_TRUE(view.Render(0, 10).empty());
  EXPECT_TRUE(view.Render(16001, 10).empty()) << "beyond the picture cap";
  EXPECT_EQ(view.Render(8, 1).size(), 40u + 24) << "one row: the top colour, no division by zero";
}

TEST(KvtView3D, HollowBrushesAndHiddenLayersMakeNoFaces) {
  BoxProject hollow(2);
  KvtView3D view;
  view.Attach(&hollow.project);
  _FRECT extent(1, 2, 3, 4);
  EXPECT_EQ(view.BuildTiles(extent), 0);
  EXPECT_TRUE(view.Tiles().empty());
  EXPECT_EQ(extent.x1, 1) << "the extent is left as it was";
  EXPECT_TRUE(view.Render(32, 32).empty());

  BoxProject off;
  for (int bk = 0; bk < 2; ++bk) off.layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 0;
  KvtView3D other;
  other.Attach(&off.project);
  EXPECT_EQ(other.BuildTiles(extent), 0);
}
