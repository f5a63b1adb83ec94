// Whole-layer operations on small cases cut out of real country layers,
// judged by GEOS: the cut by a ring, the union and planarisation of
// made-valid parts, and the overlay of neighbours that each carry their own
// copy of the shared border.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/Union.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Topology.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"
#include "coord/ToolRunner.h"

namespace country_cases_test {

// The source polygons of the layer as GEOS polygons by the text of their
// field (parts of one name united).
std::map<std::string, GEOSGeometry*> GeosByField(LayerGeosKit& g, const KvtLayer& L, const char16_t* field) {
  PieceJudgement j = JudgePieces(g, L, [&](int i) { return HxUtf8FromU16(CountryField(L, field, i)); });
  return std::move(j.byKey);
}

void FreeAll(LayerGeosKit& g, std::map<std::string, GEOSGeometry*>& m) {
  for (auto& [k, geom] : m) GEOSGeom_destroy_r(g.h, geom);
  m.clear();
}

}  // namespace country_cases_test


// Three neighbours whose shared borders each carries its own copy, cut by a
// ring across all three: every country keeps its piece, none comes twice.
TEST(CountryCases, CutByRingKeepsEveryNeighbour) {
  LayerGeosKit g;
  auto L = ReadCountryLayer("layer/geo/clip-loses-libya.geojson");
  ASSERT_NE(L, nullptr);
  const std::vector<_FPOINT> ring = ReadRingFile("layer/geo/clip-ring.txt");
  ASSERT_GE(ring.size(), 4u);
  std::map<std::string, GEOSGeometry*> want = country_cases_test::GeosByField(g, *L, u"name");
  ASSERT_EQ(want.size(), 3u);
  GEOSGeometry* cutter = g.Polygon(ring);
  for (auto& [name, geom] : want) {
    GEOSGeometry* cut = GEOSIntersection_r(g.h, geom, cutter);
    GEOSGeom_destroy_r(g.h, geom);
    geom = cut;
  }
  GEOSGeom_destroy_r(g.h, cutter);
  std::unique_ptr<KvtLayer> out = CutByPolygon(*L, ring, 0, 0);
  ASSERT_NE(out, nullptr);
  PieceJudgement j = JudgePieces(g, *out, [&](int i) { return HxUtf8FromU16(CountryField(*out, u"name", i)); });
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * j.unionArea) << "pieces overlap";
  FreeJudgement(g, j);
  country_cases_test::FreeAll(g, want);
}

// Three made-valid parts of one country, one a triangle of sides near 1e-13
// degrees touching another part at a vertex: union and planarisation go
// through, and the union covers what GEOS's union covers.
TEST(CountryCases, UnionAndPlanarisationOfMicroPartsGoThrough) {
  LayerGeosKit g;
  auto L = ReadCountryLayer("layer/geo/planarise-crash-canada-3-parts.geojson");
  ASSERT_NE(L, nullptr);
  GEOSGeometry* want = GeosUnionOfLayer(g, *L);
  const double area = GeosAreaOf(g, want);
  ASSERT_GT(area, 0);
  for (int options : {0, 1}) {
    SCOPED_TRACE(options);
    std::unique_ptr<KvtLayer> u(UnionLayerPolygons(*L, options, nullptr));
    ASSERT_NE(u, nullptr);
    PieceJudgement j = JudgePieces(g, *u, [](int) { return std::string("all"); });
    EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
    ASSERT_EQ(j.byKey.size(), 1u);
    EXPECT_LT(GeosSymDiffArea(g, j.byKey["all"], want), 1e-9 * area);
    FreeJudgement(g, j);
  }
  for (int parts : {1, 2}) {
    SCOPED_TRACE(parts);
    std::unique_ptr<KvtLayer> copy(L->Dup(KvtLayer::kDupWhole));
    ASSERT_NE(copy, nullptr);
    KvtLayer* planar = parts == 1 ? AutoCross(copy.get(), 0, 0, nullptr, nullptr)
                                  : AutoCrossInParts(copy.get(), parts, 0, nullptr);
    KvtLayer& r = planar ? *planar : *copy;
    _POLBUILDSTAT st{};
    BuildPolygons(r, 0, 1, 1, &st, 0x40000001u, nullptr);
    PieceJudgement j = JudgePieces(g, r, [](int) { return std::string("all"); });
    EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
    if (j.byKey.count("all")) EXPECT_LT(GeosSymDiffArea(g, j.byKey["all"], want), 1e-9 * area);
    FreeJudgement(g, j);
    if (planar && planar != copy.get()) delete planar;
  }
  GEOSGeom_destroy_r(g.h, want);
}

