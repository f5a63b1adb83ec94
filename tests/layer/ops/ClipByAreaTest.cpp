#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/measure/Areas.h"
#include "layer/ops/AreaCut.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "layer/LayerGeosKit.h"

TEST(LayerClipByArea, ArcsInRectClipPassingArcs) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  b.Arc({{0, 50}, {100, 50}});  // no vertex inside the rectangle
  layer.UpdateAllBounds();
  auto out = ExtractArcsInRect(layer, _FRECT(40, 40, 60, 60), nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(OpsLiveCount(*out, KIND_ARC), 1);
  const _ARC* a = out->GetArc(1, 0);
  EXPECT_EQ(a->AP[0].x, 40);
  EXPECT_EQ(a->AP[a->nAP - 1].x, 60);
  EXPECT_FALSE(ExtractArcsInRect(layer, _FRECT(0, 0, 10, 10), nullptr));
}

TEST(LayerClipByArea, SharesInside) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const std::vector<_FPOINT> ring = SquareRing(0, 0, 10);
  const int inside = b.Arc({{2, 2}, {8, 8}});
  const int forty = b.Arc({{6, 5}, {16, 5}});   // 4 of 10 inside
  const int half = b.Arc({{5, 5}, {15, 5}});    // exactly half
  const int twice = b.Arc({{-5, 2}, {5, 2}, {5, 20}, {8, 20}, {8, 5}});  // leaves and re-enters
  const int dot = b.Arc({{3, 3}, {3, 3}});      // no length
  EXPECT_DOUBLE_EQ(ArcShareInside(layer, inside, ring), 1);
  EXPECT_NEAR(ArcShareInside(layer, forty, ring), 0.4, 1e-12);
  EXPECT_NEAR(ArcShareInside(layer, half, ring), 0.5, 1e-12);
  EXPECT_NEAR(ArcShareInside(layer, twice, ring), (5 + 8 + 5) / (10 + 18 + 3 + 15.0), 1e-12);
  EXPECT_EQ(ArcShareInside(layer, dot, ring), 0);
  EXPECT_EQ(ArcShareInside(layer, 99, ring), 0);
  // Minimum share 0.5: 40 % is dropped, exactly 50 % stays.
  ClipKinds kinds;
  _FRECT box;
  LayerEditSteps::CompactPick pick;
  ASSERT_EQ(kinds.FindInPolygon(layer, ring, 1, 1, 0.5, box, pick), 1);
  ASSERT_GT(pick.arcs.size(), static_cast<size_t>(dot));
  EXPECT_EQ(pick.arcs[static_cast<size_t>(half)], 1);
  EXPECT_EQ(pick.arcs[static_cast<size_t>(forty)], 0);
  EXPECT_EQ(box.x2, 10);
  // Select found 0 on a ring that touches nothing takes everything.
  ASSERT_EQ(kinds.FindInPolygon(layer, SquareRing(50, 50, 5), 0, 0, -1, box, pick), 1);
  EXPECT_EQ(pick.arcs, std::vector<uint8_t>({0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(kinds.FindInPolygon(layer, SquareRing(50, 50, 5), 0, 1, -1, box, pick), 0);
  EXPECT_TRUE(pick.arcs.empty());
  // The layer is only read: nothing is selected.
  for (int id = 1; id <= dot; ++id) EXPECT_FALSE(layer.TestArcFlags(id, ELEM_SELECTED)) << id;
}

TEST(LayerClipByArea, ShareOfASmallDegreeFeature) {
  // A 0.3 x 0.3 degree feature near (139.7, 35.6): no point of it rounds
  // onto a whole degree inside the ring.
  KvtLayer layer;
  layer.SetCoordInfo(OpsDegFrame(139, 35, 141, 37));
  LayerBuilder b(layer);
  const int arc = b.Arc({{139.6, 35.5}, {139.9, 35.5}, {139.9, 35.8}});
  const std::vector<_FPOINT> ring{{139.55, 35.45}, {139.75, 35.45}, {139.75, 35.85}, {139.55, 35.85}};
  double ux = 1, uy = 1;
  layer.GetUnitMeters(&ux, &uy);
  const double want = 0.15 * ux / (0.3 * ux + 0.3 * uy);
  EXPECT_NEAR(ArcShareInside(layer, arc, ring), want, 1e-9);
}

TEST(LayerClipByArea, PolygonShareLeavesTheHoleOut) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 20))});
  const int hole = b.Pol({b.Arc(SquareRing(5, 5, 5))}, outer);
  layer.ChangeFlags(KIND_POL, hole, 0, ELEM_EXCLUDED);
  layer.UpdateAllBounds();
  // The ring covers x <= 10 (hole included): (200 - 25) of 375.
  const std::vector<_FPOINT> ring = {{-1, -1}, {-1, 21}, {10, 21}, {10, -1}};
  EXPECT_NEAR(PolygonShareInside(layer, outer, ring), 175.0 / 375.0, 1e-9);
  // A ring holding the hole whole (away from it, or along the polygon's own
  // outline): the piece around the hole is counted without it, and the share
  // of a polygon inside its own outline is all of it, not more.
  EXPECT_NEAR(PolygonShareInside(layer, outer, {{-1, -1}, {-1, 21}, {15, 21}, {15, -1}}), 275.0 / 375.0, 1e-9);
  EXPECT_NEAR(PolygonShareInside(layer, outer, SquareRing(0, 0, 20)), 1.0, 1e-9);
  EXPECT_NEAR(PolygonShareInside(layer, outer, SquareRing(2, 2, 14)), (196.0 - 25) / 375.0, 1e-9);
}

