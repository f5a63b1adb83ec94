// The bundled world sample painted with its stored "World" display mode
// selected, as a page selects a display mode by name: countries are filled
// as they are with the project's own copy of that mode, not left as outlines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PaintFixture.h"
#include "project/KvtDispMode.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

// The pixel of a longitude and latitude in a view of the world 360 x 270 degrees about (0, 0).
COLORREF WorldSamplePixel(const PaintPicture& p, int w, int h, double lon, double lat) {
  return p.Pixel(static_cast<int>((lon + 180) / 360 * w), static_cast<int>((135 - lat) / 270 * h));
}

COLORREF PaintWorldSample(KvtMgr& project, KvtDispMode* mode, PaintPicture& picture, int w, int h,
                          double lon, double lat) {
  KvtPaint painter;
  const HxRotRect view(0, 0, 360, 270);
  const _FRECT device(0, 0, w, h);
  EXPECT_TRUE(painter.Attach(picture.Canvas(), &project, &view, &device, &device, 0.0, 96, 1.0e8));
  if (mode) painter.SetDispMode(mode);
  painter.Paint(1);
  return WorldSamplePixel(picture, w, h, lon, lat);
}

}  // namespace

TEST(WorldSampleDispMode, StoredModeFillsTheCountriesAsTheProjectsOwnCopyDoes) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  KvtDispMode* world = project.FindDispMode(u"World");
  ASSERT_NE(world, nullptr);
  const int w = 256, h = 192;
  const COLORREF sea = RGB(170, 211, 223);  // the sample's brush 200
  PaintPicture own(w, h), stored(w, h);
  const COLORREF ownLand = PaintWorldSample(project, nullptr, own, w, h, 134, -25);  // the middle of Australia
  const COLORREF storedLand = PaintWorldSample(project, world, stored, w, h, 134, -25);
  EXPECT_NE(ownLand, sea);
  EXPECT_EQ(storedLand, ownLand);
  EXPECT_EQ(WorldSamplePixel(stored, w, h, -150, 0), sea);  // the Pacific
  EXPECT_FALSE(project.IsModified());
}
