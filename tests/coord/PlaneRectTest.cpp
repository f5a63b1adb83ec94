/*
 * Checks the conversion between longitude and latitude and the plane-rectangular zones, forwards,
 * backwards and for refused arguments, through the shared converter that PlaneRectConverter::Get()
 * returns. Geographic points carry longitude in x and latitude in y, in degrees; plane points
 * carry easting in x and northing in y, in metres, and z passes through unchanged. Forward and
 * Inverse name the zone and datum on every call, and the round trips depend on giving both the
 * same pair.
 */
#include "coord/PlaneRect.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PlaneRect, zone9WorkedExample) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  _FPOINT plane, geo;
  ASSERT_EQ(conv.Forward(9, 1, _FPOINT(139.7, 35.7, 12.5), plane), 1);
  // The point lies 0.133 degrees west and 0.3 degrees south of the zone's origin at 139 50' E, 36
  // N, so both coordinates are negative.
  EXPECT_NEAR(plane.x, -12065.989, 0.001);
  EXPECT_NEAR(plane.y, -33275.346, 0.001);
  EXPECT_EQ(plane.z, 12.5);
  double gamma = 0;
  ASSERT_EQ(conv.Inverse(9, 1, plane, geo, &gamma), 1);
  EXPECT_NEAR(geo.x, 139.7, 1e-10);
  EXPECT_NEAR(geo.y, 35.7, 1e-10);
  // Radians: -0.13333 degrees times sin(35.7) is -0.0778 degrees, or -0.001358.
  EXPECT_NEAR(gamma, -0.001358, 5e-7);
  EXPECT_EQ(geo.z, 12.5);
}

TEST(PlaneRect, zoneOriginMapsToZero) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  for (int zone = 1; zone <= 19; ++zone) {
    const _FPOINT origin(PlaneRectZoneTable[zone][1].ToDegrees(), PlaneRectZoneTable[zone][0].ToDegrees());
    _FPOINT plane, geo;
    conv.Forward(zone, 0, origin, plane);
    EXPECT_NEAR(plane.x, 0.0, 1e-6) << zone;
    EXPECT_NEAR(plane.y, 0.0, 1e-6) << zone;
    // Starts at 1, so a convergence that is never written would fail the check against 0.
    double gamma = 1;
    conv.Inverse(zone, 1, _FPOINT(0, 0), geo, &gamma);
    EXPECT_NEAR(geo.x, origin.x, 1e-12);
    EXPECT_NEAR(geo.y, origin.y, 1e-12);
    EXPECT_NEAR(gamma, 0.0, 1e-15);
  }
}

TEST(PlaneRect, roundTripWithinThreeDegrees) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  for (int zone = 1; zone <= 19; ++zone) {
    for (int datum = 0; datum <= 1; ++datum) {
      const double lon0 = PlaneRectZoneTable[zone][1].ToDegrees(), lat0 = PlaneRectZoneTable[zone][0].ToDegrees();
      // Steps of 1.5 are exact in binary, so the loop does reach +3: 25 points for each zone and
      // datum.
      for (double dx = -3; dx <= 3; dx += 1.5) {
        for (double dy = -3; dy <= 3; dy += 1.5) {
          _FPOINT plane, back;
          conv.Forward(zone, datum, _FPOINT(lon0 + dx, lat0 + dy), plane);
          conv.Inverse(zone, datum, plane, back, nullptr);
          EXPECT_NEAR(back.x, lon0 + dx, 1e-9);
          EXPECT_NEAR(back.y, lat0 + dy, 1e-9);
        }
      }
    }
  }
}

TEST(PlaneRect, badZoneOrDatumWritesNothing) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  struct Case { int zone, datum; } cases[] = {{0, 1}, {20, 1}, {9, 2}, {9, -1}};
  for (auto c : cases) {
    _FPOINT out(7, 8, 9);
    EXPECT_EQ(conv.Forward(c.zone, c.datum, _FPOINT(139.7, 35.7), out), 0);
    EXPECT_EQ(conv.Inverse(c.zone, c.datum, _FPOINT(0, 0), out, nullptr), 0);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 8);
  }
}

TEST(PlaneRect, datumsDifferWithoutShift) {
  const PlaneRectConverter& conv = PlaneRectConverter::Get();
  _FPOINT a, b;
  conv.Forward(9, 0, _FPOINT(139.7, 35.7), a);
  conv.Forward(9, 1, _FPOINT(139.7, 35.7), b);
  EXPECT_GT(std::fabs(a.y - b.y), 0.01);
  EXPECT_LT(std::fabs(a.y - b.y), 100.0);  // ellipsoid only: metres, not the ~450 m datum shift
}

TEST(PlaneRect, zoneChoice) {
  EXPECT_EQ(PlaneRectSelectKei(_FPOINT(139.7, 35.7), nullptr, 0), 9);
  EXPECT_EQ(PlaneRectSelectKei(_FPOINT(139.7, 35.7), nullptr, 5), 5);
  // Halfway between zone 2 (131, 33) and zone 4 (133.5, 33)... and zone 1/2 at 130.25: lower wins.
  EXPECT_EQ(PlaneRectSelectKei(_FPOINT(130.25, 33.0), nullptr, 0), 1);
  _FPOINT origin;
  PlaneRectSelectKei(_FPOINT(139.7, 35.7, 4.0), &origin, 0);
  // The origin comes back in radians although the point went in as degrees.
  EXPECT_NEAR(origin.x, (139.0 + 50.0 / 60.0) * M_PI / 180.0, 1e-15);
  EXPECT_NEAR(origin.y, 36.0 * M_PI / 180.0, 1e-15);
  EXPECT_EQ(origin.z, 4.0);
  double o[2];
  EXPECT_EQ(PlaneRectOrigin(20, o), 0);
  EXPECT_EQ(PlaneRectOrigin(19, o), 19);
}
