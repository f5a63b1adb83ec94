// Planarisation of a layer's arcs, with GEOS judging the node set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/ClipPolygon.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "util/HxProgress.h"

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

// Pass 2 runs only on layers of fewer than 10,000 nodes: with the same hair
// gap among 10,000 more nodes far away, nothing is cut.
TEST(AutoCross, PassTwoIsSkippedFrom10000Nodes) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {4, 0}});
  b.Arc({{2, 1e-11}, {2, 3}});
  for (int i = 0; i < 10000; ++i) {
    const _FPOINT far(100.0 + i, 100, 0);
    L.NewNode(1, 0, &far, 0);
  }
  ASSERT_GE(L.GetTableCount(KIND_NODE), 10000);
  EXPECT_EQ(AutoCross(&L, 0, kCrossNodesOnArcs, nullptr, nullptr), nullptr);
  EXPECT_EQ(LiveArcCount(L), 2);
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
  EXPECT_EQ(L.GetTitle(), u"parcels");
  EXPECT_TRUE(L.IsVisible());
  EXPECT_EQ(copy->GetTitle(), u"parcels");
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

// A divided run: the arcs keep their rows through the cells (a road cut at
// the cell border is joined again there), the on-copy bit is dropped (the
// layer itself is rebuilt, its polygons gone, its points kept), a stop while
// the cells are made leaves the layer as it was, and a stop while they are
// read back keeps what was read so far.
TEST(AutoCrossEx, DividedRunsKeepRowsAndStop) {
  // Stops at the n-th Step of the cell division, or at the first arc a
  // cell's subordinate object polls while the cells are read back.
  struct Stopper : HxProgress {
    int stopAtCell = -1;
    bool stopReading = false;
    bool reading = false;
    void SetText(const std::u16string& text) override { reading = text == u"AutoCrossEx fixup"; }
    int Step(int done, int) override { return !reading && done == stopAtCell; }
    HxProgress* CreateChild() override {
      struct Child : HxProgress {
        Stopper* parent = nullptr;
        int Step(int, int) override { return parent->reading && parent->stopReading; }
      };
      auto child = std::make_unique<Child>();
      child->parent = this;
      return child.release();
    }
  };
  struct Case {
    const char* name;
    int stopAtCell;
    bool stopReading;
    bool done, rebuilt;
  };
  const std::vector<Case> cases = {
      {"whole run", -1, false, true, true},
      {"stopped at the first cell", 0, false, false, false},
      {"stopped at the third cell", 2, false, false, false},
      {"stopped reading the cells back", -1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    LayerBuilder b(L);
    const int road = b.Arc({{0.5, 2}, {9.5, 2}});
    const int path = b.Arc({{3, 0.5}, {3, 9.5}});
    const int ring = b.Arc(SquareRing(6, 6, 2));
    b.Pol({ring});
    b.Pnt(5, 5);
    KvtDb* rows = L.GetDb(KIND_ARC);
    ASSERT_NE(rows, nullptr);
    const int field = AddEditField(rows, 0, u"name");
    ASSERT_GE(field, 0);
    rows->SetText(field, road, u"road");
    rows->SetText(field, path, u"path");
    rows->SetText(field, ring, u"ring");
    Stopper stop;
    stop.stopAtCell = c.stopAtCell;
    stop.stopReading = c.stopReading;
    KvtLayer* got = AutoCrossInParts(&L, 2, kCrossOnCopy, &stop);
    EXPECT_EQ(got, c.done ? &L : nullptr);
    EXPECT_EQ(L.CountPoints(), 1);
    if (!c.done) {
      // Untouched: the three arcs and the polygon as built.
      EXPECT_EQ(LiveArcCount(L), 3);
      EXPECT_EQ(L.CountPolygons(), 1);
      continue;
    }
    EXPECT_EQ(L.CountPolygons(), 0);
    if (!c.rebuilt) {
      EXPECT_EQ(LiveArcCount(L), 0);
      continue;
    }
    // road and path cross once (two pieces each, the cuts at the cell
    // borders joined again); the ring is cut at no crossing.
    std::map<std::u16string, std::pair<int, double>> byName;
    rows = L.GetDb(KIND_ARC);
    for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = L.GetArc(id);
      if (!a || a->Status != 1) continue;
      char16_t buf[32] = {};
      rows->GetText(rows->FindField(u"name"), id, buf, 32, 0);
      double length = 0;
      for (int v = 1; v < a->nAP; ++v) length += std::hypot(a->AP[v].x - a->AP[v - 1].x, a->AP[v].y - a->AP[v - 1].y);
      byName[buf].first += 1;
      byName[buf].second += length;
    }
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName[u"road"].first, 2);
    EXPECT_NEAR(byName[u"road"].second, 9, 1e-9);
    EXPECT_EQ(byName[u"path"].first, 2);
    EXPECT_NEAR(byName[u"path"].second, 9, 1e-9);
    EXPECT_NEAR(byName[u"ring"].second, 8, 1e-9);
  }
}


