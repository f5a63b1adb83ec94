#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "layer/LayerBuilder.h"
#include "layer/search/Nearest.h"
#include "layer/topology/FaceWalk.h"

namespace {

std::vector<int> NearestIds(const HxArray<int>& a) { return std::vector<int>(a.GetData(), a.GetData() + a.GetSize()); }

// Four arcs around the square (0, 0)-(10, 10) and, inside, a second square
// (4, 4)-(6, 6) of one closed arc: the ring and the hole.
void SquareWithHole(KvtLayer& layer) {
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {0, 10}});
  b.Arc({{0, 10}, {10, 10}});
  b.Arc({{10, 10}, {10, 0}});
  b.Arc({{10, 0}, {0, 0}});
  b.Arc(SquareRing(4, 4, 2));
  layer.SetBounds(_FRECT(0, 0, 10, 10));
}

}  // namespace

TEST(LayerNearest, NearestOfAKindKeepsTheLowerIdOnATie) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Node(1, 0);
  b.Node(-1, 0);
  b.Node(0, 3);
  double d = 0;
  EXPECT_EQ(FindNearestNode(layer, {0, 0}, 2, 2, 0, 0, &d), 1);
  EXPECT_DOUBLE_EQ(d, 1);
  EXPECT_EQ(FindNearestNode(layer, {0, 0}, 0.5, 0.5, 0, 0, &d), 0);
  EXPECT_EQ(d, 1e10);
  layer.ChangeFlags(KIND_NODE, 2, 0, 1);
  EXPECT_EQ(FindNearestNode(layer, {0, 0}, 2, 2, 0, 1, &d), 2);

  HxArray<int> out;
  EXPECT_EQ(FindNearestNodes(layer, {0, 0}, 2, 2, out, 0, 0, &d, 0), 2);
  EXPECT_EQ(NearestIds(out), (std::vector<int>{1, 2}));
  // (0, 3) lies in the box corner region but outside the inscribed ellipse.
  EXPECT_EQ(FindNearestNodes(layer, {0.8, 2.2}, 1, 1, out, 1, 0, &d, 0), 0);
  EXPECT_EQ(FindNearestNodes(layer, {0.1, 2.9}, 1, 1, out, 1, 0, &d, 0), 1);
  EXPECT_EQ(out[0], 3);
}

TEST(LayerNearest, UnequalTolerancesAcrossAndUp) {
  // Tolerances 6 across and 2 up; the ellipse switch cuts the box's corners.
  const struct { double dx, dy; int ellipse, found; } cases[] = {
      {4, 1, 0, 1},     {4, 1, 1, 1},     {1, 3, 0, 0}, {1, 3, 1, 0},
      {5.5, 1.5, 0, 1}, {5.5, 1.5, 1, 0}, {-6, 0, 1, 1}, {0, -2, 1, 1},
  };
  for (const auto& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    b.Node(200 + c.dx, 300 + c.dy);
    double d = 0;
    EXPECT_EQ(FindNearestNode(layer, {200, 300}, 6, 2, c.ellipse, 0, &d), c.found)
        << c.dx << " " << c.dy << " ellipse " << c.ellipse;
    if (c.found) EXPECT_DOUBLE_EQ(d, std::hypot(c.dx, c.dy));
  }
}

TEST(LayerNearest, LabelPointsOfPolygonsSkipUnplacedAndExcluded) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p1 = b.Pol({b.Arc(SquareRing(0, 0, 2))});
  const int p2 = b.Pol({b.Arc(SquareRing(3, 0, 2))});
  layer.GetPol(p1)->CP = _FPOINT(1, 1, 1);
  layer.GetPol(p2)->CP = _FPOINT(4, 1, 0);
  EXPECT_EQ(FindNearestPolLabel(layer, {3.5, 1}, 5, 5, 0, 0, nullptr), p1);
  layer.GetPol(p2)->CP.z = 1;
  EXPECT_EQ(FindNearestPolLabel(layer, {3.5, 1}, 5, 5, 0, 0, nullptr), p2);
  layer.GetPol(p2)->Flag |= ELEM_EXCLUDED;
  EXPECT_EQ(FindNearestPolLabel(layer, {3.5, 1}, 5, 5, 0, 0, nullptr), p1);
}

