#include <gtest/gtest.h>

#include <vector>

#include "geom/PolygonArea.h"
#include "layer/LayerBuilder.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TraceRing.h"
#include "layer/topology/Rings.h"
#include "layer/measure/Areas.h"

namespace {

std::vector<_FPOINT> Points(const HxArray<_FPOINT>& a) { return {a.GetData(), a.GetData() + a.GetSize()}; }
std::vector<int> Ints(const HxArray<int>& a) { return {a.GetData(), a.GetData() + a.GetSize()}; }

// A square of side 10 from four two-vertex arcs walked clockwise.
int SquareOfFourArcs(LayerBuilder& b, double x, double y, double s) {
  const int a1 = b.Arc({{x, y}, {x, y + s}});
  const int a2 = b.Arc({{x, y + s}, {x + s, y + s}});
  const int a3 = b.Arc({{x + s, y + s}, {x + s, y}});
  const int a4 = b.Arc({{x + s, y}, {x, y}});
  return b.Pol({a1, a2, a3, a4});
}

}  // namespace

TEST(LayerRings, OneClosedArcGivesItsOwnRing) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  HxArray<_FPOINT> pts;
  HxArray<int> ends;
  EXPECT_EQ(GetPolParts(layer, p, pts, ends, 1, 0), 1);
  EXPECT_EQ(pts.GetSize(), 5);
  EXPECT_EQ(Points(pts).front(), Points(pts).back());
  EXPECT_EQ(Ints(ends), std::vector<int>{5});
}

TEST(LayerRings, FourArcsJoinOnceAndReverse) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = SquareOfFourArcs(b, 0, 0, 10);
  HxArray<_FPOINT> fwd, rev;
  ASSERT_EQ(GetPolPoints(layer, p, fwd, 0, 0), 1);
  ASSERT_EQ(GetPolPoints(layer, p, rev, 0, 1), 1);
  EXPECT_EQ(Points(fwd), SquareRing(0, 0, 10));
  std::vector<_FPOINT> back = Points(rev);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, Points(fwd));
}

TEST(LayerRings, HolesFollowTheOuterRingWithReturnsToItsStart) {
  KvtLayer layer;
  LayerBuilder b(layer);
  std::vector<_FPOINT> outer = {{0, 0}, {0, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 0}, {5, 0}, {2, 0}, {0, 0}};
  const int p = b.Pol({b.Arc(outer)});
  const std::vector<_FPOINT> h1 = {{1, 1}, {1, 2}, {2, 1}, {1, 1}};
  const std::vector<_FPOINT> h2 = {{5, 5}, {5, 6}, {6, 5}, {5, 5}};
  b.Pol({b.Arc(h1)}, p);
  b.Pol({b.Arc(h2)}, p);
  HxArray<_FPOINT> pts;
  HxArray<int> ends;
  ASSERT_EQ(GetPolParts(layer, p, pts, ends, 1, 0), 1);
  EXPECT_EQ(pts.GetSize(), 19);
  EXPECT_EQ(Ints(ends), (std::vector<int>{9, 13, 18}));
  // Hole 1 walked against its own boundary, then back to the start.
  EXPECT_EQ(pts[9], h1[3]);
  EXPECT_EQ(pts[10], h1[2]);
  EXPECT_EQ(pts[13], outer[0]);
  EXPECT_EQ(pts[18], outer[0]);
}

