// Pairwise intersection of two polygon layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/LayerGeosKit.h"
#include "layer/measure/Areas.h"
#include "layer/ops/PairIntersect.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"
#include "OpsTestKit.h"

namespace pair_intersect_test {

void Square(KvtLayer& L, double x, double y, double s, const char16_t* name, const std::vector<_FPOINT>* hole = nullptr) {
  LayerBuilder b(L);
  const int outer = b.Pol({b.Arc(SquareRing(x, y, s))});
  if (hole) L.GetPol(b.Pol({b.Arc(*hole)}, outer))->Flag |= ELEM_EXCLUDED;
  KvtDb* db = L.GetDb(KIND_POL);
  int f = db->FindField(u"name");
  if (f < 0) f = AddEditField(db, 0, u"name");
  db->SetText(f, outer, name);
}

std::u16string Text(KvtLayer& L, int field, int row) {
  char16_t buf[64] = {};
  L.GetDb(KIND_POL)->GetText(field, row, buf, 64, 0);
  return buf;
}

// The pieces of a result: those covered (their area without their holes,
// the last one's ID) and the excluded holes, each with a parent.
struct PieceCount {
  int covered = 0, excluded = 0, last = 0;
  double area = 0;
};
PieceCount CountPieces(KvtLayer& r) {
  PieceCount c;
  for (int i = 1; i <= r.GetTableCount(KIND_POL); ++i) {
    const _POL* p = r.GetPol(i);
    if (!p) continue;
    if (p->Flag & ELEM_EXCLUDED) {
      ++c.excluded;
      EXPECT_GT(p->PAR, 0);
    } else {
      ++c.covered;
      c.last = i;
      c.area += std::fabs(GetPolPlaneArea(r, i, 1, 0));
    }
  }
  return c;
}

}  // namespace pair_intersect_test

using pair_intersect_test::Square;
using pair_intersect_test::Text;

TEST(IntersectPolygons, InnerPolygonGivesOnePieceWithBothRows) {
  KvtLayer A, B;
  A.SetTitle(u"a");
  B.SetTitle(u"b");
  Square(A, 0, 0, 10, u"big");
  Square(B, 2, 2, 3, u"small");
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetTitle(), u"a_b");
  ASSERT_EQ(r->CountPolygons(), 1);
  int piece = 0;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i)
    if (r->GetPol(i)) piece = i;
  EXPECT_NEAR(std::fabs(GetPolPlaneArea(*r, piece, 1, 0)), 9, 1e-9);
  ASSERT_EQ(r->GetDb(KIND_POL)->GetFieldCount(), 2);
  EXPECT_EQ(Text(*r, 0, piece), u"big");
  EXPECT_EQ(Text(*r, 1, piece), u"small");
}

// A polygon whose ring is the other layer's ring, vertex by vertex, gives
// one piece, the polygon itself, as GEOS's intersection of the two: the two
// copies of the ring bounded two faces, and the pair came out twice.
TEST(IntersectPolygons, EqualRingsGiveOnePieceAsGeos) {
  struct Case {
    double x, y, s;
  };
  for (const Case& c : {Case{-10000, -10000, 1}, Case{-1686, -1719, 10}, Case{-179.5, 71.25, 0.01}}) {
    SCOPED_TRACE(c.x);
    KvtLayer A, B;
    Square(A, c.x, c.y, c.s, u"a");
    Square(B, c.x, c.y, c.s, u"b");
    std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    LayerGeosKit g;
    GEOSGeometry* ga = g.Polygon(SquareRing(c.x, c.y, c.s));
    GEOSGeometry* gb = g.Polygon(SquareRing(c.x, c.y, c.s));
    GEOSGeometry* both = GEOSIntersection_r(g.h, ga, gb);
    double want = 0;
    GEOSArea_r(g.h, both, &want);
    EXPECT_EQ(r->CountPolygons(), GEOSGetNumGeometries_r(g.h, both));
    double area = 0;
    for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i)
      if (r->GetPol(i)) area += std::fabs(GetPolPlaneArea(*r, i, 1, 0));
    EXPECT_NEAR(area, want, 1e-9 * want);
    for (GEOSGeometry* geom : {ga, gb, both}) GEOSGeom_destroy_r(g.h, geom);
  }
}

