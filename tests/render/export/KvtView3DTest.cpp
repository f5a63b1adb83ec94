// The 3D view of a project's polygons: faces of raised polygons only, the
// current layer last, hollow brushes and hidden layers left out, and the
// picture: background gradient, a lit box, sizes refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "render/export/PlaneLayer.h"
#include "render/export/TestBmp.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/export/KvtView3D.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"
#include "tests/util/HxTestDir.h"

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

// The layer walk: a hidden layer gives nothing; the current layer is passed
// over at its place in the list and drawn once, after the others; a polygon
// with a hole has a top face of both rings and walls of its outer ring.
TEST(KvtView3D, LayerWalkAndPolygonsWithHoles) {
  const COLORREF red = RGB(220, 40, 40), blue = RGB(0, 0, 200);
  for (const char* name : {"a hidden layer", "the current layer last", "a polygon with a hole"}) {
    SCOPED_TRACE(name);
    const std::string c = name;
    BoxProject p;
    auto mode = std::make_unique<KvtDispMode>();  // polygons filled on every layer
    mode->SetTitle(u"Solid");
    for (_DISPFLAGS* f : {&mode->GetModeRecord()->Foreground, &mode->GetModeRecord()->Background}) f->PolFill = 1;
    KvtDispMode* solid = mode.get();
    p.project.AddDispMode(mode.release(), 1);
    p.project.SetDispMode(solid);
    if (c == "a hidden layer") {
      p.project.AddLayer(TestPlaneLayer(u"Current").release());
      p.project.SetBaseLayer(1, 1);
      p.layer->SetVisible(FALSE);
      KvtView3D view;
      view.Attach(&p.project);
      _FRECT extent;
      EXPECT_EQ(view.BuildTiles(extent), 0);
      EXPECT_TRUE(view.Tiles().empty());
      continue;
    }
    if (c == "the current layer last") {
      _POLBRUSH third;
      third.Range0 = third.Range1 = 3, third.Color = blue;
      p.project.FindRenderParams(u"Blocks styles")->AddPolBrushes(&third, 1, 0);
      auto owned = TestPlaneLayer(u"Later");
      KvtLayer* later = owned.get();
      later->GetDb(KIND_POL)->AddFieldNamed(kFtInteger, u"Kind", 0, 16);
      later->GetDb(KIND_POL)->GetField(0)->RenderMainKey = 1;
      LayerBuilder b(*later);
      const int box = b.Pol({b.Arc({{70, 70, 5}, {70, 80, 5}, {80, 80, 5}, {80, 70, 5}, {70, 70, 5}})});
      later->GetDb(KIND_POL)->SetInt(0, box, 3);
      for (int bk = 0; bk < 2; ++bk) later->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
      later->SetRenderName(KIND_POL, u"Blocks styles");
      p.project.AddLayer(owned.release());
      p.project.SetBaseLayer(1, 1);  // the last layer of the list is the current one
      KvtView3D view;
      view.Attach(&p.project);
      _FRECT extent;
      ASSERT_EQ(view.BuildTiles(extent), 1);
      std::vector<COLORREF> colours;
      for (const _TILE3D& t : view.Tiles()) colours.push_back(t.colour);
      // The box and the flat square of Blocks (6 faces), then the current box once (5).
      ASSERT_EQ(colours.size(), 11u);
      for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(colours[i], i < 6 ? red : blue) << i;
      continue;
    }
    LayerBuilder b(*p.layer);
    const int outer = b.Pol({b.Arc({{20, 70, 8}, {20, 90, 8}, {40, 90, 8}, {40, 70, 8}, {20, 70, 8}})});
    const int hole = b.Pol({b.Arc({{25, 75, 8}, {25, 85, 8}, {35, 85, 8}, {35, 75, 8}, {25, 75, 8}})}, outer);
    p.layer->GetDb(KIND_POL)->SetInt(0, outer, 1);
    p.layer->GetDb(KIND_POL)->SetInt(0, hole, 2);  // hollow: the hole itself makes no faces
    ASSERT_GT(p.layer->GetPol(outer, 1)->nPCH, 0);
    KvtView3D view;
    view.Attach(&p.project);
    _FRECT extent;
    ASSERT_EQ(view.BuildTiles(extent), 1);
    // The box (4 walls and a top of 5 points) and the flat square come first.
    int walls = 0, tops = 0;
    for (size_t i = 6; i < view.Tiles().size(); ++i) {
      const _TILE3D& t = view.Tiles()[i];
      if (t.topImage < 0 && t.count == 4) {
        ++walls;
      } else {
        ++tops;
        EXPECT_GE(t.count, 10) << "the outer ring and the hole's ring";
      }
    }
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(walls, 4) << "the outer ring's four edges";
  }
}

