/*
 * Exercises the transverse Mercator series, the Lambert conformal cone and the Mercator projection
 * against known values, limits and their own inverses. A parameter object is set up first, by
 * SetCentralLon or Set, and then converts points, with longitude and latitude in degrees and plane
 * coordinates in metres. Ring areas are checked beside them. The last test runs PROJ's cs2cs on
 * the same cones and points, and fails if the tool is not installed.
 */
#include "ToolRunner.h"

#include "coord/Lcc.h"
#include "coord/Mercator.h"
#include "coord/TmSeries.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

TEST(TmSeries, centralMeridianAndEquator) {
  TmSeriesParams s;
  s.SetCentralLon(139.0);  // band 138..144, meridian 141
  double e, n, gamma;
  s.Forward(141.0, 0.0, &e, &n, 0, 1, &gamma);
  EXPECT_DOUBLE_EQ(e, 500000.0);
  EXPECT_DOUBLE_EQ(n, 0.0);
  EXPECT_EQ(gamma, 0.0);
  s.Forward(142.0, 35.0, &e, &n, 0, 1, &gamma);
  EXPECT_GT(gamma, 0.0);  // sign of dlon * sin(lat)
  s.Forward(140.0, -35.0, &e, &n, 0, 1, &gamma);
  // One degree west of the meridian and in the south: both factors are negative, so the product is
  // positive again.
  EXPECT_GT(gamma, 0.0);
}

TEST(TmSeries, inverseAtOriginGivesMeridian) {
  TmSeriesParams s;
  s.SetCentralLon(356.0);  // meridian 357
  _FPOINT lon;
  double lat;
  s.Inverse(500000.0, 0.0, &lon, &lat, 0);
  EXPECT_NEAR(lon.x, 357.0, 1e-9);
  EXPECT_NEAR(lat, 0.0, 1e-12);
  // Just east of 0 degrees with the meridian at 357: a few degrees off, not 357.
  double e, n;
  s.Forward(0.5, 10.0, &e, &n, 0, 1, nullptr);
  // 0.5 lies 3.5 degrees east of 357 once the full turn is taken out; a degree of longitude at 10
  // N is about 109.6 km, so roughly 883,600 m is expected.
  EXPECT_NEAR(e, 500000.0 + 3.5 * 109600.0, 5000.0);
}

TEST(TmSeries, roundTrip) {
  TmSeriesParams s;
  // 139.7 selects the band 138..144, so the meridian is 141 and the test point at 140.2 lies west
  // of it.
  s.SetCentralLon(139.7);
  for (int datum = 0; datum <= 1; ++datum) {
    double e, n, lat;
    _FPOINT lon;
    s.Forward(140.2, 35.7, &e, &n, 0, datum, nullptr);
    s.Inverse(e, n, &lon, &lat, datum);
    EXPECT_NEAR(lon.x, 140.2, 1e-8);
    EXPECT_NEAR(lat, 35.7, 1e-8);
  }
}

TEST(Lcc, tangentAndSecantCones) {
  LccParams tangent;
  tangent.Set(35.0, 35.0, _FPOINT(135.0, 35.0), 1000.0, 6378137.0, 6356752.314140356);
  EXPECT_NEAR(tangent.n, std::sin(35.0 * M_PI / 180.0), 1e-15);
  EXPECT_EQ(tangent.k0, 1.0);
  LccParams secant;
  secant.Set(33.0, 45.0, _FPOINT(135.0, 39.0), 1000.0, 6378137.0, 6356752.314140356);
  EXPECT_LT(secant.k0, 1.0);
  _FPOINT pole;
  secant.Forward(_FPOINT(120.0, 90.0), pole);
  // The pole is the tip of the cone: any longitude gives x = 0, and y is the radius rho0 of the
  // origin's parallel.
  EXPECT_DOUBLE_EQ(pole.x, 0.0);
  EXPECT_DOUBLE_EQ(pole.y, secant.rho0);
  _FPOINT p, back;
  secant.Forward(_FPOINT(137.0, 36.0), p);
  ASSERT_EQ(secant.Inverse(p, back), 1);
  EXPECT_NEAR(back.x, 137.0, 1e-9);
  EXPECT_NEAR(back.y, 36.0, 1e-9);
  // Scale 1 on both standard parallels: a small east-west step measures its true length.
  for (double lat : {33.0, 45.0}) {
    _FPOINT a, b;
    const double dl = 1e-4;
    secant.Forward(_FPOINT(135.0, lat), a);
    secant.Forward(_FPOINT(135.0 + dl, lat), b);
    const double e2 = secant.e * secant.e, phi = lat * M_PI / 180.0;
    // The length of dl along the parallel: radius of curvature a / sqrt(1 - e2 sin^2) times
    // cos(phi) times dl in radians, about 9.3 m at 33 N.
    const double truth = 6378137.0 * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) * dl * M_PI / 180.0;
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y) / truth, 1.0, 1e-7);
  }
}

