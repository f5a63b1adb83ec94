// What the tests of the background map's drawers share: settings of their
// own, nginx on loopback serving `root`, a project whose base layer is in
// longitude and latitude on JGD2000 over 139..141 by 35..37, and a painter
// with the furniture drawers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "web/WebTestKit.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"

class WebPaintFixture : public ::testing::Test {
protected:
  // Starts nginx on `root` and makes the layer; the caller fills `root` first.
  void StartUp() {
    nginx = std::make_unique<webtest::TileNginx>(settings.Dir().Path("nginx"), root);
    ASSERT_TRUE(nginx->Up());
    ClearTileMemCache();
    layer = new KvtLayer;
    layer->SetTitle(u"LL");
    layer->SetCoordType(2);
    layer->SetJgd(1);
    layer->SetBounds(_FRECT(139, 35, 141, 37));
    layer->SetScaleDenomi(25000);
    layer->ClearModified();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    RegisterFurnitureDrawers(painter.Drawers());
  }
  void TearDown() override {
    ClearTileMemCache();
    SetBlankTileName(u"BLANKTILE");
  }
  // A w x h picture of the view, the painter attached and on the layer.
  // With `graphics`, the paint has a drawing object as the server's have;
  // `dpi` is the device's resolution.
  void Attach(const HxRotRect& view, int w, int h, double scale, bool graphics = false, int dpi = 96) {
    canvas.reset();  // before the picture it draws on
    drawing.reset();
    picture = std::make_unique<PaintPicture>(w, h, dpi);
    const _FRECT device(0, 0, w, h);
    drawing.reset(graphics ? HxGdiContext::Get()->CreateGraphics(picture->dc) : nullptr);
    canvas = MakePaintCanvas(drawing.get(), picture->dc);
    ASSERT_EQ(painter.Attach(*canvas, &project, &view, &device, &device, 0.0, dpi, scale), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    painter.SetDispMode(&mode);
  }

  webtest::SettingsScope settings;
  std::string root;
  std::unique_ptr<webtest::TileNginx> nginx;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  PaintDispMode mode;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
  std::unique_ptr<HxGdiGraphics> drawing;
  std::unique_ptr<PaintCanvas> canvas;  // on `drawing`, else GDI
};
