#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HMeshTestKit.h"
#include "TinTestKit.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "elev/TinGeometry.h"
#include "geom/Orientation.h"
#include "util/HxProgress.h"
#include "util/HxSysInfo.h"

namespace {

// A grid of w x h cells of `size` map units from (x0, y0), heights in metres
// from f at the cell centres, stored in centimetres.
template <class F>
std::unique_ptr<KvtHMesh> FromMeshTestGrid(int w, int h, double x0, double y0, double size, F f) {
  std::vector<float> values(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      values[static_cast<size_t>(r) * w + c] = static_cast<float>(f(x0 + (c + 0.5) * size, y0 + (r + 0.5) * size));
  auto mesh = std::make_unique<KvtHMesh>();
  mesh->Create(1, _FRECT(x0, y0, x0 + w * size, y0 + h * size), 0.01, size, values.data(), w, h, nullptr);
  return mesh;
}

double FromMeshTestHill(double x, double y) {
  return 50 + 30 * std::exp(-((x - 140) * (x - 140) + (y - 90) * (y - 90)) / 3000.0) + 0.05 * x;
}

// No point strictly inside any triangle's circle: the Delaunay property,
// whatever the construction.
std::string FromMeshTestDelaunay(const KvtTin& tin) {
  for (int i = 1; i <= tin.m_nTri; ++i) {
    const _TINTRI& t = tin.m_pTri[i];
    _FPOINT a = tin.m_pPoint[t.corner[0]], b = tin.m_pPoint[t.corner[1]], c = tin.m_pPoint[t.corner[2]];
    if (OrientationSign(a, b, c) < 0) std::swap(b, c);
    for (int k = 1; k <= tin.m_nPoint; ++k)
      if (TinInCircle(a, b, c, tin.m_pPoint[k]) > 0) return "point " + std::to_string(k) + " in circle " + std::to_string(i);
  }
  return {};
}

class FromMeshTestProgress : public HxProgress {
public:
  int Step(int, int) override {
    ++steps;
    return 1;  // asks to stop: the conversions go on
  }
  int SetValue(double) override {
    ++values;
    return 1;
  }
  void SetText(const std::u16string& t) override { text = t; }
  void Finish() override { ++finished; }
  int steps = 0, values = 0, finished = 0;
  std::u16string text;
};

}  // namespace

// Every cell with data becomes a point at its centre with its height; a
// cell without data takes the triangles that would use it.
TEST(KvtTinFromMesh, FullConversionOfSmallGrids) {
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> northRows;
    int points, triangles;
    bool allUsed;
  };
  const Case cases[] = {
      {"3 x 2, all with data", {{10, 20, 30}, {40, 50, 60}}, 6, 4, true},
      {"south-west cell absent", {{10, 20, 30}, {kHMeshAbsent, 50, 60}}, 5, 3, true},
      {"north-east cell without data", {{10, 20, kHMeshNoData}, {40, 50, 60}}, 5, 3, true},
      // The points of the eastern cells stay, in no triangle.
      {"north middle cell without data", {{10, kHMeshNoData, 30}, {40, 50, 60}}, 5, 1, false},
      {"one row", {{10, 20, 30}}, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = HMeshFromNorthRows(c.northRows, 0.5);
    MeshProjectOver over({mesh.get()});
  KvtHMeshMgr& project = over.project;
    KvtTin tin;
    ASSERT_EQ(tin.FromMeshGrid(&project, nullptr), c.triangles > 0 ? 1 : 0);
    EXPECT_EQ(tin.m_nPoint, c.triangles > 0 ? c.points : 0);
    EXPECT_EQ(tin.m_nTri, c.triangles);
    if (c.triangles == 0) continue;
    if (c.allUsed) {
      EXPECT_EQ(TinTestInvariants(tin), "");
    }
    for (int i = 1; i <= tin.m_nPoint; ++i) {
      const _FPOINT& p = tin.m_pPoint[i];
      const int col = static_cast<int>(p.x), row = static_cast<int>(p.y);
      EXPECT_EQ(p.x, col + 0.5);
      EXPECT_EQ(p.y, row + 0.5);
      EXPECT_DOUBLE_EQ(p.z, mesh->Cell(col, row) * 0.5) << "point " << i;
    }
  }
}

// Two grids side by side: the project's height at each cell centre, later
// grids winning where they overlap.
TEST(KvtTinFromMesh, FullConversionOverSeveralGrids) {
  auto west = FromMeshTestGrid(3, 2, 0, 0, 10, [](double, double) { return 5.0; });
  auto east = FromMeshTestGrid(3, 2, 20, 0, 10, [](double, double) { return 7.0; });
  MeshProjectOver over({west.get(), east.get()});
  KvtHMeshMgr& project = over.project;
  ASSERT_EQ(project.GetCurrentMesh(), nullptr);
  FromMeshTestProgress progress;
  KvtTin tin;
  ASSERT_EQ(tin.FromMeshGrid(&project, &progress), 1);
  EXPECT_EQ(tin.m_nPoint, 10);  // 5 x 2 cells of 10 units
  EXPECT_EQ(tin.m_nTri, 8);
  EXPECT_EQ(TinTestInvariants(tin), "");
  EXPECT_EQ(progress.finished, 1);
  for (int i = 1; i <= tin.m_nPoint; ++i) EXPECT_EQ(tin.m_pPoint[i].z, tin.m_pPoint[i].x > 20 ? 7.0 : 5.0);
}

// The current grid is read as many columns and rows as the first grid's
// cells make over the project; a smaller current grid gives no data beyond itself.
TEST(KvtTinFromMesh, FullConversionKeepsWithinASmallerCurrentGrid) {
  auto first = FromMeshTestGrid(4, 3, 0, 0, 10, [](double, double) { return 1.0; });
  auto merged = FromMeshTestGrid(2, 3, 0, 0, 20, [](double x, double) { return x; });
  MeshProjectOver over({first.get()});
  KvtHMeshMgr& project = over.project;
  project.ReplaceMergedMesh(merged.get());
  KvtTin tin;
  ASSERT_EQ(tin.FromMeshGrid(&project, nullptr), 1);
  EXPECT_EQ(tin.m_nPoint, 6);  // columns 0 and 1 of the 4 x 3 cells
  EXPECT_EQ(tin.m_nTri, 4);
  for (int i = 1; i <= tin.m_nPoint; ++i) EXPECT_LT(tin.m_pPoint[i].x, 20);
}

TEST(KvtTinFromMesh, ConversionsWithoutGridsAnswerZeroAndChangeNothing) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 1}, {10, 0, 1}, {0, 10, 1});
  KvtHMeshMgr none;
  EXPECT_EQ(tin.FromMeshGrid(nullptr, nullptr), 0);
  EXPECT_EQ(tin.FromMeshGrid(&none, nullptr), 0);
  EXPECT_EQ(tin.BuildFromMeshProject(nullptr, 1.0, nullptr), 0);
  EXPECT_EQ(tin.BuildFromMeshProject(&none, 1.0, nullptr), 0);
  EXPECT_EQ(tin.m_nTri, 1);
  EXPECT_EQ(tin.m_nPoint, 3);
}