// Selected polygons take the project's brush 202 on the current layer and
// 203 on the others, whatever their own style; a display mode with the
// polygon fill off, or a polygon table without fields, gives no faces.
TEST(KvtView3D, SelectedPolygonsTakeTheSelectionBrushes) {
  const struct {
    const char* name;
    bool other, fillOff, noFields;
    COLORREF colour;  // of the box's faces (0: no faces)
  } cases[] = {{"the current layer", false, false, false, RGB(0, 0, 200)},
               {"another layer", true, false, false, RGB(0, 200, 0)},
               {"the polygon fill off", false, true, false, 0},
               {"a table without fields", false, false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoxProject p;
    for (int id = 1; id <= p.layer->GetTableCount(KIND_POL); ++id) p.layer->GetPol(id, 1)->Flag |= 1;
    if (c.noFields) p.layer->GetDb(KIND_POL)->DeleteField(0);
    _POLBRUSH marks[2];
    marks[0].Range0 = marks[0].Range1 = 202, marks[0].Color = RGB(0, 0, 200);
    marks[1].Range0 = marks[1].Range1 = 203, marks[1].Color = RGB(0, 200, 0);
    p.project.GetRenderParams()->AddPolBrushes(marks, 2, 0);
    if (c.other) {
      p.project.AddLayer(TestPlaneLayer(u"Current").release());
      p.project.SetBaseLayer(1, 1);
    }
    auto mode = std::make_unique<KvtDispMode>();
    mode->SetTitle(u"Solid");
    for (_DISPFLAGS* f : {&mode->GetModeRecord()->Foreground, &mode->GetModeRecord()->Background})
      f->PolFill = c.fillOff ? 0 : 1;
    KvtDispMode* m = mode.get();
    p.project.AddDispMode(mode.release(), 1);
    p.project.SetDispMode(m);
    KvtView3D view;
    view.Attach(&p.project);
    _FRECT extent;
    const int built = view.BuildTiles(extent);
    if (!c.colour) {
      EXPECT_EQ(built, 0);
      EXPECT_TRUE(view.Tiles().empty());
      continue;
    }
    ASSERT_EQ(built, 1);
    ASSERT_FALSE(view.Tiles().empty());
    for (const _TILE3D& t : view.Tiles()) EXPECT_EQ(t.colour, c.colour);
  }
}

// The extent is centred: the faces' picture leaves equal empty bands (rows,
// or columns, of the background alone) on the two sides of the direction
// the extent does not fill.
TEST(KvtView3D, TheExtentIsCentredWithEqualBands) {
  BoxProject p;
  KvtView3D view;
  view.Attach(&p.project);
  _FRECT extent;
  ASSERT_EQ(view.BuildTiles(extent), 1);
  const int n = 120;
  const std::vector<uint8_t> dib = view.Render(n, n);
  ASSERT_FALSE(dib.empty());
  // The background is one colour a row: a row or column is empty when it holds no face.
  auto rowEmpty = [&](int y) {
    for (int x = 1; x < n; ++x)
      if (PixelAt(dib, x, y) != PixelAt(dib, 0, y)) return false;
    return true;
  };
  auto columnEmpty = [&](int x) {
    for (int y = 0; y < n; ++y)
      if (PixelAt(dib, x, y) != PixelAt(dib, x == 0 ? 1 : 0, y)) return false;
    return true;
  };
  int top = 0, bottom = 0, left = 0, right = 0;
  while (top < n && rowEmpty(top)) ++top;
  while (bottom < n && rowEmpty(n - 1 - bottom)) ++bottom;
  while (left < n && columnEmpty(left)) ++left;
  while (right < n && columnEmpty(n - 1 - right)) ++right;
  ASSERT_LT(top + bottom, n);
  const bool wider = extent.x2 - extent.x1 > extent.y2 - extent.y1;
  // Equal bands across the direction the extent does not fill; the other it fills (to the pixel rounding).
  EXPECT_NEAR(wider ? top : left, wider ? bottom : right, 1.5);
  EXPECT_GT(wider ? top : left, 5);
  EXPECT_LE(wider ? left + right : top + bottom, 3);
}

namespace {
// A 2 x 2 24-bit BMP file of one colour.
std::string SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
  return Bmp24(2, [&](int, int) { return RGB(r, g, b); });
}
}  // namespace

