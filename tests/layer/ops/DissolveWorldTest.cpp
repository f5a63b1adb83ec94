// The countries of the world dissolved by region, judged by GEOS: per
// region the parts and holes of the dissolved layer, counted polygon by
// polygon, are those of GEOS's union of the region's countries, every part
// is valid and covers what GEOS's union covers. Europe and Africa at 1:50m
// (world-atlas, in the test data) run in every build; the whole world at
// 1:50m and 1:10m when KVT_WORLD_10M names countries-10m.json of the package.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Rings.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"

namespace dissolve_world_test {

// The named, valid polygons of the TopoJSON as a GIS exports them, with a
// field "region": the 60 x 90 degree cell holding the centre of the box of
// the country's largest part ("Dn" from 60 degrees west to the meridian and
// north of the equator, and so on), so that a region gathers whole
// countries. Only the countries of the regions listed are kept (all with
// an empty list).
std::unique_ptr<KvtLayer> CountriesByRegion(LayerGeosKit& g, const std::string& topoJson,
                                            const std::set<std::string>& regions) {
  // A path from the root, or one under the test data folder.
  std::unique_ptr<KvtLayer> topo;
  if (!topoJson.empty() && topoJson.front() == '/') {
    topo = ReadGeoJsonText(CountryReadText(topoJson), u"countries.json");
  } else {
    topo = ReadCountryLayer(topoJson);
  }
  if (!topo) return nullptr;
  KvtDb* names = topo->GetDb(KIND_POL);
  const int name = names ? names->FindField(u"name") : -1;
  if (name < 0) return nullptr;
  std::map<std::u16string, std::pair<double, _FRECT>> largest;
  for (int i = 1; i <= topo->GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(*topo, i)) continue;
    const _POL* p = topo->GetPol(i);
    const double area = (p->Box.x2 - p->Box.x1) * (p->Box.y2 - p->Box.y1);
    auto& best = largest[names->GetTextString(name, i)];
    if (area >= best.first) best = {area, p->Box};
  }
  std::map<std::u16string, std::string> regionOf;
  for (const auto& [country, best] : largest) {
    const _FRECT& b = best.second;
    const int cx = static_cast<int>(std::floor(((b.x1 + b.x2) / 2 + 180) / 60));
    regionOf[country] = std::string(1, static_cast<char>('A' + cx)) + ((b.y1 + b.y2) / 2 < 0 ? "s" : "n");
  }
  // The export leaves out polygons without a name.
  for (int i = 1; i <= topo->GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(*topo, i) && !regions.empty() && !regions.count(regionOf[names->GetTextString(name, i)]))
      names->SetText(name, i, u"");
  auto L = ReadGeoJsonText(NamedPolygonsAsGeoJson(g, *topo), u"countries.geojson");
  if (!L) return nullptr;
  KvtDb* t = L->GetDb(KIND_POL);
  t->AddFieldNamed(kFtString, u"region", 0, 8);
  const int region = t->FindField(u"region");
  const int named = t->FindField(u"name");
  for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(*L, i)) t->SetText(region, i, HxU16FromUtf8(regionOf[t->GetTextString(named, i)]).c_str());
  return L;
}

// The parts and holes of each key, counted over the dissolved layer's own polygons.
std::map<std::string, std::pair<int, int>> LayerCounts(const KvtLayer& L, const char16_t* field) {
  std::map<std::string, std::pair<int, int>> out;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(L, i)) continue;
    auto& c = out[HxUtf8FromU16(CountryField(L, field, i))];
    ++c.first;
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(L, i, holes, 0);
    c.second += static_cast<int>(holes.size());
  }
  return out;
}

// GEOS's union of the polygons of each key, snap-rounded to a grid of the
// given size (GEOSUnaryUnionPrec).
std::map<std::string, GEOSGeometry*> UnionsOnGrid(LayerGeosKit& g, const KvtLayer& L, const char16_t* field,
                                                  double grid) {
  std::map<std::string, std::vector<GEOSGeometry*>> parts;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(L, i)) continue;
    if (GEOSGeometry* p = GeosOfPolygon(g, L, i)) parts[HxUtf8FromU16(CountryField(L, field, i))].push_back(p);
  }
  std::map<std::string, GEOSGeometry*> out;
  for (auto& [key, list] : parts) {
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    out[key] = GEOSUnaryUnionPrec_r(g.h, c, grid);
    GEOSGeom_destroy_r(g.h, c);
  }
  return out;
}

