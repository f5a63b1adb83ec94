#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "TinTestKit.h"
#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "util/HxProgress.h"

namespace {

void ExpectQhullTriangles(const std::vector<_FPOINT>& points, bool degrees) {
  std::vector<std::array<int, 3>> expected;
  if (!TinTestQhull(points, expected)) GTEST_SKIP() << "qdelaunay is not installed";
  auto layer = TinTestPointLayer(points, degrees);
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  EXPECT_EQ(TinTestInvariants(tin), "");
  EXPECT_EQ(tin.m_nPoint, static_cast<int>(points.size()));
  EXPECT_EQ(TinTestTriangleSet(tin), TinTestTriangleSetOf(points, expected)) << points.size() << " points";
}

}  // namespace

TEST(KvtTinBuild, RandomMetricPointsGiveQhullsTriangles) {
  for (int n : {4, 7, 50, 100, 101, 500, 2000}) ExpectQhullTriangles(TinTestRandomPoints(n, 40 + n, -30000, 120000, 5000, 3000), false);
}

TEST(KvtTinBuild, RandomDegreePointsGiveQhullsTriangles) {
  for (int n : {150, 1200}) ExpectQhullTriangles(TinTestRandomPoints(n, 7 + n, 139.5, 35.5, 0.2, 0.1), true);
}

// A network of points lying apart is made straight from its triangles: its
// points and triangles (corners, neighbours, centre, normal, box; keys from
// the counter on, and so the neighbours') are the ones its line layer gives
// back.
TEST(KvtTinBuild, TablesMadeFromTheTrianglesAreTheOnesTheirLineLayerGivesBack) {
  for (int n : {3, 4, 50, 2000}) {
    auto layer = TinTestPointLayer(TinTestRandomPoints(n, 11 + n, -500, 200, 1000, 800));
    KvtTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
    const std::unique_ptr<KvtLayer> lines(tin.ToLayer(nullptr));
    ASSERT_TRUE(lines);
    KvtTin back;
    ASSERT_EQ(back.BuildFromTriangleLayer(lines.get(), nullptr, nullptr), 1);
    ASSERT_EQ(back.m_nPoint, tin.m_nPoint) << n;
    for (int i = 1; i <= tin.m_nPoint; ++i) {
      EXPECT_EQ(back.m_pPoint[i].x, tin.m_pPoint[i].x);
      EXPECT_EQ(back.m_pPoint[i].y, tin.m_pPoint[i].y);
      EXPECT_EQ(back.m_pPoint[i].z, tin.m_pPoint[i].z);
    }
    ASSERT_EQ(back.m_nTri, tin.m_nTri) << n;
    ASSERT_GT(tin.m_nTri, 0);
    const int keys = tin.m_pTri[1].key - back.m_pTri[1].key;
    for (int i = 1; i <= tin.m_nTri; ++i) {
      _TINTRI t = tin.m_pTri[i];
      t.key -= keys;
      for (int& nb : t.nb) nb -= nb > 0 ? keys : 0;
      EXPECT_EQ(std::memcmp(&t, &back.m_pTri[i], sizeof t), 0) << n << " points, triangle " << i;
    }
  }
}

TEST(KvtTinBuild, ClusteredPointsComplete) {
  std::vector<_FPOINT> points = TinTestRandomPoints(300, 3, 0, 0, 10000, 10000);
  auto cluster = TinTestRandomPoints(40, 4, 5000, 5000, 2, 2);
  points.insert(points.end(), cluster.begin(), cluster.end());
  ExpectQhullTriangles(points, false);
}