// The cell count comes from the first grid's cell size over the project's
// extent: a fine first grid far from another makes more cells than a
// network can index, refused at once.
TEST(KvtTinFromMesh, FullConversionRefusesCountsBeyondReach) {
  auto fine = FromMeshTestGrid(2, 2, 0, 0, 0.001, [](double, double) { return 1.0; });
  auto far = FromMeshTestGrid(2, 2, 1e6, 1e6, 10, [](double, double) { return 2.0; });
  MeshProjectOver over({fine.get(), far.get()});
  KvtHMeshMgr& project = over.project;
  KvtTin tin;
  EXPECT_EQ(tin.FromMeshGrid(&project, nullptr), 0);
  EXPECT_EQ(tin.m_nPoint, 0);
}

TEST(KvtTinFromMesh, ToleranceAboveEveryDifferenceKeepsTheCornerTriangles) {
  auto mesh = FromMeshTestGrid(12, 9, 100, 50, 20, FromMeshTestHill);
  MeshProjectOver over({mesh.get()});
  KvtHMeshMgr& project = over.project;
  FromMeshTestProgress progress;
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromMeshProject(&project, 1000.0, &progress), 1);
  EXPECT_EQ(tin.m_nPoint, 4);
  EXPECT_EQ(tin.m_nTri, 2);
  EXPECT_EQ(TinTestInvariants(tin), "");
  EXPECT_EQ(progress.steps, 1);  // one pass, whose stop request is ignored
  EXPECT_EQ(progress.finished, 1);
  EXPECT_EQ(progress.text, HxUseJapanese() ? u"Meshを、TINに変換中" : u"Converting Mesh to TIN");
  // The corners, just inside the bounds, take the project's height there;
  // where it has none (on the upper and right edges) the corner before's.
  const _FPOINT corners[4] = {{100, 50}, {340, 50}, {340, 230}, {100, 230}};
  double z = 0;
  for (const _FPOINT& c : corners) {
    project.HeightAt(c, &z, 1);
    bool found = false;
    for (int i = 1; i <= tin.m_nPoint; ++i)
      if (std::fabs(tin.m_pPoint[i].x - c.x) < 1e-9 && std::fabs(tin.m_pPoint[i].y - c.y) < 1e-9) {
        found = true;
        EXPECT_EQ(tin.m_pPoint[i].z, z);
      }
    EXPECT_TRUE(found);
  }
}

