/*
 * Checks transverse Mercator and UTM conversion, zone choice and grid references against fixed
 * values and PROJ. A TmParams record carries zone and ellipsoid from one call to the next, so
 * TmInverse works in the zone that an earlier TmForward or SetZoneFromLon left there. Loops over
 * points therefore build a new record for each case, while tests that reuse one look at what a
 * call changes or keeps. The last two tests cover zone arithmetic and letter tables, which need no
 * record.
 */
#include "ToolRunner.h"

#include "coord/TmParams.h"
#include "coord/UtmZones.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

TEST(TmParams, centralMeridianGivesEasting500000) {
  for (double lon : {-3.0, 357.0, 135.0, 141.0}) {
    TmParams tm;
    double e = 0, n = 0;
    ASSERT_EQ(TmForward(tm, lon, 35.0, &e, &n, 1, 1), 1) << lon;
    // Each longitude is itself a central meridian, for example 54 * 6 - 183 = 141, so only the
    // false easting of 500000 m remains.
    EXPECT_DOUBLE_EQ(e, 500000.0) << lon;
  }
  TmParams tm;
  int zone = 0;
  double e, n;
  tm.DegToUtm(-3.0, 10.0, &e, &n, &zone);
  EXPECT_EQ(zone, 30);
  // 0 lets the zone come from the longitude, so 357 has to reach zone 30 by itself.
  tm.zoneOverride = 0;
  tm.DegToUtm(357.0, 10.0, &e, &n, &zone);
  EXPECT_EQ(zone, 30);
}

TEST(TmParams, southernPointHasNegativeNorthingAndRoundTrips) {
  TmParams tm;
  double e = 0, n = 0, lon = 0, lat = 0;
  ASSERT_EQ(TmForward(tm, 151.2, -33.9, &e, &n, 1, 1), 1);
  // No false northing of 10000000 m is added in the south; the sign of n alone tells the inverse
  // which side of the equator to use.
  EXPECT_LT(n, 0.0);
  ASSERT_EQ(TmInverse(tm, e, n, &lon, &lat, 1), 1);
  EXPECT_NEAR(lon, 151.2, 1e-9);
  EXPECT_NEAR(lat, -33.9, 1e-9);
}

TEST(TmParams, latitudeLimits) {
  struct Case { double lat; int ok; } cases[] = {{-80.49, 1}, {-80.5, 0}, {89.98, 1}, {89.99, 0}};
  for (auto c : cases) {
    TmParams tm;
    double e = -1, n = -1;
    EXPECT_EQ(TmForward(tm, 10.0, c.lat, &e, &n, 1, 1), c.ok) << c.lat;
    if (!c.ok) {
      EXPECT_EQ(e, -1);  // nothing written
    }
  }
  TmParams tm;
  int zone = 0;
  char hemisphere = '?';
  double e = 0, n = 0;
  // Angles are in radians, latitude first. -1e-10 is under a millimetre south of the equator and
  // still counts as north.
  EXPECT_EQ(tm.GeoToUtm(-1e-10, 0.1, &zone, &hemisphere, &e, &n), 0);
  EXPECT_EQ(hemisphere, 'N');
  // NaN (from a damaged frame) is outside every range, not a zone.
  const double nan = std::nan("");
  EXPECT_EQ(tm.GeoToUtm(nan, 0.1, &zone, &hemisphere, &e, &n), kUtmLatError);
  EXPECT_EQ(tm.GeoToUtm(0.5, nan, &zone, &hemisphere, &e, &n), kUtmLonError);
}

TEST(TmParams, norwayAndSvalbardZonesUnlessTakenFromLongitude) {
  // flagZone is the plain six-degree zone: 5 E gives floor(185 / 6) + 1 = 31, which the Norwegian
  // exception turns into 32. Svalbard has no zone 32, so at 75 N 10 E goes to 33 and 8.5 E to 31.
  struct Case { double lon, lat; int zone, flagZone; } cases[] = {{5.0, 60.0, 32, 31}, {10.0, 75.0, 33, 32}, {8.5, 75.0, 31, 32}};
  for (auto c : cases) {
    TmParams tm;
    int zone = 0;
    double e, n;
    tm.DegToUtm(c.lon, c.lat, &e, &n, &zone);
    EXPECT_EQ(zone, c.zone);
    EXPECT_EQ(UtmZoneFromLon(c.lon), c.flagZone);
  }
}