TEST(LayerNearest, ArcsWithinAreListedOnceAtTheirNearestDistance) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // Arc 1 passes the point twice (distances 1 and 2), arc 2 once at 1.5,
  // arc 3 lies beyond the radius.
  b.Arc({{-5, 1}, {5, 1}, {5, -2}, {-5, -2}});
  b.Arc({{-5, 1.5}, {-4, 5}});
  b.Arc({{-5, -1.5}, {5, -1.5}});
  const int far = b.Arc({{-5, 9}, {5, 9}});
  (void)far;
  HxArray<int> ids;
  HxArray<double> dists;
  layer.GetArc(2)->AP[0] = _FPOINT(0, 1.5, 0);
  layer.UpdateArcBounds(layer.GetArc(2));
  ASSERT_EQ(FindArcsWithin(layer, {0, 0}, 0, 2, 2, ids, dists), 3);
  EXPECT_EQ(NearestIds(ids), (std::vector<int>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(dists[0], 1);
  EXPECT_DOUBLE_EQ(dists[1], 1.5);
  EXPECT_DOUBLE_EQ(dists[2], 1.5);
  // Selected only.
  layer.ChangeFlags(KIND_ARC, 3, 0, 1);
  ASSERT_EQ(FindArcsWithin(layer, {0, 0}, 1, 2, 2, ids, dists), 1);
  EXPECT_EQ(ids[0], 3);
}

TEST(LayerNearest, ZeroRadiusTakesOnlyExactPositions) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {10, 0}});
  b.Pnt(3, 0);
  b.Pnt(3, 1e-9);
  HxArray<int> ids;
  HxArray<double> dists;
  EXPECT_EQ(FindArcsWithin(layer, {4, 0}, 0, 0, 0, ids, dists), 1);
  EXPECT_EQ(FindArcsWithin(layer, {4, 1e-9}, 0, 0, 0, ids, dists), 0);
  ASSERT_EQ(FindPointsWithin(layer, {3, 0}, 0, 0, 0, ids, dists), 1);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(dists[0], 0);
  EXPECT_EQ(FindNodesWithin(layer, {10, 0}, 0, 0, 0, ids, dists), 1);
}

TEST(LayerNearest, GridCellsOutsideTheExtentReachToInfinity) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-50, 5}, {-40, 5}});   // 1: left of the extent
  b.Arc({{1, 1}, {2, 2}});       // 2: cell (0, 0)
  b.Arc({{8, 8}, {9, 9}});       // 3: cell (1, 1)
  b.Arc({{20, 5}, {30, 5}});     // 4: right of the extent
  b.Arc({{5.5, 20}, {6, 30}});   // 5: above, column 1
  layer.SetBounds(_FRECT(0, 0, 10, 10));
  std::vector<int> out(5);
  struct Case {
    int column, row, c;
    std::vector<int> arcs;
  } cases[] = {
      {-1, 0, 2, {1}}, {-3, 1, 2, {1}}, {2, 0, 2, {4}}, {7, 1, 2, {4}},
      {0, 0, 2, {2}},  {1, 1, 2, {3}},  {1, 2, 2, {5}}, {0, 0, 1, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    const int n = GetArcsInGridCell(layer, c.column, c.row, c.c, out.data(), 0);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + n), c.arcs) << c.column << "," << c.row << " of " << c.c;
  }
}