// The refined network meets every cell within the tolerance; its points
// other than the corners are cell centres with their heights; it is a
// Delaunay triangulation, the one a build from the same points gives.
TEST(KvtTinFromMesh, RefinementMeetsEveryCellWithinTheTolerance) {
  auto mesh = FromMeshTestGrid(24, 18, 100, 50, 10, FromMeshTestHill);
  MeshProjectOver over({mesh.get()});
  KvtHMeshMgr& project = over.project;
  for (double tolerance : {4.0, 1.0, 0.25, 0.0}) {
    SCOPED_TRACE(tolerance);
    KvtTin tin;
    ASSERT_EQ(tin.BuildFromMeshProject(&project, tolerance, nullptr), 1);
    EXPECT_GT(tin.m_nPoint, 4);
    EXPECT_EQ(TinTestInvariants(tin), "");
    EXPECT_EQ(FromMeshTestDelaunay(tin), "");
    double worst = 0;
    for (int r = 0; r < mesh->GetHeight(); ++r)
      for (int c = 0; c < mesh->GetWidth(); ++c) {
        const _FPOINT centre(100 + (c + 0.5) * 10, 50 + (r + 0.5) * 10);
        double tinZ = 0, gridZ = 0;
        ASSERT_TRUE(tin.HeightAt(centre, &tinZ));
        ASSERT_TRUE(mesh->GetCellHeight(_LPOINT(c, r), &gridZ));
        worst = std::max(worst, std::fabs(tinZ - gridZ));
      }
    EXPECT_LE(worst, tolerance + 1e-9);
    std::vector<_FPOINT> points;
    for (int i = 1; i <= tin.m_nPoint; ++i) {
      const _FPOINT& p = tin.m_pPoint[i];
      points.push_back(p);
      const double c = (p.x - 100) / 10 - 0.5, r = (p.y - 50) / 10 - 0.5;
      if (c < 0 || r < 0 || c > 23 || r > 17) continue;  // a corner of the bounds
      double gridZ = 0;
      ASSERT_TRUE(mesh->GetCellHeight(_LPOINT(static_cast<int>(std::lround(c)), static_cast<int>(std::lround(r))), &gridZ));
      EXPECT_EQ(p.z, gridZ);
    }
    // Against qdelaunay: as many triangles, and every triangle of ours
    // without a fourth point on its circle is one of its (on a lattice of
    // cell centres, the triangles of co-circular cells may be split either way).
    std::vector<std::array<int, 3>> qhull;
    if (TinTestQhull(points, qhull)) {
      EXPECT_EQ(static_cast<int>(qhull.size()), tin.m_nTri);
      const auto expected = TinTestTriangleSetOf(points, qhull);
      int strict = 0;
      for (int i = 1; i <= tin.m_nTri; ++i) {
        const _TINTRI& t = tin.m_pTri[i];
        _FPOINT a = tin.m_pPoint[t.corner[0]], b = tin.m_pPoint[t.corner[1]], c = tin.m_pPoint[t.corner[2]];
        if (OrientationSign(a, b, c) < 0) std::swap(b, c);
        bool cocircular = false;
        for (int k = 1; k <= tin.m_nPoint && !cocircular; ++k)
          cocircular = k != t.corner[0] && k != t.corner[1] && k != t.corner[2] && TinInCircle(a, b, c, tin.m_pPoint[k]) == 0;
        if (!cocircular) {
          ++strict;
          EXPECT_EQ(expected.count(*TinTestTriangleSetOf({a, b, c}, {{0, 1, 2}}).begin()), 1u) << "triangle " << i;
        }
      }
      EXPECT_GT(strict, 20);
    }
    auto layer = TinTestPointLayer(points);
    KvtTin fresh;
    ASSERT_EQ(fresh.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
    EXPECT_EQ(TinTestTriangleSet(tin), TinTestTriangleSet(fresh));
    // The records of the last pass: nothing left above the tolerance.
    ASSERT_GT(tin.m_nMeshCells, 0);
    for (int i = 1; i < tin.m_nMeshCells; ++i) {
      const _TINMESHERR& rec = tin.m_pMeshCells[i];
      EXPECT_EQ(rec.key, i);
      if (rec.flags & 1) {
        EXPECT_LE(rec.upperDiff, std::max(tolerance, 1e-9));
      }
      if (rec.flags & 2) {
        EXPECT_GE(rec.lowerDiff, -std::max(tolerance, 1e-9));
      }
    }
  }
}

// The rebuild over a layer that gained points gives the Delaunay triangles
// of all points, as qdelaunay finds them.
TEST(KvtTinFromMesh, RebuildAfterNewPointsGivesQhullsTriangles) {
  std::vector<_FPOINT> points = TinTestRandomPoints(300, 11, 0, 0, 1000, 800);
  auto first = TinTestPointLayer(std::vector<_FPOINT>(points.begin(), points.begin() + 200));
  KvtTin earlier;
  ASSERT_EQ(earlier.BuildFromLayer(first.get(), 1, 0, 0.0, nullptr), 1);
  std::vector<std::array<int, 3>> expected;
  if (!TinTestQhull(points, expected)) GTEST_SKIP() << "qdelaunay is not installed";
  const auto qhull = TinTestTriangleSetOf(points, expected);
  auto all = TinTestPointLayer(points);
  earlier.m_nSrcMode = 1;
  ASSERT_EQ(earlier.RebuildFromLayer(all.get()), 1);
  EXPECT_EQ(TinTestInvariants(earlier), "");
  EXPECT_EQ(TinTestTriangleSet(earlier), qhull);
  EXPECT_EQ(earlier.RebuildFromLayer(nullptr), 0);
}

// Records of the worst cells: above and below the network, and the largest
// difference and the share met.
TEST(KvtTinFromMesh, MeasureMeshErrorRecordsTheWorstCells) {
  // A flat network at 0 over a 4 x 1 grid of heights -5, 2, 5, 0.
  auto mesh = HMeshFromNorthRows({{-5, 2, 5, 0}});
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 0}, {0, 1, 0}, {4, 1, 0});
  tin.AddPoint(4, 0, 0);
  tin.AddTriangle(1, 3, 4, 1);
  tin.m_fMeshTol = 1.0;
  std::vector<_TINMESHERR> records(3);
  for (int i = 0; i < 3; ++i) records[static_cast<size_t>(i)].key = i;
  double largest = 0, share = 0;
  EXPECT_EQ(tin.MeasureMeshError(mesh.get(), records.data(), 3, &largest, &share), 5.0);
  EXPECT_EQ(largest, 5.0);
  EXPECT_EQ(share, 0.25);  // the cell of 0 only
  double upper = 0, lower = 0;
  for (const auto& r : records) {
    if (r.flags & 1) upper = std::max(upper, r.upperDiff);
    if (r.flags & 2) lower = std::min(lower, r.lowerDiff);
  }
  EXPECT_EQ(upper, 5.0);   // the network 5 above the cell of -5
  EXPECT_EQ(lower, -5.0);  // and 5 below the cell of 5
  // A grid beyond the network: nothing compared.
  auto away = HMeshFromNorthRows({{1, 2}});
  away->SetExtent(_FRECT(100, 100, 102, 101), 1);
  EXPECT_EQ(tin.MeasureMeshError(away.get(), records.data(), 3, &largest, nullptr), -1.0);
}