void CheckDissolveByRegion(const std::string& topoJson, const std::set<std::string>& regions) {
  const char16_t* field = u"region";
  LayerGeosKit g;
  auto L = CountriesByRegion(g, topoJson, regions);
  ASSERT_NE(L, nullptr) << topoJson;
  const int region = L->GetDb(KIND_POL)->FindField(field);
  std::map<std::string, GEOSGeometry*> want =
      JudgePieces(g, *L, [&](int i) { return HxUtf8FromU16(CountryField(*L, field, i)); }).byKey;
  std::unique_ptr<KvtLayer> d(DissolveLayerByFields(*L, {region}, {}, 0, nullptr));
  ASSERT_NE(d, nullptr);
  PieceJudgement j = JudgePieces(g, *d, [&](int i) { return HxUtf8FromU16(CountryField(*d, field, i)); });
  EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
  // Parts and holes per region: GEOS's answer in floating precision, or
  // snap-rounded to a grid of 2^-40 degrees. The two differ only where the
  // doubles cannot resolve the data (at 1:10m a triangle of the Maldives
  // whose corners are collinear on the TopoJSON grid keeps an area of
  // 2.6e-17 in doubles, and an islet of Japan whose tip lies on Hokkaido's
  // coast on that grid reaches 7e-15 degrees into it).
  const auto ours = LayerCounts(*d, field);
  std::map<std::string, GEOSGeometry*> snapped = UnionsOnGrid(g, *L, field, std::ldexp(1.0, -40));
  for (const auto& [key, geom] : want) {
    const auto it = ours.find(key);
    const std::string have = it == ours.end() ? "none" : std::to_string(it->second.first) + " parts, " +
                                                             std::to_string(it->second.second) + " holes";
    const std::string exact = GeosPartsAndHoles(g, geom), onGrid = GeosPartsAndHoles(g, snapped[key]);
    EXPECT_TRUE(have == exact || have == onGrid) << key << ": " << have << ", GEOS " << exact << " (on the grid "
                                                 << onGrid << ")";
  }
  FreeJudgement(g, j);
  for (auto* m : {&want, &snapped})
    for (auto& [k, geom] : *m) GEOSGeom_destroy_r(g.h, geom);
}

}  // namespace dissolve_world_test

// Europe, Africa and western Asia at 1:50m: 104 countries, the enclaves
// of Italy and South Africa among them.
TEST(DissolveWorld, Countries50mAroundEuropeAndAfricaAsGeosUnitesThem) {
  dissolve_world_test::CheckDissolveByRegion("world/countries-50m.json", {"Dn", "Ds"});
}

// The whole world at 1:50m and at 1:10m: some minutes under the sanitizers.
TEST(DissolveWorld, WholeWorldAt50mAnd10mAsGeosUnitesThem) {
  const char* path = std::getenv("KVT_WORLD_10M");
  if (!path || !*path) {
    std::printf("the whole world at 1:50m and 1:10m is dissolved with KVT_WORLD_10M naming countries-10m.json of "
                "world-atlas 2.0.2\n");
    return;
  }
  {
    SCOPED_TRACE("1:50m");
    dissolve_world_test::CheckDissolveByRegion("world/countries-50m.json", {});
  }
  SCOPED_TRACE("1:10m");
  dissolve_world_test::CheckDissolveByRegion(path, {});
}

