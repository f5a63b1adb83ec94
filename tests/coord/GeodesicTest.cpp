/*
 * Checks distances, destinations and azimuths on the ellipsoid and on the sphere, the points
 * inserted along a great circle, small rounding and length helpers, and the plane and UTM
 * projection entry points. Ellipsoidal distances are compared with known values and with PROJ's
 * geod, and the destination functions are then checked by measuring back to the start. Angles are
 * in degrees and lengths in metres. The geodesic functions take latitude before longitude, while
 * an _FPOINT holds longitude in x and latitude in y.
 */
#include "coord/Geodesic.h"
#include "coord/ProjectionEntry.h"

#include <gtest/gtest.h>

#include "ToolRunner.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

TEST(Geodesic, vincentyOneDegreeOfLatitude) {
  EXPECT_EQ(GeodesicDistance(35, 135, 35, 135, 1), 0.0);
  const double grs = GeodesicDistance(35, 135, 36, 135, 1);
  EXPECT_NEAR(grs, 110949.7687, 0.001);
  EXPECT_NEAR(GeodesicDistance(35, 135, 36, 135, 2), grs, 1e-3);
  // Codes 1 and 2 (GRS80 and WGS84) agree here within a millimetre; Bessel (3) is a smaller
  // ellipsoid, so its degree is about 11.76 m shorter.
  const double bessel = GeodesicDistance(35, 135, 36, 135, 3);
  EXPECT_NEAR(grs - bessel, 11.76, 0.1);
  // Nearly antipodal points do not settle; the result stays finite.
  EXPECT_TRUE(std::isfinite(GeodesicDistance(0, 0, 0.5, 179.7, 1)));
}