TEST(IntersectPolygons, HoleOfTheFirstInsideTheSecondBecomesAnExcludedChild) {
  KvtLayer A, B;
  const std::vector<_FPOINT> hole = SquareRing(4, 4, 2);
  Square(A, 0, 0, 10, u"ring", &hole);
  Square(B, 3, 3, 4, u"patch");
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  const pair_intersect_test::PieceCount c = pair_intersect_test::CountPieces(*r);
  EXPECT_EQ(c.covered, 1);
  EXPECT_EQ(c.excluded, 1);
  EXPECT_NEAR(c.area, 12, 1e-9);
}

TEST(IntersectPolygons, TouchingOrUnselectedPairsGiveNothing) {
  KvtLayer A, B;
  Square(A, 0, 0, 1, u"west");
  Square(B, 1, 0, 1, u"east");
  EXPECT_EQ(IntersectPolygons(&A, 0, &B, 0, 0, nullptr), nullptr);
  KvtLayer C;
  Square(C, 0.5, 0, 1, u"over");
  EXPECT_EQ(IntersectPolygons(&A, 1, &C, 0, 0, nullptr), nullptr);  // nothing selected in A
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &C, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->CountPolygons(), 1);
}

// Polygons of hundreds of vertices (those cut down to the other polygon's
// box before a pair is crossed), some overlapping within their own layer,
// at plane coordinates of 0 to 1e7 metres, judged against GEOS's
// intersection of each pair: every piece valid, each pair's pieces
// covering what GEOS gives within 1e-9 of its area.
namespace pair_intersect_test {

struct DenseCase {
  std::vector<std::vector<std::vector<_FPOINT>>> first, second;  // polygons: outer ring, then holes
  double offset = 0;
};

DenseCase MakeDenseCase(int seed) {
  std::mt19937 rng(static_cast<unsigned>(seed));
  static const double offsets[] = {0, 1e5, 1e6, 1e7};
  DenseCase c;
  c.offset = offsets[seed % 4];
  std::uniform_real_distribution<double> at(0, 300), size(40, 160);
  for (auto* layer : {&c.first, &c.second})
    for (int k = 0; k < 3; ++k) {
      const _FPOINT centre(c.offset + at(rng), c.offset + at(rng));
      const double s = size(rng);
      std::vector<std::vector<_FPOINT>> pol{RandomStarRing(rng, centre, s * 0.6, s, 70 + static_cast<int>(rng() % 150))};
      if (rng() % 2) {
        auto hole = RandomStarRing(rng, centre, s * 0.1, s * 0.4, 70 + static_cast<int>(rng() % 40));
        pol.push_back({hole.rbegin(), hole.rend()});
      }
      layer->push_back(std::move(pol));
    }
  return c;
}

// The polygons in a layer of a plane frame over them, each named by `prefix`
// and its number in "name".
void BuildNamed(KvtLayer& L, const std::vector<std::vector<std::vector<_FPOINT>>>& pols, double offset,
                const char* prefix) {
  L.SetCoordInfo(OpsPlaneFrame(offset - 200, offset - 200, offset + 500, offset + 500));
  LayerBuilder b(L);
  KvtDb* db = L.GetDb(KIND_POL);
  const int f = AddEditField(db, 0, u"name");
  for (size_t k = 0; k < pols.size(); ++k) {
    const int outer = b.Pol({b.Arc(pols[k][0])});
    for (size_t h = 1; h < pols[k].size(); ++h) L.GetPol(b.Pol({b.Arc(pols[k][h])}, outer))->Flag |= ELEM_EXCLUDED;
    db->SetText(f, outer, HxU16FromUtf8(prefix + std::to_string(k + 1)).c_str());
  }
}

GEOSGeometry* GeosOf(LayerGeosKit& g, const std::vector<std::vector<_FPOINT>>& pol) {
  std::vector<GEOSGeometry*> holes;
  for (size_t h = 1; h < pol.size(); ++h) holes.push_back(GEOSGeom_createLinearRing_r(g.h, g.Seq(pol[h])));
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.Seq(pol[0])), holes.data(),
                                  static_cast<unsigned>(holes.size()));
}

// The key of a piece: the texts of its two name fields (the first layer's, then the second's).
std::string PairKey(KvtLayer& r, int piece, int second) {
  return HxUtf8FromU16(Text(r, 0, piece)) + " x " + HxUtf8FromU16(Text(r, second, piece));
}