TEST(KvtView3D, TextureNamesStayInsideTheProjectsFolder) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("p/tex"));
  dir.Write("p/tex/wall.bmp", SolidBmp(0, 0, 255));
  dir.Write("out.bmp", SolidBmp(0, 0, 255));
  std::filesystem::create_symlink(dir.Path("out.bmp"), dir.Path("p/link.bmp"));
  std::filesystem::create_symlink(dir.Path("p/tex/wall.bmp"), dir.Path("p/inner.bmp"));
  const std::u16string project = dir.WPath("p/map.kvt");
  const struct {
    const char16_t* name;
    bool found;
  } cases[] = {
      {u"tex/wall.bmp", true},     {u"tex\\wall.bmp", true},   {u"./tex/wall.bmp", true},
      {u"inner.bmp", true},        {u"../out.bmp", false},     {u"tex/../../out.bmp", false},
      {u"/etc/passwd", false},     {u"C:\\maps\\a.bmp", false}, {u"link.bmp", false},
      {u"tex/missing.bmp", false}, {u"tex", false},            {u"wall.LNK", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    const std::u16string got = KvtView3D::ResolveTextureName(c.name, project);
    EXPECT_EQ(!got.empty(), c.found) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST(KvtView3D, TexturedWallsAndTopsShareOneCachedImage) {
  HxTestDir dir;
  dir.Write("blue.bmp", SolidBmp(0, 0, 255));
  BoxProject p;
  p.project.SetPathName(dir.WPath("map.kvt").c_str());
  KvtDb* table = p.layer->GetDb(KIND_POL);
  ASSERT_TRUE(table->AddFieldNamed(kFtString, u"sideimage", 0, 64));  // names match without regard to case
  ASSERT_TRUE(table->AddFieldNamed(kFtString, u"TopImage", 0, 64));
  const int side = table->GetFieldCount() - 2, top = table->GetFieldCount() - 1;
  for (int id = 1; id <= 2; ++id) {
    table->SetText(side, id, u"blue.bmp");
    table->SetText(top, id, id == 1 ? u"blue.bmp" : u"../missing.bmp");
  }
  KvtView3D view;
  view.Attach(&p.project);
  _FRECT extent;
  ASSERT_EQ(view.BuildTiles(extent), 1);
  EXPECT_EQ(view.SideTextureCount(), 1) << "one image for every face that names it";
  EXPECT_EQ(view.TopTextureCount(), 1);
  int textured = 0;
  for (const _TILE3D& t : view.Tiles()) textured += t.sideImage == 0 || t.topImage == 0;
  EXPECT_EQ(textured, 5) << "the box's four walls and top; the flat square's top names a file outside";
  const std::vector<uint8_t> dib = view.Render(64, 64);
  ASSERT_FALSE(dib.empty());
  int blue = 0, red = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = PixelAt(dib, x, y);
      blue += (v & 0xFF) > 60 && (v >> 16) < 40;
      red += (v >> 16) > 60 && (v & 0xFF) < 40;
    }
  EXPECT_GT(blue, 50) << "the box in its texture";
  EXPECT_GT(red, 0) << "the flat square keeps its brush";
}

TEST(KvtView3D, GroundHeightsWithoutTinOrMeshTurnThemselvesOff) {
  BoxProject p;
  KvtView3D view;
  view.Attach(&p.project);
  EXPECT_EQ(view.m_bGroundHeight, 1);
  EXPECT_EQ(view.GroundHeightAt(_FPOINT(50, 50, 0)), 0.0);
  EXPECT_EQ(view.m_bGroundHeight, 0);
}
