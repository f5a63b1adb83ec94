#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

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

// Corners merge with the earliest point read within the frame's tolerance on
// the same thousandth of x, as a scan of every earlier point would find them:
// random corners on a few x values, y within and beyond the tolerance.
TEST(KvtTinText, MergedCornersEqualAScanOfEveryEarlierPoint) {
  KvtTin probe;
  const double eps = probe.GetEpsilon();
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pickX(0, 3), pickY(0, 400);
  std::string text;
  std::vector<_FPOINT> corners;
  for (int line = 0; line < 3000; ++line) {
    for (int k = 0; k < 3; ++k) {
      const _FPOINT p(pickX(random) * 10.0, pickY(random) * eps * 0.7, k);
      corners.push_back(p);
      char item[96];
      std::snprintf(item, sizeof item, "%.12f %.12f %d ", p.y, p.x, k);  // northing first
      text += item;
    }
    text += "\r\n";
  }
  KvtTin tin;
  ASSERT_TRUE(tin.ImportTextData(text, 0, nullptr));
  std::vector<_FPOINT> points;  // the reference: every earlier point, in reading order
  std::vector<int> expected;
  auto key = [](double x) { return std::llround(x * 1000.0) & 0x1FFF; };
  for (const _FPOINT& c : corners) {
    int index = 0;
    for (size_t i = 0; i < points.size() && !index; ++i)
      if (key(points[i].x) == key(c.x) && std::fabs(points[i].x - c.x) <= eps && std::fabs(points[i].y - c.y) <= eps)
        index = static_cast<int>(i) + 1;
    if (!index) {
      points.push_back(c);
      index = static_cast<int>(points.size());
    }
    expected.push_back(index);
  }
  ASSERT_EQ(tin.m_nPoint, static_cast<int>(points.size()));
  int differ = 0;  // as sets: the import orients each triangle
  for (size_t t = 0; t < corners.size() / 3; ++t) {
    std::multiset<int> got(std::begin(tin.m_pTri[t + 1].corner), std::end(tin.m_pTri[t + 1].corner));
    const std::multiset<int> want(expected.begin() + 3 * t, expected.begin() + 3 * t + 3);
    if (got != want && ++differ < 4) ADD_FAILURE() << "triangle " << t + 1;
  }
  EXPECT_EQ(differ, 0);
}

// Points sharing one x value are filed by y as well: 10,000 lines on one x
// read at the pace of any other text (once a scan per point).
TEST(KvtTinText, ManyPointsOnOneXValue) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += std::to_string(i) + ",0,1," + std::to_string(i) + ",100,2," + std::to_string(i + 1) + ",100,3\n";
  KvtTin tin;
  ASSERT_TRUE(tin.ImportTextData(text, 1, nullptr));
  EXPECT_EQ(tin.m_nTri, 10000);
  EXPECT_EQ(tin.m_nPoint, 10000 + 10001);
  // Far from the origin the bands of y are huge numbers; filing them must not overflow.
  KvtTin far;
  ASSERT_TRUE(far.ImportTextData("1e15,0,1,1e15,100,2,-1e15,100,3\n1e15,0,1,-1e15,100,3,5,5,5\n", 1, nullptr));
  EXPECT_EQ(far.m_nPoint, 4);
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

  // Zone numbers past any integer are no zone: the frame keeps its kind.
  for (const char* text : {"PROJCS[\"JGD_2000_Japan_Zone_99999999999999999999\"]",
                           "PROJCS[\"WGS_1984_UTM_Zone_-99999999999999999999N\"]"}) {
    KvtTin far;
    far.SetData(TextTestFrame(3, 0, 1));
    const int type = far.GetType();
    far.ApplyProjectionText(text);
    EXPECT_EQ(far.GetType(), type) << text;
  }
}
