// Small cases of US counties and states, generated shapes and a real land
// outline, each judged by GEOS: the repair of invalid polygons against
// GEOSMakeValid, the pairwise intersection and the overlay against GEOS's
// intersection, the union against GEOS's union, and the planarisation
// against GEOS's noded linework.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/PairIntersect.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/Union.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "shape/json/GeoJsonReader.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"

namespace geo_cases_test {

// The rings of the layer's first polygon that is no hole.
PolygonRings FirstPolygon(const KvtLayer& layer) {
  PolygonRings rings;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(layer, i)) continue;
    GetPolPointList(layer, i, rings.shell, 0);
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(layer, i, holes, 0);
    rings.holes.assign(holes.begin(), holes.end());
    break;
  }
  return rings;
}

GEOSGeometry* GeosOfRings(LayerGeosKit& g, const PolygonRings& rings) {
  std::vector<GEOSGeometry*> holes;
  for (const auto& h : rings.holes) holes.push_back(GEOSGeom_createLinearRing_r(g.h, g.Seq(h)));
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.Seq(rings.shell)), holes.data(),
                                  static_cast<unsigned>(holes.size()));
}

// The polygonal part of a geometry (MakeValid may add lines and points).
GEOSGeometry* PolygonalPart(LayerGeosKit& g, const GEOSGeometry* geom) {
  std::vector<GEOSGeometry*> parts;
  for (int k = 0; k < GEOSGetNumGeometries_r(g.h, geom); ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, geom, k);
    const int type = GEOSGeomTypeId_r(g.h, part);
    if (type == GEOS_POLYGON) parts.push_back(GEOSGeom_clone_r(g.h, part));
    if (type == GEOS_MULTIPOLYGON)
      for (int m = 0; m < GEOSGetNumGeometries_r(g.h, part); ++m)
        parts.push_back(GEOSGeom_clone_r(g.h, GEOSGetGeometryN_r(g.h, part, m)));
  }
  return GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, parts.data(), static_cast<unsigned>(parts.size()));
}

int PolygonCount(LayerGeosKit& g, const GEOSGeometry* geom) {
  int n = 0;
  for (int k = 0; geom && k < GEOSGetNumGeometries_r(g.h, geom); ++k)
    if (GEOSGeomTypeId_r(g.h, GEOSGetGeometryN_r(g.h, geom, k)) == GEOS_POLYGON) ++n;
  return n;
}

// The layer the GeoJSON polygon's rings make (one feature, no properties).
std::string PolygonGeoJson(const std::vector<std::vector<_FPOINT>>& rings) {
  std::string text = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"p"},"geometry":{"type":"Polygon","coordinates":[)";
  for (size_t r = 0; r < rings.size(); ++r) {
    text += r ? ",[" : "[";
    for (size_t k = 0; k < rings[r].size(); ++k)
      text += (k ? "," : "") + std::string("[") + std::to_string(rings[r][k].x) + "," + std::to_string(rings[r][k].y) + "]";
    text += "]";
  }
  return text + "]}}]}";
}

// The repair of the rings judged by GEOSMakeValid: every piece valid, the
// pieces apart, their union GEOS's answer.
void CheckRepairAgainstMakeValid(const KvtLayer& frame, const PolygonRings& rings) {
  LayerGeosKit g;
  GEOSGeometry* input = GeosOfRings(g, rings);
  ASSERT_NE(input, nullptr);
  GEOSGeometry* made = GEOSMakeValid_r(g.h, input);
  GEOSGeometry* want = PolygonalPart(g, made);
  const double area = GeosAreaOf(g, want);
  ASSERT_GT(area, 0);
  const std::vector<PolygonRings> pieces = ValidFacesOfRings(frame, rings);
  std::vector<GEOSGeometry*> ours;
  double sum = 0;
  for (const PolygonRings& p : pieces) {
    GEOSGeometry* gp = GeosOfRings(g, p);
    EXPECT_EQ(GeosInvalidReason(g, gp), "");
    sum += GeosAreaOf(g, gp);
    ours.push_back(gp);
  }
  GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, ours.data(),
                                                  static_cast<unsigned>(ours.size()));
  GEOSGeometry* got = GEOSUnaryUnion_r(g.h, all);
  EXPECT_NEAR(sum, area, 1e-9 * area);
  EXPECT_LE(GeosSymDiffArea(g, got, want), 1e-9 * area);
  for (GEOSGeometry* x : {input, made, want, all, got}) GEOSGeom_destroy_r(g.h, x);
}

}  // namespace geo_cases_test