TEST(Lcc, parallelsSymmetricAboutEquatorStayFinite) {
  LccParams flat;
  // Parallels at equal distances from the equator bring the cone constant to zero, and the cone's
  // radii divide by it; a finite result is all that is asked.
  flat.Set(-20.0, 20.0, _FPOINT(0.0, 0.0), 1000.0, 6378137.0, 6356752.314140356);
  _FPOINT p;
  flat.Forward(_FPOINT(1.0, 1.0), p);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Lcc, ringAreaIsNearTheEllipsoidalArea) {
  // A 0.1 x 0.1 degree square at 35 N: about 9.1 km x 11.1 km.
  const _FPOINT ring[4] = {{135.0, 35.0}, {135.0, 35.1}, {135.1, 35.1}, {135.1, 35.0}};
  double area = 0, length = 0;
  ASSERT_EQ(GeoRingAreaLcc(ring, 4, &area, &length), 1);
  EXPECT_NEAR(area / 1e6, 9.12 * 11.09, 1.5);
  EXPECT_EQ(GeoRingAreaLcc(ring, 2, &area, &length), 0);
}

TEST(Mercator, sphereValuesAndLimits) {
  MercatorParams m;
  ASSERT_EQ(m.Set(6378137.0, 6378137.0, 0, 0, 0, 0, nullptr), 0);
  _FPOINT p;
  m.Forward(_FPOINT(0, 0), p);
  EXPECT_EQ(p.x, 0.0);
  EXPECT_NEAR(p.y, 0.0, 1e-9);
  m.Forward(_FPOINT(180, 0), p);
  // Half the equator, pi times 6378137.
  EXPECT_DOUBLE_EQ(p.x, 20037508.342789244);
  _FPOINT back;
  m.Inverse(_FPOINT(0, 5000000.0), back);
  EXPECT_NEAR(back.y, (2 * std::atan(std::exp(5000000.0 / 6378137.0)) - M_PI / 2) * 180 / M_PI, 1e-12);
  _FPOINT untouched(7, 7, 7);
  // The limit lies between 89.98, accepted below, and 89.99; a refused point leaves the output as
  // it was.
  EXPECT_EQ(m.Forward(_FPOINT(0, 89.99), untouched), kMercLatError);
  EXPECT_EQ(untouched.x, 7);
  EXPECT_EQ(m.Forward(_FPOINT(0, 89.98), p), 0);
  // A zero axis is refused and the earlier radius stays in place.
  EXPECT_EQ(m.Set(0.0, 0.0, 0, 0, 0, 0, nullptr), kMercAError);
  EXPECT_EQ(m.a, 6378137.0);
}

