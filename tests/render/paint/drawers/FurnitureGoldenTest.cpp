// Reviewed pictures of the furniture on both roads: a plane-zone view (zone
// IX) with a 1 km grid and its labels, a highlighted area, flag marks with
// numbered balloons and the scale bar.
#include <gtest/gtest.h>

#include <memory>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "style/RenderParams.h"
#include "tests/util/GoldenImage.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {
void PaintFurniture(bool smooth, const char* golden) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Z9");
  layer->SetCoordType(1);
  layer->InfoForEdit().RectKei = 9;
  layer->SetJgd(1);
  layer->SetBounds(_FRECT(-10000, -40000, 0, -30000));
  layer->SetScaleDenomi(25000);
  project.AddLayer(layer);
  project.SetBaseLayer(0, 1);
  _ARCPEN grid;
  grid.Range0 = grid.Range1 = 143, grid.Color = RGB(60, 90, 200), grid.Width = 0;
  _POLBRUSH hilite;
  hilite.Range0 = hilite.Range1 = 201, hilite.Color = RGB(255, 200, 0), hilite.Alpha = 0;
  project.GetRenderParams()->AddArcPens(&grid, 1, 1);
  project.GetRenderParams()->AddPolBrushes(&hilite, 1, 1);
  PaintPicture picture(320, 240);
  std::unique_ptr<HxGdiGraphics> graphics(smooth ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  // 4 km across 320 pixels round (-6000, -35000).
  const HxRotRect view(-6000, -35000, 4000, 3000);
  const _FRECT device(0, 0, 320, 240);
  const double scale = 4000 / (320 / 96.0 * 0.0254);
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
  ASSERT_EQ(painter.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, 96, scale), 1);
  painter.UpdateTransform();
  painter.BeginLayer(layer);
  PaintDispMode mode;
  mode.Grid = 1, mode.GridType = 1, mode.GridAuto = 0, mode.GridSpace = _FPOINT(1000, 1000, 0);
  mode.ScaleBar2 = 1;
  painter.SetDispMode(&mode);
  std::vector<_FPOINT> area{{-7200, -35800, 0}, {-6500, -34200, 0}, {-5600, -34700, 0}, {-5900, -35900, 0}};
  painter.SetHiliteArea(&area);
  std::vector<_FLAGMARK> marks(3);
  marks[0].pt = _FPOINT(-6500, -34500, 0), marks[0].number = 1;
  marks[1].pt = _FPOINT(-5200, -35300, 0), marks[1].number = 12, marks[1].type = 1;
  marks[2].pt = _FPOINT(-7300, -35200, 0), marks[2].number = 7;
  painter.SetFlagMarks(&marks);
  for (PaintOp op : {PaintOp::kHiliteArea, PaintOp::kGrid, PaintOp::kMarkers}) painter.Drawers().Run(op, painter.MakeDrawArgs());
  PaintDrawArgs bar = painter.MakeDrawArgs();
  bar.arg = 0;
  painter.Drawers().Run(PaintOp::kScaleBar, bar);
  if (graphics) graphics->Flush();
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", golden));
  CheckPictureIdentity("drawers", golden, surface);
  picture.bm->UnlockSurface(surface);
}
}  // namespace

TEST(FurnitureGolden, GridLabelsHighlightAndBalloonsThroughGdi) { PaintFurniture(false, "furniture-gdi.png"); }
TEST(FurnitureGolden, GridLabelsHighlightAndBalloonsThroughGdiPlus) { PaintFurniture(true, "furniture-gdip.png"); }