// A ring of 7 vertices that crosses itself (found in Canada's coast): the
// repair keeps what MakeValid keeps, one polygon with three holes.
TEST(GeoCases, RepairOfASelfCrossingRingHasMakeValidsArea) {
  auto L = ReadCountryLayer("layer/geo/repair-loses-area.geojson");
  ASSERT_NE(L, nullptr);
  geo_cases_test::CheckRepairAgainstMakeValid(*L, geo_cases_test::FirstPolygon(*L));
}

// Holes that break the rules in the ways MakeValid reads as linework: on
// the shell's edge, given twice, equal to the shell, overlapping, nested,
// and a ring drawn as a star.
TEST(GeoCases, RepairOfHolesOnShellsHasMakeValidsArea) {
  using Ring = std::vector<_FPOINT>;
  const Ring shell{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const Ring onEdge{{0, 2}, {5, 2}, {5, 4}, {0, 4}, {0, 2}};
  const Ring inner{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  const Ring overlapping{{3, 3}, {5, 3}, {5, 5}, {3, 5}, {3, 3}};
  const Ring big{{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
  const Ring shellBackwards{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  const Ring star{{0, 0}, {10, 0}, {2, 8}, {5, -3}, {8, 8}, {0, 0}};
  const Ring notched{{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}, {0, 0}};
  const Ring touching{{5, 5}, {7, 2}, {3, 2}, {5, 5}};
  const std::vector<std::pair<const char*, std::vector<Ring>>> cases = {
      {"hole on the shell's edge", {shell, onEdge}},
      {"hole twice", {shell, inner, inner}},
      {"hole on the edge twice", {shell, onEdge, onEdge}},
      {"hole equal to the shell", {shell, shell}},
      {"hole equal to the shell backwards", {shell, shellBackwards}},
      {"overlapping holes", {shell, inner, overlapping}},
      {"nested holes", {shell, big, inner}},
      {"star", {star}},
      {"hole touching a notch", {notched, touching}},
  };
  for (const auto& [name, rings] : cases) {
    SCOPED_TRACE(name);
    auto L = ReadGeoJsonText(geo_cases_test::PolygonGeoJson(rings), u"case.geojson");
    ASSERT_NE(L, nullptr);
    PolygonRings given;
    given.shell = rings[0];
    given.holes.assign(rings.begin() + 1, rings.end());
    geo_cases_test::CheckRepairAgainstMakeValid(*L, given);
  }
}


namespace geo_cases_test {

// GEOS's intersection of the two layers' polygons.
GEOSGeometry* GeosIntersectionOfLayers(LayerGeosKit& g, const KvtLayer& a, const KvtLayer& b) {
  GEOSGeometry* ua = GeosUnionOfLayer(g, a);
  GEOSGeometry* ub = GeosUnionOfLayer(g, b);
  GEOSGeometry* both = GEOSIntersection_r(g.h, ua, ub);
  GEOSGeom_destroy_r(g.h, ua);
  GEOSGeom_destroy_r(g.h, ub);
  return both;
}

// The pieces judged against GEOS's intersection: each valid, none
// overlapping another, together GEOS's area, as many as GEOS's polygons.
template <class KeyOf>
void CheckPiecesAgainst(LayerGeosKit& g, const KvtLayer& r, GEOSGeometry* want, KeyOf keyOf) {
  const double area = GeosAreaOf(g, want);
  ASSERT_GT(area, 0);
  PieceJudgement j = JudgePieces(g, r, keyOf);
  EXPECT_EQ(j.invalid, std::vector<std::string>{});
  EXPECT_EQ(j.pieces, PolygonCount(g, want));
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * area) << "pieces overlap";
  if (j.byKey.count("both")) EXPECT_LE(GeosSymDiffArea(g, j.byKey["both"], want), 1e-9 * area);
  else ADD_FAILURE() << "no piece";
  FreeJudgement(g, j);
}

const std::vector<std::pair<const char*, const char*>> kIntersectCases = {
    {"layer/geo/intersect-shared-border-min.geojson", "layer/geo/intersect-idaho.geojson"},
    {"layer/geo/intersect-owyhee.geojson", "layer/geo/intersect-idaho.geojson"},
    {"layer/geo/intersect-valid-45.geojson", "layer/geo/intersect-cell-150_60.geojson"},
    {"layer/geo/intersect-touchhole.geojson", "layer/geo/intersect-cell-c11_1.geojson"},
};

}  // namespace geo_cases_test

// A county whose border is its state's, a shell with holes touching it at
// vertices, a hole touching its shell: the pairwise intersection with a
// state or a cell gives GEOS's pieces, nothing outside either input, and
// so do the overlay's pieces that lie in both.
TEST(GeoCases, PairwiseIntersectionAndOverlayOfBordersThatCoincideAreGeosIntersection) {
  for (const auto& [first, second] : geo_cases_test::kIntersectCases) {
    SCOPED_TRACE(std::string(first) + " x " + second);
    LayerGeosKit g;
    auto a = ReadCountryLayer(first);
    auto b = ReadCountryLayer(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    GEOSGeometry* want = geo_cases_test::GeosIntersectionOfLayers(g, *a, *b);
    {
      SCOPED_TRACE("pairwise");
      std::unique_ptr<KvtLayer> r(IntersectPolygons(a.get(), 0, b.get(), 0, 0, nullptr));
      ASSERT_NE(r, nullptr);
      geo_cases_test::CheckPiecesAgainst(g, *r, want, [](int) { return std::string("both"); });
    }
    {
      SCOPED_TRACE("overlay");
      a->SetTitle(u"first");
      b->SetTitle(u"second");
      AttachStandInProject(*a);
      AttachStandInProject(*b);
      KvtLayer* pa = a.get();
      KvtLayer* pb = b.get();
      std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
      ASSERT_NE(r, nullptr);
      KvtDb* t = r->GetDb(KIND_POL);
      ASSERT_NE(t, nullptr);
      geo_cases_test::CheckPiecesAgainst(g, *r, want, [&](int i) {
        return (t->GetInt(2, i) & 3) == 3 ? std::string("both") : std::string();
      });
    }
    GEOSGeom_destroy_r(g.h, want);
  }
}

// A star of 2,000 vertices 0.157 m apart in plane metres: its union keeps
// every vertex and covers what GEOS's union covers.
TEST(GeoCases, UnionKeepsVerticesCentimetresApart) {
  LayerGeosKit g;
  auto L = ReadCountryLayer("layer/geo/union-star-2000.geojson");
  ASSERT_NE(L, nullptr);
  GEOSGeometry* want = GeosUnionOfLayer(g, *L);
  const double area = GeosAreaOf(g, want);
  ASSERT_GT(area, 0);
  std::unique_ptr<KvtLayer> u(UnionLayerPolygons(*L, 0, nullptr));
  ASSERT_NE(u, nullptr);
  PieceJudgement j = JudgePieces(g, *u, [](int) { return std::string("all"); });
  EXPECT_EQ(j.invalid, std::vector<std::string>{});
  ASSERT_EQ(j.byKey.count("all"), 1u);
  EXPECT_LE(GeosSymDiffArea(g, j.byKey["all"], want), 1e-9 * area);
  int vertices = 0;
  for (int i = 1; i <= u->GetTableCount(KIND_POL); ++i) {
    std::vector<_FPOINT> ring;
    if (LiveCoveredPolygon(*u, i) && GetPolPointList(*u, i, ring, 0)) vertices += static_cast<int>(ring.size()) - 1;
  }
  EXPECT_EQ(vertices, 2000);
  FreeJudgement(g, j);
  GEOSGeom_destroy_r(g.h, want);
}
// Micro-parts of a degree layer (squares of a millionth of a degree, at
// the antimeridian and near it) in a layer of the whole world with no sheet
// scale, as the differential harness makes it, come out of the union whole,
// as GEOS's union keeps them: the sheet gave the union's network no length,
// and its fallback of 1e-6 merged each square's corners into one.
TEST(GeoCases, UnionKeepsMicroPartsOfADegreeLayer) {
  struct Micro {
    double x, y, w, h;
  };
  for (const Micro& m :
       {Micro{-180, -1.37900741893643897, 1e-6, 1e-6}, Micro{176.81633774776841506, 1.52991562523842073, 1e-6, 3e-6}}) {
    SCOPED_TRACE(m.x);
    KvtLayer L;
    _COORDINFO c;
    std::memset(&c, 0, sizeof c);
    c.CoordType = 2;
    c.JGD = 1;
    c.DegQP[0] = _FPOINT(-180, -90, 0), c.DegQP[1] = _FPOINT(-180, 90, 0);
    c.DegQP[2] = _FPOINT(180, 90, 0), c.DegQP[3] = _FPOINT(180, -90, 0);
    c.Epsilon = 1e-10;
    c.EpsilonFixed = 1;
    L.SetCoordInfo(c);
    const std::vector<_FPOINT> ring = {
        {m.x, m.y}, {m.x + m.w, m.y}, {m.x + m.w, m.y + m.h}, {m.x, m.y + m.h}, {m.x, m.y}};
    LayerBuilder(L).Pol({LayerBuilder(L).Arc(ring)});
    LayerGeosKit g;
    GEOSGeometry* want = g.Polygon(ring);
    const double area = GeosAreaOf(g, want);
    std::unique_ptr<KvtLayer> u(UnionLayerPolygons(L, 0, nullptr));
    ASSERT_NE(u, nullptr);
    PieceJudgement j = JudgePieces(g, *u, [](int) { return std::string("all"); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{});
    ASSERT_EQ(j.byKey.count("all"), 1u);
    EXPECT_LE(GeosSymDiffArea(g, j.byKey["all"], want), 1e-9 * area);
    FreeJudgement(g, j);
    GEOSGeom_destroy_r(g.h, want);
  }
}

// The countries and the land of the world at 1:10m (world-atlas 2.0.2,
// when KVT_WORLD_10M names its countries-10m.json; some minutes under the
// sanitizers), read straight from the topology: every invalid polygon's
// repair has MakeValid's area, the continents' to 1e-8 (North America's
// 83,725 vertices among them) and all of them together to 1e-7.
TEST(GeoCases, WorldLandAt10mRepairsToMakeValidsArea) {
  const char* path = std::getenv("KVT_WORLD_10M");
  if (!path || !*path) {
    std::printf("the land at 1:10m is repaired with KVT_WORLD_10M naming countries-10m.json of world-atlas 2.0.2\n");
    return;
  }
  LayerGeosKit g;
  std::unique_ptr<KvtLayer> L;
  {
    const std::string text = CountryReadText(path);
    GeoJsonReader reader;
    ASSERT_TRUE(reader.ImportText(text, u"countries-10m.json", nullptr));
    L = reader.TakeLayer();
  }
  ASSERT_NE(L, nullptr);
  const std::vector<int> bad = InvalidPolygons(nullptr, *L);
  EXPECT_GT(bad.size(), 100u);
  double wantSum = 0, gotSum = 0;
  for (const int id : bad) {
    PolygonRings rings;
    GetPolPointList(*L, id, rings.shell, 0);
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(*L, id, holes, 0);
    rings.holes.assign(holes.begin(), holes.end());
    GEOSGeometry* input = geo_cases_test::GeosOfRings(g, rings);
    GEOSGeometry* made = GEOSMakeValid_r(g.h, input);
    const double want = GeosAreaOf(g, made);
    double got = 0;
    for (const PolygonRings& p : ValidFacesOfRings(*L, rings)) {
      GEOSGeometry* x = geo_cases_test::GeosOfRings(g, p);
      got += GeosAreaOf(g, x);
      GEOSGeom_destroy_r(g.h, x);
    }
    if (want > 100) EXPECT_NEAR(got, want, 1e-8 * want) << "polygon " << id;
    wantSum += want;
    gotSum += got;
    GEOSGeom_destroy_r(g.h, input);
    GEOSGeom_destroy_r(g.h, made);
  }
  EXPECT_NEAR(gotSum, wantSum, 1e-7 * wantSum);
}

namespace geo_cases_test {

// The length of the live arcs (in the layer's units) and GEOS's length of
// the union of the polygons' boundaries: the noded linework, each shared
// stretch once.
double ArcLength(const KvtLayer& L) {
  double length = 0;
  for (int a = 1; a <= L.GetTableCount(KIND_ARC); ++a)
    if (const _ARC* arc = L.GetArc(a))
      for (int k = 0; arc->Status == 1 && k + 1 < arc->nAP; ++k)
        length += std::hypot(arc->AP[k + 1].x - arc->AP[k].x, arc->AP[k + 1].y - arc->AP[k].y);
  return length;
}

double GeosLineworkLength(LayerGeosKit& g, const KvtLayer& L) {
  std::vector<GEOSGeometry*> bounds;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(L, i))
      if (GEOSGeometry* p = GeosOfPolygon(g, L, i)) {
        bounds.push_back(GEOSBoundary_r(g.h, p));
        GEOSGeom_destroy_r(g.h, p);
      }
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, bounds.data(), static_cast<unsigned>(bounds.size()));
  GEOSGeometry* merged = GEOSUnaryUnion_r(g.h, all);
  double length = 0;
  GEOSLength_r(g.h, merged, &length);
  GEOSGeom_destroy_r(g.h, all);
  GEOSGeom_destroy_r(g.h, merged);
  return length;
}

}  // namespace geo_cases_test

// Neighbouring states each with its own copy of the shared border, one
// ring starting in the middle of it; and three parts of Canada, one of them
// a triangle of sides near 1e-13 degrees: planarised with the default
// options, each shared stretch is one arc, as long as GEOS's noded
// linework.
TEST(GeoCases, PlanarisationLeavesNoBorderDoubled) {
  for (const char* file : {"layer/geo/planarise-doubled-states.geojson", "layer/geo/planarise-crash-canada-3-parts.geojson"}) {
    SCOPED_TRACE(file);
    LayerGeosKit g;
    auto L = ReadCountryLayer(file);
    ASSERT_NE(L, nullptr);
    const double want = geo_cases_test::GeosLineworkLength(g, *L);
    ASSERT_GT(want, 0);
    std::unique_ptr<KvtLayer> copy(L->Dup(KvtLayer::kDupWhole));
    ASSERT_NE(copy, nullptr);
    KvtLayer* planar = AutoCross(copy.get(), 0, 0, nullptr, nullptr);
    EXPECT_NEAR(geo_cases_test::ArcLength(planar ? *planar : *copy), want, 1e-9 * want);
    if (planar && planar != copy.get()) delete planar;
  }
}