TEST(LayerRings, AdjacentChildrenMergeIntoOneHoleWithoutTheSharedArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  // Two squares side by side sharing the arc x = 20.
  const int left = b.Arc({{20, 10}, {10, 10}, {10, 20}, {20, 20}});
  const int shared = b.Arc({{20, 20}, {20, 10}});
  const int right = b.Arc({{20, 10}, {30, 10}, {30, 20}, {20, 20}});
  b.Pol({-left, -shared}, p);
  b.Pol({right, shared}, p);
  HxArray<_FPOINT> rings[4];
  ASSERT_EQ(GetHoleRings(layer, p, rings, 4), 1);
  const std::vector<_FPOINT> ring = Points(rings[0]);
  EXPECT_EQ(ring.size(), 7u);
  for (const _FPOINT& q : ring) EXPECT_NE(q, _FPOINT(20, 15));
  double area = 0;
  const std::vector<_FPOINT> open(ring.begin(), ring.end() - 1);
  for (size_t i = 0; i < open.size(); ++i) {
    const _FPOINT& a = open[i];
    const _FPOINT& c = open[(i + 1) % open.size()];
    area += c.x * a.y - a.x * c.y;
  }
  EXPECT_DOUBLE_EQ(area / 2, 200.0);  // merged rings come out clockwise
  std::list<std::vector<_FPOINT>> list;
  EXPECT_EQ(GetHoleRingList(layer, p, list, 0), 1);
  EXPECT_EQ(list.front().size(), 7u);
}

TEST(LayerRings, HoleRingCapacityStopsTheCollection) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  for (int i = 0; i < 3; ++i) b.Pol({b.Arc(SquareRing(10 + 20 * i, 10, 5))}, p);
  HxArray<_FPOINT> rings[3];
  EXPECT_EQ(GetHoleRings(layer, p, rings, 1), 1);
  EXPECT_EQ(GetHoleRings(layer, p, rings, 3), 3);
}

TEST(LayerRings, BridgedHolesAndBridgeSegments) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int lone = b.Pol({b.Arc(SquareRing(200, 0, 10))});
  HxArray<_FPOINT> pts;
  EXPECT_EQ(GetPolPointsEx(layer, lone, pts, 0x100), 0);
  pts.RemoveAll();
  EXPECT_EQ(GetPolPointsEx(layer, lone, pts, 0x4), 1);
  EXPECT_EQ(pts.GetSize(), 5);

  const int p = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  b.Pol({b.Arc(SquareRing(40, 40, 10))}, p);
  pts.RemoveAll();
  ASSERT_EQ(GetPolPointsEx(layer, p, pts, 0x4), 1);
  EXPECT_EQ(pts.GetSize(), 5 + 4 + 1 + 1);  // the hole (4 points + 1) and the repeated outline point
  pts.RemoveAll();
  ASSERT_EQ(GetPolPointsEx(layer, p, pts, 0x100), 1);
  ASSERT_EQ(pts.GetSize(), 2);
  EXPECT_EQ(pts[0], _FPOINT(0, 0));
  EXPECT_EQ(pts[1], _FPOINT(40, 40));
}

TEST(LayerRings, ABrokenBoundaryGivesNoRingAndLeavesThePolygon) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = SquareOfFourArcs(b, 0, 0, 10);
  b.Delete(KIND_ARC, 3);
  HxArray<_FPOINT> pts;
  HxArray<int> ends;
  EXPECT_EQ(GetPolParts(layer, p, pts, ends, 1, 0), 0);
  EXPECT_NE(layer.GetPol(p), nullptr);
  EXPECT_FALSE(layer.IsModified());
  std::vector<_FPOINT> list;
  EXPECT_EQ(GetPolPointList(layer, p, list, 0), 0);
  EXPECT_NE(layer.GetPol(p), nullptr);
}

TEST(LayerRings, OutlineWithChildRingsAndMoveFlags) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  b.Pol({b.Arc(SquareRing(10, 10, 5))}, p);
  HxArray<_FPOINT> pts;
  HxArray<BYTE> moves;
  ASSERT_EQ(GetPolOutline(layer, p, pts, 1, 0, &moves), 1);
  ASSERT_EQ(pts.GetSize(), 11);
  ASSERT_EQ(moves.GetSize(), 11);
  EXPECT_EQ(moves[5], 1);
  EXPECT_EQ(moves[6], 0);
  EXPECT_EQ(moves[10], 1);
  EXPECT_EQ(pts[10], _FPOINT(0, 0));
}