// Gaussian clusters and points strewn along a few lines crowd a few cells
// of a grid over their box (the grid is made finer for them).
TEST(KvtTinBuild, GaussianClustersAndLinesGiveQhullsTriangles) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 100000), jitter(-0.01, 0.01);
  std::normal_distribution<double> g(0, 60);
  std::vector<_FPOINT> points;
  for (int c = 0; c < 8; ++c) {
    const double cx = u(rng), cy = u(rng);
    for (int i = 0; i < 400; ++i) points.emplace_back(cx + g(rng), cy + g(rng), 0);
  }
  for (int l = 0; l < 3; ++l) {
    const double x0 = u(rng), y0 = u(rng), x1 = u(rng), y1 = u(rng);
    for (int i = 0; i < 300; ++i) {
      const double t = u(rng) / 100000;
      points.emplace_back(x0 + t * (x1 - x0) + jitter(rng), y0 + t * (y1 - y0) + jitter(rng), 0);
    }
  }
  for (size_t i = 0; i < points.size(); ++i) points[i].z = static_cast<double>(i + 1);
  ExpectQhullTriangles(points, false);
}

// Edges along the hull have circles far larger than the points' spacing,
// mostly outside the points; a cloud large enough to have long hull edges.
TEST(KvtTinBuild, LongHullEdgesGiveQhullsTriangles) {
  ExpectQhullTriangles(TinTestRandomPoints(20000, 12, -30000, 120000, 5000, 3000), false);
}

// Points a centimetre about five lines 100 km long: thin triangles whose
// circles reach far beyond the points, many nearly straight.
TEST(KvtTinBuild, PointsAlongLongLinesGiveQhullsTriangles) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 100000), jitter(-0.01, 0.01);
  double ends[5][4];
  for (auto& e : ends)
    for (double& v : e) v = u(rng);
  std::vector<_FPOINT> points;
  for (int i = 0; i < 20000; ++i) {
    const double* e = ends[i % 5];
    const double t = u(rng) / 100000;
    points.emplace_back(e[0] + t * (e[2] - e[0]) + jitter(rng), e[1] + t * (e[3] - e[1]) + jitter(rng), i + 1);
  }
  ExpectQhullTriangles(points, false);
}

// A triangular lattice whose rows are not exact in binary: points along
// its slanted lines are nearly, not exactly, in line, so slivers through
// them must be flipped away on in-circle answers that agree however thin.
TEST(KvtTinBuild, TriangularLatticeGivesQhullsTriangles) {
  std::vector<_FPOINT> points;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) points.emplace_back(i + 0.5 * (j % 2), j * 0.8660254037844386, i * 40 + j + 1);
  ExpectQhullTriangles(points, false);
}

TEST(KvtTinBuild, FourCocircularPointsGiveTwoTriangles) {
  auto layer = TinTestPointLayer({{0, 0, 1}, {100, 0, 2}, {100, 100, 3}, {0, 100, 4}});
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  ASSERT_EQ(tin.m_nTri, 2);
  EXPECT_EQ(TinTestInvariants(tin), "");
  // Two triangles sharing one diagonal: each names the other.
  EXPECT_EQ(tin.m_pTri[1].nb[0] + tin.m_pTri[1].nb[1] + tin.m_pTri[1].nb[2], tin.m_pTri[2].key - 2);
}

// Points on one line make no triangle: the triangulation answers 0 and the
// network is cleared.
TEST(KvtTinBuild, CollinearPointsTriangulateToNothing) {
  KvtTin tin;
  for (const _FPOINT& p : {_FPOINT(0, 0, 1), _FPOINT(5, 5, 2), _FPOINT(10, 10, 3)}) tin.AddPoint(p);
  EXPECT_EQ(tin.Triangulate(), 0);
  EXPECT_EQ(tin.m_nTri, 0);
  EXPECT_EQ(tin.m_nPoint, 0);
}

TEST(KvtTinBuild, RegularGridHasNoCrossingTriangles) {
  std::vector<_FPOINT> points;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) points.emplace_back(i * 10.0, j * 10.0, i + j);
  auto layer = TinTestPointLayer(points);
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  EXPECT_EQ(tin.m_nTri, 2 * 11 * 11);
  EXPECT_EQ(TinTestInvariants(tin), "");
  double area = 0;
  for (int i = 1; i <= tin.m_nTri; ++i) {
    const _TINTRI& t = tin.m_pTri[i];
    const _FPOINT &a = tin.m_pPoint[t.corner[0]], &b = tin.m_pPoint[t.corner[1]], &c = tin.m_pPoint[t.corner[2]];
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  EXPECT_DOUBLE_EQ(area, 110.0 * 110.0);
}