namespace planarise_test {

// Two rings of a star polygon clipped to the rectangle (1e6 + 20, 1e6 + 10)
// - (1e6 + 130, 1e6 + 80): the shell's corner came out one unit in the last
// place left of the rectangle's, and the hole starts on the shell's bottom
// side right beside it, then runs up the rectangle's edge and back along
// the bottom side.
struct ClippedRings {
  const char* what;
  std::vector<_FPOINT> shell, hole;
};

const ClippedRings kClippedRings[] = {
    {"near corner, hole along the bottom",
     {{1000019.9999999999, 1000010}, {1000020, 1000080}, {1000049.034470674, 1000080},
      {1000062.7571253993, 1000036.2328432429}, {1000074.5663426567, 1000010}, {1000019.9999999999, 1000010}},
     {{1000020, 1000010}, {1000020, 1000017.9793448304}, {1000025.9457842562, 1000010}, {1000020, 1000010}}},
    {"near corner, a taller hole",
     {{1000019.9999999999, 1000010}, {1000020, 1000067.5027975605}, {1000057.8988756726, 1000072.6028936887},
      {1000088.3393675255, 1000010}, {1000019.9999999999, 1000010}},
     {{1000020, 1000010}, {1000020, 1000024.9497384033}, {1000024.1351705742, 1000010}, {1000020, 1000010}}},
};

// The plane frame the rings were clipped in, its tolerance by its size.
_COORDINFO ClippedRingsFrame() {
  _COORDINFO frame = OpsPlaneFrame(1e6 - 100, 1e6 - 100, 1e6 + 160, 1e6 + 130);
  frame.EpsilonFixed = 0;
  return frame;
}

// Whether the arcs meet only at their ends, by GEOS: each pair's common
// points are ends of both, and each arc is simple.
std::vector<std::string> NodingFaults(LayerGeosKit& g, const KvtLayer& L) {
  std::vector<std::string> faults;
  std::vector<std::pair<int, GEOSGeometry*>> lines;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L.GetArc(i); a && a->Status == 1 && a->AP)
      lines.emplace_back(i, g.Line(std::vector<_FPOINT>(a->AP, a->AP + a->nAP)));
  for (size_t u = 0; u < lines.size(); ++u) {
    if (GEOSisSimple_r(g.h, lines[u].second) != 1) faults.push_back("arc " + std::to_string(lines[u].first) + " not simple");
    for (size_t v = u + 1; v < lines.size(); ++v) {
      GEOSGeometry* common = GEOSIntersection_r(g.h, lines[u].second, lines[v].second);
      GEOSGeometry* ends = GEOSGeom_createEmptyPoint_r(g.h);
      for (GEOSGeometry* line : {lines[u].second, lines[v].second}) {
        GEOSGeometry* b = GEOSBoundary_r(g.h, line);
        GEOSGeometry* all = GEOSUnion_r(g.h, ends, b);
        GEOSGeom_destroy_r(g.h, b);
        GEOSGeom_destroy_r(g.h, ends);
        ends = all;
      }
      // Closed arcs have no boundary: their joint is their first vertex.
      for (const auto& [id, line] : {lines[u], lines[v]}) {
        GEOSGeometry* start = GEOSGeomGetStartPoint_r(g.h, line);
        GEOSGeometry* all = GEOSUnion_r(g.h, ends, start);
        GEOSGeom_destroy_r(g.h, start);
        GEOSGeom_destroy_r(g.h, ends);
        ends = all;
      }
      GEOSGeometry* beyond = GEOSDifference_r(g.h, common, ends);
      if (GEOSisEmpty_r(g.h, beyond) != 1)
        faults.push_back("arcs " + std::to_string(lines[u].first) + " and " + std::to_string(lines[v].first) +
                         " meet at " + GEOSGeomToWKT_r(g.h, beyond));
      for (GEOSGeometry* x : {common, ends, beyond}) GEOSGeom_destroy_r(g.h, x);
    }
  }
  for (auto& [id, line] : lines) GEOSGeom_destroy_r(g.h, line);
  return faults;
}

}  // namespace planarise_test

// A point found exactly on a side is cut into that side; the vertex of the
// same arc one unit in the last place away stays where it is. Moved onto
// the point, it turned the shell's left side into the rectangle's edge,
// along which the hole's side then ran unnoded.
TEST(AutoCross, PointOnASideLeavesTheNearVertexOfThatArcWhereItIs) {
  using namespace planarise_test;
  LayerGeosKit g;
  for (const ClippedRings& c : kClippedRings) {
    SCOPED_TRACE(c.what);
    KvtLayer L;
    L.SetCoordInfo(ClippedRingsFrame());
    LayerBuilder b(L);
    b.Arc(c.shell);
    b.Arc(c.hole);
    ASSERT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), &L);
    EXPECT_EQ(NodingFaults(g, L), std::vector<std::string>{});
  }
}

