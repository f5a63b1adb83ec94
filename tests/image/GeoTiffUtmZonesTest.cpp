// Every UTM zone of WGS 84, north and south, and the JGD2000 UTM zones in
// GeoTIFF files GDAL made: read into the zone's frame and written back by
// the striped (libtiff) and the own writer, GDAL then placing the written
// file where it placed the source, under the code the frame names.
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "util/HxWideText.h"

#include "ImageTestUtil.h"
#include "WTiffFixtures.h"
#include "coord/ToolRunner.h"
#include "support/TestDataPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace wttest;

namespace {

struct ZoneCase {
  int epsg;
  int zone;
  bool south;
  int written;  // the code the frame is written under
};

std::vector<ZoneCase> AllZones() {
  std::vector<ZoneCase> cases;
  for (int z = 1; z <= 60; ++z) cases.push_back({32600 + z, z, false, 32600 + z});
  // A southern zone is held as its zone with northings less 10,000 km and
  // written so under the northern zone's code.
  for (int z = 1; z <= 60; ++z) cases.push_back({32700 + z, z, true, 32600 + z});
  for (int z = 51; z <= 55; ++z) cases.push_back({3097 + z - 51, z, false, 3097 + z - 51});
  return cases;
}

std::string Script() {
  return KvtTestDataPath("../image/gtiff_zones.py").lexically_normal().string();
}

}  // namespace

TEST(GeoTiffUtmZones, EveryZoneReadAndWrittenWhereGdalPlacesIt) {
  const std::filesystem::path dir = imgtest::TempDir() / "utm_zones";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<ZoneCase> cases = AllZones();
  std::vector<std::string> create = {"/usr/bin/python3", Script(), "create", dir.string()};
  for (const ZoneCase& c : cases) create.push_back(std::to_string(c.epsg));
  bool ok = false;
  const std::string made = RunTool(create, "", ok, true);
  ASSERT_TRUE(ok) << made;

  std::vector<std::string> judge = {"/usr/bin/python3", Script(), "judge"};
  for (const ZoneCase& c : cases) {
    const std::string name = std::to_string(c.epsg);
    const std::string source = (dir / (name + ".tif")).string();
    KvtImage image;
    {
      WtSettingsFile settings(1);
      int error = -1;
      ASSERT_TRUE(image.LoadFile(HxU16FromUtf8(source), &error)) << name << " " << error;
    }
    EXPECT_EQ(image.GetType(), 1) << name;
    EXPECT_EQ(image.GetUtmZone(), c.zone) << name;
    EXPECT_EQ(image.GetRectKei(), 0) << name;
    _FRECT b;
    image.GetBounds(b);
    EXPECT_NEAR(b.x1, 400000, 1e-6) << name;
    EXPECT_NEAR(b.y2, c.south ? 6000000 - 10000000 : 4000000, 1e-6) << name;
    judge.push_back(source);
    for (const int libTiff : {1, 0}) {
      WtSettingsFile settings(libTiff);
      const std::string out = (dir / (name + (libTiff ? "-striped.tif" : "-own.tif"))).string();
      int error = -1;
      ASSERT_TRUE(image.Save(HxU16FromUtf8(out), &error)) << name << " " << error;
      judge.push_back(out);
    }
  }
  const std::string judged = RunTool(judge, "", ok);
  ASSERT_TRUE(ok) << judged;
  std::istringstream lines(judged);
  for (const ZoneCase& c : cases) {
    int code[3] = {};
    double lon[3] = {}, lat[3] = {};
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(lines >> code[k] >> lon[k] >> lat[k]) << judged;
    EXPECT_EQ(code[0], c.epsg);
    for (int k = 1; k < 3; ++k) {
      const std::string what = std::to_string(c.epsg) + (k == 1 ? " striped" : " own writer");
      EXPECT_EQ(code[k], c.written) << what;
      EXPECT_NEAR(lon[k], lon[0], 1e-9) << what;
      EXPECT_NEAR(lat[k], lat[0], 1e-9) << what;
    }
  }
  std::filesystem::remove_all(dir);
}