TEST(KvtTinBuild, DuplicatesKeepTheLowerHeight) {
  auto layer = TinTestPointLayer({{0, 0, 5}, {0, 0, 2}, {10, 0, 1}, {0, 10, 1}, {10, 10.0000000001, 7}, {10, 10, 9}});
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  ASSERT_EQ(tin.m_nPoint, 4);
  EXPECT_EQ(tin.m_pPoint[1].z, 2);  // exact duplicates: the lower z
  EXPECT_EQ(tin.m_pPoint[4].z, 9);  // within epsilon of the one kept before it: dropped
}

TEST(KvtTinBuild, DegenerateInputLeavesTheNetworkEmpty) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> points;
  } cases[] = {
      {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
      {"two points", {{0, 0, 0}, {1, 1, 0}}},
      {"one point", {{0, 0, 0}}},
      {"nan", {{0, 0, 0}, {1, 0, 0}, {NAN, 1, 0}, {0, 1, 0}}},
      {"infinite", {{0, 0, 0}, {1, 0, 0}, {INFINITY, 1, 0}, {0, 1, 0}}},
  };
  for (const auto& c : cases) {
    auto layer = TinTestPointLayer(c.points);
    KvtTin tin;
    EXPECT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1) << c.name;
    EXPECT_EQ(tin.m_nTri, 0) << c.name;
    EXPECT_EQ(tin.m_nPoint, 0) << c.name;
  }
}

TEST(KvtTinBuild, NullLayerAnswersZeroWithBitOne) {
  KvtTin tin;
  EXPECT_EQ(tin.BuildFromLayer(nullptr, 1, 0, 0.0, nullptr), 0);
  EXPECT_EQ(tin.GetFlags() & 1, 1);
}

TEST(KvtTinBuild, ControlNumbersInZComeBackAndKeysContinueTheCounter) {
  auto points = TinTestRandomPoints(60, 11, 0, 0, 1000, 1000);
  auto layer = TinTestPointLayer(points);
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 3, 0.0, nullptr), 1);
  std::set<double> numbers;
  for (int i = 1; i <= tin.m_nPoint; ++i) numbers.insert(tin.m_pPoint[i].z);
  EXPECT_EQ(numbers.size(), 60u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 60);
  // The rebuild gives keys after those of the first construction.
  for (int i = 1; i <= tin.m_nTri; ++i) EXPECT_EQ(tin.m_pTri[i].key, tin.m_nTri + i);
  int hull = 0;
  for (int i = 1; i <= tin.m_nTri; ++i)
    for (int nb : tin.m_pTri[i].nb) hull += nb == -1;
  EXPECT_GT(hull, 0);
  EXPECT_EQ(tin.GetEdgeCount(), 0);  // the working tables are gone
  EXPECT_EQ(tin.m_pGrid, nullptr);
}

TEST(KvtTinBuild, SmallSetsUseOneGridCell) {
  KvtTin tin;
  for (int i = 1; i <= 100; ++i) tin.AddPoint(i, (i * 37) % 101, 0);
  tin.SortPoints();
  ASSERT_EQ(tin.BuildGrid(), 1);
  EXPECT_EQ(tin.m_nGridX, 1);
  EXPECT_EQ(tin.m_nGridY, 1);
  EXPECT_EQ(tin.GetCell(0, 0)->count, 100);
  // The box is widened by 10 units, or a thousandth of its larger side when less.
  double w = 0, h = 0, x0 = 0, y0 = 0;
  ASSERT_EQ(tin.GetPointExtent(&w, &h, &x0, &y0, nullptr), 1);
  EXPECT_DOUBLE_EQ(x0, 1 - 0.099);
  EXPECT_DOUBLE_EQ(w, 99 + 2 * 0.099);
  KvtTin wide;
  for (int i = 0; i < 3; ++i) wide.AddPoint(i * 10000.0, i == 1 ? 5000.0 : 0.0, 0);
  ASSERT_EQ(wide.GetPointExtent(&w, &h, &x0, &y0, nullptr), 1);
  EXPECT_DOUBLE_EQ(x0, -10);
  EXPECT_DOUBLE_EQ(h, 5020);
}