// Every key's GEOS intersection that has an area; the caller frees them.
std::map<std::string, GEOSGeometry*> GeosPairs(LayerGeosKit& g, const std::map<std::string, GEOSGeometry*>& a,
                                               const std::map<std::string, GEOSGeometry*>& b) {
  std::map<std::string, GEOSGeometry*> want;
  auto box = [&](const GEOSGeometry* x) {
    std::vector<double> v(4, 0.0);
    GEOSGeom_getXMin_r(g.h, x, &v[0]), GEOSGeom_getYMin_r(g.h, x, &v[1]);
    GEOSGeom_getXMax_r(g.h, x, &v[2]), GEOSGeom_getYMax_r(g.h, x, &v[3]);
    return v;
  };
  std::map<std::string, std::vector<double>> boxesA, boxesB;
  for (const auto& [k, x] : a) boxesA[k] = box(x);
  for (const auto& [k, x] : b) boxesB[k] = box(x);
  for (const auto& [ka, ga] : a)
    for (const auto& [kb, gb] : b) {
      const std::vector<double>&u = boxesA[ka], &v = boxesB[kb];
      if (u[0] > v[2] || v[0] > u[2] || u[1] > v[3] || v[1] > u[3]) continue;
      GEOSGeometry* both = GEOSIntersection_r(g.h, ga, gb);
      if (GeosAreaOf(g, both) > 0) want[ka + " x " + kb] = both;
      else if (both) GEOSGeom_destroy_r(g.h, both);
    }
  return want;
}

void FreeAll(LayerGeosKit& g, std::map<std::string, GEOSGeometry*>& m) {
  for (auto& [k, geom] : m) GEOSGeom_destroy_r(g.h, geom);
  m.clear();
}

// A full copy of the layer moved by (d, d).
void ShiftLayer(KvtLayer& L, double d) {
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (_ARC* a = L.GetArc(i))
      for (int k = 0; k < a->nAP; ++k) a->AP[k].x += d, a->AP[k].y += d;
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (_NODE* n = L.GetNode(i)) n->P.x += d, n->P.y += d;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (_POL* p = L.GetPol(i)) p->CP.x += d, p->CP.y += d;
  L.UpdateAllBounds();
}

}  // namespace pair_intersect_test

TEST(IntersectPolygons, ManyVertexPolygonsGiveGeosPiecesForEveryPair) {
  using namespace pair_intersect_test;
  LayerGeosKit g;
  const char* env = std::getenv("KVT_GEOS_CASES");
  const int cases = env ? std::max(1, std::atoi(env)) : 8;
  for (int seed = 0; seed < cases; ++seed) {
    const DenseCase c = MakeDenseCase(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " at " + std::to_string(c.offset));
    KvtLayer A, B;
    BuildNamed(A, c.first, c.offset, "a");
    BuildNamed(B, c.second, c.offset, "b");
    std::map<std::string, GEOSGeometry*> ga, gb;
    for (size_t k = 0; k < c.first.size(); ++k) ga["a" + std::to_string(k + 1)] = GeosOf(g, c.first[k]);
    for (size_t k = 0; k < c.second.size(); ++k) gb["b" + std::to_string(k + 1)] = GeosOf(g, c.second[k]);
    std::map<std::string, GEOSGeometry*> want = GeosPairs(g, ga, gb);
    std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
    EXPECT_EQ(r == nullptr, want.empty());
    if (r) {
      PieceJudgement j = JudgePieces(g, *r, [&](int i) { return PairKey(*r, i, 1); });
      EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
      const double ulp = std::nextafter(c.offset + 1000, 1e300) - (c.offset + 1000);
      EXPECT_EQ(DifferingKeys(g, j, want, 1e-9, ulp), std::vector<std::string>{});
      FreeJudgement(g, j);
    }
    FreeAll(g, want);
    FreeAll(g, ga);
    FreeAll(g, gb);
    if (testing::Test::HasFailure()) return;
  }
}

