// Pairwise intersection of two polygon layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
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

TEST(IntersectPolygons, HoleOfTheFirstInsideTheSecondBecomesAnExcludedChild) {
  KvtLayer A, B;
  const std::vector<_FPOINT> hole = SquareRing(4, 4, 2);
  Square(A, 0, 0, 10, u"ring", &hole);
  Square(B, 3, 3, 4, u"patch");
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  int covered = 0, excluded = 0;
  double area = 0;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
    const _POL* p = r->GetPol(i);
    if (!p) continue;
    if (p->Flag & ELEM_EXCLUDED) {
      ++excluded;
      EXPECT_GT(p->PAR, 0);
    } else {
      ++covered;
      area += std::fabs(GetPolPlaneArea(*r, i, 1, 0));
    }
  }
  EXPECT_EQ(covered, 1);
  EXPECT_EQ(excluded, 1);
  EXPECT_NEAR(area, 12, 1e-9);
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
  std::string cells = R"({"type":"FeatureCollection","features":[)";
  for (int x = -180; x < 180; x += 30)
    for (int y = -90; y < 90; y += 30) {
      const std::string x0 = std::to_string(x), y0 = std::to_string(y), x1 = std::to_string(x + 30),
                        y1 = std::to_string(y + 30);
      if (cells.back() == '}') cells += ",";
      cells += R"({"type":"Feature","properties":{"name":")" + x0 + "_" + y0 +
               R"("},"geometry":{"type":"Polygon","coordinates":[[[)" + x0 + "," + y0 + "],[" + x1 + "," + y0 +
               "],[" + x1 + "," + y1 + "],[" + x0 + "," + y1 + "],[" + x0 + "," + y0 + "]]]}}";
    }
  cells += "]}";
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
