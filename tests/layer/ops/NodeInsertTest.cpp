// Probing arcs at a point, cutting them with their polygons kept, merging
// nodes and removing doubled arcs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/NodeInsert.h"
#include "util/HxProgress.h"

namespace node_insert_test {

std::vector<int> AllArcs(const KvtLayer& L) {
  std::vector<int> ids;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) ids.push_back(i);
  return ids;
}

std::vector<int> Boundary(const KvtLayer& L, int pol) {
  const _POL* p = L.GetPol(pol);
  return std::vector<int>(p->PBA, p->PBA + p->nPBA);
}

}  // namespace node_insert_test

using node_insert_test::AllArcs;
using node_insert_test::Boundary;

TEST(SearchArcsInBox, ArcEndsAtOneNodeGiveOneEntryAndPassingSegmentsSubOne) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {1, 1}});
  b.Arc({{1, 1}, {2, 0}});
  b.Arc({{1, 1}, {1, 3}});
  b.Arc({{0, 1.0000000001}, {2, 1.0000000001}});  // passes through the box, no vertex in it
  std::vector<_ITEMID> hits;
  const _FRECT box(0.999, 0.999, 1.001, 1.001);
  // One vertex entry for the node, then the segments: the first arc's
  // segment ending in the box and the passing one.
  ASSERT_EQ(SearchArcsInBox(L, box, AllArcs(L), 0, 0, hits), 3);
  EXPECT_EQ(hits[0].Sub, 0);
  EXPECT_EQ(hits[1].Sub, 1);
  EXPECT_EQ(hits[1].ID, 1);
  EXPECT_EQ(hits[2].Sub, 1);
  EXPECT_EQ(hits[2].ID, 4);
  EXPECT_EQ(hits[2].Index, 0);
}

TEST(SplitArcKeepPolygons, TwoVertexArcSplitsIntoTwoWithANodeOfTwoRefs) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a = b.Arc({{0, 0}, {4, 0}});
  int tail = 0;
  const _FPOINT p(1, 0, 7);
  const int node = SplitArcKeepPolygons(L, a, 0, &p, &tail, 0, nullptr);
  ASSERT_GT(node, 0);
  ASSERT_GT(tail, 0);
  EXPECT_EQ(L.GetArc(a)->nAP, 2);
  EXPECT_EQ(L.GetArc(tail)->nAP, 2);
  EXPECT_EQ(L.GetArc(a)->AP[1].x, 1);
  EXPECT_EQ(L.GetArc(a)->AP[1].z, 0);  // the vertex's z, not the point's
  EXPECT_EQ(L.GetArc(tail)->AP[1].x, 4);
  const _NODE* n = L.GetNode(node);
  ASSERT_EQ(n->nA, 2);
  EXPECT_EQ(n->A[0], -a);
  EXPECT_EQ(n->A[1], tail);
  EXPECT_EQ(L.GetArc(tail)->N2, 2);
  EXPECT_EQ(L.GetNode(2)->A[0], -tail);
  // Out of range and not live.
  EXPECT_EQ(SplitArcKeepPolygons(L, a, 1, &p, nullptr, 0, nullptr), 0);
  EXPECT_EQ(SplitArcKeepPolygons(L, a, 0, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(SplitArcKeepPolygons(L, 99, 0, &p, nullptr, 0, nullptr), 0);
}

TEST(SplitArcKeepPolygons, BoundariesTakeTheTailBesideEveryReference) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a = b.Arc({{0, 0}, {2, 0}, {4, 0}});
  const int c = b.Arc({{4, 0}, {2, 3}, {0, 0}});
  const int fwd = b.Pol({a, c});
  const int back = b.Pol({-c, -a});
  const int both = b.Pol({a, -a});  // uses the arc both ways
  ArcPolygonMap map;
  BuildArcPolygonMap(L, map);
  int tail = 0;
  ASSERT_GT(SplitArcKeepPolygons(L, a, 1, nullptr, &tail, 0, &map), 0);
  EXPECT_EQ(Boundary(L, fwd), (std::vector<int>{a, tail, c}));
  EXPECT_EQ(Boundary(L, back), (std::vector<int>{-c, -tail, -a}));
  EXPECT_EQ(Boundary(L, both), (std::vector<int>{a, tail, -tail, -a}));
  EXPECT_EQ(map.count(tail), 4u);
}