// A zone override is used whatever the longitude's own zone: 5 and 13 degrees
// from its meridian the point is still projected in it (PROJ agrees; the
// second lies past the accepted eastings, which is said but still written);
// more than 90 degrees away the transverse Mercator step refuses it and the
// outputs keep what they held, which then fail the easting test.
TEST(TmParams, zoneOverrideIsUsedUnchanged) {
  struct Case {
    int zone;
    int bits;
    bool written;
  } cases[] = {{33, 0, true}, {30, kUtmEastingError, true}, {54, kUtmEastingError, false}};
  const double lon = 10.0, lat = 45.0;
  for (const Case& c : cases) {
    TmParams tm;
    ASSERT_EQ(tm.SetUtm(6378137.0, 1 / 298.257223563, c.zone), 0);
    int zone = 0;
    char hemisphere = '?';
    double e = 0, n = 0;
    EXPECT_EQ(tm.GeoToUtm(lat / 180 * M_PI, lon / 180 * M_PI, &zone, &hemisphere, &e, &n), c.bits) << c.zone;
    EXPECT_EQ(zone, c.zone);
    if (!c.written) {
      EXPECT_EQ(e, 0.0);
      EXPECT_EQ(n, 0.0);
      continue;
    }
    ASSERT_TRUE(ToolAvailable("cs2cs"));
    bool ok = false;
    // 32600 + zone is the EPSG code of a northern WGS 84 UTM zone, 32633 for 33; it fits because
    // lat is positive.
    const auto proj = Cs2csFromLonLat("EPSG:4326", "EPSG:" + std::to_string(32600 + c.zone), {{lon, lat}}, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(e, proj[0].first, 0.05) << c.zone;
    EXPECT_NEAR(n, proj[0].second, 0.05) << c.zone;
  }
}

TEST(TmParams, datumSelectsEllipsoid) {
  TmParams tm;
  double e, n;
  TmForward(tm, 139.7, 35.7, &e, &n, 1, 0);
  EXPECT_EQ(tm.utmA, 6377397.155);
  EXPECT_NEAR(1.0 / tm.utmF, 299.152813, 1e-9);
  // The same record now changes datum, so the call must replace the ellipsoid the first one left.
  TmForward(tm, 139.7, 35.7, &e, &n, 1, 1);
  EXPECT_EQ(tm.utmA, 6378137.0);
  EXPECT_NEAR(1.0 / tm.utmF, 298.257222101, 1e-9);
}

TEST(TmParams, inverseOutsideEastingRangeStillWrites) {
  TmParams tm;
  tm.SetZoneFromLon(139.0);
  double lon = 0, lat = 0;
  EXPECT_EQ(TmInverse(tm, 99999.0, 4000000.0, &lon, &lat, 1), 0);
  EXPECT_NE(lon, 0.0);
  TmParams fresh;
  EXPECT_EQ(TmInverse(fresh, 500000.0, 0.0, &lon, &lat, 1), 0);  // zone 0
  // Zone 0 has its meridian at 0 * 6 - 183 = -183, which comes back as 177 after a full turn.
  EXPECT_NEAR(lon, 177.0, 1e-9);
}

TEST(TmParams, failedSetUpKeepsRecord) {
  TmParams tm;
  EXPECT_EQ(tm.SetTm(0.0, 1 / 298.0, 0, 0, 0, 0, 1.0), kTmAError);
  EXPECT_EQ(tm.a, 6378137.0);
  EXPECT_EQ(tm.SetUtm(6378137.0, 1 / 298.0, 61), kUtmZoneOverrideError);
  EXPECT_EQ(tm.zoneOverride, 0);
}

TEST(UtmZones, zoneBandAndMeridian) {
  // Whole turns drop out, so 720 equals 0. -0.000001 must round down, not towards zero, to land in
  // 30.
  struct Case { double lon; int zone; } zones[] = {{-180, 1}, {180, 1}, {-0.000001, 30}, {720, 31}, {0, 31}, {179.9, 60}, {359.9, 30},
                                     // A longitude that is not finite is taken as 0.
                                     {std::numeric_limits<double>::quiet_NaN(), 31},
                                     {std::numeric_limits<double>::infinity(), 31}};
  for (auto c : zones) EXPECT_EQ(UtmZoneFromLon(c.lon), c.zone) << c.lon;
  EXPECT_EQ(UtmBandCentralLon(std::numeric_limits<double>::quiet_NaN()), 3);
  EXPECT_EQ(UtmBandCentralLon(-1), 357);
  EXPECT_EQ(UtmBandCentralLon(0), 3);
  // The result is not brought below 360: floor(360 / 6) * 6 + 3 = 363, whereas -1 counts as 359
  // and gives 357.
  EXPECT_EQ(UtmBandCentralLon(360), 363);
  EXPECT_EQ(UtmCentralMeridian(1), -177);
  EXPECT_EQ(UtmCentralMeridian(60), 177);
  // Zones from damaged files: the arithmetic saturates instead of overflowing.
  EXPECT_EQ(UtmCentralMeridian(INT_MAX), INT_MAX);
  EXPECT_EQ(UtmCentralMeridian(INT_MIN), INT_MIN);
  EXPECT_EQ(UtmCentralMeridian(-1), -189);
  EXPECT_EQ(UtmLatBand(-80), 'C');
  EXPECT_EQ(UtmLatBand(-80.000001), ' ');
  // Bands are 8 degrees high from 80 S, except X, which runs from 72 up to but not including 84.
  EXPECT_EQ(UtmLatBand(83.999), 'X');
  EXPECT_EQ(UtmLatBand(84), ' ');
  EXPECT_EQ(UtmLatBand(35.7), 'S');
  EXPECT_EQ(UtmLatBand(NAN), ' ');
}

TEST(UtmZones, gridReferences) {
  EXPECT_EQ(MgrsSquareLetters(53, 523456, 3876543), u"NU");
  EXPECT_EQ(MgrsSquareLetters(54, 387000, 3950000), u"UE");
  // Digits are cut, not rounded: 76543 at 1000 m gives 76, not 77.
  EXPECT_EQ(MgrsFormat(53, 'S', 523456, 3876543, 1000), u"53S-NU-23-76");
  EXPECT_EQ(MgrsFormat(53, 'S', 523456, 3876543, 1), u"53S-NU-23456-76543");
  EXPECT_EQ(MgrsFormatCompact(53, 'S', 523456, 3876543, 100), u"53SNU234765");
  EXPECT_EQ(MgrsFormat(5, 'S', 523456, 3876543, 100000).substr(0, 3), u" 5S");
  EXPECT_EQ(MgrsFormat(53, 'S', 523456, 3876543, 5000), u"");
  EXPECT_EQ(MgrsFormatFull(53, 'S', 523456, 3876543, 10000), u"53S-NU-520-3870");
  // Negative values stay within the letter table.
  EXPECT_EQ(MgrsSquareLetters(53, -5, -100000).size(), 2u);
}