TEST(LayerClipByArea, CutByPolygonKeepsRowsAndFixedLabels) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int pol = b.Pol({b.Arc(SquareRing(0, 0, 40))});
  layer.GetDb(KIND_POL)->SetText(0, pol, u"lot");
  layer.UpdateAllBounds();
  layer.GetPol(pol, 0)->CP = _FPOINT(15, 15, 2);  // fixed
  b.Pnt(10, 10);
  b.Pnt(35, 35);
  // An open ring: closed by the cut.
  const std::vector<_FPOINT> ring{{10, -10}, {30, -10}, {30, 30}, {10, 30}};
  auto out = CutByPolygon(layer, ring, 0, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_PNT), 1);
  int found = 0;
  for (int k = 1; k <= out->GetTableCount(KIND_POL); ++k) {
    const _POL* p = out->GetPol(k, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    ++found;
    double a = 0;
    GetPolArea(*out, k, a, 1, 0);
    EXPECT_NEAR(std::fabs(a), 20 * 30, 1e-9);
    EXPECT_EQ(out->GetDb(KIND_POL)->GetTextString(0, k), u"lot");
    EXPECT_EQ(p->CP.z, 2);
    EXPECT_EQ(p->CP.x, 15);
  }
  EXPECT_EQ(found, 1);
  _FRECT fb;
  out->GetBounds(fb);
  EXPECT_EQ(fb.y1, -10);
}

// A crossing farther than the tenth of a millimetre from a vertex but
// within the layer's epsilon (1 cm) is one at the vertex: the arc is split
// there, and the next call reaches the arc's next crossing. The split at
// the point was refused (the layer takes it for the vertex) but reported
// as made, so that every later call asked for it again and the arc was
// never cut at all.
TEST(LayerClipByArea, SplitAtPolylineTakesACrossingWithinTheEpsilonAtTheVertex) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100, 0.01));
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  layer.UpdateAllBounds();
  const _FPOINT zig[] = {{10.005, -5}, {10.005, 5}, {15, 5}, {15, -5}};
  int calls = 0;
  while (calls < 10 && SplitArcAtPolyline(layer, arc, zig, 4)) ++calls;
  for (int id = arc + 1; id <= layer.GetTableCount(KIND_ARC); ++id)
    while (calls < 10 && SplitArcAtPolyline(layer, id, zig, 4)) ++calls;
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(OpsLiveCount(layer, KIND_ARC), 3);
  EXPECT_EQ(layer.GetArc(arc, 0)->nAP, 2);
  EXPECT_EQ(layer.GetArc(arc, 0)->AP[1].x, 10);  // at the vertex, not at 10.005
  EXPECT_EQ(layer.GetArc(arc + 1, 0)->AP[layer.GetArc(arc + 1, 0)->nAP - 1].x, 15);
}

