// Planarisation of a layer's arcs, with GEOS judging the node set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Planarise.h"

#include "layer/LayerGeosKit.h"

namespace planarise_test {

int LiveArcCount(const KvtLayer& L) {
  int n = 0;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) n += L.GetArc(i) && L.GetArc(i)->Status == 1;
  return n;
}

// Live nodes whose degree is not 2.
std::vector<_FPOINT> Branches(const KvtLayer& L) {
  std::vector<_FPOINT> out;
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = L.GetNode(i); n && n->Status == 1 && n->nA != 2) out.push_back(n->P);
  return out;
}

int NodeDegreeAt(const KvtLayer& L, double x, double y) {
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = L.GetNode(i);
        n && n->Status == 1 && std::fabs(n->P.x - x) < 1e-9 && std::fabs(n->P.y - y) < 1e-9)
      return n->nA;
  return 0;
}

}  // namespace planarise_test

using planarise_test::Branches;
using planarise_test::LiveArcCount;
using planarise_test::NodeDegreeAt;

TEST(AutoCross, TwoCrossingArcsMeetInOneNodeOfDegreeFour) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {2, 2}});
  b.Arc({{0, 2}, {2, 0}});
  ASSERT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), &L);
  EXPECT_EQ(LiveArcCount(L), 4);
  EXPECT_EQ(NodeDegreeAt(L, 1, 1), 4);
  EXPECT_EQ(L.GetKeyInt(u"AutoCross", 0), 1);
}

TEST(AutoCross, SelfCrossingArcIsCutAtItsCrossing) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  ASSERT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), &L);
  EXPECT_EQ(NodeDegreeAt(L, 1, 1), 4);
  EXPECT_EQ(LiveArcCount(L), 3);
}

TEST(AutoCross, PlainInsertionLeavesAVertexHitWhereItIs) {
  // A point two epsilons beside a vertex of one arc and on a segment of the
  // other: both variants join them; the plain one keeps the vertex's place.
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    KvtLayer L;
    const double d = 2 * L.GetEpsilon();
    ASSERT_GT(d, 1e-8);  // told apart by the degree check below
    LayerBuilder b(L);
    b.Arc({{0, 0}, {2, 2}});
    b.Arc({{0, 2}, {1 + d, 1}, {2, 0}});
    HxArray<_FPOINT> points;
    points.Add(_FPOINT(1, 1, 0));
    const int joined = plain ? AutoCrossInsertNodesPlain(L, points, 0, 0, nullptr, nullptr)
                             : AutoCrossInsertNodes(L, points, 0, 0, nullptr, nullptr);
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(LiveArcCount(L), 4);
    EXPECT_EQ(NodeDegreeAt(L, plain ? 1 + d : 1, 1), 4);
  }
}

TEST(AutoCross, NothingToJoinAnswersNull) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{0, 1}, {1, 1}});
  EXPECT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(LiveArcCount(L), 2);
  // Only selected arcs, none selected.
  KvtLayer M;
  LayerBuilder c(M);
  c.Arc({{0, 0}, {2, 2}});
  c.Arc({{0, 2}, {2, 0}});
  EXPECT_EQ(AutoCross(&M, kCrossOnlySelected, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(LiveArcCount(M), 2);
}

TEST(AutoCross, NodeOnAnArcCutsItWithPassTwo) {
  // The end of the second arc lies a hair off the first: no crossing, but
  // its node is listed and cuts the first arc there.
  KvtLayer K;
  LayerBuilder a(K);
  a.Arc({{0, 0}, {4, 0}});
  a.Arc({{2, 1e-11}, {2, 3}});
  EXPECT_EQ(AutoCross(&K, 0, 0, nullptr, nullptr), nullptr);
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {4, 0}});
  b.Arc({{2, 1e-11}, {2, 3}});
  ASSERT_EQ(AutoCross(&L, 0, kCrossNodesOnArcs, nullptr, nullptr), &L);
  EXPECT_EQ(NodeDegreeAt(L, 2, 0), 3);
  EXPECT_EQ(LiveArcCount(L), 3);
}