TEST(MergeNodeAt, MergingNeighboursDropsTheArcBetweenThem) {
  KvtLayer L;
  LayerBuilder b(L);
  const int link = b.Arc({{0, 0}, {1, 0}});
  const int other = b.Arc({{1, 0}, {1, 5}});
  ASSERT_EQ(MergeNodeAt(L, 1, 2, _FPOINT(0.5, 0)), 0);
  EXPECT_EQ(L.GetArc(link, 1)->Status, 0);
  EXPECT_EQ(L.GetNode(2, 1)->Status, 0);
  ASSERT_EQ(L.GetNode(1)->nA, 1);
  EXPECT_EQ(L.GetNode(1)->A[0], other);
  EXPECT_EQ(L.GetArc(other)->N1, 1);
  EXPECT_EQ(L.GetArc(other)->AP[0].x, 0.5);
  EXPECT_EQ(MergeNodeAt(L, 1, 2, _FPOINT(0, 0)), -1);
  // A node merged into itself: refused, its list and position as they were.
  EXPECT_EQ(MergeNodeAt(L, 1, 1, _FPOINT(7, 7)), -1);
  ASSERT_EQ(L.GetNode(1)->nA, 1);
  EXPECT_EQ(L.GetNode(1)->A[0], other);
  EXPECT_EQ(L.GetNode(1)->P.x, 0.5);
}

TEST(RemoveDoubledArcs, ReversedRepeatRepointsPolygonsWithTheSign) {
  KvtLayer L;
  LayerBuilder b(L);
  const int low = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  const int high = b.Arc({{2, 0}, {1, 1}, {0, 0}});
  const int close = b.Arc({{2, 0}, {1, -1}, {0, 0}});
  const int pol = b.Pol({low, close});
  ArcPolygonMap map;
  BuildArcPolygonMap(L, map);
  EXPECT_EQ(RemoveDoubledArcs(L, &map, 0, nullptr), 1);
  EXPECT_EQ(L.GetArc(low, 1)->Status, 0);
  EXPECT_EQ(L.GetArc(high, 1)->Status, 1);
  EXPECT_EQ(Boundary(L, pol), (std::vector<int>{-high, close}));
}

TEST(RemoveDoubledArcs, ChainOfRepeatsEndsOnTheSurvivor) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  const int c = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  const int d = b.Arc({{2, 0}, {1, 1}, {0, 0}});
  const int e = b.Arc({{2, 0}, {1, -1}, {0, 0}});
  const int p1 = b.Pol({a, e});
  const int p2 = b.Pol({c, e});
  ArcPolygonMap map;
  BuildArcPolygonMap(L, map);
  EXPECT_EQ(RemoveDoubledArcs(L, &map, 0, nullptr), 3);
  EXPECT_EQ(L.GetArc(a, 1)->Status, 0);
  EXPECT_EQ(L.GetArc(c, 1)->Status, 0);
  EXPECT_EQ(L.GetArc(d, 1)->Status, 1);
  EXPECT_EQ(Boundary(L, p1), (std::vector<int>{-d, e}));
  EXPECT_EQ(Boundary(L, p2), (std::vector<int>{-d, e}));
}

// A stop ends the search for repeats after one more live node: the repeats
// found by then go, the later ones stay. Node 1 is gone, so the first live
// node after the stop is the end of the first repeat.
TEST(RemoveDoubledArcs, AStopEndsTheSearchAfterOneMoreLiveNode) {
  struct StopAtOnce : HxProgress {
    int Step(int, int) override { return 1; }
  };
  KvtLayer L;
  LayerBuilder b(L);
  const int gone = b.Arc({{-5, -5}, {-4, -4}});
  const int a = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  const int a2 = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  const int c = b.Arc({{10, 0}, {11, 1}, {12, 0}});
  const int c2 = b.Arc({{10, 0}, {11, 1}, {12, 0}});
  ASSERT_EQ(L.GetArc(gone)->N1, 1);
  L.DeleteArc(gone);
  ASSERT_TRUE(!L.GetNode(1, 1) || L.GetNode(1, 1)->Status != 1);
  StopAtOnce stop;
  EXPECT_EQ(RemoveDoubledArcs(L, nullptr, 0, &stop), 1);
  EXPECT_EQ(L.GetArc(a, 1)->Status, 0);
  EXPECT_EQ(L.GetArc(a2, 1)->Status, 1);
  EXPECT_EQ(L.GetArc(c, 1)->Status, 1);
  EXPECT_EQ(L.GetArc(c2, 1)->Status, 1);
  // Without a stop the second repeat goes as well.
  EXPECT_EQ(RemoveDoubledArcs(L, nullptr, 0, nullptr), 1);
  EXPECT_EQ(L.GetArc(c, 1)->Status, 0);
}

