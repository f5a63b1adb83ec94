#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/Reorder.h"
#include "db/search/KvtDbSort.h"

namespace {

std::vector<int> NodeList(const KvtLayer& layer, int n) {
  const _NODE* node = layer.GetNode(n);
  return std::vector<int>(node->A, node->A + node->nA);
}

// Six arcs along y = 0, arc i from (i, 0) to (i + 1, 0), each with its own
// number in the arc field "no" and a shape record on arcs 2 and 5; a
// polygon whose boundary lists arcs 5 and 2.
struct SixArcs {
  KvtLayer layer;
  int no = -1;
  SixArcs() {
    LayerBuilder b(layer);
    for (int i = 1; i <= 6; ++i) b.Arc({{double(i), 0}, {double(i + 1), 0}});
    b.Pol({5, -2});
    KvtDb* t = layer.GetDb(KIND_ARC);
    t->AddFieldNamed(kFtInteger, u"no", 0, 16);
    no = t->GetFieldCount() - 1;
    for (int i = 1; i <= 6; ++i) t->SetInt(no, i, i);
    for (int arc : {2, 5}) {
      layer.GetArc(arc)->TM = 100;
      layer.GetSplineFits()->SetShape(arc, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 1, 100);
    }
  }
  int No(int arc) { return layer.GetDb(KIND_ARC)->GetInt(no, arc); }
};

}  // namespace

TEST(LayerReorder, MovingArcFiveToTwoCarriesEveryReference) {
  SixArcs s;
  const int u = s.layer.AddUnion(KIND_ARC, 1, 2, std::vector<int>{2, 5}.data());
  ASSERT_EQ(MoveElement(s.layer, KIND_ARC, 5, 2), 1);
  // Arcs formerly 5, 2, 3, 4 are now 2, 3, 4, 5.
  const int expect[7] = {0, 1, 5, 2, 3, 4, 6};
  for (int a = 1; a <= 6; ++a) {
    EXPECT_EQ(s.No(a), expect[a]) << a;
    EXPECT_EQ(s.layer.GetArc(a)->AP[0].x, expect[a]) << a;
  }
  // Shape records: old 2 now 3, old 5 now 2.
  EXPECT_NE(s.layer.GetSplineFits()->Lookup(2), nullptr);
  EXPECT_NE(s.layer.GetSplineFits()->Lookup(3), nullptr);
  EXPECT_EQ(s.layer.GetSplineFits()->Lookup(5), nullptr);
  EXPECT_EQ(s.layer.GetSplineFits()->Lookup(2)->arc, 2);
  // The node at (5, 0) joins old arcs 4 (end) and 5 (start): now 5 and 2.
  EXPECT_EQ(NodeList(s.layer, s.layer.GetArc(2)->N1), (std::vector<int>{-5, 2}));
  const _POL* pol = s.layer.GetPol(1);
  EXPECT_EQ(std::vector<int>(pol->PBA, pol->PBA + pol->nPBA), (std::vector<int>{2, -3}));
  HxArray<int> members;
  s.layer.GetUnionMembers(KIND_ARC, u, members);
  EXPECT_EQ(std::vector<int>(members.GetData(), members.GetData() + members.GetSize()), (std::vector<int>{3, 2}));
}

TEST(LayerReorder, MoveTargets) {
  struct Case {
    int a, p, result;
    std::vector<int> numbers;  // the "no" of arcs 1..6 afterwards
  } cases[] = {
      {3, 3, 0, {1, 2, 3, 4, 5, 6}},   // already there
      {2, -1, 1, {1, 3, 4, 5, 6, 2}},  // negative: the end
      {4, 0, 1, {4, 1, 2, 3, 5, 6}},   // 0: the first
      {1, 99, 1, {2, 3, 4, 5, 6, 1}},  // beyond: the end
      {7, 1, 0, {1, 2, 3, 4, 5, 6}},   // no such arc
  };
  for (const Case& c : cases) {
    SixArcs s;
    EXPECT_EQ(MoveElement(s.layer, KIND_ARC, c.a, c.p), c.result) << c.a << " to " << c.p;
    std::vector<int> got;
    for (int a = 1; a <= 6; ++a) got.push_back(s.No(a));
    EXPECT_EQ(got, c.numbers) << c.a << " to " << c.p;
  }
}