// Two neighbours, each with its own copy of the shared border, overlaid
// with a cell over both: every piece is a valid polygon, each country x cell
// pair has its own pieces with GEOS's area, and the fields carry names.
TEST(CountryCases, OverlayOfNeighboursLabelsEveryPair) {
  LayerGeosKit g;
  auto countries = ReadCountryLayer("layer/geo/overlay-zambia-zimbabwe.geojson");
  auto cells = ReadCountryLayer("layer/geo/overlay-cell-c21_07.geojson");
  ASSERT_NE(countries, nullptr);
  ASSERT_NE(cells, nullptr);
  countries->SetTitle(u"countries");
  cells->SetTitle(u"cells");
  AttachStandInProject(*countries);
  AttachStandInProject(*cells);
  std::map<std::string, GEOSGeometry*> byCountry = country_cases_test::GeosByField(g, *countries, u"name");
  std::map<std::string, GEOSGeometry*> byCell = country_cases_test::GeosByField(g, *cells, u"cell");
  ASSERT_EQ(byCountry.size(), 2u);
  ASSERT_EQ(byCell.size(), 1u);
  std::map<std::string, GEOSGeometry*> want;
  for (auto& [country, cg] : byCountry)
    for (auto& [cell, kg] : byCell) {
      GEOSGeometry* both = GEOSIntersection_r(g.h, cg, kg);
      if (GeosAreaOf(g, both) > 0) want[country + " x " + cell] = both;
      else GEOSGeom_destroy_r(g.h, both);
    }
  ASSERT_EQ(want.size(), 2u);
  KvtLayer* pa = countries.get();
  KvtLayer* pb = cells.get();
  std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  KvtDb* t = r->GetDb(KIND_POL);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetFieldCount(), 3);
  std::set<std::u16string> names;
  for (int f = 0; f < 3; ++f) {
    const std::u16string name = t->GetField(f)->Name;
    EXPECT_FALSE(name.empty()) << f;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 3u);
  auto keyOf = [&](int i) -> std::string {
    const int flags = t->GetInt(2, i);
    if ((flags & 3) != 3) return "";
    const int a = t->GetInt(0, i), b = t->GetInt(1, i);
    return HxUtf8FromU16(CountryField(*countries, u"name", a)) + " x " + HxUtf8FromU16(CountryField(*cells, u"cell", b));
  };
  PieceJudgement j = JudgePieces(g, *r, keyOf);
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  FreeJudgement(g, j);
  PieceJudgement every = JudgePieces(g, *r, [](int) { return std::string("all"); });
  EXPECT_TRUE(every.invalid.empty()) << testing::PrintToString(every.invalid);
  EXPECT_NEAR(every.pieceArea, every.unionArea, 1e-9 * every.unionArea) << "pieces overlap";
  FreeJudgement(g, every);
  country_cases_test::FreeAll(g, want);
  country_cases_test::FreeAll(g, byCountry);
  country_cases_test::FreeAll(g, byCell);
}


