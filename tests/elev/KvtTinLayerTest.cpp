#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TinTestKit.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "util/HxFormat.h"

namespace {

std::unique_ptr<KvtLayer> LayerTestOf(KvtTin& tin) { return std::unique_ptr<KvtLayer>(tin.ToLayer(nullptr)); }

}  // namespace

TEST(KvtTinLayer, OneTriangleGivesThreeNodesThreeArcsAndTwoPolygons) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 1}, {10, 0, 2}, {0, 10, 3});
  auto layer = LayerTestOf(tin);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTableCount(KIND_NODE), 3);
  EXPECT_EQ(layer->GetTableCount(KIND_ARC), 3);
  EXPECT_EQ(layer->GetTableCount(KIND_POL), 1);
  EXPECT_EQ(layer->GetPol(0, 1)->nPCH, 1);
  for (int a = 1; a <= 3; ++a) {
    const _ARC* arc = layer->GetArc(a, 0);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->RA + arc->LA, 1);
  }
  for (int n = 1; n <= 3; ++n) {
    const _NODE* node = layer->GetNode(n, 0);
    ASSERT_TRUE(node);
    for (int k = 0; k < node->nA; ++k) {
      const _ARC* arc = layer->GetArc(std::abs(node->A[k]), 0);
      EXPECT_EQ(node->A[k] > 0 ? arc->N1 : arc->N2, n);
    }
  }
  EXPECT_EQ(layer->GetTitle(), u"TinLayer[" + tin.GetTitle() + u"]");
  // The default title ends in the network's ID.
  const std::u16string id = u"-" + std::u16string(HxFormat(u"%d", tin.GetId())) + u"]";
  EXPECT_TRUE(layer->GetTitle().ends_with(id)) << std::string(layer->GetTitle().begin(), layer->GetTitle().end());
}

TEST(KvtTinLayer, NoTriangleGivesNoLayer) {
  KvtTin tin;
  tin.AddPoint(0, 0, 0);
  tin.AddPoint(10, 0, 0);
  EXPECT_EQ(LayerTestOf(tin), nullptr);
  EXPECT_EQ(std::unique_ptr<KvtLayer>(tin.ToPolygonLayer(nullptr)), nullptr);
}

// A side two triangles share: run the opposite ways it is + in one list and
// - in the other with one triangle on each side; run the same way it is + in
// both and the later triangle is its right polygon. Both builders agree.
TEST(KvtTinLayer, SharedSideByDirection) {
  struct Case {
    const char* name;
    int second[3];
    int entryInSecond, right, left;
  } cases[] = {
      {"opposite", {3, 2, 4}, -1, 1, 2},
      {"same", {2, 3, 4}, +1, 2, 0},
  };
  for (const Case& c : cases) {
    KvtTin tin;
    tin.AddPoint(0, 0, 0);
    tin.AddPoint(10, 0, 0);
    tin.AddPoint(0, 10, 0);
    tin.AddPoint(10, 10, 0);
    tin.AddTriangle(1, 2, 3, 1);
    tin.AddTriangle(2, 3, 4, 1);
    // The table keeps corners sorted; the order the side is run in is set here.
    for (int k = 0; k < 3; ++k) tin.m_pTri[2].corner[k] = c.second[k];
    for (const bool plain : {false, true}) {
      std::unique_ptr<KvtLayer> layer(plain ? tin.ToPolygonLayer(nullptr) : tin.ToLineLayer(nullptr));
      ASSERT_TRUE(layer) << c.name;
      EXPECT_EQ(layer->GetTableCount(KIND_ARC), 5) << c.name;
      const int shared = layer->GetPol(1, 0)->PBA[1];
      ASSERT_GT(shared, 0) << c.name;
      EXPECT_EQ(layer->GetPol(2, 0)->PBA[0], c.entryInSecond * shared) << c.name << plain;
      if (!plain) {
        EXPECT_EQ(layer->GetArc(shared, 0)->RA, c.right) << c.name;
        EXPECT_EQ(layer->GetArc(shared, 0)->LA, c.left) << c.name;
      }
    }
  }
}

TEST(KvtTinLayer, SharedSideSignsAndUnusedPoints) {
  KvtTin tin;
  tin.AddPoint(0, 0, 0);
  tin.AddPoint(10, 0, 0);
  tin.AddPoint(0, 10, 0);
  tin.AddPoint(10, 10, 0);
  tin.AddPoint(50, 50, 0);  // on no triangle
  tin.AddTriangle(1, 2, 3, 1);
  tin.AddTriangle(2, 3, 4, 1);
  auto layer = LayerTestOf(tin);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTableCount(KIND_ARC), 5);
  EXPECT_EQ(layer->GetNode(5, 0), nullptr);
  // Both triangles run along side 2-3 the same way: + in both lists, the later one on the right.
  const _POL* p1 = layer->GetPol(1, 0);
  const _POL* p2 = layer->GetPol(2, 0);
  const int shared = p1->PBA[1];
  EXPECT_GT(shared, 0);
  EXPECT_EQ(p2->PBA[0], shared);
  EXPECT_EQ(layer->GetArc(shared, 0)->RA, 2);

  // Back through the layer: the unused point and a live node on no polygon
  // are dropped, the keys continue the counter.
  const _FPOINT loose(70, 70, 0);
  ASSERT_GT(layer->NewNode(1, 0, &loose, 0), 0);
  KvtTin rebuilt;
  rebuilt.AddPoint(0, 0, 0);
  rebuilt.m_nTriKey = 7;
  ASSERT_EQ(rebuilt.BuildFromTriangleLayer(layer.get(), nullptr, nullptr), 1);
  EXPECT_EQ(rebuilt.m_nPoint, 4);
  for (int i = 1; i <= rebuilt.m_nPoint; ++i) EXPECT_LT(rebuilt.m_pPoint[i].x, 50) << i;
  EXPECT_EQ(rebuilt.m_nTri, 2);
  EXPECT_EQ(rebuilt.m_pTri[1].key, 8);
  EXPECT_EQ(TinTestInvariants(rebuilt), "");
}