TEST(LayerTraceRing, SingleClosedArcKeepsItsSign) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc(SquareRing(0, 0, 1));
  std::vector<int> ring;
  EXPECT_EQ(TraceRingVector(layer, {-a}, ring), 1);
  EXPECT_EQ(ring, std::vector<int>{-a});
  std::map<int, int> counts = {{a, 1}};
  EXPECT_EQ(TraceRingList(layer, counts, ring), 1);
  EXPECT_EQ(ring, std::vector<int>{a});
}

TEST(LayerTraceRing, OpenChainsFindNoRing) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {1, 0}});
  const int a2 = b.Arc({{1, 0}, {2, 0}});
  std::vector<int> ring;
  EXPECT_EQ(TraceRingVector(layer, {a1, a2}, ring), 0);
  EXPECT_TRUE(ring.empty());
}

TEST(LayerTraceRing, CounterClockwiseRingsAreReversed) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {10, 0}});
  const int a2 = b.Arc({{10, 0}, {10, 10}});
  const int a3 = b.Arc({{10, 10}, {0, 0}});
  std::vector<int> ring;
  ASSERT_EQ(TraceRingVector(layer, {a1, a2, a3}, ring), 1);
  EXPECT_EQ(ring, (std::vector<int>{-a3, -a2, -a1}));
  double area = 0;
  EXPECT_EQ(CalcRingArea(layer, ring.data(), 3, &area), 1);
  EXPECT_DOUBLE_EQ(area, 50.0);
}

TEST(LayerTraceRing, AnAttemptThatFailsHalfWayLeavesNothingInTheRingFound) {
  // A spur hangs off the corner (0, 0) of a triangle; starting on the spur
  // walks the whole triangle and then gets stuck, so only a later start
  // closes the ring, which must hold the triangle's arcs alone.
  struct Case {
    const char* name;
    bool spurReversed;
  };
  const Case cases[] = {{"spur listed forward", false}, {"spur listed backward", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    LayerBuilder b(layer);
    const int a1 = b.Arc({{0, 0}, {10, 0}});
    const int a2 = b.Arc({{10, 0}, {10, 10}});
    const int a3 = b.Arc({{10, 10}, {0, 0}});
    const int spur = b.Arc({{0, 0}, {-5, -5}});
    const std::vector<int> list = {c.spurReversed ? -spur : spur, a1, a2, a3};
    const std::vector<int> expected = {-a3, -a2, -a1};
    std::vector<int> ring = {99, 98};
    ASSERT_EQ(TraceRingVector(layer, list, ring), 1);
    EXPECT_EQ(ring, expected);
    HxArray<int> in, out;
    for (int a : list) in.Add(a);
    ASSERT_EQ(TraceRing(layer, in, out), 1);
    EXPECT_EQ(Ints(out), expected);
  }
}

TEST(LayerPolygons, DeletingHandsTheChildrenToTheParent) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  const int middle = b.Pol({b.Arc(SquareRing(10, 10, 50))}, outer);
  const int inner = b.Pol({b.Arc(SquareRing(20, 20, 5))}, middle);
  layer.ClearModified();
  EXPECT_EQ(layer.DeletePol(middle), 1);
  EXPECT_EQ(layer.DeletePol(middle), 0);
  EXPECT_EQ(layer.DeletePol(99), 0);
  EXPECT_TRUE(layer.IsModified());
  const _POL* o = layer.GetPol(outer);
  ASSERT_EQ(o->nPCH, 1);
  EXPECT_EQ(o->PCH[0], inner);
  EXPECT_EQ(layer.GetPol(inner)->PAR, outer);
  EXPECT_EQ(layer.FindPolAtPoint(_FPOINT(30, 30), 0, 0), outer);
  EXPECT_EQ(layer.FindPolAtPoint(_FPOINT(22, 22), 0, 0), inner);
  layer.GetPol(inner)->Flag |= ELEM_EXCLUDED;
  EXPECT_EQ(layer.FindPolAtPoint(_FPOINT(22, 22), 0, 0), 0);
  EXPECT_EQ(FindPolUnder(layer, _FPOINT(22, 22), outer, 0), -inner);
  EXPECT_EQ(layer.FindPolAtPoint(_FPOINT(22, 22), 0, 0x8000), inner);
}

