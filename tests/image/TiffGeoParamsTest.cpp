/*
 * Checks how a GeoTiffParams record is filled from a kind, zone and datum, read back, and cleared.
 * GeoTiffParamsSet chooses the codes, GeoTiffParamsGet turns them back into model, zone and datum,
 * and the projinfo tool supplies independent names for the codes. Records are often filled with
 * stale values first, so that a field which should be reset or overridden shows up if it is not.
 * The configuration target is shared state: it is switched for one Set call and put back
 * afterwards.
 */
#include "image/TiffGeoParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "../coord/ToolRunner.h"
#include "../util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

// The name PROJ gives an EPSG code.
std::string EpsgName(int code) {
  // A failed run or a missing name gives "?", which matches no expected name, so the caller's
  // comparison fails.
  bool ok = false;
  const std::string json = RunTool({"projinfo", "-q", "-o", "PROJJSON", "EPSG:" + std::to_string(code)}, "", ok);
  if (!ok) return "?";
  const size_t at = json.find("\"name\": \"");
  if (at == std::string::npos) return "?";
  // The search text is 9 characters long, so the name starts at at + 9 and runs to the next quote.
  // The first name in the JSON is the one taken.
  const size_t from = at + 9;
  return json.substr(from, json.find('"', from) - from);
}

}  // namespace

