// The contour lines of an elevation project of two abutting meshes, judged
// by gdal_contour on their mosaic (gdalbuildvrt over the two GeoTIFFs the
// meshes write): mesh by mesh the same vertices away from the seam; over the
// merged mesh, joined, the same vertices everywhere and lines that run on
// across the seam.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "layer/KvtLayer.h"
#include "tests/coord/ToolRunner.h"

namespace {

constexpr int kSide = 50;

// Whole metres of two hills over the 100 x 50 cells of both meshes (column
// and row from the south-west corner of the western mesh).
int32_t SeamHills(int col, int row) {
  const double a = std::exp(-((col - 42.0) * (col - 42.0) + (row - 20.0) * (row - 20.0)) / 150.0);
  const double b = std::exp(-((col - 63.0) * (col - 63.0) + (row - 31.0) * (row - 31.0)) / 200.0);
  return static_cast<int32_t>(std::lround(120 * a + 90 * b + 0.4 * col + 20));
}

// The mesh of columns first .. first + 49 over plane coordinates of 1 unit a cell.
std::unique_ptr<KvtHMesh> SeamMesh(int first) {
  auto mesh = std::make_unique<KvtHMesh>();
  if (!mesh->Create(1, _FRECT(first, 0, first + kSide, kSide), 1.0, 1.0, nullptr, kSide, kSide, nullptr)) return nullptr;
  for (int row = 0; row < kSide; ++row)
    for (int c = 0; c < kSide; ++c) mesh->GetData()[static_cast<size_t>(row) * kSide + c] = SeamHills(first + c, row);
  mesh->SetKeiUtmZone(9, 0);
  mesh->UpdateMinMax();
  return mesh;
}

// The two meshes written as GeoTIFFs into dir and added to the project.
void AddSeamMeshes(const HMeshScratch& dir, KvtHMeshMgr& project) {
  for (int first : {0, kSide}) {
    std::unique_ptr<KvtHMesh> mesh = SeamMesh(first);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->Save(dir.WidePath("m" + std::to_string(first) + ".tif")), 1);
    project.AddMesh(mesh.release());
  }
  project.UpdateFrame();
}

// gdal_contour's lines of the two GeoTIFFs' mosaic, every 10 m from 0.5 m.
ContourVertices GdalMosaicContours(const HMeshScratch& dir) {
  bool ok = false;
  RunTool({"gdalbuildvrt", "-q", dir.Path("both.vrt").string(), dir.Path("m0.tif").string(),
           dir.Path("m50.tif").string()},
          "", ok);
  EXPECT_TRUE(ok);
  RunTool({"gdal_contour", "-q", "-f", "GeoJSON", "-a", "elev", "-i", "10", "-off", "0.5",
           dir.Path("both.vrt").string(), dir.Path("both.geojson").string()},
          "", ok);
  EXPECT_TRUE(ok);
  return ContourOfGeoJson(HMeshReadBytes(dir.Path("both.geojson")), 2 * kSide - 0.49, kSide - 0.49);
}

using Point = std::pair<double, double>;

// The ends of the open lines of a layer by level.
std::map<double, std::vector<Point>> LineEnds(const KvtLayer& layer) {
  std::map<double, std::vector<Point>> ends;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* arc = layer.GetArc(id);
    if (!arc || !arc->Status || arc->nAP < 2) continue;
    const _FPOINT& s = arc->AP[0];
    const _FPOINT& e = arc->AP[arc->nAP - 1];
    if (s.x == e.x && s.y == e.y) continue;
    ends[s.z].emplace_back(s.x, s.y);
    ends[s.z].emplace_back(e.x, e.y);
  }
  return ends;
}

}  // namespace

TEST(KvtHMeshMgrContourGdal, TwoAbuttingMeshesContourAsTheirMosaic) {
  ASSERT_TRUE(ToolAvailable("gdal_contour") && ToolAvailable("gdalbuildvrt")) << "gdal-bin is needed";
  HMeshScratch dir;
  KvtHMeshMgr project;
  AddSeamMeshes(dir, project);
  ASSERT_EQ(project.GetCurrentMesh(), nullptr) << "no merged mesh: each mesh is contoured with its neighbours";
  const ContourVertices gdal = GdalMosaicContours(dir);
  ASSERT_GE(gdal.size(), 5u);

  std::unique_ptr<KvtLayer> layer(project.ContoursToLayer(10, 0.5, 1000, 0, nullptr));
  ASSERT_TRUE(layer);
  const ContourVertices ours = ContourOfLayer(*layer);
  ASSERT_EQ(ours.size(), gdal.size());
  // Away from the seam (the strip between the two meshes' border cell centres).
  auto awayFromSeam = [](std::vector<Point> v) {
    std::vector<Point> kept;
    for (const Point& p : v)
      if (std::fabs(p.first - kSide) > 0.5 + 1e-9) kept.push_back(p);
    return kept;
  };
  int seamCrossings = 0;
  for (const auto& [level, vertices] : gdal) {
    const auto it = ours.find(level);
    ASSERT_NE(it, ours.end()) << level;
    EXPECT_TRUE(ContourCovered(awayFromSeam(vertices), it->second, 1e-5)) << "GDAL's vertex missing at " << level;
    EXPECT_TRUE(ContourCovered(awayFromSeam(it->second), vertices, 1e-5)) << "a vertex GDAL lacks at " << level;
    for (const Point& p : vertices) seamCrossings += std::fabs(p.first - kSide) < 0.5 ? 1 : 0;
  }
  ASSERT_GT(seamCrossings, 0) << "the hills are placed so that lines cross the seam";

  // Each mesh is traced alone, so its lines stop in the strip between the
  // two border cell centres; the merged mesh below joins them.
}

// With the meshes merged into the project's current mesh, the lines are
// traced over one grid and joined: GDAL's vertices everywhere, the seam
// included, and no open line ends inside the project.
TEST(KvtHMeshMgrContourGdal, MergedMeshesContourAcrossTheSeam) {
  ASSERT_TRUE(ToolAvailable("gdal_contour") && ToolAvailable("gdalbuildvrt")) << "gdal-bin is needed";
  HMeshScratch dir;
  KvtHMeshMgr project;
  AddSeamMeshes(dir, project);
  ASSERT_EQ(project.MergeMeshesAt(0, 0, nullptr), 1);
  ASSERT_NE(project.GetCurrentMesh(), nullptr);
  ASSERT_EQ(project.GetCurrentMesh()->GetWidth(), 2 * kSide);
  const ContourVertices gdal = GdalMosaicContours(dir);

  std::unique_ptr<KvtLayer> layer(project.ContoursToLayer(10, 0.5, 1000, 1, nullptr));
  ASSERT_TRUE(layer);
  ExpectSameContours(gdal, ContourOfLayer(*layer));
  const double lo = 0.5 + 1e-9, hiX = 2 * kSide - 0.5 - 1e-9, hiY = kSide - 0.5 - 1e-9;
  for (const auto& [level, ends] : LineEnds(*layer))
    for (const Point& e : ends)
      EXPECT_TRUE(e.first < lo || e.first > hiX || e.second < lo || e.second > hiY)
          << "a line of level " << level << " ends inside at " << e.first << ", " << e.second;
}
