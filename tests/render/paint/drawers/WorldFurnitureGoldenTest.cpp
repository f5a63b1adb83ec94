// A reviewed picture of the world sample with its furniture: a 30-degree
// graticule with degree labels, the scale bar and a pie per country.
#include <gtest/gtest.h>

#include "../PaintFixture.h"
#include "bench/WorldFurniture.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/PaintFeatureChart.h"
#include "tests/util/PictureDigest.h"

TEST(WorldFurnitureGolden, GraticuleLabelsScaleBarAndPies) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  AddFurniture(project);
  const int w = 512, h = 384;
  PaintPicture picture(w, h);
  KvtPaint painter;
  PaintFeatureChart chart;
  RegisterFurnitureDrawers(painter.Drawers());
  painter.SetFeatureChart(&chart);
  ASSERT_TRUE(PaintWholeWorld(painter, picture, project, w, h, 270));
  CheckPaintGolden(picture, "furniture-world.png");
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "furniture-world", surface);
  picture.bm->UnlockSurface(surface);
}