TEST(Mercator, ringArea) {
  const _FPOINT ring[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // Up, right, then down is clockwise with y upwards, and that counts as positive.
  EXPECT_EQ(PointsSignedArea(ring, 4), 1.0);
  const _FPOINT reversed[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  EXPECT_EQ(PointsSignedArea(reversed, 4), -1.0);
  EXPECT_EQ(PointsSignedArea(ring, 2), 0.0);
}

// Four cones against PROJ's Lambert conformal conic (cs2cs, measured from the
// cone's own origin latitude), and a true scale on each standard parallel,
// the tangent cone's one parallel among them.
TEST(Lcc, agreesWithProj) {
  ASSERT_TRUE(ToolAvailable("cs2cs")) << "cs2cs (PROJ) is needed; scripts/install-deps.sh installs it";
  struct Cone {
    double lat1, lat2, lon0, a, b;
  };
  const Cone cones[] = {
      {35.0, 35.0, 135.0, 6377397.155, 6356078.963},            // tangent, Bessel 1841
      {33.0, 45.0, 135.0, 6378137.0, 6356752.314140356},        // secant, GRS80
      {-20.0, -40.0, -60.0, 6378137.0, 6356752.314245179},      // southern cone
      {60.0, 70.0, 179.0, 6378137.0, 6356752.314140356},        // high latitudes, near the antimeridian
  };
  for (const Cone& c : cones) {
    LccParams lcc;
    lcc.Set(c.lat1, c.lat2, _FPOINT(c.lon0, 0.0), 1000.0, c.a, c.b);
    // PROJ is given the latitude the cone worked out for itself, so that northings on both sides
    // count from the same parallel.
    const double lat0 = lcc.lat0 * 180.0 / M_PI;
    std::vector<std::pair<double, double>> points;
    for (double dlon : {-12.0, -0.5, 0.0, 3.0, 11.0})
      for (double dlat : {-8.0, 0.0, 1.5, 9.0}) points.emplace_back(c.lon0 + dlon, (c.lat1 + c.lat2) / 2 + dlat);
    std::ostringstream ellps, in;
    ellps.precision(17);
    ellps << "+a=" << c.a << " +b=" << c.b;
    in.precision(17);
    // PROJ gets longitudes wrapped to 180 or less, while our Forward gets them as they are: 179 +
    // 11 goes out as -170 and into lcc as 190.
    for (const auto& [lon, lat] : points) in << (lon > 180 ? lon - 360 : lon) << " " << lat << "\n";
    std::ostringstream to;
    to.precision(17);
    to << "+proj=lcc +lat_1=" << c.lat1 << " +lat_2=" << c.lat2 << " +lat_0=" << lat0 << " +lon_0=" << c.lon0
       << " " << ellps.str() << " +units=m +no_defs";
    std::vector<std::string> argv = {"cs2cs", "-f", "%.6f", "+proj=longlat"};
    std::istringstream words(ellps.str() + " +no_defs +to " + to.str());
    for (std::string w; words >> w;) argv.push_back(w);
    bool ok = false;
    std::istringstream lines(RunTool(argv, in.str(), ok));
    ASSERT_TRUE(ok) << to.str();
    for (const auto& [lon, lat] : points) {
      double x = 0, y = 0;
      std::string line;
      // cs2cs answers one line for each input line, in order, so the lines pair up with points.
      ASSERT_TRUE(std::getline(lines, line) && (std::istringstream(line) >> x >> y)) << to.str();
      _FPOINT ours;
      lcc.Forward(_FPOINT(lon, lat), ours);
      EXPECT_NEAR(ours.x, x, 1e-3) << to.str() << " at " << lon << "," << lat;
      EXPECT_NEAR(ours.y, y, 1e-3) << to.str() << " at " << lon << "," << lat;
    }
    for (double lat : {c.lat1, c.lat2}) {
      _FPOINT p, q;
      const double dl = 1e-4, phi = lat * M_PI / 180.0, e2 = lcc.e * lcc.e;
      lcc.Forward(_FPOINT(c.lon0, lat), p);
      lcc.Forward(_FPOINT(c.lon0 + dl, lat), q);
      const double truth = c.a * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) * dl * M_PI / 180.0;
      EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y) / truth, 1.0, 1e-7) << to.str() << " on " << lat;
    }
  }
}
