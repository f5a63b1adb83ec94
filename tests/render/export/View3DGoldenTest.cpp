// Reviewed pictures of the 3D view: a textured box, two boxes hiding one
// another, a raised polygon with a hole. The view is exact integer work on
// the same inputs, so the pictures are held to one step per channel (set
// KVT_UPDATE_GOLDEN=1 to write them afresh, then look at them before
// committing).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "render/export/KvtView3D.h"
#include "render/export/PlaneLayer.h"
#include "render/export/TestBmp.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "tests/util/GoldenImage.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

enum Brush { kRed = 1, kHollow = 2, kGreen = 3 };

// A closed ring of (x, y) to (x + w, y + h) at height z.
std::vector<_FPOINT> Ring(double x, double y, double w, double h, double z) {
  return {{x, y, z}, {x, y + h, z}, {x + w, y + h, z}, {x + w, y, z}, {x, y, z}};
}

// A project of one plane layer whose polygons are coloured by their "Kind".
struct Scene {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  KvtDb* table = nullptr;
  std::unique_ptr<LayerBuilder> build;
  Scene() {
    HxConfSetTarget(u"@None");
    auto owned = TestPlaneLayer(u"Solids");
    layer = owned.get();
    table = layer->GetDb(KIND_POL);
    table->AddFieldNamed(kFtInteger, u"Kind", 0, 16);
    table->GetField(0)->RenderMainKey = 1;
    for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
    auto styles = std::make_unique<RenderParams>();
    styles->SetTitle(u"Solid styles");
    _POLBRUSH brushes[3];
    brushes[0].Range0 = brushes[0].Range1 = kRed, brushes[0].Color = RGB(210, 50, 40);
    brushes[1].Range0 = brushes[1].Range1 = kHollow, brushes[1].Pattern = kPatternHollow;
    brushes[2].Range0 = brushes[2].Range1 = kGreen, brushes[2].Color = RGB(40, 170, 70);
    styles->AddPolBrushes(brushes, 3, 1);
    project.AddRenderParams(styles.release());
    layer->SetRenderName(KIND_POL, u"Solid styles");
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    build = std::make_unique<LayerBuilder>(*layer);
  }
  int Add(const std::vector<_FPOINT>& ring, int kind, int parent = 0) {
    const int id = build->Pol({build->Arc(ring)}, parent);
    table->SetInt(0, id, kind);
    return id;
  }
  std::vector<uint8_t> Render(int w, int h) {
    KvtView3D view;
    view.Attach(&project);
    _FRECT extent;
    EXPECT_EQ(view.BuildTiles(extent), 1);
    return view.Render(w, h);
  }
};

// A 4 x 4 checkerboard BMP of two colours.
std::string CheckerBmp(COLORREF a, COLORREF b) {
  return Bmp24(4, [&](int x, int row) { return (row + x) % 2 ? a : b; });
}

// The packed 24-bit DIB as an image surface (the caller destroys it).
cairo_surface_t* SurfaceOf(const std::vector<uint8_t>& dib) {
  BITMAPINFOHEADER head;
  std::memcpy(&head, dib.data(), sizeof head);
  const int w = head.biWidth, h = std::abs(static_cast<int>(head.biHeight));
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = dib.data() + head.biSize + stride * static_cast<size_t>(head.biHeight > 0 ? h - 1 - y : y);
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x)
      dst[x] = 0xFF000000u | uint32_t(src[3 * x + 2]) << 16 | uint32_t(src[3 * x + 1]) << 8 | src[3 * x];
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// The picture against its golden: the same size, every channel within one step.
void CheckGolden(const std::vector<uint8_t>& dib, const char* name) {
  ASSERT_GT(dib.size(), sizeof(BITMAPINFOHEADER));
  cairo_surface_t* mine = SurfaceOf(dib);
  CheckGoldenSurfaceWithin(mine, GoldenPath("render/export", name), 1, 1, 0.0);
  cairo_surface_destroy(mine);
}

}  // namespace

TEST(View3DGolden, TexturedBox) {
  HxTestDir dir;
  dir.Write("checker.bmp", CheckerBmp(RGB(240, 200, 40), RGB(40, 60, 200)));
  Scene s;
  s.project.SetPathName(dir.WPath("solids.kvt").c_str());
  ASSERT_TRUE(s.table->AddFieldNamed(kFtString, u"SideImage", 0, 64));
  ASSERT_TRUE(s.table->AddFieldNamed(kFtString, u"TopImage", 0, 64));
  const int box = s.Add(Ring(30, 30, 40, 40, 20), kRed);
  s.table->SetText(1, box, u"checker.bmp");
  s.table->SetText(2, box, u"checker.bmp");
  CheckGolden(s.Render(64, 64), "view3d-textured-box.png");
}

TEST(View3DGolden, TwoBoxesOccluding) {
  Scene s;
  s.Add(Ring(25, 52, 22, 22, 40), kRed);    // tall
  s.Add(Ring(50, 22, 30, 30, 15), kGreen);  // short, across the line of sight from it
  CheckGolden(s.Render(128, 96), "view3d-two-boxes.png");
}

TEST(View3DGolden, RaisedPolygonWithAHole) {
  Scene s;
  const int outer = s.Add(Ring(20, 20, 60, 60, 10), kRed);
  s.Add(Ring(40, 40, 20, 20, 10), kHollow, outer);  // the hole: no faces of its own
  CheckGolden(s.Render(128, 96), "view3d-hole.png");
}
