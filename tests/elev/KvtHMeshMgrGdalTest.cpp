// The merged mesh and the project's heights and bounds as GDAL reads the
// merged mesh written as a GeoTIFF.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "tests/elev/HMeshTestKit.h"

namespace {

// Merges a coarse and a fine sloping mesh in one project, saves the merged mesh as a GeoTIFF and
// compares what the GDAL tools read from it with the project's own answers. The edges are checked
// through the geotransform, then up to a thousand cells are compared by height. UpdateFrame and
// the merge must come before the save and the bounds.
TEST(KvtHMeshMgrGdal, MergedHeightsAndBoundsAsGdalReadsThem) {
  ASSERT_TRUE(HMeshHaveGdal()) << "gdal-bin (gdalinfo, gdallocationinfo) is needed";
  KvtHMeshMgr project;
  // A coarse mesh of 50 units under a fine one of 10 units, both sloping.
  std::vector<int32_t> coarse(100), fine(400);
  // The tens of i count rows northward from the south edge, the units count columns eastward.
  for (int i = 0; i < 100; ++i) coarse[static_cast<size_t>(i)] = 1000 + 7 * (i % 10) + 13 * (i / 10);
  for (int i = 0; i < 400; ++i) fine[static_cast<size_t>(i)] = 3 * (i % 20) + 5 * (i / 20);
  auto c = MgrTestMeshOf(1, {0, 0, 500, 500}, 10, 10, coarse);
  auto f = MgrTestMeshOf(1, {100, 200, 300, 400}, 20, 20, fine);
  c->SetHeightFactor(0.5);
  f->SetHeightFactor(0.5);
  project.AddMesh(c.release());
  project.AddMesh(f.release());
  project.UpdateFrame();
  ASSERT_EQ(project.MergeMeshesAt(0, 0, nullptr), 1);
  KvtHMesh* merged = project.GetMergedMesh();
  ASSERT_EQ(merged->GetWidth(), 50);
  HMeshScratch dir;
  ASSERT_EQ(merged->Save(dir.WidePath("merged.tif")), 1);
  HMeshGdalGrid g;
  ASSERT_TRUE(HMeshGdalInfo(dir.Path("merged.tif"), &g));
  _FRECT b;
  ASSERT_EQ(project.GetBounds(&b), 1);
  EXPECT_EQ(g.width, 50);
  EXPECT_NEAR(g.gt[0], b.x1, 1e-6);
  EXPECT_NEAR(g.gt[3], b.y2, 1e-6);
  EXPECT_NEAR(g.gt[0] + g.gt[1] * g.width, b.x2, 1e-6);
  EXPECT_NEAR(g.gt[3] + g.gt[5] * g.height, b.y1, 1e-6);
  std::mt19937 random(72);
  std::uniform_int_distribution<int> pick(0, 49);
  std::vector<std::pair<int, int>> pixels;
  for (int i = 0; i < 1000; ++i) pixels.emplace_back(pick(random), pick(random));
  const std::vector<double> gdal = HMeshGdalValues(dir.Path("merged.tif"), pixels);
  ASSERT_EQ(gdal.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    // GDAL counts pixel rows from the north edge, so the point is taken down from y2. The half
    // puts it in the middle of a 10-unit cell, away from cell borders.
    const auto [col, north] = pixels[i];
    const _FPOINT centre(b.x1 + (col + 0.5) * 10, b.y2 - (north + 0.5) * 10, 0);
    double h = 0;
    ASSERT_EQ(project.HeightAt(centre, &h, 0), 1);
    EXPECT_NEAR(h, gdal[i], 1e-3) << col << "," << north;
  }
  // Where the fine mesh lies, its own cells are the merge's.
  double h = 0;
  ASSERT_EQ(project.HeightAt(_FPOINT(105, 205, 0), &h, 0), 1);
  EXPECT_NEAR(h, 0.0, 1e-9);
  // The last fine cell, column 19 and row 19, holds 57 + 95 = 152, and the factor 0.5 makes it 76.
  ASSERT_EQ(project.HeightAt(_FPOINT(295, 395, 0), &h, 0), 1);
  EXPECT_NEAR(h, (3 * 19 + 5 * 19) * 0.5, 1e-9);
}

}  // namespace
