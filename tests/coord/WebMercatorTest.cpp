#include "coord/CoordInfo.h"
#include "coord/MapViewTransform.h"
#include "coord/WebMercator.h"

#include <gtest/gtest.h>

#include <cmath>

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
