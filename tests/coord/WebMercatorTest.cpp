#include "coord/CoordInfo.h"
#include "coord/MapViewTransform.h"
#include "coord/WebMercator.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

#include <gtest/gtest.h>

#include "ToolRunner.h"

#include <cmath>
#include <utility>
#include <vector>

TEST(WebMercator, projectAndUnproject) {
  WebMercatorXform w;
  double x, y;
  w.Project(_FPOINT(180, kWebMercatorMaxLat), &x, &y, nullptr);
  EXPECT_NEAR(x, 1.0, 1e-15);
  EXPECT_NEAR(y, 1.0, 1e-12);
  w.Project(_FPOINT(-180, -90), &x, &y, nullptr);
  EXPECT_NEAR(x, -1.0, 1e-15);
  EXPECT_NEAR(y, -1.0, 1e-12);
  w.Project(_FPOINT(0, 0), &x, &y, nullptr);
  EXPECT_EQ(x, 0.0);
  EXPECT_NEAR(y, 0.0, 1e-16);
  w.Unproject(_FPOINT(0.5, 0), &x, &y, nullptr);
  EXPECT_EQ(x, 90.0);
  EXPECT_NEAR(y, 0.0, 1e-14);
  w.Unproject(_FPOINT(0, 2), &x, &y, nullptr);
  EXPECT_EQ(y, kWebMercatorMaxLat);
}