// The countries of the world at 1:110m, as a GIS exports them to GeoJSON
// (each country's rings with their own copy of every shared border; the
// few parts GEOS finds invalid, cut at the antimeridian, left out): cut by
// the 40-sided ring each keeps GEOS's share, their union covers GEOS's
// union, and overlaid with 30-degree cells every country x cell pair has
// its pieces.
namespace country_cases_test {

std::unique_ptr<KvtLayer> World110m(LayerGeosKit& g) {
  auto topo = ReadCountryLayer("world/countries-110m.json");
  if (!topo) return nullptr;
  return ReadGeoJsonText(NamedPolygonsAsGeoJson(g, *topo), u"countries-110m.geojson");
}

std::string NameOf(const KvtLayer& L, int pol) { return HxUtf8FromU16(CountryField(L, u"name", pol)); }

// Where two countries of the data overlap (slivers of South Sudan with
// Ethiopia and the Central African Republic): a piece there carries one
// polygon of each layer, so the comparisons leave those slivers out.
GEOSGeometry* SharedByTwo(LayerGeosKit& g, const std::map<std::string, GEOSGeometry*>& byName) {
  std::vector<GEOSGeometry*> overlaps;
  for (auto a = byName.begin(); a != byName.end(); ++a)
    for (auto b = std::next(a); b != byName.end(); ++b)
      if (GEOSIntersects_r(g.h, a->second, b->second) == 1) {
        GEOSGeometry* both = GEOSIntersection_r(g.h, a->second, b->second);
        if (GeosAreaOf(g, both) > 0) overlaps.push_back(both);
        else if (both) GEOSGeom_destroy_r(g.h, both);
      }
  if (overlaps.size() > 4) {
    for (GEOSGeometry* x : overlaps) GEOSGeom_destroy_r(g.h, x);
    return nullptr;  // more than the few slivers the data is known for
  }
  GEOSGeometry* c = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, overlaps.data(),
                                                static_cast<unsigned>(overlaps.size()));
  GEOSGeometry* u = GEOSUnaryUnion_r(g.h, c);
  GEOSGeom_destroy_r(g.h, c);
  return u;
}

}  // namespace country_cases_test

TEST(CountryCases, WorldCutByRingKeepsEveryCountrysShare) {
  LayerGeosKit g;
  auto L = country_cases_test::World110m(g);
  ASSERT_NE(L, nullptr);
  const std::vector<_FPOINT> ring = ReadRingFile("layer/geo/clip-ring.txt");
  std::map<std::string, GEOSGeometry*> want = country_cases_test::GeosByField(g, *L, u"name");
  ASSERT_GT(want.size(), 150u);
  GEOSGeometry* cutter = g.Polygon(ring);
  for (auto it = want.begin(); it != want.end();) {
    GEOSGeometry* cut = GEOSIntersection_r(g.h, it->second, cutter);
    GEOSGeom_destroy_r(g.h, it->second);
    if (GeosAreaOf(g, cut) > 0) {
      it->second = cut;
      ++it;
    } else {
      if (cut) GEOSGeom_destroy_r(g.h, cut);
      it = want.erase(it);
    }
  }
  GEOSGeom_destroy_r(g.h, cutter);
  ASSERT_GT(want.size(), 20u);
  std::unique_ptr<KvtLayer> out = CutByPolygon(*L, ring, 0, 0);
  ASSERT_NE(out, nullptr);
  PieceJudgement j = JudgePieces(g, *out, [&](int i) { return country_cases_test::NameOf(*out, i); });
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * j.unionArea) << "pieces overlap";
  FreeJudgement(g, j);
  country_cases_test::FreeAll(g, want);
}

TEST(CountryCases, WorldUnionCoversWhatGeosUnites) {
  LayerGeosKit g;
  auto L = country_cases_test::World110m(g);
  ASSERT_NE(L, nullptr);
  GEOSGeometry* want = GeosUnionOfLayer(g, *L);
  ASSERT_NE(want, nullptr);
  const double area = GeosAreaOf(g, want);
  std::unique_ptr<KvtLayer> u(UnionLayerPolygons(*L, 0, nullptr));
  ASSERT_NE(u, nullptr);
  PieceJudgement j = JudgePieces(g, *u, [](int) { return std::string("all"); });
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  ASSERT_EQ(j.byKey.size(), 1u);
  ASSERT_NE(j.byKey["all"], nullptr) << "GEOS could not unite the pieces";
  EXPECT_LT(GeosSymDiffArea(g, j.byKey["all"], want), 1e-9 * area);
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * j.unionArea) << "pieces overlap";
  FreeJudgement(g, j);
  GEOSGeom_destroy_r(g.h, want);
}