TEST(LayerReorder, AStaleShapeRecordIsDroppedNotMoved) {
  SixArcs s;
  s.layer.GetArc(5)->TM = 200;  // changed after its record was made
  ASSERT_EQ(MoveElement(s.layer, KIND_ARC, 5, 2), 1);
  EXPECT_EQ(s.layer.GetSplineFits()->Lookup(2), nullptr);
  EXPECT_EQ(s.layer.GetSplineFits()->Lookup(5), nullptr);
  EXPECT_NE(s.layer.GetSplineFits()->Lookup(3), nullptr);
}

TEST(LayerReorder, AnOrderThatIsNoPermutationIsRefused) {
  SixArcs s;
  const int repeated[3] = {2, 2, 3};
  const int outside[3] = {2, 3, 6};
  EXPECT_EQ(PermuteArcs(s.layer, 2, 4, repeated), 0);
  EXPECT_EQ(PermuteArcs(s.layer, 2, 4, outside), 0);
  EXPECT_EQ(PermuteArcs(s.layer, 0, 2, outside), 0);
  EXPECT_EQ(PermuteArcs(s.layer, 5, 7, outside), 0);
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(s.No(a), a);
}

TEST(LayerReorder, MovingANodeRenumbersArcEnds) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});  // nodes 1, 2
  b.Arc({{1, 0}, {2, 0}});  // node 3
  b.Arc({{2, 0}, {3, 0}});  // node 4
  ASSERT_EQ(MoveElement(layer, KIND_NODE, 4, 1), 1);
  // Old 4 is now 1; old 1, 2, 3 are 2, 3, 4.
  EXPECT_EQ(layer.GetNode(1)->P.x, 3);
  EXPECT_EQ(layer.GetArc(1)->N1, 2);
  EXPECT_EQ(layer.GetArc(1)->N2, 3);
  EXPECT_EQ(layer.GetArc(3)->N1, 4);
  EXPECT_EQ(layer.GetArc(3)->N2, 1);
}

TEST(LayerReorder, PolygonPermutationKeepsTheTreeConsistent) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int inner = b.Pol({b.Arc(SquareRing(2, 2, 2))}, outer);
  const int other = b.Pol({b.Arc(SquareRing(20, 0, 5))});
  ASSERT_EQ(outer, 1);
  ASSERT_EQ(inner, 2);
  ASSERT_EQ(other, 3);
  const int order[3] = {3, 2, 1};  // old 3 -> 1, old 1 -> 3
  ASSERT_EQ(PermutePolygons(layer, 1, 3, order), 1);
  EXPECT_EQ(layer.GetPol(2)->PAR, 3);
  const _POL* root = layer.GetPol(0, 1);
  std::vector<int> top(root->PCH, root->PCH + root->nPCH);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<int>{1, 3}));
  const _POL* o = layer.GetPol(3);
  ASSERT_EQ(o->nPCH, 1);
  EXPECT_EQ(o->PCH[0], 2);
  EXPECT_EQ(layer.GetPol(1)->PBA[0], 3);  // the 20-square's arc, still arc 3
}

TEST(LayerReorder, SortingALayerTableMovesTheElements) {
  SixArcs s;
  KvtDb* t = s.layer.GetDb(KIND_ARC);
  const int keys[1] = {s.no};
  const int desc[1] = {1};
  s.layer.SetTimeTracking(1);
  EXPECT_EQ(KvtDb::SortRecords(t, keys, desc, 1), 0);
  EXPECT_EQ(s.No(1), 1);
  EXPECT_EQ(KvtDb::SortRecords(t, keys, desc, 1 | 0x1000000), 1);
  s.layer.SetTimeTracking(0);
  for (int a = 1; a <= 6; ++a) {
    EXPECT_EQ(s.No(a), 7 - a);
    EXPECT_EQ(s.layer.GetArc(a)->AP[0].x, 7 - a);  // element i stays with record i
  }
  // The table's own permutation leaves a layer's table alone.
  const int order[2] = {2, 1};
  EXPECT_EQ(PermuteRecordsChecked(*t, 1, 2, order), 1);
  EXPECT_EQ(s.No(1), 6);
}