// Sides are matched by their end points within the line tree's 1e-10: a
// point that close to another shares that point's sides.
TEST(KvtTinLayer, PointsWithinTheToleranceShareTheirSides) {
  KvtTin tin;
  tin.AddPoint(0, 0, 0);
  tin.AddPoint(10, 0, 0);
  tin.AddPoint(0, 10, 0);
  tin.AddPoint(10 + 5e-11, 0, 0);
  tin.AddTriangle(1, 2, 3, 1);
  tin.AddTriangle(1, 4, 3, 1);
  auto layer = LayerTestOf(tin);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTableCount(KIND_ARC), 3);
  EXPECT_EQ(layer->GetTableCount(KIND_POL), 2);
  // Both triangles run along the same three arcs.
  for (int pol = 1; pol <= 2; ++pol) {
    std::vector<int> arcs;
    for (int k = 0; k < 3; ++k) arcs.push_back(std::abs(layer->GetPol(pol, 0)->PBA[k]));
    std::sort(arcs.begin(), arcs.end());
    EXPECT_EQ(arcs, (std::vector<int>{1, 2, 3})) << pol;
  }
}

TEST(KvtTinLayer, PlainBuilderMatchesEdgesByIndexes) {
  auto layer = TinTestPointLayer(TinTestRandomPoints(80, 5, 0, 0, 100, 100));
  KvtTin tin;
  ASSERT_EQ(tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr), 1);
  std::unique_ptr<KvtLayer> plain(tin.ToPolygonLayer(nullptr));
  std::unique_ptr<KvtLayer> indexed(tin.ToLineLayer(nullptr));
  ASSERT_TRUE(plain && indexed);
  EXPECT_EQ(plain->GetTableCount(KIND_ARC), indexed->GetTableCount(KIND_ARC));
  EXPECT_EQ(plain->GetTableCount(KIND_POL), tin.m_nTri);
  // Both builders give a live root holding every triangle.
  for (KvtLayer* l : {plain.get(), indexed.get()}) {
    EXPECT_EQ(l->GetPol(0)->Status, 1);
    EXPECT_EQ(l->GetPol(0)->nPCH, tin.m_nTri);
  }
  KvtTin back;
  ASSERT_EQ(back.BuildFromTriangleLayer(plain.get(), nullptr, nullptr), 1);
  EXPECT_EQ(TinTestTriangleSet(back), TinTestTriangleSet(tin));
}

TEST(KvtTinLayer, ArcOfThreeVerticesIsRefusedAndFlagged) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  auto layer = LayerTestOf(tin);
  _ARC* arc = layer->GetArc(1, 0);
  arc->AP = static_cast<_FPOINT*>(layer->ReallocMem(arc->AP, 48, 72));
  arc->AP[2] = arc->AP[1];
  arc->nAP = 3;
  KvtTin other;
  int counts[10] = {};
  other.AddPoint(5, 5, 5);
  EXPECT_EQ(other.BuildFromTriangleLayer(layer.get(), nullptr, counts), 0);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(other.m_nPoint, 1);  // a refused layer leaves the network as it was
  EXPECT_TRUE(layer->GetArc(1, 0)->Flag & 4);
  EXPECT_EQ(KvtTin().ToLayer(nullptr), nullptr);
}

TEST(KvtTinLayer, EachPolygonFaultCountsInItsOwnCounter) {
  // Counter 2: not three arcs; 3: a boundary arc missing or out of range;
  // 4: children. A polygon with a bad arc and a child counts in both.
  const struct {
    bool twoArcs, badArc, child;
    int c2, c3, c4;
  } cases[] = {{true, false, false, 1, 0, 0},
               {false, true, false, 0, 1, 0},
               {false, false, true, 0, 0, 1},
               {false, true, true, 0, 1, 1}};
  for (const auto& c : cases) {
    KvtTin tin;
    TinTestAddTriangle(tin, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    TinTestAddTriangle(tin, {20, 0, 0}, {30, 0, 0}, {20, 10, 0});
    auto layer = LayerTestOf(tin);
    _POL* pol = layer->GetPol(1, 0);
    ASSERT_NE(pol, nullptr);
    if (c.twoArcs) pol->nPBA = 2;
    if (c.badArc) pol->PBA[1] = 99;
    if (c.child) {
      pol->PCH = static_cast<int*>(layer->ReallocMem(nullptr, 0, sizeof(int)));
      pol->PCH[0] = 2;
      pol->nPCH = 1;
    }
    KvtTin other;
    int counts[10] = {};
    EXPECT_EQ(other.BuildFromTriangleLayer(layer.get(), nullptr, counts), 0);
    EXPECT_EQ(counts[2], c.c2);
    EXPECT_EQ(counts[3], c.c3);
    EXPECT_EQ(counts[4], c.c4);
    EXPECT_TRUE(layer->GetPol(1, 0)->Flag & 1);
    EXPECT_EQ(other.m_nTri, 0);
  }
}
