// Contours of a height mesh as a layer, with gdal_contour judging the levels
// and lengths on the same grid written as a GeoTIFF.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layer/measure/Areas.h"
#include "tests/coord/ToolRunner.h"
#include "tests/elev/HMeshTestKit.h"
#include "elev/ops/ContourLayer.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"
#include "layer/ops/ContourFilters.h"

namespace contour_layer_test {

// Rows from the north of `height` rows, each cell f(column, row from the south).
template <typename F>
std::unique_ptr<KvtHMesh> MeshOf(int width, int height, F f) {
  std::vector<std::vector<int32_t>> rows;
  for (int r = height - 1; r >= 0; --r) {
    rows.emplace_back();
    for (int c = 0; c < width; ++c) rows.back().push_back(f(c, r));
  }
  return HMeshFromNorthRows(rows);
}

std::vector<int> Levels(const KvtLayer& L) {
  std::vector<int> levels;
  GetContourLevels(L, levels);
  return levels;
}

// Plane length of the live arcs per level key.
std::map<int, double> LengthByLevel(const KvtLayer& L) {
  std::map<int, double> out;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = L.GetArc(i);
    if (!a || a->Status != 1 || a->nAP < 2) continue;
    out[static_cast<int>(std::lround(a->AP[1].z * 1000))] += GetArcPlaneLength(L, i);
  }
  return out;
}

bool EveryVertexAtItsLevel(const KvtLayer& L) {
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = L.GetArc(i);
    if (!a || a->Status != 1) continue;
    for (int k = 0; k < a->nAP; ++k)
      if (a->AP[k].z != a->AP[1].z) return false;
  }
  return true;
}

}  // namespace contour_layer_test

using contour_layer_test::EveryVertexAtItsLevel;
using contour_layer_test::LengthByLevel;
using contour_layer_test::Levels;
using contour_layer_test::MeshOf;

TEST(MakeContourLayer, ClassesTwoAndFiveGiveThreeLevelsAlongTheirBorder) {
  auto mesh = MeshOf(2, 10, [](int c, int) { return c == 0 ? 25 : 55; });  // classes 2 and 5 at interval 10
  std::unique_ptr<KvtLayer> L(MakeContourLayer(*mesh, 10, nullptr, nullptr));
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Levels(*L), (std::vector<int>{30000, 40000, 50000}));
  EXPECT_TRUE(EveryVertexAtItsLevel(*L));
  // Ends on the mesh's edge stay, the rest is fitted: about the border's length.
  for (const auto& [level, length] : LengthByLevel(*L)) EXPECT_NEAR(length, 10, 0.5) << level;
  for (int i = 1; i <= L->GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L->GetArc(i); a && a->Status == 1) {
      // Fitted toward the interpolated place, at most half a cell off the border.
      EXPECT_GE(a->Box.x1, 0.5 - 1e-9);
      EXPECT_LE(a->Box.x2, 1.5 + 1e-9);
    }
}

TEST(MakeContourLayer, MarkersAbsentNoneAndNoDataClassZero) {
  // Between two heights lies an absent column: no contour at all.
  auto absent = MeshOf(3, 10, [](int c, int) { return c == 0 ? 25 : c == 1 ? kHMeshAbsent : 55; });
  EXPECT_EQ(std::unique_ptr<KvtLayer>(MakeContourLayer(*absent, 10, nullptr, nullptr)), nullptr);
  // No data counts as class 0 against a cell of class 2.
  auto noData = MeshOf(2, 10, [](int c, int) { return c == 0 ? kHMeshNoData : 25; });
  std::unique_ptr<KvtLayer> L(MakeContourLayer(*noData, 10, nullptr, nullptr));
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Levels(*L), (std::vector<int>{10000, 20000}));
}

TEST(MakeContourLayer, Key10TracesOneHeightOnly) {
  auto mesh = MeshOf(2, 10, [](int c, int) { return c == 0 ? 25 : 55; });
  const std::map<int, double> options = {{CONTOUR_SINGLE, 42.0}};
  std::unique_ptr<KvtLayer> L(MakeContourLayer(*mesh, 10, &options, nullptr));
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Levels(*L), (std::vector<int>{40000}));
}

TEST(MakeContourLayer, SmallRingsGoFlatMeshGivesNothing) {
  auto flat = MeshOf(10, 10, [](int, int) { return 7; });
  EXPECT_EQ(std::unique_ptr<KvtLayer>(MakeContourLayer(*flat, 10, nullptr, nullptr)), nullptr);
  // A bump of one cell: a ring under four cells, removed.
  auto one = MeshOf(10, 10, [](int c, int r) { return c == 5 && r == 5 ? 25 : 5; });
  EXPECT_EQ(std::unique_ptr<KvtLayer>(MakeContourLayer(*one, 10, nullptr, nullptr)), nullptr);
  // A bump of 3 x 3 cells stays one closed contour.
  auto nine = MeshOf(10, 10, [](int c, int r) { return c >= 4 && c <= 6 && r >= 4 && r <= 6 ? 25 : 5; });
  std::unique_ptr<KvtLayer> L(MakeContourLayer(*nine, 10, nullptr, nullptr));
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(Levels(*L), (std::vector<int>{10000, 20000}));
  for (int i = 1; i <= L->GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L->GetArc(i); a && a->Status == 1) EXPECT_EQ(a->N1, a->N2) << i;
}