// The countries of the world at 1:110m (as exported to GeoJSON, every ring
// with its own copy of the borders) with 30-degree cells and with the
// countries shifted by half a degree: each country x cell and country x
// country pair has GEOS's intersection, the slivers where two countries of
// the data overlap included. The polygons of the Americas south of 35 N
// take part (selected); KVT_WORLD_PAIRS=all takes the whole world.
TEST(IntersectPolygons, WorldCountriesWithCellsAndShiftedCountries) {
  using namespace pair_intersect_test;
  LayerGeosKit g;
  auto topo = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(topo, nullptr);
  const std::string text = NamedPolygonsAsGeoJson(g, *topo);
  auto countries = ReadGeoJsonText(text, u"countries.geojson");
  auto shifted = ReadGeoJsonText(text, u"shifted.geojson");
  ASSERT_NE(countries, nullptr);
  ASSERT_NE(shifted, nullptr);
  ShiftLayer(*shifted, 0.5);
  const std::string cells = GridCellsAsGeoJson(30, "name");
  auto grid = ReadGeoJsonText(cells, u"cells.geojson");
  ASSERT_NE(grid, nullptr);
  const char* env = std::getenv("KVT_WORLD_PAIRS");
  const bool world = env && std::string(env) == "all";
  const _FRECT region = world ? _FRECT(-1e9, -1e9, 1e9, 1e9) : _FRECT(-120, -60, -30, 35);
  for (KvtLayer* L : {countries.get(), shifted.get(), grid.get()})
    for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
      if (_POL* p = L->GetPol(i); p && p->Box.x1 >= region.x1 && p->Box.x2 <= region.x2 + 0.5 &&
                                  p->Box.y1 >= region.y1 && p->Box.y2 <= region.y2 + 0.5)
        p->Flag |= ELEM_SELECTED;
  auto byName = [&](const KvtLayer& L) {
    PieceJudgement j = JudgePieces(g, L, [&](int i) {
      return (L.GetPol(i)->Flag & ELEM_SELECTED) ? HxUtf8FromU16(CountryField(L, u"name", i)) : std::string();
    });
    return std::move(j.byKey);
  };
  std::map<std::string, GEOSGeometry*> gc = byName(*countries), gs = byName(*shifted), gg = byName(*grid);
  ASSERT_GT(gc.size(), world ? 150u : 15u);
  ASSERT_EQ(gg.size(), world ? 72u : 9u);
  const int second = countries->GetDb(KIND_POL)->GetFieldCount();
  for (KvtLayer* other : {grid.get(), shifted.get()}) {
    SCOPED_TRACE(HxUtf8FromU16(other->GetTitle()));
    std::map<std::string, GEOSGeometry*> want = GeosPairs(g, gc, other == grid.get() ? gg : gs);
    std::unique_ptr<KvtLayer> r(IntersectPolygons(countries.get(), 1, other, 1, 0, nullptr));
    ASSERT_NE(r, nullptr);
    PieceJudgement j = JudgePieces(g, *r, [&](int i) { return PairKey(*r, i, second); });
    EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
    EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
    FreeJudgement(g, j);
    FreeAll(g, want);
  }
  FreeAll(g, gc);
  FreeAll(g, gs);
  FreeAll(g, gg);
}

// A spike of the second layer narrower than ten times the frame's epsilon
// where a square of the first crosses it: the crossings on its two sides
// stay two points (the search for a crossing's arcs in the second layer
// does not reach over to the spike's other side), so the piece keeps the
// spike's width and GEOS's area, at plane coordinates of 0 to 1e7 metres.
TEST(IntersectPolygons, ASpikeNarrowerThanTenEpsilonsKeepsItsWidth) {
  using namespace pair_intersect_test;
  LayerGeosKit g;
  for (const double o : {0.0, 1e5, 1e6, 1e7}) {
    SCOPED_TRACE(o);
    const std::vector<std::vector<std::vector<_FPOINT>>> square{
        {{{o + 90, o - 1}, {o + 96, o - 1}, {o + 96, o + 1}, {o + 90, o + 1}, {o + 90, o - 1}}}};
    const std::vector<std::vector<std::vector<_FPOINT>>> spike{
        {{{o, o}, {o + 100, o + 5e-5}, {o, o + 1e-4}, {o, o}}}};
    KvtLayer A, B;
    BuildNamed(A, square, o, "a");
    BuildNamed(B, spike, o, "b");
    GEOSGeometry* ga = GeosOf(g, square[0]);
    GEOSGeometry* gb = GeosOf(g, spike[0]);
    std::map<std::string, GEOSGeometry*> want{{"a1 x b1", GEOSIntersection_r(g.h, ga, gb)}};
    std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    PieceJudgement j = JudgePieces(g, *r, [&](int i) { return PairKey(*r, i, 1); });
    EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
    EXPECT_EQ(j.pieces, 1);
    const double ulp = std::nextafter(o + 100, 1e300) - (o + 100);
    EXPECT_EQ(DifferingKeys(g, j, want, 1e-9, ulp), std::vector<std::string>{});
    FreeJudgement(g, j);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, ga);
    GEOSGeom_destroy_r(g.h, gb);
  }
}