namespace {

// A layer of arcs: each arc's vertices become points, each segment a break line.
std::unique_ptr<KvtLayer> BreakTestArcLayer(const std::vector<std::vector<_FPOINT>>& arcs) {
  auto layer = TinTestPointLayer({});
  int id = 0;
  for (const auto& points : arcs) {
    layer->ReserveArcs(1);
    layer->SetTableCount(KIND_ARC, ++id);
    _ARC* a = layer->GetArc(id, 1);
    a->Status = 1;
    a->nAP = static_cast<int>(points.size());
    a->AP = static_cast<_FPOINT*>(layer->ReallocMem(nullptr, 0, a->nAP * 24));
    for (size_t k = 0; k < points.size(); ++k) a->AP[k] = points[k];
    layer->UpdateArcBounds(a);
  }
  return layer;
}

bool BreakTestHasEdge(const KvtTin& tin, const _FPOINT& p, const _FPOINT& q) {
  for (int i = 1; i <= tin.m_nTri; ++i) {
    int hits = 0;
    for (int c : tin.m_pTri[i].corner) {
      const _FPOINT& v = tin.m_pPoint[c];
      hits += (v.x == p.x && v.y == p.y) || (v.x == q.x && v.y == q.y);
    }
    if (hits == 2) return true;
  }
  return false;
}

}  // namespace

TEST(KvtTinBreakLines, ASegmentAcrossAConvexQuadrilateralBecomesAnEdge) {
  // The Delaunay diagonal of this kite is the short one, 2-4; the break line
  // 1-3 asks for the long one.
  const _FPOINT p1(0, 0, 0), p2(10, -3, 0), p3(20, 0, 0), p4(10, 3, 0);
  auto layer = BreakTestArcLayer({{p1, p3}, {p2, p4}});
  KvtTin plain;
  ASSERT_EQ(plain.BuildFromLayer(layer.get(), 0, 0, 0.0, nullptr), 1);
  EXPECT_FALSE(BreakTestHasEdge(plain, p1, p3));
  auto breaks = BreakTestArcLayer({{p1, p3}, {p2, p4}});
  // Only the arc 1-3 is a break line here: the other arc's segment 2-4 is
  // already an edge and crosses it, so the two swap back and forth; the pass
  // bound ends the build.
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(breaks.get(), 0, 2, 0.0, nullptr), 1);
  EXPECT_EQ(tin.m_nTri, 2);
  EXPECT_EQ(TinTestInvariants(tin), "");

  auto single = BreakTestArcLayer({{p1, p3}, {p2}, {p4}});
  KvtTin enforced;
  ASSERT_EQ(enforced.BuildFromLayer(single.get(), 0, 2, 0.0, nullptr), 1);
  EXPECT_TRUE(BreakTestHasEdge(enforced, p1, p3));
  EXPECT_EQ(TinTestInvariants(enforced), "");
}

// One pass over two triangles on the diagonal 2-3 and one break segment:
// only an edge the segment crosses inside both, in a strictly convex
// quadrilateral, is swapped; a touch at an end is no crossing.
TEST(KvtTinBreakLines, OnePassSwapsOnlyProperCrossingsOfConvexPairs) {
  struct Case {
    const char* name;
    _FPOINT fourth, from, to;
    int changed;
    bool diagonalKept;
  } cases[] = {
      {"convex", {20, 0, 0}, {0, 0, 0}, {20, 0, 0}, 1, false},
      {"not convex", {11, 10, 0}, {5, 0, 0}, {10.5, 0, 0}, 0, true},
      {"ends on the edge", {20, 0, 0}, {10, 0, 0}, {15, 0, 0}, 0, true},
      {"shares an end", {20, 0, 0}, {10, -3, 0}, {25, 5, 0}, 0, true},
      {"already an edge", {20, 0, 0}, {10, -3, 0}, {10, 3, 0}, 0, true},
  };
  for (const Case& c : cases) {
    KvtTin tin;
    tin.AddPoint(0, 0, 0);
    tin.AddPoint(10, -3, 0);
    tin.AddPoint(10, 3, 0);
    tin.AddPoint(c.fourth);
    tin.AddTriangle(1, 2, 3, 1);
    tin.AddTriangle(2, 3, 4, 1);
    auto layer = BreakTestArcLayer({{c.from, c.to}});
    tin.m_pSrcLayer = layer.get();
    EXPECT_EQ(tin.EnforceBreakLines(), c.changed) << c.name;
    _TINEDGE diagonal{};
    EXPECT_EQ(tin.GetEdge(2, 3, &diagonal) == 1 && diagonal.count == 2, c.diagonalKept) << c.name;
    _TINEDGE other{};
    EXPECT_EQ(tin.GetEdge(1, 4, &other) == 1 && other.count == 2, !c.diagonalKept) << c.name;
    tin.m_pSrcLayer = nullptr;
  }
}

