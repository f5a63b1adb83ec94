// The systems of web map clients against PROJ (cs2cs): longitude/latitude
// to each system and back for the codes a client may send, and the codes
// that are refused with a reason.
#include <gtest/gtest.h>

#include <cmath>

#include "ToolRunner.h"
#include "coord/WebCrs.h"
#include "util/HxWideText.h"

namespace {

const std::vector<std::pair<double, double>> kPoints{{139.7, 35.7}, {130.4, 33.6}, {141.3, 43.1}, {135.5, 34.7}};

TEST(WebCrs, AgreesWithProjBothWays) {
  struct Case {
    const char16_t* code;
    const char* geo;
    const char* target;
    bool northingFirst;  // cs2cs prints a Japanese plane zone northing first
    double west, east;   // the points of the system's own area
  } cases[] = {
      {u"EPSG:3857", "EPSG:4326", "EPSG:3857", false, 120, 150},
      {u"EPSG:900913", "EPSG:4326", "EPSG:3857", false, 120, 150},
      {u"EPSG:6677", "EPSG:6668", "EPSG:6677", true, 139, 140},  // JGD2011 zone IX
      {u"EPSG:2451", "EPSG:4612", "EPSG:2451", true, 139, 140},  // JGD2000 zone IX
      {u"EPSG:3100", "EPSG:4612", "EPSG:3100", false, 138, 144},  // JGD2000 UTM 54
      {u"EPSG:32654", "EPSG:4326", "EPSG:32654", false, 138, 144},
      {u"EPSG:32653", "EPSG:4326", "EPSG:32653", false, 132, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HxUtf8FromU16(c.code));
    const WebCrs crs(c.code);
    ASSERT_TRUE(crs.Known()) << HxUtf8FromU16(crs.Reason());
    bool ok = false;
    const auto theirs = Cs2csFromLonLat(c.geo, c.target, kPoints, ok);
    ASSERT_TRUE(ok);
    for (size_t i = 0; i < kPoints.size(); ++i) {
      const _FPOINT geo(kPoints[i].first, kPoints[i].second);
      _FPOINT ours, back;
      if (geo.x < c.west || geo.x > c.east) continue;
      ASSERT_TRUE(crs.FromLonLat(geo, ours));
      const double x = c.northingFirst ? theirs[i].second : theirs[i].first;
      const double y = c.northingFirst ? theirs[i].first : theirs[i].second;
      EXPECT_NEAR(ours.x, x, 1e-3);
      EXPECT_NEAR(ours.y, y, 1e-3);
      ASSERT_TRUE(crs.ToLonLat(ours, back));
      EXPECT_NEAR(back.x, geo.x, 1e-8);
      EXPECT_NEAR(back.y, geo.y, 1e-8);
    }
  }
}

TEST(WebCrs, DegreesAndRefusals) {
  for (const char16_t* code : {u"EPSG:4326", u"epsg:4612", u"EPSG:6668", u"CRS:84", u"urn:ogc:def:crs:EPSG::4326",
                               u"urn:ogc:def:crs:OGC:1.3:CRS84"}) {
    const WebCrs crs(code);
    EXPECT_EQ(crs.GetKind(), WebCrs::kDegrees) << HxUtf8FromU16(code);
    _FPOINT out;
    ASSERT_TRUE(crs.FromLonLat(_FPOINT(135.25, 35.5), out));
    EXPECT_DOUBLE_EQ(out.x, 135.25);
    EXPECT_DOUBLE_EQ(out.y, 35.5);
  }
  for (const char16_t* code : {u"EPSG:31467", u"EPSG:27700", u"CRS:83", u"", u"AUTO:42001,9001,0,0"}) {
    const WebCrs crs(code);
    EXPECT_FALSE(crs.Known()) << HxUtf8FromU16(code);
    EXPECT_FALSE(crs.Reason().empty());
  }
  // Web Mercator ends at its own latitude.
  _FPOINT out;
  EXPECT_FALSE(WebCrs(u"EPSG:3857").FromLonLat(_FPOINT(0, 89), out));
}

}  // namespace