// The countries of a world-atlas TopoJSON read straight in (one arc for a
// border two countries share, the invalid polygons as the data has them)
// with the 648 cells of a 10-degree grid, judged pair by pair against GEOS
// on every country polygon made valid: for each country x cell the number
// of pieces (GEOS: the polygons of positive area of each polygon's
// intersection with the cell, summed over the country's polygons; ours:
// the pieces labelled with both) and the area they cover, within 1e-9.
namespace pair_intersect_test {

// The polygons of a geometry made valid, as one multipolygon (lines and
// points of the answer left out).
GEOSGeometry* PolygonalPart(LayerGeosKit& g, GEOSGeometry* geom) {
  std::vector<GEOSGeometry*> polys;
  for (int k = 0; geom && k < GEOSGetNumGeometries_r(g.h, geom); ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, geom, k);
    if (GEOSGeomTypeId_r(g.h, part) == GEOS_POLYGON) polys.push_back(GEOSGeom_clone_r(g.h, part));
    if (GEOSGeomTypeId_r(g.h, part) == GEOS_MULTIPOLYGON)
      for (int m = 0; m < GEOSGetNumGeometries_r(g.h, part); ++m)
        polys.push_back(GEOSGeom_clone_r(g.h, GEOSGetGeometryN_r(g.h, part, m)));
  }
  if (geom) GEOSGeom_destroy_r(g.h, geom);
  return GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, polys.data(), static_cast<unsigned>(polys.size()));
}

// The polygons of a GEOS answer as a layer of epsilon `eps` holds them: a
// part narrower than that (twice its area over its perimeter below it,
// such as a triangle whose corners lie a unit in the last place apart) is
// a line at the layer's resolution and not counted.
int PolygonParts(LayerGeosKit& g, const GEOSGeometry* geom, double eps) {
  int n = 0;
  for (int k = 0; geom && k < GEOSGetNumGeometries_r(g.h, geom); ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, geom, k);
    double length = 0;
    if (GEOSGeomTypeId_r(g.h, part) == GEOS_POLYGON && GEOSLength_r(g.h, part, &length) &&
        2 * GeosAreaOf(g, part) > eps * length)
      ++n;
    if (GEOSGeomTypeId_r(g.h, part) == GEOS_MULTIPOLYGON) n += PolygonParts(g, part, eps);
  }
  return n;
}

// The epsilon of a frame in degrees (the frames' own, 1e-9 at most).
constexpr double kDegreeEpsilon = 1e-9;