TEST(LayerClipByArea, SplitAtPolylineOneCrossingPerCall) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  layer.UpdateAllBounds();
  const _FPOINT zig[] = {{5, -5}, {5, 5}, {25, 5}, {25, -5}};
  ASSERT_EQ(SplitArcAtPolyline(layer, arc, zig, 4), 1);
  EXPECT_EQ(layer.GetArc(arc, 0)->AP[1].x, 5);  // the lower-numbered segment first
  ASSERT_EQ(SplitArcAtPolyline(layer, 2, zig, 4), 1);
  // Within 0.0001 of a vertex: split there, no new vertex; at an end: no split.
  const int straight = b.Arc({{0, 50}, {10, 50}, {20, 50}});
  layer.UpdateAllBounds();
  const _FPOINT nearVertex[] = {{10.00005, 40}, {10.00005, 60}};
  ASSERT_EQ(SplitArcAtPolyline(layer, straight, nearVertex, 2), 1);
  EXPECT_EQ(layer.GetArc(straight, 0)->nAP, 2);
  const _FPOINT atEnd[] = {{0, 40}, {0, 60}};
  EXPECT_EQ(SplitArcAtPolyline(layer, straight, atEnd, 2), 0);
  double tA, tB;
  _FPOINT at;
  EXPECT_EQ(SegmentCrossParams({0, 0}, {10, 0}, {0, 1}, {10, 1}, &at, tA, tB), 0);  // parallel
  EXPECT_EQ(SegmentCrossParams({0, 0}, {10, 0}, {3, 0}, {6, 0}, &at, tA, tB), -1);  // B strictly inside A
  EXPECT_DOUBLE_EQ(at.x, 3);
  EXPECT_EQ(SegmentCrossParams({0, 0}, {10, 0}, {5, -5}, {5, 0}, &at, tA, tB), -1);  // ends on A's interior
  // Far from the origin a vertical A keeps its x, and a crossing at a
  // corner of B is that corner: the weighted mean of A's ends put it a unit
  // in the last place beside A's line, and the arc cut there no longer ran
  // along the ring's side it lies on.
  for (const double x : {-9949013.0, 4e6 + 0.5, -180.0 + 1e-4}) {
    ASSERT_EQ(SegmentCrossParams({x, 3098046}, {x, 3098055}, {x - 22, 3098047}, {x, 3098047}, &at, tA, tB), -1) << x;
    EXPECT_EQ(at.x, x);
    EXPECT_EQ(at.y, 3098047);
    ASSERT_EQ(SegmentCrossParams({x, 3098046}, {x, 3098055}, {x - 22, 3098047.5}, {x + 3, 3098047.5}, &at, tA, tB), -1);
    EXPECT_EQ(at.x, x);
  }
}

TEST(LayerClipByArea, PolygonDepth) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int top = b.Pol({b.Arc(SquareRing(0, 0, 90))});
  const int child = b.Pol({b.Arc(SquareRing(10, 10, 70))}, top);
  const int grand = b.Pol({b.Arc(SquareRing(20, 20, 50))}, child);
  EXPECT_EQ(GetPolDepth(layer, top, 0), 1);
  EXPECT_EQ(GetPolDepth(layer, child, 0), 2);
  layer.ChangeFlags(KIND_POL, child, 0, ELEM_EXCLUDED);
  EXPECT_EQ(GetPolDepth(layer, grand, 0), 1);
  // A parent chain that loops (as a damaged file may hold) still ends.
  layer.GetPol(top, 0)->PAR = grand;
  GetPolDepth(layer, grand, 0);
}