// Upper and lower differences equal in size: the lower cell is taken.
TEST(KvtTinFromMesh, EqualDifferencesTakeTheLowerCell) {
  // A flat network at 0 over 4 x 3 cells of 0, except two cells of one
  // triangle (whichever way the rectangle is split): -3 and 3.
  auto mesh = FromMeshTestGrid(4, 3, 0, 0, 10, [](double x, double y) {
    if (y > 10) return 0.0;
    return x == 15 ? -3.0 : (x == 25 ? 3.0 : 0.0);
  });
  MeshProjectOver over({mesh.get()});
  KvtHMeshMgr& project = over.project;
  auto layer = TinTestPointLayer({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  KvtTin tin;
  tin.m_fMeshTol = 1.0;
  ASSERT_EQ(tin.FromMesh(&project, layer.get()), 1);
  // The first point added: the cell the network lies 3 below.
  ASSERT_GE(layer->GetTableCount(KIND_PNT), 5);
  const _FPOINT added = layer->GetPnt(5, 1)->GetP();
  EXPECT_EQ(added.x, 25);
  EXPECT_EQ(added.y, 5);
  EXPECT_EQ(added.z, 3);
  EXPECT_EQ(TinTestInvariants(tin), "");
}

TEST(KvtTinFromMesh, CornersOfOneGrid) {
  auto mesh = HMeshFromNorthRows({{1, 2, 3}, {4, 5, 6}}, 2.0);
  KvtTin tin;
  ASSERT_EQ(tin.InitFromMeshCorners(mesh.get()), 1);
  ASSERT_EQ(tin.m_nPoint, 4);
  EXPECT_EQ(tin.m_nTri, 2);
  // A = (0, 0) lies in the south-west cell (4 x 2); the others fall outside
  // the last cells and keep A's height.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(tin.m_pPoint[i].z, 8.0) << i;
  EXPECT_EQ(tin.m_pPoint[2].x, 0.0);
  EXPECT_EQ(tin.m_pPoint[2].y, 2.0);
  EXPECT_EQ(tin.m_pPoint[4].x, 3.0);
  EXPECT_EQ(tin.m_pPoint[4].y, 0.0);
}

TEST(KvtTinFromMesh, AddPointUniqueComparesHeightsToo) {
  KvtTin tin;
  tin.SetEpsilon(0.001);
  const int a = tin.AddPointUnique({1, 2, 3});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(tin.AddPointUnique({1.0005, 2, 3.0005}), a);
  EXPECT_EQ(tin.AddPointUnique({1, 2, 4}), 2);  // same x and y, another z
  EXPECT_EQ(tin.AddPointUnique({1, 2, 3.0015}), 3);
}

TEST(KvtTinFromMesh, CopyHoldsItsOwnTables) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 1}, {10, 0, 2}, {0, 10, 3});
  tin.SetTitle(u"source");
  std::unique_ptr<KvtTin> copy(tin.Copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetId(), tin.GetId());
  EXPECT_NE(copy->GetTitle(), u"source");
  EXPECT_EQ(copy->m_nPoint, 3);
  EXPECT_EQ(copy->m_nPointMax, tin.m_nPointMax);
  EXPECT_EQ(copy->m_nTriMax, tin.m_nTriMax);
  EXPECT_EQ(copy->GetEdgeCount(), 3);
  EXPECT_EQ(TinTestTriangleSet(*copy), TinTestTriangleSet(tin));
  copy->m_pPoint[1].z = 99;
  EXPECT_EQ(tin.m_pPoint[1].z, 1);
  EXPECT_EQ(copy->AddTriangle(1, 2, 3, 1), -1);  // its keys and triangles continue the source's
}