TEST(CountryCases, WorldOverlayWithCellsLabelsEveryPair) {
  LayerGeosKit g;
  auto countries = country_cases_test::World110m(g);
  ASSERT_NE(countries, nullptr);
  const std::string cells = GridCellsAsGeoJson(30, "cell");
  std::unique_ptr<KvtLayer> grid = ReadGeoJsonText(cells, u"cells.geojson");
  ASSERT_NE(grid, nullptr);
  countries->SetTitle(u"countries");
  grid->SetTitle(u"cells");
  AttachStandInProject(*countries);
  AttachStandInProject(*grid);
  std::map<std::string, GEOSGeometry*> byCountry = country_cases_test::GeosByField(g, *countries, u"name");
  std::map<std::string, GEOSGeometry*> byCell = country_cases_test::GeosByField(g, *grid, u"cell");
  ASSERT_EQ(byCell.size(), 72u);
  std::map<std::string, GEOSGeometry*> want;
  for (auto& [country, cg] : byCountry)
    for (auto& [cell, kg] : byCell) {
      GEOSGeometry* both = GEOSIntersection_r(g.h, cg, kg);
      if (GeosAreaOf(g, both) > 0) want[country + " x " + cell] = both;
      else if (both) GEOSGeom_destroy_r(g.h, both);
    }
  KvtLayer* pa = countries.get();
  KvtLayer* pb = grid.get();
  std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  KvtDb* t = r->GetDb(KIND_POL);
  auto keyOf = [&](int i) -> std::string {
    if ((t->GetInt(2, i) & 3) != 3) return "";
    return country_cases_test::NameOf(*countries, t->GetInt(0, i)) + " x " +
           HxUtf8FromU16(CountryField(*grid, u"cell", t->GetInt(1, i)));
  };
  PieceJudgement j = JudgePieces(g, *r, keyOf);
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  // A few countries of the data overlap by slivers (South Sudan with
  // Ethiopia and the Central African Republic): a piece there carries one
  // polygon of each layer, so those slivers are left out of the comparison.
  GEOSGeometry* shared = country_cases_test::SharedByTwo(g, byCountry);
  ASSERT_NE(shared, nullptr);
  for (auto* m : {&want, &j.byKey})
    for (auto& [key, geom] : *m) {
      GEOSGeometry* rest = GEOSDifference_r(g.h, geom, shared);
      GEOSGeom_destroy_r(g.h, geom);
      geom = rest;
    }
  GEOSGeom_destroy_r(g.h, shared);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  FreeJudgement(g, j);
  country_cases_test::FreeAll(g, want);
  country_cases_test::FreeAll(g, byCountry);
  country_cases_test::FreeAll(g, byCell);
}

// Dissolved by the initials of their names, the countries give per initial
// what GEOS's union of those countries gives: the same area, polygon
// parts and holes, every part valid.
TEST(CountryCases, WorldDissolveKeepsEveryPartAndHole) {
  LayerGeosKit g;
  auto L = country_cases_test::World110m(g);
  ASSERT_NE(L, nullptr);
  KvtDb* t = L->GetDb(KIND_POL);
  const int initial = t->FindField(u"initial");
  ASSERT_GE(initial, 0);
  std::map<std::string, GEOSGeometry*> want = country_cases_test::GeosByField(g, *L, u"initial");
  std::map<std::string, GEOSGeometry*> byName = country_cases_test::GeosByField(g, *L, u"name");
  GEOSGeometry* shared = country_cases_test::SharedByTwo(g, byName);
  ASSERT_NE(shared, nullptr);
  const double sharedArea = GeosAreaOf(g, shared);
  GEOSGeom_destroy_r(g.h, shared);
  country_cases_test::FreeAll(g, byName);
  std::unique_ptr<KvtLayer> d(DissolveLayerByFields(*L, {initial}, {}, 0, nullptr));
  ASSERT_NE(d, nullptr);
  PieceJudgement j = JudgePieces(g, *d, [&](int i) { return HxUtf8FromU16(CountryField(*d, u"initial", i)); });
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  // Groups overlap only where their countries do.
  EXPECT_LE(j.pieceArea - j.unionArea, sharedArea + 1e-9 * j.unionArea) << "pieces overlap";
  // Parts and holes of each initial, ours against GEOS's.
  for (const auto& [key, geom] : want)
    if (j.byKey.count(key)) EXPECT_EQ(GeosPartsAndHoles(g, j.byKey[key]), GeosPartsAndHoles(g, geom)) << key;
  FreeJudgement(g, j);
  country_cases_test::FreeAll(g, want);
}