// The codes a frame is given name the zone and datum PROJ knows them by, and
// handing the record out again gives back the kind's model type, the zone
// and the datum.
TEST(TiffGeoParams, CodesNameTheFrameAndComeBackOut) {
  if (!ToolAvailable("projinfo")) GTEST_FAIL() << "proj-bin is not installed";
  struct Case {
    int kind, zone, datum;
    int code, ellipsoid;
    const char* name;
    int model, zoneOut, jgd;
  } cases[] = {
      {1, 9, 1, 2451, 7019, "JGD2000 / Japan Plane Rectangular CS IX", 1, 9, 1},
      {1, 9, 0, 30169, 7004, "Tokyo / Japan Plane Rectangular CS IX", 1, 9, 0},
      {2, 0, 1, 4612, 7019, "JGD2000", 2, 0, 1},
      {2, 0, 0, 4301, 7004, "Tokyo", 2, 0, 0},
      {4, 54, 1, 32654, 7019, "WGS 84 / UTM zone 54N", 4, 54, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    GeoTiffParams p;
    // A leftover rotation, which Set must bring back to zero.
    p.rotation[0] = 3;
    GeoTiffParamsSet(p, 100, 200, 300, 400, c.kind, c.zone, c.datum, 77);
    EXPECT_EQ(p.crsCode, c.code);
    EXPECT_EQ(p.ellipsoid, c.ellipsoid);
    EXPECT_EQ(p.modelType, c.kind == 2 ? 2 : 1);
    EXPECT_EQ(p.rotation[0], 0.0);
    EXPECT_EQ(EpsgName(p.crsCode), c.name);
    // The starting values differ from the expected results, so an output Get fails to write is
    // noticed.
    double origin[3] = {9, 9, 9}, corners[6] = {};
    int model = 0, zone = -1, jgd = -1, user = 0;
    EXPECT_EQ(GeoTiffParamsGet(p, origin, corners, &model, &zone, &jgd, &user), 0);  // no origin was given
    EXPECT_EQ(origin[2], 0.0);
    EXPECT_EQ(corners[0], 100.0);
    // Slots 0, 1 and 3, 4 hold the two corner points; slot 2 reads 1 once corners are set and 0
    // after clearing.
    EXPECT_EQ(corners[2], 1.0);
    EXPECT_EQ(corners[4], 400.0);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(zone, c.zoneOut);
    EXPECT_EQ(jgd, c.jgd);
    EXPECT_EQ(user, 77);
  }

  // The setting JGD at 0 gives a JGD zone its Tokyo code.
  HxTestDir dir;
  dir.Write("s.ini", "[GeoTiff]\nJGD=0\n");
  // The target must be switched before Set, which takes the JGD setting into account when it picks
  // the code.
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  GeoTiffParams p;
  GeoTiffParamsSet(p, 0, 0, 1, 1, 1, 9, 1, 0);
  HxConfSetTarget(u"@None");
  EXPECT_EQ(p.crsCode, 30169);
  // Only the code follows the setting; the ellipsoid stays 7019, and with it a Tokyo zone code
  // still reads back as JGD, as the 30165 rows of the next test show.
  EXPECT_EQ(p.ellipsoid, 7019);

  // Another kind clears what the record held.
  GeoTiffParamsSet(p, 1, 2, 3, 4, 3, 9, 1, 5);
  // The record still holds the zone set above, so these zeros prove clearing; the user value 5
  // passed with kind 3 is not kept either.
  EXPECT_EQ(p.crsCode, 0);
  EXPECT_EQ(p.corners[2], 0.0);
  EXPECT_EQ(p.userValue, 0);
}

TEST(TiffGeoParams, CodesReadFromFilesGiveZoneModelAndDatum) {
  // Zones come from the code: 30165 gives 5, 2443 gives 1 and 32760 gives 60. Code 32767 names no
  // zone, so the corners decide: (139, 35) fits longitude and latitude and gives model 2, while
  // (-30000, 35) gives model 1. A geographic code of 4612 makes the datum JGD even with ellipsoid
  // 7004.
  struct Case {
    int code, ellipsoid, geographic;
    double x1, y1;
    int model, zone, jgd;
  } cases[] = {
      {30165, 7004, 0, 0, 0, 1, 5, 0},       {30165, 7019, 0, 0, 0, 1, 5, 1},
      {2443, 7004, 0, 0, 0, 1, 1, 1},        {32760, 0, 0, 0, 0, 4, 60, 1},
      {32701, 0, 0, 0, 0, 4, 1, 1},          {32767, 7004, 0, 139, 35, 2, 0, 0},
      {32767, 7004, 4612, 139, 35, 2, 0, 1}, {32767, 7004, 0, -30000, 35, 1, 0, 0},
      {4301, 7004, 0, 0, 0, 2, 0, 0},        {4612, 0, 0, 0, 0, 2, 0, 1},
      {4326, 7030, 0, 0, 0, 3, 0, 1},        {3100, 7019, 0, 0, 0, 3, 0, 1},
      {25832, 7019, 0, 0, 0, 4, 32 % 61, 1}, {31468, 7004, 0, 0, 0, 4, 68 % 61, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    GeoTiffParams p;
    // The rows for 4326 and 3100 expect this 3 back; the others expect the code to override it.
    p.modelType = 3;  // what the record held before
    p.crsCode = c.code;
    p.ellipsoid = c.ellipsoid;
    p.geographicCode = c.geographic;
    p.corners[0] = p.corners[3] = c.x1;
    p.corners[1] = p.corners[4] = c.y1;
    int model = 0, zone = -1, jgd = -1;
    GeoTiffParamsGet(p, nullptr, nullptr, &model, &zone, &jgd, nullptr);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(zone, c.zone);
    EXPECT_EQ(jgd, c.jgd);
  }
}

TEST(TiffGeoParams, OriginRotationAndClearing) {
  GeoTiffParams p;
  GeoTiffParamsSet(p, 0, 0, 10, 10, 4, 54, 1, 3);
  // The third origin slot marks the origin as given, and Get returns 1 for it. Null outputs are
  // simply skipped.
  p.origin[2] = 1.0;
  EXPECT_EQ(GeoTiffParamsGet(p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(GeoTiffParamsRotation(p), 0.0);
  p.rotation[0] = 1, p.rotation[1] = 0;  // y 1, x 0
  EXPECT_NEAR(GeoTiffParamsRotation(p), std::numbers::pi / 2, 1e-12);
  // The angle is counted from 0 up to a full turn: (-1, -1) gives 225 degrees, not the -135 that
  // atan2 returns.
  p.rotation[0] = -1, p.rotation[1] = -1;
  EXPECT_NEAR(GeoTiffParamsRotation(p), 5 * std::numbers::pi / 4, 1e-12);
  p.geographicCode = 4612;
  GeoTiffParamsClearExtra(p);
  EXPECT_EQ(p.corners[2], 0.0);
  EXPECT_EQ(p.corners[5], 0.0);
  // Clearing drops the marks and codes but keeps the corner coordinates and the model type.
  EXPECT_EQ(p.corners[3], 10.0);
  EXPECT_EQ(p.crsCode, 0);
  EXPECT_EQ(p.ellipsoid, 0);
  EXPECT_EQ(p.userValue, 0);
  EXPECT_EQ(p.geographicCode, 0);
  EXPECT_EQ(p.rotation[0], 0.0);
  EXPECT_EQ(p.modelType, 1);
  EXPECT_EQ(GeoTiffParamsGet(p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  struct Range {
    // Longitude includes both ends at 180, while latitude must stay strictly inside 90.
    double x, y;
    int in;
  } ranges[] = {{-180, 0, 1}, {180, 89.9, 1}, {180.1, 0, 0}, {0, 90, 0}, {0, -90, 0}, {0, -89.9, 1}};
  for (const Range& r : ranges) EXPECT_EQ(IsLonLatRange(r.x, r.y), r.in) << r.x << " " << r.y;
}