TEST(KvtTinFromMesh, TriangleNumbersAndCentroidDistances) {
  _TINTRI a{}, b{};
  a.key = 3;
  b.key = 7;
  EXPECT_EQ(CompareTriangleNumbers(a, b), -1);
  EXPECT_EQ(CompareTriangleNumbers(b, a), 1);
  EXPECT_EQ(CompareTriangleNumbers(a, a), 0);
  double d = -1;
  TriangleCentroidDistance({4, 5, 100}, {0, 0, 0}, {3, 0, 0}, {0, 3, 9}, &d);
  EXPECT_DOUBLE_EQ(d, 5.0);  // from (1, 1); z does not count
}

TEST(KvtTinFromMesh, TrianglesWithEmptyCirclesAreTakenOver) {
  // Of the earlier network's triangles: the first keeps an empty circle, a
  // point of the new network lies in the second's, the third is collinear
  // and the fourth has a corner the new network lacks.
  const _FPOINT kept[3] = {{0, 0, 1}, {10, 0, 2}, {0, 10, 3}};
  const _FPOINT crowded[3] = {{20, 0, 0}, {30, 0, 0}, {20, 10, 0}};
  const _FPOINT flat[3] = {{40, 0, 0}, {50, 0, 0}, {60, 0, 0}};
  const _FPOINT missing[3] = {{0, 50, 0}, {10, 50, 0}, {0, 60, 0}};
  KvtTin previous;
  for (const _FPOINT* t : {kept, crowded, flat, missing}) TinTestAddTriangle(previous, t[0], t[1], t[2]);
  ASSERT_EQ(previous.m_nTri, 4);
  KvtTin tin;
  // The points in another order than the earlier network's.
  for (const _FPOINT& p : {missing[1], kept[2], crowded[0], flat[1], kept[0], crowded[1], missing[0], flat[0],
                           crowded[2], flat[2], kept[1], _FPOINT(24, 4, 0)})
    tin.AddPoint(p);
  EXPECT_EQ(tin.ReuseTriangles(&previous), 1);
  ASSERT_EQ(tin.m_nTri, 1);
  const _TINTRI& t = tin.m_pTri[1];
  EXPECT_EQ(t.corner[0], 2);
  EXPECT_EQ(t.corner[1], 5);
  EXPECT_EQ(t.corner[2], 11);
  EXPECT_EQ(tin.m_nPoint, 12);
  EXPECT_EQ(tin.ReuseTriangles(nullptr), 1);
  // Taken again: the live triple is refused, nothing is added.
  EXPECT_EQ(tin.ReuseTriangles(&previous), 1);
  EXPECT_EQ(tin.m_nTri, 1);
}