// The cut ring as given: closed, without its closing point, or ending a hair
// (below the layer's tolerance) from its start; GEOS cuts by the closed ring.
TEST(LayerClipByArea, CutByStarRingsAgreesWithGeos) {
  enum Form { kClosed, kOpen, kNearlyClosed };
  struct Case {
    const char* name;
    Form form;
  };
  const Case cases[] = {{"closed", kClosed}, {"open", kOpen}, {"nearly closed", kNearlyClosed}};
  LayerGeosKit g;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(209);
    for (int round = 0; round < 8; ++round) {
      KvtLayer layer;
      layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100, 1e-9));
      LayerBuilder b(layer);
      const auto poly = RandomStarRing(rng, _FPOINT(0, 0, 0), 20, 60, 16);
      b.Pol({b.Arc(poly)});
      layer.UpdateAllBounds();
      const auto cutRing = RandomStarRing(rng, _FPOINT(15, 10, 0), 15, 45, 12);
      std::vector<_FPOINT> given = cutRing;
      if (c.form != kClosed) given.pop_back();
      if (c.form == kNearlyClosed) given.push_back(_FPOINT(cutRing.front().x + 1e-12, cutRing.front().y - 1e-12));
      GEOSGeometry* gp = g.Polygon(poly);
      GEOSGeometry* gc = g.Polygon(cutRing);
      GEOSGeometry* cut = GEOSIntersection_r(g.h, gp, gc);
      double want = 0;
      GEOSArea_r(g.h, cut, &want);
      auto out = CutByPolygon(layer, given, 0, 0);
      ASSERT_TRUE(out);
      double got = 0;
      for (int k = 1; k <= out->GetTableCount(KIND_POL); ++k) {
        const _POL* p = out->GetPol(k, 0);
        if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
        double a = 0;
        GetPolArea(*out, k, a, 1, 0);
        got += std::fabs(a);
      }
      EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, want)) << round;
      GEOSGeom_destroy_r(g.h, cut);
      GEOSGeom_destroy_r(g.h, gc);
      GEOSGeom_destroy_r(g.h, gp);
    }
  }
}
// The rim of the cut crosses the source arcs in turn: the left outline, then
// the right outline, then the shared edge in a rim piece left by the earlier
// splits. Every crossing splits the rim, so each square's piece is closed on
// its own side of the shared edge.
TEST(LayerClipByArea, CutSplitsTheRimAtEverySourceArc) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-10, -10, 30, 30, 1e-9));
  ASSERT_EQ(OpsTwoSquares(layer, 10), 1);
  layer.UpdateAllBounds();
  const std::vector<_FPOINT> cutRing = {{3, -5}, {18, -5}, {18, 5}, {3, 5}, {3, -5}};
  auto out = CutByPolygon(layer, cutRing, 0, 0);
  ASSERT_TRUE(out);
  LayerGeosKit g;
  GEOSGeometry* gc = g.Polygon(cutRing);
  for (int src = 1; src <= layer.GetTableCount(KIND_POL); ++src) {
    SCOPED_TRACE(src);
    std::vector<_FPOINT> srcRing;
    ASSERT_TRUE(GetPolPointList(layer, src, srcRing, 0));
    GEOSGeometry* gp = g.Polygon(srcRing);
    GEOSGeometry* cut = GEOSIntersection_r(g.h, gp, gc);
    double want = 0;
    GEOSArea_r(g.h, cut, &want);
    double got = 0;
    int pieces = 0;
    for (int k = 1; k <= out->GetTableCount(KIND_POL); ++k) {
      const _POL* p = out->GetPol(k, 0);
      _FPOINT q;
      if (!p || (p->Flag & ELEM_EXCLUDED) || !out->GetPolInnerPoint(k, q, 0, 0)) continue;
      if (layer.FindPolAtPoint(q, 0, 0) != src) continue;
      double a = 0;
      GetPolArea(*out, k, a, 1, 0);
      got += std::fabs(a);
      ++pieces;
    }
    EXPECT_EQ(pieces, 1);
    EXPECT_NEAR(got, want, 1e-9 * want);
    GEOSGeom_destroy_r(g.h, cut);
    GEOSGeom_destroy_r(g.h, gp);
  }
  GEOSGeom_destroy_r(g.h, gc);
}
// The cut of the world sample's countries by the outlines of ten of its own
// countries: the ring runs exactly along the layer's borders (arcs lying on
// the ring, crossings at shared nodes), and GEOS's intersection judges the
// kept areas country by country.
namespace cut_own_borders_test {

// The countries layer embedded in the world sample project: the first
// layer image in the file that reads.
std::unique_ptr<KvtLayer> LoadWorldCountries() {
  const char* data = std::getenv("KVT_TEST_DATA");
  if (!data) return nullptr;
  const char* over = std::getenv("KVT_WORLD_SAMPLE");
  std::ifstream in(over ? std::string(over) : std::string(data) + "/../../samples/world/world.kvt", std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The head of a layer image: its size (0x60) and kind (2).
  const BYTE head[8] = {0x60, 0, 0, 0, 2, 0, 0, 0};
  for (size_t at = 0; at + sizeof head < bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, head, sizeof head) != 0) continue;
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    file.Seek(static_cast<int64_t>(at), CFile::begin);
    auto layer = std::make_unique<KvtLayer>();
    int error = 0;
    if (layer->ReadBinary(&file, &error, nullptr) && layer->AnyPolygon()) return layer;
  }
  return nullptr;
}

