// A reviewed picture of the world sample with its furniture: a 30-degree
// graticule with degree labels, the scale bar and a pie per country.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../PaintFixture.h"
#include "bench/WorldFurniture.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/PaintFeatureChart.h"
#include "tests/util/GoldenImage.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

TEST(WorldFurnitureGolden, GraticuleLabelsScaleBarAndPies) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(std::string(data) + "/../../samples/world/world.kvt")));
  AddFurniture(project);
  const int w = 512, h = 384;
  PaintPicture picture(w, h);
  KvtPaint painter;
  PaintFeatureChart chart;
  RegisterFurnitureDrawers(painter.Drawers());
  painter.SetFeatureChart(&chart);
  const HxRotRect view(0, 0, 360, 270);
  const _FRECT device(0, 0, w, h);
  const double scale = 360.0 * 111000.0 / (w / 96.0 * 0.0254);
  ASSERT_EQ(painter.Attach(nullptr, picture.dc, &project, &view, &device, &device, 0.0, 96, scale), 1);
  painter.Paint(1);
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "furniture-world.png"));
  picture.bm->UnlockSurface(surface);
}