void CheckWorldPairsWithCells(const std::string& topoJson, const _FRECT& region) {
  LayerGeosKit g;
  std::unique_ptr<KvtLayer> countries = !topoJson.empty() && topoJson.front() == '/'
                                            ? ReadGeoJsonText(CountryReadText(topoJson), u"countries.json")
                                            : ReadCountryLayer(topoJson);
  ASSERT_NE(countries, nullptr);
  // The polygons of both objects of the package (the countries, and the
  // land without names) inside the region.
  for (int i = 1; i <= countries->GetTableCount(KIND_POL); ++i)
    if (_POL* p = countries->GetPol(i); p && p->Box.x1 >= region.x1 && p->Box.x2 <= region.x2 &&
                                        p->Box.y1 >= region.y1 && p->Box.y2 <= region.y2)
      p->Flag |= ELEM_SELECTED;
  const std::string cells = GridCellsAsGeoJson(10, "name");
  std::unique_ptr<KvtLayer> grid = ReadGeoJsonText(cells, u"cells.geojson");
  ASSERT_NE(grid, nullptr);
  // GEOS: each pair's intersection, by country name x cell.
  std::vector<std::pair<std::string, GEOSGeometry*>> cellGeoms;
  for (int j = 1; j <= grid->GetTableCount(KIND_POL); ++j)
    if (LiveCoveredPolygon(*grid, j))
      cellGeoms.emplace_back(HxUtf8FromU16(CountryField(*grid, u"name", j)), GeosOfPolygon(g, *grid, j));
  std::map<std::string, int> wantParts;
  std::map<std::string, std::vector<GEOSGeometry*>> wantPieces;
  for (int i = 1; i <= countries->GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(*countries, i) || !(countries->GetPol(i)->Flag & ELEM_SELECTED)) continue;
    GEOSGeometry* p = GeosOfPolygon(g, *countries, i);
    if (!p) continue;
    if (GEOSisValid_r(g.h, p) != 1) {
      GEOSGeometry* valid = PolygonalPart(g, GEOSMakeValid_r(g.h, p));
      GEOSGeom_destroy_r(g.h, p);
      p = valid;
    }
    const std::string name = HxUtf8FromU16(CountryField(*countries, u"name", i));
    const _POL* pol = countries->GetPol(i);
    for (auto& [cell, c] : cellGeoms) {
      double cx1 = 0, cy1 = 0;
      GEOSGeom_getXMin_r(g.h, c, &cx1), GEOSGeom_getYMin_r(g.h, c, &cy1);
      if (pol->Box.x2 < cx1 || pol->Box.x1 > cx1 + 10 || pol->Box.y2 < cy1 || pol->Box.y1 > cy1 + 10) continue;
      GEOSGeometry* both = GEOSIntersection_r(g.h, p, c);
      const int parts = PolygonParts(g, both, kDegreeEpsilon);
      if (parts > 0) {
        wantParts[name + " x " + cell] += parts;
        wantPieces[name + " x " + cell].push_back(both);
      } else if (both) {
        GEOSGeom_destroy_r(g.h, both);
      }
    }
    GEOSGeom_destroy_r(g.h, p);
  }
  std::map<std::string, GEOSGeometry*> want;
  for (auto& [key, list] : wantPieces) {
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    want[key] = GEOSUnaryUnion_r(g.h, all);
    GEOSGeom_destroy_r(g.h, all);
  }
  for (auto& [cell, c] : cellGeoms) GEOSGeom_destroy_r(g.h, c);
  std::unique_ptr<KvtLayer> r(IntersectPolygons(countries.get(), 1, grid.get(), 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  const int name = countries->GetDb(KIND_POL)->FindField(u"name");
  const int second = countries->GetDb(KIND_POL)->GetFieldCount();
  auto keyOf = [&](int i) { return HxUtf8FromU16(Text(*r, name, i)) + " x " + HxUtf8FromU16(Text(*r, second, i)); };
  std::map<std::string, int> gotParts;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(*r, i)) ++gotParts[keyOf(i)];
  PieceJudgement j = JudgePieces(g, *r, keyOf);
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  std::vector<std::string> counts;
  for (const auto& [key, n] : wantParts)
    if (gotParts[key] != n) counts.push_back(key + ": " + std::to_string(gotParts[key]) + " pieces, GEOS " + std::to_string(n));
  EXPECT_EQ(counts, std::vector<std::string>{});
  int total = 0, wantTotal = 0;
  for (const auto& [key, n] : gotParts) total += n;
  for (const auto& [key, n] : wantParts) wantTotal += n;
  EXPECT_EQ(total, wantTotal);
  std::printf("%d pieces (GEOS %d), area %.6f\n", total, wantTotal, j.pieceArea);
  FreeJudgement(g, j);
  FreeAll(g, want);
}

}  // namespace pair_intersect_test

// South America at 1:50m, a few seconds under the sanitizers.
TEST(IntersectPolygons, CountriesAt50mWithTenDegreeCellsGiveGeosPiecesPairByPair) {
  pair_intersect_test::CheckWorldPairsWithCells("world/countries-50m.json", _FRECT(-92, -56, -34, 13));
}

// Sweden's largest polygon at 1:10m (world-atlas 2.0.2), invalid where its
// coast runs on along one meridian and back over itself twice: the repair
// at the entry keeps the whole polygon (the spikes' runs are no faces), and
// its pieces in the cells are GEOS's on the polygon made valid.
TEST(IntersectPolygons, RepairedSpikesOfARealCoastKeepTheWholePolygon) {
  pair_intersect_test::CheckWorldPairsWithCells("layer/geo/repair-spikes-sweden-10m.geojson",
                                                _FRECT(-1e9, -1e9, 1e9, 1e9));
}

// The Balkans at 1:10m (world-atlas 2.0.2, tests/data/world/balkans-10m.json:
// eleven countries, each with its own copy of every border it shares). The
// region keeps to the countries alone: the package's land object and the
// countries across the antimeridian (Fiji, Russia) are left out, since
// their rings are not simple polygons in the plane.
TEST(IntersectPolygons, CountriesAt10mInTheBalkansWithTenDegreeCellsGiveGeosPiecesPairByPair) {
  pair_intersect_test::CheckWorldPairsWithCells("world/balkans-10m.json", _FRECT(-1e9, -1e9, 1e9, 1e9));
}

// Afghanistan at 1:10m written as GDAL writes RFC 7946 GeoJSON, to seven
// decimals (tests/data/world/afghanistan-10m-7-decimals.json): the even steps
// of its straight borders lie up to 5e-8 degrees off their lines, and each
// such corner stays in the pieces, as GEOS keeps it.
TEST(IntersectPolygons, CornersOfCoordinatesWrittenToSevenDecimalsStayInThePieces) {
  pair_intersect_test::CheckWorldPairsWithCells("world/afghanistan-10m-7-decimals.json", _FRECT(-1e9, -1e9, 1e9, 1e9));
}