// The polygon with its holes (the rings of the polygons nested in it) in GEOS.
GEOSGeometry* GeosPolygon(LayerGeosKit& g, const KvtLayer& layer, int pol) {
  std::vector<_FPOINT> shell;
  if (!GetPolPointList(layer, pol, shell, 0) || shell.size() < 4) return nullptr;
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(layer, pol, holes, 0);
  std::vector<GEOSGeometry*> rings;
  for (const auto& h : holes)
    if (h.size() >= 4) rings.push_back(GEOSGeom_createLinearRing_r(g.h, g.Seq(h)));
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.Seq(shell)), rings.data(),
                                  static_cast<unsigned>(rings.size()));
}

double GeosArea(LayerGeosKit& g, GEOSGeometry* geom) {
  double a = 0;
  if (geom) GEOSArea_r(g.h, geom, &a);
  return a;
}

// Name -> area of the layer's live polygons that are not holes, each with
// the ring it is cut by when given (GEOS's intersection).
std::map<std::u16string, double> AreasByName(LayerGeosKit& g, KvtLayer& layer, GEOSGeometry* cut) {
  std::map<std::u16string, double> out;
  KvtDb* db = layer.GetDb(KIND_POL);
  const int name = db->FindField(u"name");
  for (int k = 1; k <= layer.GetTableCount(KIND_POL); ++k) {
    const _POL* p = layer.GetPol(k, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    GEOSGeometry* pol = GeosPolygon(g, layer, k);
    if (!pol) continue;
    double a = 0;
    if (cut) {
      GEOSGeometry* part = GEOSIntersection_r(g.h, pol, cut);
      a = GeosArea(g, part);
      if (part) GEOSGeom_destroy_r(g.h, part);
    } else {
      a = GeosArea(g, pol);
    }
    GEOSGeom_destroy_r(g.h, pol);
    if (a > 0) out[db->GetTextString(name, k)] += a;
  }
  return out;
}

// The largest polygon of the country.
int LargestPolygonNamed(LayerGeosKit& g, KvtLayer& layer, const std::u16string& wanted) {
  KvtDb* db = layer.GetDb(KIND_POL);
  const int name = db->FindField(u"name");
  int best = 0;
  double bestArea = 0;
  for (int k = 1; k <= layer.GetTableCount(KIND_POL); ++k) {
    const _POL* p = layer.GetPol(k, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED) || db->GetTextString(name, k) != wanted) continue;
    GEOSGeometry* pol = GeosPolygon(g, layer, k);
    const double a = GeosArea(g, pol);
    if (pol) GEOSGeom_destroy_r(g.h, pol);
    if (a > bestArea) best = k, bestArea = a;
  }
  return best;
}

}  // namespace cut_own_borders_test

using cut_own_borders_test::AreasByName;
using cut_own_borders_test::LargestPolygonNamed;
using cut_own_borders_test::LoadWorldCountries;

// GEOS's intersection of every polygon of the layer with the ring, against
// the pieces of the cut and of the polygon-exact cut, by country.
void ExpectCutAgreesWithGeos(LayerGeosKit& g, KvtLayer& layer, const std::vector<_FPOINT>& ring, double relTol) {
  GEOSGeometry* cut = g.Polygon(ring);
  const double tol = relTol * cut_own_borders_test::GeosArea(g, cut);
  const auto want = AreasByName(g, layer, cut);
  GEOSGeom_destroy_r(g.h, cut);
  std::unique_ptr<KvtLayer> out = CutByPolygon(layer, ring, 0, 0);
  ASSERT_TRUE(out);
  HxArray<_FPOINT> area;
  for (const _FPOINT& q : ring) area.Add(q);
  std::unique_ptr<KvtLayer> exact(CutArcNodePolygonsByArea(layer, area));
  ASSERT_TRUE(exact);
  const auto got = AreasByName(g, *out, nullptr);
  const auto gotExact = AreasByName(g, *exact, nullptr);
  for (const auto& [name, a] : want) {
    if (a <= tol) continue;
    EXPECT_NEAR(got.count(name) ? got.at(name) : 0.0, a, tol) << "cut " << HxUtf8FromU16(name);
    EXPECT_NEAR(gotExact.count(name) ? gotExact.at(name) : 0.0, a, tol) << "exact " << HxUtf8FromU16(name);
  }
  for (const auto* pieces : {&got, &gotExact})
    for (const auto& [name, a] : *pieces)
      if (a > tol) EXPECT_TRUE(want.count(name)) << HxUtf8FromU16(name) << " " << a;
}