// Polygons of one group that overlap without sharing a vertex (an
// outline crossing the other's): one part, with the hole the two enclose.
TEST(DissolveOverlaps, CrossingOutlinesBecomeOnePartWithTheirHole) {
  struct Case {
    const char* name;
    std::string a, b;
    int holes;
  };
  const Case cases[] = {
      {"squares", "[0,0],[10,0],[10,10],[0,10],[0,0]", "[5,5],[15,5],[15,15],[5,15],[5,5]", 0},
      {"two Ls round a hole", "[0,0],[30,0],[30,10],[10,10],[10,30],[0,30],[0,0]",
       "[32,2],[32,32],[2,32],[2,22],[22,22],[22,2],[32,2]", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerGeosKit g;
    const std::string text = std::string(R"({"type":"FeatureCollection","features":[)") +
                             R"({"type":"Feature","properties":{"k":"x"},"geometry":{"type":"Polygon","coordinates":[[)" +
                             c.a + R"(]]}},{"type":"Feature","properties":{"k":"x"},"geometry":{"type":"Polygon",)" +
                             R"("coordinates":[[)" + c.b + "]]}}]}";
    auto L = ReadGeoJsonText(text, u"overlap.geojson");
    ASSERT_NE(L, nullptr);
    GEOSGeometry* want = GeosUnionOfLayer(g, *L);
    std::unique_ptr<KvtLayer> d(DissolveLayerByFields(*L, {L->GetDb(KIND_POL)->FindField(u"k")}, {}, 0, nullptr));
    ASSERT_NE(d, nullptr);
    const auto counts = dissolve_world_test::LayerCounts(*d, u"k");
    ASSERT_EQ(counts.count("x"), 1u);
    EXPECT_EQ(counts.at("x"), std::make_pair(1, c.holes));
    EXPECT_EQ(GeosPartsAndHoles(g, want), "1 parts, " + std::to_string(c.holes) + " holes");
    PieceJudgement j = JudgePieces(g, *d, [](int) { return std::string("x"); });
    EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
    ASSERT_EQ(j.byKey.count("x"), 1u);
    EXPECT_LT(GeosSymDiffArea(g, j.byKey["x"], want), 1e-9 * GeosAreaOf(g, want));
    FreeJudgement(g, j);
    GEOSGeom_destroy_r(g.h, want);
  }
}

// The world-atlas countries at 1:110m read straight from their topology:
// parts invalid by GEOS (repaired at the entry into pieces of one name that
// touch at points), unnamed faces over the countries (one group of their
// own) and a layer epsilon of the topology's grid, which the repaired
// pieces leave. Dissolved by name, every name's polygons are valid and
// have the parts, holes and area of GEOS's union of that name's repaired
// polygons; the countries under an unnamed face keep their area.
TEST(DissolveWorld, RawTopology110mByNameAsGeosUnitesIt) {
  LayerGeosKit g;
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  std::unique_ptr<KvtLayer> repaired = CopyWithInvalidPolygonsRepaired(nullptr, *world);
  ASSERT_NE(repaired, nullptr);
  KvtDb* t = world->GetDb(KIND_POL);
  std::unique_ptr<KvtLayer> d(DissolveLayerByFields(*world, {t->FindField(u"name")}, {}, 0, nullptr));
  ASSERT_NE(d, nullptr);
  // Name: the GEOS polygons of the input (repaired) and of the result.
  auto byName = [&](const KvtLayer& L, std::map<std::u16string, std::vector<GEOSGeometry*>>& out) {
    for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
      if (LiveCoveredPolygon(L, i))
        if (GEOSGeometry* p = GeosOfPolygon(g, L, i)) out[CountryField(L, u"name", i)].push_back(p);
  };
  std::map<std::u16string, std::vector<GEOSGeometry*>> in, out;
  byName(*repaired, in);
  byName(*d, out);
  EXPECT_EQ(in.size(), out.size());
  for (auto& [name, parts] : in) {
    SCOPED_TRACE(HxUtf8FromU16(name));
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* want = GEOSUnaryUnion_r(g.h, c);
    std::vector<GEOSGeometry*>& ours = out[name];
    int holes = 0;
    for (GEOSGeometry* p : ours) {
      EXPECT_EQ(GeosInvalidReason(g, p), "");
      holes += GEOSGetNumInteriorRings_r(g.h, p);
    }
    EXPECT_EQ(GeosPartsAndHoles(g, want),
              std::to_string(ours.size()) + " parts, " + std::to_string(holes) + " holes");
    GEOSGeometry* oc =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, ours.data(), static_cast<unsigned>(ours.size()));
    GEOSGeometry* got = GEOSUnaryUnion_r(g.h, oc);
    EXPECT_LT(GeosSymDiffArea(g, got, want), 1e-9 * GeosAreaOf(g, want));
    for (GEOSGeometry* x : {c, want, oc, got}) GEOSGeom_destroy_r(g.h, x);
  }
  for (auto& [name, parts] : out)
    if (!in.count(name))
      for (GEOSGeometry* p : parts) GEOSGeom_destroy_r(g.h, p);
}