TEST(RemoveDoubledArcs, PreferSelectedKeepsTheSelectedLowerArc) {
  KvtLayer L;
  LayerBuilder b(L);
  const int low = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  const int high = b.Arc({{0, 0}, {1, 1}, {2, 0}});
  L.GetArc(low)->Flag |= ELEM_SELECTED;
  EXPECT_EQ(RemoveDoubledArcs(L, nullptr, 1, nullptr), 1);
  EXPECT_EQ(L.GetArc(low, 1)->Status, 1);
  EXPECT_EQ(L.GetArc(high, 1)->Status, 0);
}

// Long random walks on a coarse lattice (vertices shared, segments along
// each other), cut again and again at vertices and inside segments, with
// the nodes of some cuts merged (which moves arc ends): read through the
// piece grids, every probe gives the hits, in order, of reading every vertex.
TEST(ArcPieceGrids, ProbesThroughTheGridsGiveTheHitsOfReadingEveryVertex) {
  std::mt19937 rng(104);
  std::uniform_int_distribution<int> step(-2, 2);
  std::uniform_real_distribution<double> unit(0, 1);
  KvtLayer L;
  LayerBuilder b(L);
  for (int k = 0; k < 6; ++k) {
    std::vector<_FPOINT> v{{static_cast<double>(step(rng)), static_cast<double>(step(rng))}};
    for (int i = 1; i < 300; ++i) v.push_back({v.back().x + step(rng), v.back().y + step(rng)});
    b.Arc(v);
  }
  b.Arc({{-5, -5}, {0, 0}, {5, 5}});  // a short arc, always read whole
  ArcPieceGrids grids(L, 64);
  auto probe = [&](int round) {
    for (int q = 0; q < 40; ++q) {
      const double x = unit(rng) * 60 - 30, y = unit(rng) * 60 - 30, r = q % 4 == 0 ? 0.5 : 1e-9;
      const _FPOINT c = q % 2 ? _FPOINT(std::round(x), std::round(y)) : _FPOINT(x, y);
      const _FRECT box(c.x - r, c.y - r, c.x + r, c.y + r);
      std::vector<_ITEMID> whole, through;
      const int n = SearchArcsInBox(L, box, AllArcs(L), 0, 0, whole);
      ASSERT_EQ(SearchArcsInBox(L, box, AllArcs(L), 0, 0, through, &grids), n) << round;
      for (size_t h = 0; h < whole.size(); ++h) {
        EXPECT_EQ(through[h].ID, whole[h].ID) << round << " hit " << h;
        EXPECT_EQ(through[h].Index, whole[h].Index) << round << " hit " << h;
        EXPECT_EQ(through[h].Sub, whole[h].Sub) << round << " hit " << h;
      }
    }
  };
  int lastNode = 0;
  for (int round = 0; round < 150; ++round) {
    probe(round);
    const std::vector<int> arcs = AllArcs(L);
    const int id = arcs[static_cast<size_t>(rng() % arcs.size())];
    const _ARC* a = L.GetArc(id);
    if (!a || a->Status != 1 || a->nAP < 3) continue;
    const int index = 1 + static_cast<int>(rng() % static_cast<unsigned>(a->nAP - 2));
    int tail = 0, node = 0;
    if (round % 2) {
      const _FPOINT p(a->AP[index].x * 0.5 + a->AP[index + 1].x * 0.5, a->AP[index].y * 0.5 + a->AP[index + 1].y * 0.5);
      node = SplitArcKeepPolygons(L, id, index, &p, &tail, 0, nullptr);
    } else {
      node = SplitArcKeepPolygons(L, id, index, nullptr, &tail, 0, nullptr);
    }
    ASSERT_GT(node, 0);
    grids.Cut(id, index, tail);
    // Now and then the new node and the last one become one, half-way.
    const _NODE* last = lastNode ? L.GetNode(lastNode) : nullptr;
    if (round % 3 == 0 && last && last->Status == 1) {
      const _NODE* fresh = L.GetNode(node);
      MergeNodeAt(L, node, lastNode, _FPOINT((fresh->P.x + last->P.x) / 2, (fresh->P.y + last->P.y) / 2));
    }
    lastNode = node;
  }
  probe(150);
}