// The same corner with a second shell whose side runs up the rectangle's
// edge, one unit in the last place beside the first shell's: where that
// side ends on the first shell's bottom, the first shell passes through the
// point exactly, and its left side, which only passes near it, is not cut
// there (the cut made that side the rectangle's edge, along the other's).
TEST(AutoCross, ArcThroughThePointIsNotCutAgainWhereItOnlyPassesNear) {
  using namespace planarise_test;
  LayerGeosKit g;
  KvtLayer L;
  L.SetCoordInfo(ClippedRingsFrame());
  LayerBuilder b(L);
  b.Arc({{1000092.7561894715, 1000010}, {1000074.8947649256, 1000036.0674178697},
         {1000058.052140725, 1000072.7950819855}, {1000041.5754879704, 1000080}, {1000020, 1000080},
         {1000019.9999999999, 1000010}, {1000092.7561894715, 1000010}});
  b.Arc({{1000124.0506686551, 1000030}, {1000130, 1000066.5988229192}, {1000130, 1000078.0066109023},
         {1000128.5137036702, 1000080}, {1000020.5149819459, 1000080}, {1000020, 1000079.733918576},
         {1000020, 1000010}, {1000127.727799897, 1000010}, {1000124.0506686551, 1000030}});
  ASSERT_EQ(AutoCross(&L, 0, 0, nullptr, nullptr), &L);
  EXPECT_EQ(NodingFaults(g, L), std::vector<std::string>{});
}

// The faces such a clip encloses are the shell less the hole, as GEOS cuts it.
TEST(OddParityFacesOfRings, ClippedShellWithAHoleOnItsSideGivesGeosDifference) {
  using namespace planarise_test;
  LayerGeosKit g;
  for (const ClippedRings& c : kClippedRings) {
    SCOPED_TRACE(c.what);
    KvtLayer frame;
    frame.SetCoordInfo(ClippedRingsFrame());
    PolygonRings rings;
    rings.shell = c.shell;
    rings.holes = {c.hole};
    const std::vector<PolygonRings> pieces = OddParityFacesOfRings(frame, rings);
    GEOSGeometry* shell = g.Polygon(c.shell);
    GEOSGeometry* hole = g.Polygon(c.hole);
    GEOSGeometry* want = GEOSDifference_r(g.h, shell, hole);
    double area = 0, wantArea = 0;
    GEOSArea_r(g.h, want, &wantArea);
    for (const PolygonRings& piece : pieces) {
      GEOSGeometry* x = g.Polygon(piece.shell);
      EXPECT_EQ(GEOSisValid_r(g.h, x), 1);
      double a = 0;
      GEOSArea_r(g.h, x, &a);
      area += a;
      GEOSGeom_destroy_r(g.h, x);
    }
    EXPECT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(area, wantArea, 1e-9 * wantArea);
    for (GEOSGeometry* x : {shell, hole, want}) GEOSGeom_destroy_r(g.h, x);
  }
}

// Star rings and star holes clipped to a rectangle at plane coordinates of
// 0 to 1e7 m, so that vertices of one ring lie on another's sides along the
// rectangle's edges and near its corners: the noded arcs meet only at their
// ends. KVT_GEOS_CASES sets the number of cases (48 by default).
TEST(AutoCrossGeos, ClippedStarRingsAtEveryOffsetMeetOnlyAtTheirEnds) {
  using namespace planarise_test;
  const char* env = std::getenv("KVT_GEOS_CASES");
  const int cases = env ? std::max(1, std::atoi(env)) : 48;
  const double offsets[] = {0, 1e5, 1e6, 1e7};
  LayerGeosKit g;
  for (int seed = 0; seed < cases; ++seed) {
    const double o = offsets[seed % 4];
    SCOPED_TRACE("seed " + std::to_string(seed) + " at " + std::to_string(o));
    std::mt19937 rng(static_cast<unsigned>(seed));
    const _FRECT rect(o + 20, o + 10, o + 130, o + 80);
    KvtLayer L;
    _COORDINFO frame = OpsPlaneFrame(o - 100, o - 100, o + 160, o + 130);
    frame.EpsilonFixed = 0;
    L.SetCoordInfo(frame);
    LayerBuilder b(L);
    for (const _FPOINT c : {_FPOINT(o, o), _FPOINT(o + 60, o + 30)}) {
      const std::vector<_FPOINT> shell = RandomStarRing(rng, c, 60, 100, 7 + static_cast<int>(rng() % 9));
      const std::vector<_FPOINT> hole = RandomStarRing(rng, c, 10, 35, 5 + static_cast<int>(rng() % 5));
      for (const std::vector<_FPOINT>* ring : {&shell, &hole}) {
        std::vector<_FPOINT> clipped;
        if (ClipPolygonToRect(ring->data(), static_cast<int>(ring->size()), rect, clipped) > 3) b.Arc(clipped);
      }
    }
    AutoCross(&L, 0, 0, nullptr, nullptr);
    EXPECT_EQ(NodingFaults(g, L), std::vector<std::string>{});
    if (testing::Test::HasFailure()) return;
  }
}