// The whole world at 1:10m read from GeoJSON (each country with its own copy
// of every border it shares), when KVT_WORLD_10M_GEOJSON names the countries
// of world-atlas 2.0.2 converted to GeoJSON (`ogr2ogr -f GeoJSON -select name
// out.json countries-10m.json countries`): minutes under the sanitizers.
TEST(IntersectPolygons, WholeWorldAt10mFromGeoJsonWithTenDegreeCellsGivesGeosPiecesPairByPair) {
  const char* path = std::getenv("KVT_WORLD_10M_GEOJSON");
  if (!path || !*path) {
    std::printf("the whole world at 1:10m from GeoJSON is intersected with KVT_WORLD_10M_GEOJSON naming it\n");
    return;
  }
  // The countries across the antimeridian (Fiji, Russia) are left out below 180 W.
  pair_intersect_test::CheckWorldPairsWithCells(path, _FRECT(-180, -90, 180, 90));
}

// A polygon with a hole lying in a cell of a grid (a polygon that is its own
// box), in either layer: the pair meets in the polygon itself, its hole an
// excluded child, with GEOS's area and both rows.
TEST(IntersectPolygons, PolygonInsideABoxCellIsThePieceWithItsHoleAsGeos) {
  const std::vector<_FPOINT> hole = SquareRing(4, 4, 2);
  for (const bool cellFirst : {false, true}) {
    SCOPED_TRACE(cellFirst);
    KvtLayer holed, cell;
    Square(holed, 2, 2, 6, u"holed", &hole);
    Square(cell, 0, 0, 10, u"cell");
    std::unique_ptr<KvtLayer> r(
        cellFirst ? IntersectPolygons(&cell, 0, &holed, 0, 0, nullptr) : IntersectPolygons(&holed, 0, &cell, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    LayerGeosKit g;
    GEOSGeometry* ga = pair_intersect_test::GeosOf(g, {SquareRing(2, 2, 6), hole});
    GEOSGeometry* gb = g.Polygon(SquareRing(0, 0, 10));
    GEOSGeometry* both = GEOSIntersection_r(g.h, ga, gb);
    double want = 0;
    GEOSArea_r(g.h, both, &want);
    const pair_intersect_test::PieceCount c = pair_intersect_test::CountPieces(*r);
    EXPECT_EQ(c.covered, GEOSGetNumGeometries_r(g.h, both));
    EXPECT_EQ(c.excluded, 1);
    EXPECT_NEAR(c.area, want, 1e-9 * want);
    EXPECT_EQ(Text(*r, 0, c.last), cellFirst ? u"cell" : u"holed");
    EXPECT_EQ(Text(*r, 1, c.last), cellFirst ? u"holed" : u"cell");
    for (GEOSGeometry* geom : {ga, gb, both}) GEOSGeom_destroy_r(g.h, geom);
  }
}

namespace pair_intersect_test {

// The result of one pair (null when nothing came out) against GEOS's
// intersection of the two polygons, ga and gb: valid pieces, as many as
// GEOS's parts, named by `key`, with GEOS's area by the symmetric difference.
void ExpectPairIsGeos(LayerGeosKit& g, KvtLayer* r, GEOSGeometry* ga, GEOSGeometry* gb, const std::string& key) {
  GEOSGeometry* both = GEOSIntersection_r(g.h, ga, gb);
  std::map<std::string, GEOSGeometry*> want;
  const int parts = PolygonParts(g, both, 0);
  if (parts > 0) want[key] = both;
  if (!r) {
    EXPECT_EQ(parts, 0);
  } else {
    PieceJudgement j = JudgePieces(g, *r, [&](int i) { return PairKey(*r, i, 1); });
    EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
    EXPECT_EQ(j.pieces, parts);
    EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
    FreeJudgement(g, j);
  }
  for (GEOSGeometry* geom : {ga, gb, both}) GEOSGeom_destroy_r(g.h, geom);
}

}  // namespace pair_intersect_test

// A polygon crossing a cell of a grid (a polygon that is its own box), in
// either layer: the pieces the two share, judged by GEOS (valid, as many
// parts, the same area by their symmetric difference) with both rows.
TEST(IntersectPolygons, PolygonCrossingABoxCellGivesGeosPieces) {
  using namespace pair_intersect_test;
  struct Case {
    const char* name;
    std::vector<std::vector<_FPOINT>> rings;  // shell, then holes
    double x, y, side;  // the cell
  };
  const std::vector<_FPOINT> u{{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}, {0, 0}};
  const std::vector<_FPOINT> touching{{0, 5}, {3, 4}, {3, 6}, {0, 5}};
  const Case cases[] = {
      {"arms of a U leaving and entering the cell", {u}, -1, 3, 8},
      {"a hole across the cell's edge", {SquareRing(0, 0, 10), SquareRing(4, 4, 2)}, 5, -5, 20},
      {"a hole inside, the shell across", {SquareRing(0, 0, 10), SquareRing(2, 2, 2)}, -5, -5, 12},
      {"a hole touching the shell, cut", {SquareRing(0, 0, 10), touching}, -6, 1, 8},
      {"a shell along the cell's side only", {SquareRing(0, 0, 10)}, 10, -5, 20},
  };
  for (const Case& c : cases)
    for (const bool cellFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (cellFirst ? ", the cell first" : ""));
      KvtLayer holed, cell;
      LayerBuilder b(holed);
      const int outer = b.Pol({b.Arc(c.rings[0])});
      for (size_t h = 1; h < c.rings.size(); ++h) holed.GetPol(b.Pol({b.Arc(c.rings[h])}, outer))->Flag |= ELEM_EXCLUDED;
      AddEditField(holed.GetDb(KIND_POL), 0, u"name");
      holed.GetDb(KIND_POL)->SetText(0, outer, u"polygon");
      Square(cell, c.x, c.y, c.side, u"cell");
      std::unique_ptr<KvtLayer> r(cellFirst ? IntersectPolygons(&cell, 0, &holed, 0, 0, nullptr)
                                            : IntersectPolygons(&holed, 0, &cell, 0, 0, nullptr));
      LayerGeosKit g;
      ExpectPairIsGeos(g, r.get(), GeosOf(g, c.rings), g.Polygon(SquareRing(c.x, c.y, c.side)),
                       cellFirst ? "cell x polygon" : "polygon x cell");
    }
}

// Two polygons without holes that share stretches of their outlines: one
// inside the other (a county in its state), neighbours along a border or
// at a corner, and a polygon whose corners all lie on the other's outline
// while a side runs outside it (the other concave there). Judged by GEOS
// in either order of the layers.
TEST(IntersectPolygons, PolygonsSharingBordersGiveGeosPieces) {
  using namespace pair_intersect_test;
  struct Case {
    const char* name;
    std::vector<_FPOINT> a, b;
  };
  const std::vector<_FPOINT> state{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const std::vector<_FPOINT> notch{{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}, {0, 0}};
  const Case cases[] = {
      {"a county inside along two sides", {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}, state},
      {"a county inside along one side, a corner on it", {{10, 2}, {10, 6}, {7, 5}, {10, 2}}, state},
      {"a county inside touching at a vertex", {{5, 0}, {8, 3}, {5, 6}, {2, 3}, {5, 0}}, state},
      {"neighbours along a border", {{10, 2}, {14, 2}, {14, 8}, {10, 8}, {10, 2}}, state},
      {"neighbours along a border with a vertex inside its side", {{10, 0}, {14, 0}, {14, 10}, {10, 10}, {10, 5}, {10, 0}},
       state},
      {"neighbours at a corner", {{10, 10}, {12, 10}, {12, 12}, {10, 12}, {10, 10}}, state},
      {"corners on the outline, a side outside", {{0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}, notch},
      {"a triangle under the notch", {{0, 10}, {5, 4}, {10, 10}, {0, 10}}, notch},
      {"equal rings", state, state},
  };
  for (const Case& c : cases)
    for (const bool swap : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swap ? ", swapped" : ""));
      const std::vector<_FPOINT>& ringA = swap ? c.b : c.a;
      const std::vector<_FPOINT>& ringB = swap ? c.a : c.b;
      KvtLayer A, B;
      for (auto [L, ring, name] : {std::tuple{&A, &ringA, u"first"}, std::tuple{&B, &ringB, u"second"}}) {
        LayerBuilder b(*L);
        const int pol = b.Pol({b.Arc(*ring)});
        AddEditField(L->GetDb(KIND_POL), 0, u"name");
        L->GetDb(KIND_POL)->SetText(0, pol, name);
      }
      std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
      LayerGeosKit g;
      ExpectPairIsGeos(g, r.get(), g.Polygon(ringA), g.Polygon(ringB), "first x second");
    }
}