TEST(WebMercator, viewCornersLandOnDeviceCorners) {
  WebMercatorXform w;
  const HxRotRect view(139.75, 35.65, 0.5, 0.3);
  const _FRECT device(0, 0, 800, 600);
  ASSERT_NE(w.SetView(view, device, 0.0, 1), 0);
  double x, y;
  w.WorldToDevice(_FPOINT(139.5, 35.5), &x, &y, nullptr);
  EXPECT_NEAR(x, 0.0, 1e-9);
  EXPECT_NEAR(y, 600.0, 1e-9);
  w.WorldToDevice(_FPOINT(140.0, 35.8), &x, &y, nullptr);
  EXPECT_NEAR(x, 800.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
  EXPECT_EQ(w.forward.m[0][1], 0.0);
  EXPECT_EQ(w.forward.m[1][0], 0.0);
  double lon, lat;
  w.WorldToDevice(_FPOINT(139.6, 35.7), &x, &y, nullptr);
  w.DeviceToWorld(_FPOINT(x, y), &lon, &lat, nullptr);
  EXPECT_NEAR(lon, 139.6, 1e-10);
  EXPECT_NEAR(lat, 35.7, 1e-10);
}

// A view without width keeps one projected metre per device unit across:
// its meridian lands on the device's left edge, and y maps as before.
TEST(WebMercator, viewWithoutWidthStaysFinite) {
  WebMercatorXform w;
  const HxRotRect view(139.75, 35.65, 0.0, 0.3);
  const _FRECT device(0, 0, 800, 600);
  ASSERT_NE(w.SetView(view, device, 0.0, 1), 0);
  double x, y;
  w.WorldToDevice(_FPOINT(139.75, 35.8), &x, &y, nullptr);
  EXPECT_NEAR(x, 0.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
  w.WorldToDevice(_FPOINT(139.75, 35.5), &x, &y, nullptr);
  EXPECT_NEAR(y, 600.0, 1e-9);
  double lon, lat;
  w.DeviceToWorld(_FPOINT(0, 300), &lon, &lat, nullptr);
  EXPECT_NEAR(lon, 139.75, 1e-9);
  EXPECT_TRUE(std::isfinite(lat));
}

TEST(MapViewTransform, flagFollowsFrameAndCopy) {
  CoordInfo deg;
  deg.SetCoordType(2);
  deg.InfoForEdit().WebMercator = 1;
  deg.Update();
  EXPECT_EQ(IsLayerWebMercator(&deg), 1);
  EXPECT_EQ(IsLayerWebMercator(nullptr), 0);
  CoordInfo plane;
  plane.SetCoordType(1);
  plane.InfoForEdit().WebMercator = 1;
  EXPECT_EQ(UseWebMercatorFor(&plane), 0);

  MapViewTransform live;
  const HxRotRect view(139.06, 35.37, 0.1, 0.08);
  const _FRECT device(0, 0, 400, 300);
  live.SetViewDeg(view, device, 0.0, 1, &deg, 1);
  EXPECT_EQ(live.UsesWebMercator(), UseWebMercator());
  MapViewTransform saved(live);
  live.SetView(HxRotRect(0, 0, 100, 100), device, 0.0, 1);
  EXPECT_EQ(live.UsesWebMercator(), 0);
  live.SetViewDeg(view, device, 0.0, 1, &deg, 0);  // bit clear: flag kept
  EXPECT_EQ(live.UsesWebMercator(), 0);
  live.CopyFrom(saved);
  double ax, ay, bx, by;
  live.WorldToDevice(_FPOINT(139.07, 35.38), &ax, &ay, nullptr);
  saved.WorldToDevice(_FPOINT(139.07, 35.38), &bx, &by, nullptr);
  EXPECT_EQ(ax, bx);
  EXPECT_EQ(ay, by);
  double lon, lat;
  live.DeviceToWorld(_FPOINT(ax, ay), &lon, &lat, nullptr);
  EXPECT_NEAR(lon, 139.07, 1e-9);
  EXPECT_NEAR(lat, 35.38, 1e-9);
}

// "UseWebMercator" = 0 draws a Web Mercator frame through the plain part, with
// ground-proportional scales (a degree of longitude about cos(latitude) of a
// degree of latitude on the device); set to 1 the same set-up turns the flag
// on and the Web Mercator part answers, and a later set-up with bit 0 clear
// keeps the flag as it was.
TEST(MapViewTransform, settingOffDrawsThroughThePlainPart) {
  HxTestDir dir;
  const std::u16string ini = dir.WPath("web.ini");
  HxConfSetTarget(ini.c_str());
  CoordInfo deg;
  deg.SetCoordType(2);
  deg.InfoForEdit().WebMercator = 1;
  deg.Update();
  const double lat = 60.0;
  const HxRotRect view(10.0, lat, 2.0, 1.0);
  const _FRECT device(0, 0, 400, 400);
  struct Case {
    int setting;
    int flag;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(HxConfWriteInt(u"WebMercator", u"UseWebMercator", c.setting));
    EXPECT_EQ(UseWebMercatorFor(&deg), c.flag);
    MapViewTransform t;
    t.SetViewDeg(view, device, 0.0, 1, &deg, 1);
    EXPECT_EQ(t.UsesWebMercator(), c.flag) << c.setting;
    double x0, y0, x1, y1, x2, y2;
    t.WorldToDevice(_FPOINT(10.0, lat), &x0, &y0, nullptr);
    t.WorldToDevice(_FPOINT(10.1, lat), &x1, &y1, nullptr);
    t.WorldToDevice(_FPOINT(10.0, lat + 0.1), &x2, &y2, nullptr);
    const double ratio = (x1 - x0) / (y0 - y2);
    if (c.flag) {
      // The Web Mercator part answers: the centre latitude is not halfway down.
      WebMercatorXform w;
      w.SetView(view, device, 0.0, 1);
      double wx, wy;
      w.WorldToDevice(_FPOINT(10.0, lat), &wx, &wy, nullptr);
      EXPECT_EQ(x0, wx);
      EXPECT_EQ(y0, wy);
      EXPECT_GT(std::abs(y0 - 200.0), 1.0);
    } else {
      EXPECT_NEAR(ratio, std::cos(lat * M_PI / 180.0), 0.01);
      EXPECT_NEAR(y0, 200.0, 1e-9);
    }
    t.SetViewDeg(view, device, 0.0, 1, &deg, 0);
    EXPECT_EQ(t.UsesWebMercator(), c.flag) << "kept";
  }
  HxConfSetTarget(u"@None");
}

// The normalised plane is PROJ's Web Mercator divided by half the world's width.
TEST(WebMercator, projectAgreesWithProj) {
  ASSERT_TRUE(ToolAvailable("cs2cs"));
  const std::vector<std::pair<double, double>> points = {{0, 0}, {139.7, 35.7}, {-179.9, -84.0}, {45.0, 70.0}, {-75.5, 85.0}};
  bool ok = false;
  const auto proj = Cs2csFromLonLat("EPSG:4326", "EPSG:3857", points, ok);
  ASSERT_TRUE(ok);
  const double half = M_PI * 6378137.0;
  WebMercatorXform w;
  for (size_t i = 0; i < points.size(); ++i) {
    double x, y;
    w.Project(_FPOINT(points[i].first, points[i].second), &x, &y, nullptr);
    EXPECT_NEAR(x * half, proj[i].first, 0.001) << i;
    EXPECT_NEAR(y * half, proj[i].second, 0.001) << i;
  }
}