TEST(KvtTinBreakLines, UntouchedTrianglesStayDelaunay) {
  auto points = TinTestRandomPoints(200, 21, 0, 0, 1000, 1000);
  std::vector<std::vector<_FPOINT>> arcs;
  for (const auto& p : points) arcs.push_back({p});
  arcs.push_back({_FPOINT(100, 500, 1), _FPOINT(900, 520, 2)});
  auto layer = BreakTestArcLayer(arcs);
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 0, 2, 0.0, nullptr), 1);
  EXPECT_EQ(TinTestInvariants(tin), "");
  std::vector<_FPOINT> all = points;
  all.emplace_back(100, 500, 1);
  all.emplace_back(900, 520, 2);
  std::vector<std::array<int, 3>> expected;
  if (!TinTestQhull(all, expected)) GTEST_SKIP() << "qdelaunay is not installed";
  const auto delaunay = TinTestTriangleSetOf(all, expected);
  const auto result = TinTestTriangleSet(tin);
  // Swaps touch only triangles with a side across the line: the others are qhull's.
  const _FPOINT a(100, 500, 0), b(900, 520, 0);
  int untouched = 0, crossedBefore = 0, crossedAfter = 0;
  auto crossings = [&](const TinTriple& t) {
    int n = 0;
    for (int k = 0; k < 3; ++k) {
      const _FPOINT p(t[k][0], t[k][1], 0), q(t[(k + 1) % 3][0], t[(k + 1) % 3][1], 0);
      n += TinSegmentCross(&tin, p, q, a, b, nullptr) == -1;
    }
    return n;
  };
  for (const auto& t : delaunay) {
    const int n = crossings(t);
    crossedBefore += n;
    if (n == 0) {
      ++untouched;
      EXPECT_EQ(result.count(t), 1u);
    }
  }
  for (const auto& t : result) crossedAfter += crossings(t);
  EXPECT_GT(untouched, 300);
  EXPECT_LT(crossedAfter, crossedBefore);
  EXPECT_EQ(tin.m_nTri, static_cast<int>(delaunay.size()));
}

namespace {

std::vector<_FPOINT> FlatTestSquare(double r, double z, double turn) {
  std::vector<_FPOINT> ring;
  for (int k = 0; k <= 4; ++k) {
    const double a = turn + k * M_PI / 2;
    ring.emplace_back(std::round(r * std::cos(a) * 1000) / 1000, std::round(r * std::sin(a) * 1000) / 1000, z);
  }
  return ring;
}

}  // namespace