TEST(LayerNearest, FaceAtPointInsideTheSquareAndInTheHole) {
  KvtLayer layer;
  SquareWithHole(layer);
  HxArray<int> ring;
  int arc = 0, segment = -1;
  // Between the squares, nearer the square's edge: its four arcs.
  ASSERT_EQ(FindFaceAtPoint(layer, {1, 5}, ring, &arc, &segment), 1);
  EXPECT_EQ(arc, 1);
  EXPECT_EQ(segment, 0);
  EXPECT_EQ(NearestIds(ring), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(FindFaceAtPoint(layer, {5, 5.5}, ring, &arc, &segment), 1);
  EXPECT_EQ(arc, 5);
  EXPECT_EQ(ring.GetSize(), 1);
  EXPECT_EQ(ArcNumber(ring[0]), 5);
  // Outside every ring.
  EXPECT_EQ(FindFaceAtPoint(layer, {-3, 5}, ring, &arc, &segment), 0);
  EXPECT_EQ(ring.GetSize(), 0);
}

// The face is found wherever the layer lies: its search grows to ten times
// the size of the extent's coordinates, so extents left of or below the
// origin (degrees west and south, plane metres to -1e7) find theirs too; and
// a point on the far side of its nearest arc gets the face on that side.
TEST(LayerNearest, FaceAtPointAnywhereAndOnEitherSideOfTheArc) {
  struct Place {
    double x, y, size;
  } places[] = {{0, 0, 10}, {-170, -80, 0.01}, {-1e7, -1e7, 10}, {1e7, -1e7, 1000}, {179.9, 89.9, 0.05}};
  for (const Place& at : places) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    KvtLayer layer;
    LayerBuilder b(layer);
    const double s = at.size;
    // Two squares side by side sharing the arc x = at.x + s, drawn upwards.
    b.Arc({{at.x, at.y}, {at.x, at.y + s}, {at.x + s, at.y + s}});
    b.Arc({{at.x + s, at.y}, {at.x + s, at.y + s}});
    b.Arc({{at.x + s, at.y}, {at.x, at.y}});
    b.Arc({{at.x + s, at.y + s}, {at.x + 2 * s, at.y + s}, {at.x + 2 * s, at.y}, {at.x + s, at.y}});
    layer.SetBounds(_FRECT(at.x, at.y, at.x + 2 * s, at.y + s));
    HxArray<int> ring;
    int arc = 0, segment = -1;
    for (const double side : {0.9, 1.1}) {  // just left and just right of the shared arc
      ASSERT_EQ(FindFaceAtPoint(layer, {at.x + side * s, at.y + s / 2}, ring, &arc, &segment), 1) << side;
      EXPECT_EQ(arc, 2) << side;
      std::vector<int> ids;
      for (int r : NearestIds(ring)) ids.push_back(ArcNumber(r));
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, side < 1 ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{2, 4})) << side;
    }
  }
}

TEST(LayerNearest, KeepingDanglesTracesTheSameRings) {
  KvtLayer layer;
  SquareWithHole(layer);
  LayerBuilder b(layer);
  b.Arc({{10, 10}, {14, 14}});  // a dangle off a corner
  for (int s : {1, -1, 2, -2, 6, -6}) {
    const _ARC* a = layer.GetArc(ArcNumber(s));
    const int v = s > 0 ? a->N1 : a->N2;
    KvtLayer copy;
    SquareWithHole(copy);
    LayerBuilder(copy).Arc({{10, 10}, {14, 14}});
    SortAllNodeArcs(layer);
    SortAllNodeArcs(copy);
    std::vector<int> keep, drop;
    const int r1 = TraceFaceRing(layer, s, v, 0, 1, keep);
    const int r0 = TraceFaceRing(copy, s, v, 0, 0, drop);
    EXPECT_EQ(r1, r0) << s;
    if (r1 == 1) EXPECT_EQ(keep, drop) << s;
  }
}

TEST(LayerNearest, TwoThreadsFindWhatOneThreadFinds) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 40; ++i) {
    b.Arc({{static_cast<double>(i), 0}, {static_cast<double>(i), 10}});
    b.Node(i + 0.5, 5);
  }
  layer.BuildCover(KIND_ARC, 0);
  layer.BuildCover(KIND_NODE, 0);
  auto run = [&](std::vector<int>& nodes, std::vector<int>& arcs) {
    for (int k = 0; k < 200; ++k) {
      HxArray<int> n, a;
      HxArray<double> d;
      double dist;
      FindNearestNodes(layer, {k % 40 + 0.5, 5}, 0.6, 0.6, n, 0, 0, &dist, 0);
      FindArcsWithin(layer, {k % 40 + 0.25, 5}, 0, 1.2, 1.2, a, d);
      nodes.insert(nodes.end(), n.GetData(), n.GetData() + n.GetSize());
      arcs.insert(arcs.end(), a.GetData(), a.GetData() + a.GetSize());
    }
  };
  std::vector<int> n0, a0, n1, a1, n2, a2;
  run(n0, a0);
  std::thread t1([&] { run(n1, a1); });
  std::thread t2([&] { run(n2, a2); });
  t1.join();
  t2.join();
  EXPECT_FALSE(n0.empty());
  EXPECT_FALSE(a0.empty());
  EXPECT_EQ(n1, n0);
  EXPECT_EQ(n2, n0);
  EXPECT_EQ(a1, a0);
  EXPECT_EQ(a2, a0);
}