// Pieces of one name that touch only at points, dissolved as GEOS unites
// them: parts meeting at corners stay parts, pieces around a gap that
// touch at its corners do not make one polygon of them, and a gap touching
// the outline at one point is a hole of the one polygon.
TEST(DissolveTouching, PiecesTouchingAtPointsAreUnitedAsGeosUnitesThem) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // GeoJSON rings, all named "a"
  };
  const std::vector<Case> cases = {
      {"two pieces touching at two points around a gap",
       {"[[[0,0],[10,0],[10,5],[5,2],[0,5],[0,0]]]", "[[[0,5],[5,8],[10,5],[10,10],[0,10],[0,5]]]"}},
      {"a gap touching the outline at a point",
       {"[[[0,0],[10,0],[10,5],[7,5],[5,3],[0,5],[0,0]]]", "[[[0,5],[5,7],[7,5],[10,5],[10,10],[0,10],[0,5]]]"}},
      {"two triangles meeting at a corner", {"[[[0,0],[4,0],[2,2],[0,0]]]", "[[[2,2],[4,4],[0,4],[2,2]]]"}},
      {"four arms around a gap touching at its corners",
       {"[[[0,1],[1,1],[1,2],[0,2],[0,1]]]", "[[[2,1],[3,1],[3,2],[2,2],[2,1]]]", "[[[1,0],[2,0],[2,1],[1,1],[1,0]]]",
        "[[[1,2],[2,2],[2,3],[1,3],[1,2]]]"}},
  };
  LayerGeosKit g;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = R"({"type":"FeatureCollection","features":[)";
    for (size_t k = 0; k < c.pieces.size(); ++k)
      json += std::string(k ? "," : "") + R"({"type":"Feature","properties":{"name":"a"},"geometry":{"type":"Polygon","coordinates":)" +
              c.pieces[k] + "}}";
    json += R"(,{"type":"Feature","properties":{"name":"b"},"geometry":{"type":"Polygon","coordinates":[[[20,0],[21,0],[21,1],[20,1],[20,0]]]}}]})";
    auto layer = ReadGeoJsonText(json, u"touching.geojson");
    ASSERT_NE(layer, nullptr);
    std::vector<GEOSGeometry*> parts;
    for (int i = 1; i <= layer->GetTableCount(KIND_POL); ++i)
      if (LiveCoveredPolygon(*layer, i) && CountryField(*layer, u"name", i) == u"a") parts.push_back(GeosOfPolygon(g, *layer, i));
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* want = GEOSUnaryUnion_r(g.h, all);
    KvtDb* t = layer->GetDb(KIND_POL);
    std::unique_ptr<KvtLayer> d(DissolveLayerByFields(*layer, {t->FindField(u"name")}, {}, 0, nullptr));
    ASSERT_NE(d, nullptr);
    std::vector<GEOSGeometry*> ours;
    int holes = 0;
    for (int i = 1; i <= d->GetTableCount(KIND_POL); ++i) {
      if (!LiveCoveredPolygon(*d, i) || CountryField(*d, u"name", i) != u"a") continue;
      GEOSGeometry* p = GeosOfPolygon(g, *d, i);
      EXPECT_EQ(GeosInvalidReason(g, p), "");
      holes += GEOSGetNumInteriorRings_r(g.h, p);
      ours.push_back(p);
    }
    EXPECT_EQ(std::to_string(ours.size()) + " parts, " + std::to_string(holes) + " holes", GeosPartsAndHoles(g, want));
    GEOSGeometry* oc =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, ours.data(), static_cast<unsigned>(ours.size()));
    GEOSGeometry* got = GEOSUnaryUnion_r(g.h, oc);
    EXPECT_LT(GeosSymDiffArea(g, got, want), 1e-9 * GeosAreaOf(g, want));
    for (GEOSGeometry* x : {all, want, oc, got}) GEOSGeom_destroy_r(g.h, x);
  }
}
