// UTM of one zone set up once for many points: the same numbers as setting
// the zone up for every point, and PROJ's (cs2cs) within a millimetre on
// random points.
#include "ToolRunner.h"

#include "coord/TmParams.h"
#include "coord/UtmZoneProjection.h"
#include "coord/UtmZones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
  double zoneLon;
  double lon, lat;
  int datum;
};

// Random points up to 3.5 degrees either side of a random zone's central
// meridian (a little beyond the zone), from 80.5 S to 89.99 N and a little
// past both, on both datums.
std::vector<Case> RandomCases(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> zone(1, 60), datum(0, 1);
  std::uniform_real_distribution<double> off(-3.5, 3.5), lat(-81.0, 90.0);
  std::vector<Case> cases;
  for (int i = 0; i < n; ++i) {
    const double cm = UtmCentralMeridian(zone(rng));
    cases.push_back({cm, cm + off(rng), lat(rng), datum(rng)});
  }
  return cases;
}

TEST(UtmZoneProjection, GivesTheNumbersOfAZoneSetUpForEveryPoint) {
  for (const Case& c : RandomCases(5000, 7)) {
    const UtmZoneProjection zone(c.zoneLon, c.datum);
    TmParams each;
    each.SetZoneFromLon(c.zoneLon);
    double e = 0, n = 0;
    const int okEach = TmForward(each, c.lon, c.lat, &e, &n, 0, c.datum);
    _FPOINT utm;
    const int ok = zone.Forward(_FPOINT(c.lon, c.lat, 5.0), utm);
    ASSERT_EQ(ok, okEach) << c.lon << " " << c.lat;
    EXPECT_EQ(utm.x, e) << c.lon << " " << c.lat;
    EXPECT_EQ(utm.y, n) << c.lon << " " << c.lat;
    EXPECT_EQ(utm.z, 5.0);

    double lon = 0, lat = 0;
    const int backEach = TmInverse(each, e, n, &lon, &lat, c.datum);
    _FPOINT geo;
    ASSERT_EQ(zone.Inverse(_FPOINT(e, n, 5.0), geo), backEach) << e << " " << n;
    EXPECT_EQ(geo.x, lon);
    EXPECT_EQ(geo.y, lat);
    EXPECT_EQ(geo.z, 5.0);
  }
}

TEST(UtmZoneProjection, RefusesWhatUtmRefuses) {
  const UtmZoneProjection zone(141.0, 1);
  _FPOINT out;
  EXPECT_EQ(zone.Forward(_FPOINT(141.0, 89.995, 0), out), 0);   // north of 89.99
  EXPECT_EQ(zone.Forward(_FPOINT(141.0, -80.6, 0), out), 0);    // south of 80.5 S
  EXPECT_EQ(zone.Forward(_FPOINT(141.0, NAN, 0), out), 0);
  EXPECT_EQ(zone.Inverse(_FPOINT(50000.0, 3800000.0, 0), out), 0);  // easting below 100 km
  EXPECT_EQ(zone.Forward(_FPOINT(141.5, 35.0, 0), out), 1);
}

// Random points of the JGD2011 UTM zones 51 to 55 against cs2cs (GRS80).
TEST(UtmZoneProjection, RandomPointsAgreeWithProjWithinOneMillimetre) {
  ASSERT_TRUE(ToolAvailable("cs2cs")) << "cs2cs (proj-bin) is not installed: run scripts/install-deps.sh";
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> off(-3.0, 3.0), lat(20.0, 50.0);
  for (int z = 51; z <= 55; ++z) {
    const double cm = UtmCentralMeridian(z);
    std::vector<std::pair<double, double>> lonLat;
    for (int i = 0; i < 200; ++i) lonLat.emplace_back(cm + off(rng), lat(rng));
    bool ok = false;
    const auto theirs = Cs2csFromLonLat("EPSG:6668", "EPSG:" + std::to_string(6688 + z - 51), lonLat, ok);
    ASSERT_TRUE(ok) << "zone " << z;
    const UtmZoneProjection zone(cm, 1);
    for (size_t i = 0; i < lonLat.size(); ++i) {
      _FPOINT utm;
      ASSERT_EQ(zone.Forward(_FPOINT(lonLat[i].first, lonLat[i].second, 0), utm), 1);
      EXPECT_NEAR(utm.x, theirs[i].first, 1e-3) << lonLat[i].first << " " << lonLat[i].second;
      EXPECT_NEAR(utm.y, theirs[i].second, 1e-3) << lonLat[i].first << " " << lonLat[i].second;
      _FPOINT geo;
      zone.Inverse(utm, geo);
      // A millimetre is about 1e-8 degrees.
      EXPECT_NEAR(geo.x, lonLat[i].first, 1e-8);
      EXPECT_NEAR(geo.y, lonLat[i].second, 1e-8);
    }
  }
}

}  // namespace