TEST(KvtTinFlat, OffChangesNothingAndGroupsAreScaled) {
  auto layer = BreakTestArcLayer({FlatTestSquare(50, 100, 0.3), FlatTestSquare(300, 70, 0.1)});
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 0, 0, 0.0, nullptr), 1);
  const int points = tin.m_nPoint;
  tin.m_pSrcLayer = layer.get();
  tin.UpdateNeighbours();
  tin.m_fFlatDz = 0;
  EXPECT_EQ(tin.CorrectFlatTriangles(), 1);
  EXPECT_EQ(tin.m_nPoint, points);

  // The two flat triangles inside the top ring touch: one group.
  std::vector<_FPOINT> expected;
  double largest = 0;
  for (int i = 1; i <= tin.m_nTri; ++i) {
    if (!tin.IsFlatTriangle(tin.m_pTri[i])) continue;
    _FPOINT p;
    ASSERT_TRUE(tin.FlatCentreHeight(tin.m_pTri[i], &p));
    expected.push_back(_FPOINT(p.x, p.y, p.z - tin.m_pTri[i].centre.z));
    largest = std::max(largest, std::fabs(p.z - tin.m_pTri[i].centre.z));
  }
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_GT(largest, 2);
  tin.m_fFlatDz = 2;
  ASSERT_EQ(tin.CorrectFlatTriangles(), 1);
  ASSERT_EQ(tin.m_nPoint, points + 2);
  for (const _FPOINT& e : expected) {
    bool found = false;
    for (int i = 1; i <= tin.m_nPoint; ++i)
      if (tin.m_pPoint[i].x == e.x && tin.m_pPoint[i].y == e.y) {
        found = true;
        EXPECT_NEAR(tin.m_pPoint[i].z, 100 + e.z * 2 / largest, 1e-9);
      }
    EXPECT_TRUE(found);
  }

  // The whole build with the correction: the hill gets a summit point.
  KvtTin corrected;
  ASSERT_EQ(corrected.BuildFromLayer(layer.get(), 0, 1, -1.0, nullptr), 1);
  EXPECT_GT(corrected.m_nPoint, points);
  EXPECT_EQ(TinTestInvariants(corrected), "");
}

TEST(KvtTinFlat, EstimatesAreClampedToThe32BitRange) {
  auto layer = BreakTestArcLayer({FlatTestSquare(50, 2.1e9, 0.3), FlatTestSquare(300, -1e9, 0.1)});
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 0, 0, 0.0, nullptr), 1);
  tin.m_pSrcLayer = layer.get();
  for (int i = 1; i <= tin.m_nTri; ++i) {
    if (!tin.IsFlatTriangle(tin.m_pTri[i])) continue;
    _FPOINT p;
    ASSERT_TRUE(tin.FlatCentreHeight(tin.m_pTri[i], &p));
    EXPECT_EQ(p.z, 2147483646.0);
  }
}

// A contour segment lying exactly along x or y gives its nearest point the
// contour's height (and the distance across to it); a flat triangle with no
// line of another height in the layer gets no estimate and no new point.
TEST(KvtTinFlat, AxisSegmentsAndNoLineOfAnotherHeight) {
  const struct {
    _FPOINT p1, p2;
    double px, py, distance, nx, ny;
  } cases[] = {
      {{0, 0, 70}, {10, 0, 70}, 4, 3, 3, 4, 0},    // horizontal
      {{5, -5, 70}, {5, 5, 70}, 1, 2, 4, 5, 2},    // vertical
      {{0, 0, 70}, {10, 0, 70}, 12, 0, 2, 10, 0},  // beyond an end: that end
  };
  for (const auto& c : cases) {
    _FPOINT nearest;
    EXPECT_DOUBLE_EQ(TinNearestOnSegment(c.px, c.py, c.p1, c.p2, &nearest), c.distance) << c.px << "," << c.py;
    EXPECT_DOUBLE_EQ(nearest.x, c.nx);
    EXPECT_DOUBLE_EQ(nearest.y, c.ny);
    EXPECT_DOUBLE_EQ(nearest.z, 70);
  }
  auto layer = BreakTestArcLayer({FlatTestSquare(50, 100, 0.3)});
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 0, 0, 0.0, nullptr), 1);
  tin.m_pSrcLayer = layer.get();
  const int points = tin.m_nPoint;
  int flat = 0;
  for (int i = 1; i <= tin.m_nTri; ++i) {
    if (!tin.IsFlatTriangle(tin.m_pTri[i])) continue;
    ++flat;
    _FPOINT p;
    EXPECT_EQ(tin.FlatCentreHeight(tin.m_pTri[i], &p), 0);
  }
  ASSERT_GT(flat, 0);
  tin.m_fFlatDz = -1;
  EXPECT_EQ(tin.CorrectFlatTriangles(), 1);
  EXPECT_EQ(tin.m_nPoint, points);
}