// Vincenty's distance on each ellipsoid code against PROJ's geod: short and
// long lines, across the antimeridian, near a pole and along the equator.
TEST(Geodesic, distanceAgreesWithGeod) {
  ASSERT_TRUE(ToolAvailable("geod"));
  struct Ellipsoid {
    int code;
    const char* proj;
  } ellipsoids[] = {{1, "+ellps=GRS80"}, {0, "+ellps=GRS80"}, {2, "+ellps=WGS84"}, {3, "+ellps=bessel"}};
  struct Line {
    double lat1, lon1, lat2, lon2;
  } lines[] = {{35, 135, 36, 135},    {35.68, 139.77, 34.69, 135.5}, {-33.9, 151.2, 51.5, -0.13},
               {10, 179.5, -5, -179}, {89.9, 0, 89.9, 180},          {0, 0, 0, 90},
               {-80.5, -60, -60, 120}};
  for (const Ellipsoid& el : ellipsoids) {
    std::ostringstream in;
    in.precision(12);
    for (const Line& l : lines) in << l.lat1 << " " << l.lon1 << " " << l.lat2 << " " << l.lon2 << "\n";
    bool ok = false;
    // One run answers the whole batch, one output row for each input line in the same order. The
    // -f format makes geod print decimal azimuths instead of degrees, minutes and seconds, which
    // the stream could not read as numbers. The azimuths are read just to reach the distance in
    // the third column.
    const std::string out = RunTool({"geod", el.proj, "-I", "-f", "%.9f", "-F", "%.6f"}, in.str(), ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream rows(out);
    for (const Line& l : lines) {
      double az1 = 0, az2 = 0, metres = 0;
      ASSERT_TRUE(rows >> az1 >> az2 >> metres) << out;
      EXPECT_NEAR(GeodesicDistance(l.lat1, l.lon1, l.lat2, l.lon2, el.code), metres, 1e-4)
          << el.proj << " " << l.lat1 << " " << l.lon1 << " " << l.lat2 << " " << l.lon2;
    }
  }
}

TEST(Geodesic, destinationRoundTrip) {
  double lat, lon;
  GeodesicDestination(35, 135, 10000, 45, &lat, &lon, 1);
  EXPECT_NEAR(GeodesicDistance(35, 135, lat, lon, 1), 10000.0, 1e-8);
  GeodesicDestination(35, 135, 0.0, 45, &lat, &lon, 1);
  EXPECT_EQ(lat, 35.0);
  EXPECT_EQ(lon, 135.0);
}

TEST(Geodesic, sphericalFunctions) {
  // An arc-cosine formula can miss zero for equal points, or give NaN, through rounding; the
  // result here has to be exactly 0.
  EXPECT_EQ(SphericalDistance(35.1234567, 135.7654321, 35.1234567, 135.7654321), 0.0);
  EXPECT_EQ(SphericalAzimuth(35, 135, 36, 135, 0), 0.0);
  EXPECT_EQ(SphericalAzimuth(35, 135, 34, 135, 0), 180.0);
  for (double lat2 : {34.0, 36.0}) {
    for (double lon2 : {134.0, 136.0}) {
      // With this flag azimuths stay within -180..180. The two targets to the west are the ones
      // that a 0..360 result would fail on.
      const double az = SphericalAzimuth(35, 135, lat2, lon2, 0x1000);
      EXPECT_GE(az, -180.0);
      EXPECT_LE(az, 180.0);
    }
  }
  double lat, lon;
  SphericalDestination(35, 135, 100000, 90, &lat, &lon);
  EXPECT_NEAR(SphericalDistance(35, 135, lat, lon), 100000.0, 1e-6);
}

TEST(Geodesic, densify) {
  HxArray<_FPOINT> out;
  const _FPOINT a(135, 35), b(136, 36);
  const double d = SphericalDistance(35, 135, 36, 136);
  EXPECT_EQ(GreatCircleDensify(a, b, out, d * 0.6), 0);
  EXPECT_EQ(out.GetSize(), 0);
  // A line of 10.5 steps gets 10 inner points, which cut it into 11 equal parts of d / 11, so no
  // part exceeds the step. The end points are not added: the first output already lies d / 11 from
  // a.
  EXPECT_EQ(GreatCircleDensify(a, b, out, d / 10.5), 10);
  EXPECT_NEAR(SphericalDistance(35, 135, out[0].y, out[0].x), d / 11.0, 1.0);
  // No step, a negative one, or one that would ask for more than ten million
  // points: nothing, not a loop or gigabytes.
  for (const double step : {0.0, -5.0, d / 2e7}) {
    EXPECT_EQ(GreatCircleDensify(a, b, out, step), 0) << step;
    // The array still held the 10 points from before, so a refused step also has to empty it.
    EXPECT_EQ(out.GetSize(), 0) << step;
  }
}

TEST(Geodesic, numericTools) {
  const _FPOINT box[2] = {{0, 0}, {2000, 1500}};
  // 2000 * 1e-10 = 2e-7; the diagonal, 2500, would give 2.5e-7. For 5e7 the product would be 5e-3,
  // which is held down to 1e-6.
  EXPECT_DOUBLE_EQ(PointSetEpsilon(box, 2), 2e-7);
  const _FPOINT huge[2] = {{0, 0}, {5e7, 0}};
  EXPECT_EQ(PointSetEpsilon(huge, 2), 1e-6);
  EXPECT_EQ(RoundHalfAway64(2.5), 3);
  EXPECT_EQ(RoundHalfAway64(-2.5), -3);
  EXPECT_EQ(RoundToDecimals(1.23456, 2), 1.23);
  // The second argument counts decimals of the seconds: 0.123456789 degrees is 7 minutes 24.444
  // seconds, rounded to 24.4.
  EXPECT_NEAR(RoundDegreesDms(35.123456789, 1), 35.0 + 7.0 / 60 + 24.4 / 3600, 1e-12);
  EXPECT_EQ(FloorToStep(-1.5, 1.0), -2.0);
  EXPECT_EQ(CeilToStep(1.2, 0.5), 1.5);
  HxArray<_FPOINT> line;
  line.Add(_FPOINT(0, 0, 0));
  line.Add(_FPOINT(3, 4, 12));
  EXPECT_EQ(PolylineLength2D(line), 5.0);
  EXPECT_EQ(PolylineLength3D(line), 13.0);
}

TEST(ProjectionEntry, zoneChosenAndKept) {
  // Zone 0 asks the call to choose one and store it here. The second call then uses the stored 9
  // and has to give the same point.
  int zone = 0;
  _FPOINT a, b;
  ASSERT_EQ(LonLatToPlaneRect(_FPOINT(139.7, 35.7), zone, a, 1), 1);
  EXPECT_EQ(zone, 9);
  LonLatToPlaneRect(_FPOINT(139.7, 35.7), zone, b, 1);
  EXPECT_EQ(a.x, b.x);
  _FPOINT out(1, 2, 3);
  EXPECT_EQ(PlaneRectToLonLat(0, a, out, 1, nullptr), 0);
  EXPECT_EQ(out.x, 1);
  _FPOINT utm, back;
  double gamma = 0;
  // The point lies west of the 141 degree meridian, which makes the convergence negative. The way
  // back needs the same meridian.
  LonLatToUtmAt(_FPOINT(139.7, 35.7, 5), utm, 141.0, 1, &gamma);
  EXPECT_EQ(utm.z, 5);
  EXPECT_LT(gamma, 0.0);
  UtmToLonLatAt(utm, back, 141.0, 1);
  EXPECT_NEAR(back.x, 139.7, 1e-9);
  EXPECT_NEAR(back.y, 35.7, 1e-9);
  // A central meridian far from the point falls back on the series.
  LonLatToUtmAt(_FPOINT(10.0, 35.0), utm, 141.0, 1, nullptr);
  EXPECT_TRUE(std::isfinite(utm.x));
}