TEST(MakeContourLayer, Key6ZeroLeavesTheStepsUnsmoothed) {
  // A 6 x 6 block: without smoothing and thinning the ring keeps its corners
  // on the cell lattice (fitting moves a point by at most half a cell).
  auto mesh = MeshOf(12, 12, [](int c, int r) { return c >= 3 && c <= 8 && r >= 3 && r <= 8 ? 25 : 5; });
  const std::map<int, double> rough = {{CONTOUR_SMOOTHING, 0}, {CONTOUR_THINNING, -0.5}, {CONTOUR_SIMPLIFY, 0}};
  const std::map<int, double> smooth = {{CONTOUR_THINNING, -0.5}, {CONTOUR_SIMPLIFY, 0}};
  std::unique_ptr<KvtLayer> a(MakeContourLayer(*mesh, 10, &rough, nullptr));
  std::unique_ptr<KvtLayer> b(MakeContourLayer(*mesh, 10, &smooth, nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The square's outline is 24 cells long unsmoothed; smoothing cuts its corners.
  const double roughLength = LengthByLevel(*a).at(10000), smoothLength = LengthByLevel(*b).at(10000);
  EXPECT_GT(roughLength, smoothLength + 0.5);
}

TEST(MakeContourLayerGdal, LevelsAndLengthsAgreeWithGdalContour) {
  ASSERT_TRUE(HMeshHaveGdal() && ToolAvailable("gdal_contour")) << "gdal-bin is needed (scripts/install-deps.sh)";
  // A hill 100 m high (stored in tenths of a metre) on a grid of 80 x 60 cells of 1 unit.
  auto mesh = MeshOf(80, 60, [](int c, int r) {
    const double dx = c + 0.5 - 40, dy = r + 0.5 - 30;
    return static_cast<int32_t>(std::lround(1000 * std::exp(-(dx * dx + dy * dy) / (15.0 * 15.0))));
  });
  mesh->SetHeightFactor(0.1);
  std::unique_ptr<KvtLayer> L(MakeContourLayer(*mesh, 10, nullptr, nullptr));
  ASSERT_NE(L, nullptr);
  HMeshScratch dir;
  ASSERT_TRUE(mesh->WriteGeoTiff(dir.WidePath("hill.tif"), 1, 2));
  bool ok = false;
  RunTool({"gdal_contour", "-q", "-i", "10", "-a", "elev", "-f", "CSV", "-lco", "GEOMETRY=AS_WKT",
           dir.Path("hill.tif").string(), dir.Path("hill.csv").string()},
          "", ok, true);
  ASSERT_TRUE(ok);
  // Rows: "LINESTRING (x y,x y,...)",id,elev
  std::map<int, double> gdal;
  std::istringstream in(HMeshReadBytes(dir.Path("hill.csv")));
  std::string row;
  std::getline(in, row);
  while (std::getline(in, row)) {
    const size_t open = row.find('('), close = row.find(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const double elev = std::stod(row.substr(row.rfind(',') + 1));
    std::istringstream pts(row.substr(open + 1, close - open - 1));
    double x, y, px = 0, py = 0, length = 0;
    bool first = true;
    std::string pair;
    while (std::getline(pts, pair, ',')) {
      std::istringstream(pair) >> x >> y;
      if (!first) length += std::hypot(x - px, y - py);
      px = x, py = y, first = false;
    }
    gdal[static_cast<int>(std::lround(elev * 1000))] += length;
  }
  const auto ours = LengthByLevel(*L);
  std::set<int> ourLevels, gdalLevels;
  for (const auto& [k, v] : ours) ourLevels.insert(k);
  for (const auto& [k, v] : gdal) gdalLevels.insert(k);
  EXPECT_EQ(ourLevels, gdalLevels);
  EXPECT_EQ(ourLevels.size(), 9u);
  for (const auto& [k, length] : gdal)
    if (ours.count(k)) EXPECT_NEAR(ours.at(k), length, 0.1 * length) << k;
}

TEST(MakeContourLayer, LevelFractionAndPointFit) {
  EXPECT_EQ(LevelFraction(3, 3, 10), 0);
  EXPECT_DOUBLE_EQ(LevelFraction(0, 10, 2.5), 0.25);
  EXPECT_EQ(LevelFraction(0, 10, 30), 1);
  EXPECT_EQ(LevelFraction(0, 10, -30), -1);
  // Equal corners: the point stays; a level above every corner moves it at
  // most half a cell each way; outside the mesh it stays and answers 0.
  auto flat = MeshOf(4, 4, [](int, int) { return 20; });
  _FPOINT p(2, 2, 25);
  EXPECT_EQ(FitPointToMesh(p, *flat, 0.5, 0.5), 1);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 2);
  auto ramp = MeshOf(4, 4, [](int c, int) { return c * 10; });
  _FPOINT q(2, 2, 1000);
  EXPECT_EQ(FitPointToMesh(q, *ramp, 0.5, 0.5), 1);
  EXPECT_NEAR(q.x, 2.5, 1e-12);
  EXPECT_NEAR(q.y, 2, 1e-12);
  _FPOINT r(-5, 2, 10);
  EXPECT_EQ(FitPointToMesh(r, *ramp, 0.5, 0.5), 0);
  EXPECT_EQ(r.x, -5);
}