TEST(LayerRings, AGridOfAdjacentChildrenMakesOneHole) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(-10, -10, 60))});
  constexpr int kN = 20;
  // Horizontal arcs h[i][j] from (j, i) to (j+1, i), vertical v[i][j] from (j, i) to (j, i+1).
  std::vector<std::vector<int>> h(kN + 1, std::vector<int>(kN)), v(kN, std::vector<int>(kN + 1));
  for (int i = 0; i <= kN; ++i)
    for (int j = 0; j < kN; ++j) h[i][j] = b.Arc({{double(j), double(i)}, {double(j + 1), double(i)}});
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j <= kN; ++j) v[i][j] = b.Arc({{double(j), double(i)}, {double(j), double(i + 1)}});
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) b.Pol({v[i][j], h[i + 1][j], -v[i][j + 1], -h[i][j]}, p);
  HxArray<_FPOINT> rings[kN * kN + 2];
  ASSERT_EQ(GetHoleRings(layer, p, rings, kN * kN + 2), 1);
  EXPECT_EQ(rings[0].GetSize(), 4 * kN + 1);
  const std::vector<_FPOINT> ring(rings[0].GetData(), rings[0].GetData() + rings[0].GetSize());
  double area = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) area += ring[i + 1].x * ring[i].y - ring[i].x * ring[i + 1].y;
  EXPECT_DOUBLE_EQ(area / 2, kN * kN);
  double total = 0;
  ASSERT_EQ(GetPolArea(layer, p, total, 1, -1), 1);
  EXPECT_DOUBLE_EQ(total, 3600.0 - kN * kN);
}

TEST(LayerTraceRing, RingAreaIsTheAreaOfTheRingsPoints) {
  // The area walked along the arcs is the very double PolygonAreaArray
  // gives for GetRingPoints' points: far from the origin (where the sums
  // about the first vertex matter), arcs either way round, a missing arc, a
  // ring too short for an area.
  KvtLayer layer;
  LayerBuilder b(layer);
  const double x = 9949028.125, y = -9873412.375;
  const int a1 = b.Arc({{x, y}, {x + 0.1, y + 3.3}, {x + 7.7, y + 0.3}});
  const int a2 = b.Arc({{x, y + 9.1}, {x + 7.7, y + 0.3}});
  const int a3 = b.Arc({{x, y + 9.1}, {x - 2.9, y + 4.4}, {x, y}});
  const int closed = b.Arc({{135.0001, 35.0}, {135.0002, 35.00003}, {135.00015, 35.0001}, {135.0001, 35.0}});
  const int stub = b.Arc({{1, 1}, {2, 2}});
  struct Case {
    const char* name;
    std::vector<int> ring;
  };
  const Case cases[] = {{"arcs both ways", {a1, -a2, a3}},
                        {"the other way round", {-a3, a2, -a1}},
                        {"one closed arc", {closed}},
                        {"one closed arc reversed", {-closed}},
                        {"a missing arc", {a1, 999, -a2, a3}},
                        {"one open arc", {stub}},
                        {"no arcs", {}}};
  for (const Case& c : cases) {
    HxArray<_FPOINT> points;
    const int gathered = GetRingPoints(layer, c.ring.data(), static_cast<int>(c.ring.size()), points);
    const double expected = PolygonAreaArray(points.GetData(), static_cast<int>(points.GetSize()));
    double area = -1;
    EXPECT_EQ(CalcRingArea(layer, c.ring.data(), static_cast<int>(c.ring.size()), &area), gathered) << c.name;
    EXPECT_EQ(area, expected) << c.name;
  }
}