namespace country_cases_test {

// The countries of the GeoJSON file (at least `names` of them) overlaid
// with the 10-degree cells: every piece is valid, and each country x cell
// pair, and each cell's rest outside the countries, has GEOS's area and
// GEOS's number of pieces.
void CheckOverlayWithCells(std::unique_ptr<KvtLayer> countries, size_t names) {
  LayerGeosKit g;
  ASSERT_NE(countries, nullptr);
  std::unique_ptr<KvtLayer> grid = ReadGeoJsonText(GridCellsAsGeoJson(10, "cell"), u"cells.geojson");
  ASSERT_NE(grid, nullptr);
  countries->SetTitle(u"countries");
  grid->SetTitle(u"cells");
  AttachStandInProject(*countries);
  AttachStandInProject(*grid);
  // Each country's polygons, those GEOS finds invalid made valid (the
  // overlay repairs them as MakeValid does), united by name.
  std::map<std::string, std::vector<GEOSGeometry*>> polygons;
  std::vector<GEOSGeometry*> all;
  for (int i = 1; i <= countries->GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(*countries, i)) continue;
    GEOSGeometry* p = GeosOfPolygon(g, *countries, i);
    if (p && GEOSisValid_r(g.h, p) != 1) {
      GEOSGeometry* made = GEOSMakeValid_r(g.h, p);
      GEOSGeom_destroy_r(g.h, p);
      p = made;
    }
    if (!p) continue;
    polygons[NameOf(*countries, i)].push_back(p);
    all.push_back(GEOSGeom_clone_r(g.h, p));
  }
  auto unite = [&](std::vector<GEOSGeometry*>& list) {
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
    return u;
  };
  std::map<std::string, GEOSGeometry*> byCountry;
  for (auto& [name, list] : polygons) byCountry[name] = unite(list);
  std::map<std::string, GEOSGeometry*> byCell = GeosByField(g, *grid, u"cell");
  ASSERT_GE(byCountry.size(), names);
  // GEOS's pieces: each country x cell, and each cell less the countries.
  // A part narrower than the frame's 1e-9 degrees is a line there.
  auto parts = [&](const GEOSGeometry* geom) {
    int n = 0;
    for (int k = 0; geom && k < GEOSGetNumGeometries_r(g.h, geom); ++k) {
      const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, geom, k);
      double length = 0;
      if (GEOSGeomTypeId_r(g.h, part) == GEOS_POLYGON && GEOSLength_r(g.h, part, &length) &&
          2 * GeosAreaOf(g, part) > 1e-9 * length)
        ++n;
    }
    return n;
  };
  std::map<std::string, GEOSGeometry*> want;
  std::map<std::string, int> wantParts;
  GEOSGeometry* land = unite(all);
  ASSERT_NE(land, nullptr);
  for (auto& [cell, kg] : byCell) {
    for (auto& [country, cg] : byCountry) {
      GEOSGeometry* both = GEOSIntersection_r(g.h, cg, kg);
      if (parts(both) > 0) {
        wantParts[country + " x " + cell] = parts(both);
        want[country + " x " + cell] = both;
      } else if (both) {
        GEOSGeom_destroy_r(g.h, both);
      }
    }
    GEOSGeometry* rest = GEOSDifference_r(g.h, kg, land);
    if (parts(rest) > 0) {
      wantParts["- x " + cell] = parts(rest);
      want["- x " + cell] = rest;
    } else if (rest) {
      GEOSGeom_destroy_r(g.h, rest);
    }
  }
  GEOSGeom_destroy_r(g.h, land);
  KvtLayer* pa = countries.get();
  KvtLayer* pb = grid.get();
  std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  KvtDb* t = r->GetDb(KIND_POL);
  auto keyOf = [&](int i) -> std::string {
    const int flags = t->GetInt(2, i);
    return ((flags & 1) ? NameOf(*countries, t->GetInt(0, i)) : std::string("-")) + " x " +
           ((flags & 2) ? HxUtf8FromU16(CountryField(*grid, u"cell", t->GetInt(1, i))) : std::string("-"));
  };
  std::map<std::string, int> gotParts;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(*r, i)) ++gotParts[keyOf(i)];
  PieceJudgement j = JudgePieces(g, *r, keyOf);
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  std::vector<std::string> counts;
  for (const auto& [key, n] : wantParts)
    if (gotParts[key] != n) counts.push_back(key + ": " + std::to_string(gotParts[key]) + " pieces, GEOS " + std::to_string(n));
  for (const auto& [key, n] : gotParts)
    if (!wantParts.count(key)) counts.push_back(key + ": " + std::to_string(n) + " pieces, GEOS none");
  EXPECT_EQ(counts, std::vector<std::string>{});
  FreeJudgement(g, j);
  FreeAll(g, want);
  FreeAll(g, byCountry);
  FreeAll(g, byCell);
}

