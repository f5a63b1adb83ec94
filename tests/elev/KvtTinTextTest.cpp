#include <gtest/gtest.h>

#include "TinTestKit.h"
#include "coord/ToolRunner.h"
#include "elev/KvtTin.h"
#include "util/HxTestDir.h"

namespace {

_COORDINFO TextTestFrame(int type, int zone, int datum) {
  KvtTin frame;
  _COORDINFO block = frame.GetCoordInfo();
  block.CoordType = static_cast<uint8_t>(type);
  block.RectKei = static_cast<uint32_t>(zone);
  block.JGD = static_cast<uint8_t>(datum);
  return block;
}

}  // namespace

TEST(KvtTinText, OneTriangleLineNorthingFirst) {
  HxTestDir dir;
  KvtTin tin;
  TinTestAddTriangle(tin, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  ASSERT_TRUE(tin.SaveFile(dir.WPath("t.csv"), nullptr, 0));
  char expected[256];
  std::snprintf(expected, sizeof expected, "%15.8f,%15.8f,%10.3f,%15.8f,%15.8f,%10.3f,%15.8f,%15.8f,%10.3f\r\n", 2.0,
                1.0, 3.0, 5.0, 4.0, 6.0, 8.0, 7.0, 9.0);
  EXPECT_EQ(dir.Read("t.csv"), expected);
  KvtTin back;
  ASSERT_TRUE(back.LoadFile(dir.WPath("t.csv")));
  ASSERT_EQ(back.m_nPoint, 3);
  EXPECT_EQ(back.m_pPoint[1].x, 1);
  EXPECT_EQ(back.m_pPoint[1].y, 2);
  EXPECT_EQ(back.m_pPoint[3].z, 9);
}

TEST(KvtTinText, SharedCornersMerge) {
  HxTestDir dir;
  dir.Write("edge.txt", "0 0 1 0 10 2 10 0 3\r\n10 10 4 0 10 2 10 0 3\r\n");
  KvtTin edge;
  ASSERT_TRUE(edge.LoadFile(dir.WPath("edge.txt")));
  EXPECT_EQ(edge.m_nPoint, 4);
  ASSERT_EQ(edge.m_nTri, 2);
  EXPECT_EQ(TinTestInvariants(edge), "");
  int named = 0;
  for (int nb : edge.m_pTri[1].nb) named += nb == 2;
  EXPECT_EQ(named, 1);

  dir.Write("corner.txt", "0 0 1 0 10 2 10 0 3\r\n20 20 4 20 10 2 10 0 3\r\nshort line 1 2\r\n");
  KvtTin corner;
  ASSERT_TRUE(corner.LoadFile(dir.WPath("corner.txt")));
  EXPECT_EQ(corner.m_nPoint, 5);
  EXPECT_EQ(corner.m_nTri, 2);
}

TEST(KvtTinText, MergeKeysOfLargeCoordinatesAndTheThousandthBoundary) {
  HxTestDir dir;
  // Web Mercator metres: x x 1000 is beyond an int.
  dir.Write("big.txt", "0 15000000 1 0 15000010 2 10 15000000 3\r\n10 15000010 4 0 15000010 2 10 15000000 3\r\n");
  KvtTin big;
  ASSERT_TRUE(big.LoadFile(dir.WPath("big.txt")));
  EXPECT_EQ(big.m_nPoint, 4);
  // x differing by less than the epsilon but on either side of a thousandth stay apart.
  KvtTin probe;
  const double eps = probe.GetEpsilon();
  char line[256];
  std::snprintf(line, sizeof line, "0 %.12f 1 0 10 2 10 0 3\r\n0 %.12f 1 0 10 2 10 0 3\r\n", 0.0005 - eps / 4,
                0.0005 + eps / 4);
  dir.Write("edge.txt", line);
  KvtTin tin;
  ASSERT_TRUE(tin.LoadFile(dir.WPath("edge.txt")));
  EXPECT_EQ(tin.m_nPoint, 4);
}

TEST(KvtTinText, ProjectionFilesBothWays) {
  HxTestDir dir;
  KvtTin tin;
  tin.SetData(TextTestFrame(1, 9, 1));
  tin.Update();
  TinTestAddTriangle(tin, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  ASSERT_TRUE(tin.ExportText(dir.WPath("z9.txt"), 0, nullptr));
  const std::string prj = dir.Read("z9.prj");
  EXPECT_EQ(prj.rfind("PROJCS[\"JGD2000_Japan_Zone_9\",GEOGCS[\"GCS_JGD_2000\",", 0), 0u) << prj;
  if (ToolAvailable("gdalsrsinfo")) {
    bool ok = false;
    const std::string proj4 = RunTool({"gdalsrsinfo", "-o", "proj4", dir.Path("z9.prj")}, "", ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(proj4.find("+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999"), std::string::npos) << proj4;
    EXPECT_NE(proj4.find("+ellps=GRS80"), std::string::npos) << proj4;
  }
  KvtTin paper;
  paper.SetData(TextTestFrame(3, 0, 1));
  TinTestAddTriangle(paper, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  ASSERT_TRUE(paper.ExportText(dir.WPath("paper.txt"), 0, nullptr));
  EXPECT_FALSE(dir.Exists("paper.prj"));

  dir.Write("utm.txt", "0 0 1 0 10 2 10 0 3\r\n");
  dir.Write("utm.prj", "PROJCS[\"WGS_1984_UTM_Zone_54N\",GEOGCS[\"GCS_WGS_1984\"]]");
  KvtTin utm;
  ASSERT_TRUE(utm.LoadFile(dir.WPath("utm.txt")));
  EXPECT_EQ(utm.GetType(), 1);
  EXPECT_EQ(utm.GetUtmZone(), 54);
  EXPECT_EQ(utm.GetRectKei(), 0);
  EXPECT_EQ(utm.GetDatum(), 1);

  dir.Write("deg.txt", "35 139 1 35 139.1 2 35.1 139 3\r\n");
  dir.Write("deg.prj", "GEOGCS[\"GCS_JGD_2000\",DATUM[\"D_JGD_2000\"]]");
  KvtTin deg;
  ASSERT_TRUE(deg.LoadFile(dir.WPath("deg.txt")));
  EXPECT_TRUE(deg.IsDeg());
}