TEST(AutoCross, PartialCollinearOverlapIsNodedAtBothEnds) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {2, 0}});
  b.Arc({{1, 0}, {3, 0}});
  ASSERT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), &L);
  // The shared piece stays once: 0-1, 1-2, 2-3.
  EXPECT_EQ(LiveArcCount(L), 3);
  EXPECT_EQ(NodeDegreeAt(L, 1, 0), 2);
  EXPECT_EQ(NodeDegreeAt(L, 2, 0), 2);
}

TEST(AutoCross, OnCopyRebuildsPolygonsWithTheirAttributes) {
  KvtLayer L;
  L.SetTitle(u"parcels");
  LayerBuilder b(L);
  const int a = b.Arc(SquareRing(0, 0, 2));
  b.Pol({a});
  b.Arc({{1, -1}, {1, 3}});
  KvtDb* pols = L.GetDb(KIND_POL);
  ASSERT_NE(pols, nullptr);
  const int field = AddEditField(pols, 0, u"name");
  ASSERT_GE(field, 0);
  pols->SetText(field, 1, u"lot");
  std::unique_ptr<KvtLayer> copy(AutoCross(&L, 0, kCrossOnCopy, nullptr, nullptr));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy.get(), &L);
  EXPECT_EQ(L.GetTitle(), u"parcels_bak");
  EXPECT_FALSE(L.IsVisible());
  EXPECT_EQ(copy->CountPolygons(), 2);
  KvtDb* out = copy->GetDb(KIND_POL);
  for (int i = 1; i <= copy->GetTableCount(KIND_POL); ++i) {
    if (copy->GetPol(i)->Status != 1) continue;
    char16_t buf[64] = {};
    out->GetText(out->FindField(u"name"), i, buf, 64, 0);
    EXPECT_EQ(std::u16string(buf), u"lot");
  }
}

TEST(AutoCrossGeos, RandomStarRingsNodeWhereGeosNodes) {
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> c(0, 30);
    std::vector<std::vector<_FPOINT>> lines;
    KvtLayer L;
    LayerBuilder b(L);
    for (int r = 0; r < 5; ++r) {
      lines.push_back(RandomStarRing(rng, _FPOINT(c(rng), c(rng)), 4, 12, 9));
      b.Arc(lines.back());
    }
    ASSERT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), &L);
    LayerGeosKit g;
    std::vector<_FPOINT> ours = Branches(L), theirs = GeosBranchPoints(g, lines);
    ASSERT_EQ(ours.size(), theirs.size());
    for (const _FPOINT& p : theirs) {
      const bool found = std::any_of(ours.begin(), ours.end(), [&](const _FPOINT& q) {
        return std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9;
      });
      EXPECT_TRUE(found) << p.x << " " << p.y;
    }
  }
}

TEST(AutoCrossEx, DivisionCountFollowsTheArcCount) {
  EXPECT_EQ(AutoCrossDivisions(299999), 1);
  EXPECT_EQ(AutoCrossDivisions(300000), 2);
  EXPECT_EQ(AutoCrossDivisions(20000000), 10);
}

TEST(AutoCrossEx, CellsGiveTheSameNetworkAsTheWholeLayer) {
  KvtLayer L, W;
  for (KvtLayer* layer : {&L, &W}) {
    LayerBuilder b(*layer);
    for (int k = 0; k < 3; ++k) {
      b.Arc({{0.5, 1.0 + k * 3.1}, {9.5, 1.2 + k * 3.0}});
      b.Arc({{1.1 + k * 3.2, 0.3}, {1.0 + k * 3.0, 9.7}});
    }
    b.Pnt(5, 5);
  }
  ASSERT_EQ(AutoCrossInParts(&L, 2, 0, nullptr), &L);
  ASSERT_EQ(AutoCross(&W, 0, 0, nullptr, nullptr), &W);
  // Nine crossings of degree four and twelve ends; the arcs cut at the cell
  // borders are joined again.
  std::vector<_FPOINT> parts = Branches(L), whole = Branches(W);
  ASSERT_EQ(parts.size(), whole.size());
  EXPECT_EQ(parts.size(), 21u);
  EXPECT_EQ(LiveArcCount(L), LiveArcCount(W));
  EXPECT_EQ(L.CountPoints(), 1);
}