// The ring of each country is the outline of its largest polygon: its own
// arcs lie on the ring (the land borders shared with the neighbours outside,
// the coast), so every piece of them is on the ring, none crosses it. On the
// world-atlas countries at 1:50m (KVT_WORLD_SAMPLE names such a project, as
// for the benchmarks) the cut by a ring of the first five lost pieces of
// their outline along sides straight above or below other sides (borders on
// meridians), leaving no polygon or a wrong one.
TEST(LayerClipByArea, CutAlongOwnBordersAgreesWithGeos) {
  std::unique_ptr<KvtLayer> world = LoadWorldCountries();
  ASSERT_TRUE(world);
  LayerGeosKit g;
  // Then three islands, whose outline meets no other arc: the polygon-exact
  // cut made their piece twice, once of the island's arc and once of the ring's.
  const char16_t* const countries[] = {u"Russia",     u"Canada",  u"China",    u"Brazil",    u"India",
                                       u"Mongolia",   u"Chad",    u"Bolivia",  u"France",    u"South Africa",
                                       u"Madagascar", u"Iceland", u"Sri Lanka"};
  for (const char16_t* country : countries) {
    SCOPED_TRACE(HxUtf8FromU16(country));
    const int pol = LargestPolygonNamed(g, *world, country);
    ASSERT_GT(pol, 0);
    std::vector<_FPOINT> ring;
    ASSERT_TRUE(GetPolPointList(*world, pol, ring, 0));
    // The same vertices on both sides: only rounding in the areas.
    ExpectCutAgreesWithGeos(g, *world, ring, 1e-9);
    // All of the country lies inside its own outline (South Africa's hole, Lesotho, left out).
    EXPECT_NEAR(PolygonShareInside(*world, pol, ring), 1.0, 1e-9);
  }
}

// The least case of the fault: a polygon with two sides on one vertical line
// x = 10, cut by its own outline. The piece of its boundary along the later
// of the two was tested for being inside the ring by a walk that stopped at
// the earlier side (straight below it, not holding the point) and answered
// outside: that piece was dropped and the polygon left open. The notch holds
// a second polygon, cut away.
TEST(LayerClipByArea, CutAlongOwnOutlineWithTwoSidesOnOneVerticalLine) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-10, -10, 30, 30, 1e-9));
  ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int outer = b.Arc({{10, 2}, {10, 0}, {0, 0}, {0, 6}, {10, 6}, {10, 4}});
  const int notch = b.Arc({{10, 4}, {5, 4}, {5, 2}, {10, 2}});
  const int mouth = b.Arc({{10, 2}, {10, 4}});
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1);
  int e = 0;
  for (int k = 1; k <= layer.GetTableCount(KIND_POL); ++k)
    if (const _POL* p = layer.GetPol(k, 0); p && !(p->Flag & ELEM_EXCLUDED)) {
      const bool big = std::fabs(GetPolPlaneArea(layer, k, 1, 0)) > 20;
      layer.GetDb(KIND_POL)->SetText(0, k, big ? u"E" : u"notch");
      if (big) e = k;
    }
  ASSERT_GT(e, 0);
  std::vector<_FPOINT> ring;
  ASSERT_TRUE(GetPolPointList(layer, e, ring, 0));
  LayerGeosKit g;
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    ExpectCutAgreesWithGeos(g, layer, ring, 1e-12);
    // The share of an arc along the ring is all of it; the mouth of the
    // notch, on the same vertical line between the two sides, lies outside.
    EXPECT_DOUBLE_EQ(ArcShareInside(layer, outer, ring), 1);
    EXPECT_DOUBLE_EQ(ArcShareInside(layer, notch, ring), 1);
    EXPECT_EQ(ArcShareInside(layer, mouth, ring), 0);
    std::reverse(ring.begin(), ring.end());  // the other side first
  }
}