void CheckOverlayWithCells(const std::string& file, size_t names) {
  CheckOverlayWithCells(ReadCountryLayer(file), names);
}

}  // namespace country_cases_test

// The Balkans at 1:10m (world-atlas 2.0.2, each country with its own copy of
// every border it shares; the package's land object and the countries
// across the antimeridian left out, their rings not being simple polygons in
// the plane) overlaid with the 10-degree cells: every piece is valid, and
// each country x cell pair, and each cell's rest outside the countries, has
// GEOS's area and GEOS's number of pieces.
TEST(CountryCases, Countries10mInTheBalkansOverlaidWithCellsAsGeosCutsThem) {
  country_cases_test::CheckOverlayWithCells("world/balkans-10m.json", 10);
}

// The Maldives at 1:10m (world-atlas 2.0.2), whose rings touch themselves in
// loops narrower than a unit in the last place: those give no piece, and
// every piece the overlay gives is named by a country or a cell.
TEST(CountryCases, SliversOfTheMaldivesAt10mGiveNoUnnamedPiece) {
  country_cases_test::CheckOverlayWithCells("layer/geo/overlay-slivers-maldives-10m.geojson", 1);
}

namespace country_cases_test {

// The reasons GEOS gives for the invalid polygons of a geometry, without
// where ("Self-intersection"), sorted; a polygon whose outer ring encloses
// no area is read as its holes, each a polygon of its own.
std::vector<std::string> InvalidReasons(LayerGeosKit& g, const std::vector<GEOSGeometry*>& polygons) {
  std::vector<std::string> out;
  for (const GEOSGeometry* p : polygons) {
    const std::string why = GeosInvalidReason(g, p);
    if (!why.empty()) out.push_back(why.substr(0, why.find('[')));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<GEOSGeometry*> PolygonsAsRead(LayerGeosKit& g, const GEOSGeometry* read) {
  std::vector<GEOSGeometry*> out;
  for (int k = 0; k < GEOSGetNumGeometries_r(g.h, read); ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, read, k);
    GEOSGeometry* shell = GEOSGeom_clone_r(g.h, GEOSGetExteriorRing_r(g.h, part));
    GEOSGeometry* asPolygon = GEOSGeom_createPolygon_r(g.h, shell, nullptr, 0);
    const bool noArea = GeosAreaOf(g, asPolygon) == 0;
    GEOSGeom_destroy_r(g.h, asPolygon);
    if (!noArea) {
      out.push_back(GEOSGeom_clone_r(g.h, part));
      continue;
    }
    for (int r = 0; r < GEOSGetNumInteriorRings_r(g.h, part); ++r)
      out.push_back(GEOSGeom_createPolygon_r(g.h, GEOSGeom_clone_r(g.h, GEOSGetInteriorRingN_r(g.h, part, r)), nullptr, 0));
  }
  return out;
}

}  // namespace country_cases_test

// Antarctica at 1:50m as world-atlas 2.0.2 holds it: its mainland a line
// run out and back along 89.999 degrees south, with the coast as its hole
// (at 1:10m and 1:110m the coast is the outer ring). Converted from the
// TopoJSON, the coast is a polygon of Antarctica's own and no polygon lies
// under another; the polygons are invalid by GEOS only where OGR's reading
// of the same feature is (the package's coast closes with a straight step
// along 84.3 degrees south that crosses it, at every scale), and made valid
// they have the area GEOS gives that reading made valid. Overlaid with the
// 10-degree cells, each cell's pieces are GEOS's in number and area.
TEST(CountryCases, Antarctica50mFromTopoJsonHasGeosAreaAndOverlaysAsGeosCutsIt) {
  const std::string file = CountryDataPath("world/countries-50m.json");
  auto layer = std::make_unique<KvtLayer>();
  TopoJsonPick pick;
  pick.names = {"Antarctica"};
  std::string error;
  ASSERT_TRUE(TopoJsonToLayer(CountryReadText(file), "countries", *layer, nullptr, &error, pick)) << error;

  LayerGeosKit g;
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  bool ok = false;
  const std::string csv = RunTool({"ogr2ogr", "-f", "CSV", "/vsistdout/", "-select", "name", "-where",
                                   "name = 'Antarctica'", "-lco", "GEOMETRY=AS_WKT", file, "countries"},
                                  "", ok);
  ASSERT_TRUE(ok) << csv;
  const size_t open = csv.find('"'), close = csv.find('"', open + 1);
  ASSERT_NE(close, std::string::npos) << csv.substr(0, 200);
  GEOSWKTReader* wkt = GEOSWKTReader_create_r(g.h);
  GEOSGeometry* read = GEOSWKTReader_read_r(g.h, wkt, csv.substr(open + 1, close - open - 1).c_str());
  GEOSWKTReader_destroy_r(g.h, wkt);
  ASSERT_NE(read, nullptr);
  GEOSGeometry* want = GEOSMakeValid_r(g.h, read);
  std::vector<GEOSGeometry*> asRead = country_cases_test::PolygonsAsRead(g, read);

  std::vector<GEOSGeometry*> ours, oursValid;
  std::vector<std::string> nesting;
  for (int i = 1; i <= layer->GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(*layer, i)) continue;
    const int parent = layer->GetPol(i)->PAR;
    if (parent > 0 && LiveCoveredPolygon(*layer, parent))
      nesting.push_back("#" + std::to_string(i) + " under #" + std::to_string(parent));
    EXPECT_EQ(country_cases_test::NameOf(*layer, i), "Antarctica") << "#" << i;
    GEOSGeometry* p = GeosOfPolygon(g, *layer, i);
    ASSERT_NE(p, nullptr) << "#" << i;
    ours.push_back(p);
    oursValid.push_back(GEOSisValid_r(g.h, p) == 1 ? GEOSGeom_clone_r(g.h, p) : GEOSMakeValid_r(g.h, p));
  }
  EXPECT_EQ(nesting, std::vector<std::string>{});
  // The line enclosing nothing is left out with its arc: every arc bounds a polygon.
  for (int a = 1; a <= layer->GetTableCount(KIND_ARC); ++a)
    EXPECT_TRUE(layer->GetArc(a)->RA > 0 || layer->GetArc(a)->LA > 0) << "arc " << a;
  EXPECT_EQ(ours.size(), asRead.size());
  EXPECT_EQ(country_cases_test::InvalidReasons(g, ours), country_cases_test::InvalidReasons(g, asRead));
  GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, oursValid.data(),
                                                  static_cast<unsigned>(oursValid.size()));
  GEOSGeometry* united = GEOSUnaryUnion_r(g.h, all);
  const double area = GeosAreaOf(g, want);
  EXPECT_GT(area, 4000);
  EXPECT_NEAR(GeosAreaOf(g, united), area, 1e-9 * area);
  EXPECT_LE(GeosSymDiffArea(g, united, want), 1e-9 * area);
  for (GEOSGeometry* p : ours) GEOSGeom_destroy_r(g.h, p);
  for (GEOSGeometry* p : asRead) GEOSGeom_destroy_r(g.h, p);
  for (GEOSGeometry* geom : {all, united, want, read}) GEOSGeom_destroy_r(g.h, geom);

  country_cases_test::CheckOverlayWithCells(std::move(layer), 1);
}
