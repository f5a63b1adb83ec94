/*
 * Checks the height statistics of an elevation mesh on grids small enough to count by hand. Rows
 * are written north first while y grows northwards, so the last row of a literal lies at y 0.5.
 * Marker cells hold no height and stay out of the counts, ranges and extremes. The last test
 * compares range and mean with gdalinfo on the same grid file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"

TEST(KvtHMeshStats, RangesRectanglesAndPolygonsCountByCellCentres) {
  // Cells of size 1 over (0, 0)-(3, 3); centres at 0.5, 1.5, 2.5.
  auto m = HMeshFromNorthRows({{7, 8, 9}, {4, kHMeshNoData, 6}, {1, 2, kHMeshAbsent}}, 0.5);
  double low = -1, high = -1;
  EXPECT_EQ(m->GetHeightRange(&low, &high), 7);
  EXPECT_EQ(low, 0.5);
  EXPECT_EQ(high, 4.5);
  const _FRECT edge(0, 1.5, 1.5, 3);  // edges through centres count
  // Centres at x 0.5 and 1.5, y 1.5 and 2.5 lie in the rectangle: 7, 8, 4 and a no-data cell, so 3
  // count and the lowest is 4 * 0.5 = 2.0.
  EXPECT_EQ(m->GetHeightRangeInRect(&edge, &low, &high), 3);
  EXPECT_EQ(low, 2.0);
  EXPECT_EQ(high, 4.0);
  // A triangle with a vertex on the centre of the south-east cell and one on the north-west centre.
  const std::vector<_FPOINT> triangle = {_FPOINT(0.5, 2.5), _FPOINT(2.5, 0.5), _FPOINT(0, 0)};
  EXPECT_EQ(m->GetHeightRangeInPointList(triangle, &low, &high), 4)
      << "the absent and no-data cells on its edges do not count";
  EXPECT_EQ(low, 0.5);
  EXPECT_EQ(high, 3.5);
  _FPOINT lowest, highest;
  EXPECT_EQ(m->GetExtremes(&lowest, &highest), 7);
  EXPECT_EQ(lowest.x, 0.5);
  EXPECT_EQ(lowest.y, 0.5);
  EXPECT_EQ(highest.x, 2.5);
  EXPECT_EQ(highest.z, 4.5);

  auto markers = HMeshFromNorthRows({{kHMeshAbsent, kHMeshNoData}});
  low = high = 42;
  EXPECT_EQ(markers->GetHeightRange(&low, &high), 0);
  EXPECT_EQ(low, 42) << "outputs stay when nothing counts";
}

TEST(KvtHMeshStats, EqualLowestPrefersTheSouthernThenWesternCell) {
  // The two cells of 1 lie north-west and south-east, so comparing columns before rows would give
  // x 0.5 instead of 1.5.
  auto m = HMeshFromNorthRows({{1, 5}, {3, 1}});
  _FPOINT lowest, highest;
  ASSERT_EQ(m->GetExtremes(&lowest, &highest), 4);
  EXPECT_EQ(lowest.x, 1.5);
  EXPECT_EQ(lowest.y, 0.5);
}

TEST(KvtHMeshStats, HistogramBinsTruncateTowardZero) {
  auto m = HMeshFromNorthRows({{100, -5, 0, 55}, {99, -11, 10, 10}});
  std::vector<int> bins(10, 0);
  // Bins are 10 wide: -5 / 10 truncates to bin 0 beside the 0, while -11 gives bin -1 and 100
  // gives bin 10, both outside, which leaves 6 of the 8 cells.
  EXPECT_EQ(m->Histogram(0, 100, bins, nullptr), 6);
  EXPECT_EQ(bins, (std::vector<int>{2, 2, 0, 0, 0, 1, 0, 0, 0, 1}));
  std::vector<int> one(1, 0);
  EXPECT_EQ(m->Histogram(0, 100, one, nullptr), 0);
}

TEST(KvtHMeshStats, RangeAgreesWithGdalStatistics) {
  if (!ToolAvailable("gdalinfo")) GTEST_FAIL() << "gdal-bin is not installed (scripts/install-deps.sh)";
  HMeshScratch dir;
  std::string asc = "ncols 6\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 2\nNODATA_value -9999\n";
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c)
      asc += (r == 2 && c == 3 ? std::string("-9999") : std::to_string((r * 37 + c * 11) % 23 - 7.25)) +
             (c == 5 ? "\n" : " ");
  dir.Write("s.asc", asc);
  KvtHMesh m;
  ASSERT_EQ(m.Load(dir.WidePath("s.asc")), 1);
  double low = 0, high = 0;
  EXPECT_EQ(m.GetHeightRange(&low, &high), 29);
  bool ok = false;
  const std::string info = RunTool({"gdalinfo", "-stats", dir.Path("s.asc").string()}, "", ok);
  ASSERT_TRUE(ok);
  const size_t at = info.find("Minimum=");
  ASSERT_NE(at, std::string::npos) << info;
  double gmin = 0, gmax = 0, gmean = 0;
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Minimum=%lf, Maximum=%lf, Mean=%lf", &gmin, &gmax, &gmean), 3);
  // gdalinfo prints these figures with three decimals, which sets the tolerance.
  EXPECT_NEAR(low, gmin, 1e-3);
  EXPECT_NEAR(high, gmax, 1e-3);
  double sum = 0;
  for (int i = 0; i < 30; ++i)
    if (!HMeshIsMarker(m.GetData()[i])) sum += m.GetData()[i] * m.GetHeightFactor();
  EXPECT_NEAR(sum / 29, gmean, 1e-3);
}