// A flat triangle whose centre has a point of the table within 2 units (and
// the tolerance) in both x and y gets no new point; one 2.5 units off in x or
// in y still gets its centre.
TEST(KvtTinFlat, ACentreNearAPointGetsNoNewPoint) {
  auto layer = BreakTestArcLayer({FlatTestSquare(50, 100, 0.3), FlatTestSquare(300, 70, 0.1)});
  const struct {
    double dx, dy;
    int added;
  } cases[] = {{1.5, 1.5, 1}, {-1.9, 1.0, 1}, {2.5, 0, 2}, {0, -2.5, 2}};
  for (const auto& c : cases) {
    KvtTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), 0, 0, 0.0, nullptr), 1);
    tin.m_pSrcLayer = layer.get();
    int first = 0;
    for (int i = 1; i <= tin.m_nTri && !first; ++i)
      if (tin.IsFlatTriangle(tin.m_pTri[i])) first = i;
    ASSERT_GT(first, 0);
    const _FPOINT centre = tin.m_pTri[first].centre;
    tin.AddPoint(centre.x + c.dx, centre.y + c.dy, 100);
    const int points = tin.m_nPoint;
    tin.m_fFlatDz = -1;
    ASSERT_EQ(tin.CorrectFlatTriangles(), 1);
    EXPECT_EQ(tin.m_nPoint, points + c.added) << c.dx << "," << c.dy;
  }
}

namespace {

class BuildTestStop : public HxProgress {
public:
  int Step(int, int) override {
    ++asked;
    return 1;
  }
  int asked = 0;
};

}  // namespace

TEST(KvtTinBuild, AStopFromTheProgressObjectLeavesTheNetworkEmpty) {
  auto layer = TinTestPointLayer(TinTestRandomPoints(300, 8, 0, 0, 1000, 1000));
  BuildTestStop stop;
  KvtTin tin;
  EXPECT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, &stop), 1);
  EXPECT_GT(stop.asked, 0);
  EXPECT_EQ(tin.m_nTri, 0);
  EXPECT_EQ(tin.m_nPoint, 0);
}

namespace {

class BuildTestValues : public HxProgress {
public:
  int SetValue(double value) override {
    values.push_back(value);
    return 0;
  }
  std::vector<double> values;
};

}  // namespace

TEST(KvtTinBuild, EachLaterPhaseReportsItsTotalWhenItEnds) {
  // 200 vertices and a break line of two: N0 = 202 points. The flat-triangle
  // phases report the total of their correction and of their second
  // triangulation, the break-line phase N0 x the phase count.
  auto points = TinTestRandomPoints(200, 21, 0, 0, 1000, 1000);
  std::vector<std::vector<_FPOINT>> arcs;
  for (const auto& p : points) arcs.push_back({p});
  arcs.push_back({_FPOINT(100, 500, 1), _FPOINT(900, 520, 2)});
  const struct {
    int source, options;
    size_t reports;
    double last;
  } cases[] = {{0, 3, 3, 202 * 4}, {0, 2, 1, 202 * 2}, {0, 1, 2, -1}, {1, 3, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    auto layer = BreakTestArcLayer(arcs);
    if (c.source == 1)
      for (const auto& p : points) layer->NewPnt(1, &p, 0);
    BuildTestValues progress;
    KvtTin tin;
    ASSERT_EQ(tin.BuildFromLayer(layer.get(), c.source, c.options, -1.0, &progress), 1);
    EXPECT_GT(tin.m_nTri, 0);
    ASSERT_EQ(progress.values.size(), c.reports) << c.source << " " << c.options;
    if (c.last > 0) EXPECT_EQ(progress.values.back(), c.last);
    if (c.options & 1 && c.source != 1) {
      // After the correction: its triangles x 3 or 4 phases; after the new
      // triangulation: 2.5 x its points x the phases.
      const double phases = c.options == 3 ? 4 : 3;
      EXPECT_EQ(progress.values[1], static_cast<int>(tin.m_nPoint * 2.5 * phases));
      EXPECT_EQ(std::fmod(progress.values[0], phases), 0.0);
    }
  }
}
