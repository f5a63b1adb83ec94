// The cut by a ring, the extraction by an area and by a rectangle on the
// counties of us-atlas 3.0.1 (tests/data/us, fetched by scripts/us-atlas.sh),
// judged by GEOS: rings centred on every 30th meridian of a world frame
// (the counties moved there with them), and 10-degree cells.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/ops/PairIntersect.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Topology.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"

namespace us_atlas_test {

// The counties in a layer whose frame is the whole world.
std::unique_ptr<KvtLayer> Counties() {
  const std::string text = CountryReadText(CountryDataPath("us/counties-10m.json"));
  auto layer = std::make_unique<KvtLayer>();
  std::string error;
  if (text.empty() || !TopoJsonToLayer(text, "counties", *layer, nullptr, &error)) return nullptr;
  layer->SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
  return layer;
}

// Every vertex, node and kept label point of the layer moved east by dx.
void MoveEast(KvtLayer& L, double dx) {
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (_ARC* a = L.GetArc(i, 0); a && a->AP)
      for (int k = 0; k < a->nAP; ++k) a->AP[k].x += dx;
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (_NODE* n = L.GetNode(i, 0)) n->P.x += dx;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (_POL* p = L.GetPol(i, 0); p && p->CP.z > 0) p->CP.x += dx;
  L.UpdateAllBounds();
}

std::string IdOf(const KvtLayer& L, int i) { return HxUtf8FromU16(CountryField(L, u"id", i)); }

// GEOS's cut of every county whose box meets the cutter's box, by id (an
// invalid county made valid first, as the operations repair it).
std::map<std::string, GEOSGeometry*> WantedCut(LayerGeosKit& g, const KvtLayer& L, const GEOSGeometry* cutter) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GEOSGeom_getXMin_r(g.h, cutter, &x1), GEOSGeom_getYMin_r(g.h, cutter, &y1);
  GEOSGeom_getXMax_r(g.h, cutter, &x2), GEOSGeom_getYMax_r(g.h, cutter, &y2);
  std::map<std::string, std::vector<GEOSGeometry*>> parts;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(L, i)) continue;
    const _FRECT& b = L.GetPol(i)->Box;
    if (b.x2 < x1 || b.x1 > x2 || b.y2 < y1 || b.y1 > y2) continue;
    GEOSGeometry* p = GeosOfPolygon(g, L, i);
    if (!p) continue;
    if (GEOSisValid_r(g.h, p) != 1) {
      GEOSGeometry* v = GEOSMakeValid_r(g.h, p);
      GEOSGeom_destroy_r(g.h, p);
      p = v;
    }
    GEOSGeometry* cut = GEOSIntersection_r(g.h, p, cutter);
    GEOSGeom_destroy_r(g.h, p);
    parts[IdOf(L, i)].push_back(cut);
  }
  std::map<std::string, GEOSGeometry*> want;
  for (auto& [id, list] : parts) {
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
    if (GeosAreaOf(g, u) > 0) want[id] = u;
    else GEOSGeom_destroy_r(g.h, u);
  }
  return want;
}

// The pieces are valid, each county's cover GEOS's cut to 1e-9 of its area
// (and of the pieces' rounding: a few units in the last place along the
// boundary), and no two overlap.
void ExpectGeosAnswer(LayerGeosKit& g, const KvtLayer* out, std::map<std::string, GEOSGeometry*>& want,
                      const std::string& what) {
  ASSERT_NE(out, nullptr) << what;
  PieceJudgement j = JudgePieces(g, *out, [&](int i) { return IdOf(*out, i); });
  EXPECT_EQ(j.invalid, std::vector<std::string>{}) << what;
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9, 4e-14), std::vector<std::string>{}) << what;
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * std::max(j.unionArea, 1.0)) << what << ": pieces overlap";
  FreeJudgement(g, j);
  for (auto& [k, geom] : want) GEOSGeom_destroy_r(g.h, geom);
  want.clear();
}

std::vector<_FPOINT> RoundRing(_FPOINT c, double r, int n) {
  std::vector<_FPOINT> ring;
  for (int i = 0; i < n; ++i) ring.emplace_back(c.x + r * std::cos(2 * M_PI * i / n), c.y + r * std::sin(2 * M_PI * i / n));
  ring.push_back(ring.front());
  return ring;
}

}  // namespace us_atlas_test

using namespace us_atlas_test;

// A 40-sided ring of 1.5° about 90°W 38°N over the counties of Missouri,
// Illinois and Kentucky; counties and ring moved together so that the
// ring is centred on every 30th meridian of a world frame in turn: the cut
// by the ring and the polygon-exact extraction by it are GEOS's.
TEST(UsAtlasCounties, RingsCentredOnEveryThirtiethMeridianCutAsGeos) {
  LayerGeosKit g;
  auto L = Counties();
  ASSERT_NE(L, nullptr) << "tests/data/us/counties-10m.json (scripts/us-atlas.sh)";
  double moved = 0;
  for (int centre = -150; centre <= 180; centre += 30) {
    const double dx = (centre == 180 ? 178.0 : centre) + 90.0;  // the ring stays inside -180..180
    MoveEast(*L, dx - moved);
    moved = dx;
    const std::vector<_FPOINT> ring = RoundRing(_FPOINT(-90 + dx, 38), 1.5, 40);
    const std::string at = "ring at " + std::to_string(centre);
    GEOSGeometry* cutter = g.Polygon(ring);
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
    ASSERT_GT(want.size(), 20u) << at;
    ExpectGeosAnswer(g, CutByPolygon(*L, ring, 0, 0).get(), want, "cut, " + at);
    want = WantedCut(g, *L, cutter);
    ExpectGeosAnswer(g, ExtractByArea(*L, ring, 4, 0, 2).get(), want, "area, " + at);
    GEOSGeom_destroy_r(g.h, cutter);
  }
}

// Counties × 10° cells (those of the lower 48 states with most borders in
// them, and the cell over Hawaii): the rectangle extraction, the cut by the
// cell's ring and the polygon-exact extraction by it are GEOS's.
TEST(UsAtlasCounties, TenDegreeCellsCutAsGeos) {
  LayerGeosKit g;
  auto L = Counties();
  ASSERT_NE(L, nullptr) << "tests/data/us/counties-10m.json (scripts/us-atlas.sh)";
  for (const _FPOINT& corner : {_FPOINT(-90, 30), _FPOINT(-100, 40), _FPOINT(-80, 40), _FPOINT(-160, 20)}) {
    const double x1 = corner.x, y1 = corner.y, x2 = x1 + 10, y2 = y1 + 10;
    const std::vector<_FPOINT> cell{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    const std::string at = "cell " + std::to_string(static_cast<int>(x1)) + "_" + std::to_string(static_cast<int>(y1));
    GEOSGeometry* cutter = g.Polygon(cell);
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
    ASSERT_GT(want.size(), 3u) << at;
    std::unique_ptr<KvtLayer> rect(ExtractRect(*L, _FRECT(x1, y1, x2, y2), 1, 2, nullptr));
    ExpectGeosAnswer(g, rect.get(), want, "rectangle, " + at);
    // Its nodes, links and sides need no mending.
    int repairs[5] = {0, 0, 0, 0, 0};
    ASSERT_NE(rect, nullptr) << at;
    CheckTopology(*rect, -1, repairs, nullptr);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(repairs[k], 0) << at << " " << k;
    want = WantedCut(g, *L, cutter);
    ExpectGeosAnswer(g, CutByPolygon(*L, cell, 0, 0).get(), want, "cut, " + at);
    want = WantedCut(g, *L, cutter);
    ExpectGeosAnswer(g, ExtractByArea(*L, cell, 4, 0, 2).get(), want, "area, " + at);
    GEOSGeom_destroy_r(g.h, cutter);
  }
}

// Prince William County has one hole that two enclaves fill together
// (Manassas and Manassas Park): the converter hangs both under it and makes
// no polygon of its own over the hole, and each of the three counties has
// the area GEOS gives the county's rings as OGR reads them from the file.
TEST(UsAtlasCounties, HoleFilledByTwoEnclavesMakesNoUnnamedPolygon) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is in scripts/install-deps.sh";
  auto L = Counties();
  ASSERT_NE(L, nullptr);
  bool ok = false;
  const std::string csv = RunTool({"ogr2ogr", "-f", "CSV", "/vsistdout/", CountryDataPath("us/counties-10m.json"),
                                   "counties", "-where", "id IN ('51153','51683','51685')", "-lco", "GEOMETRY=AS_WKT"},
                                  "", ok);
  ASSERT_TRUE(ok);
  LayerGeosKit g;
  GEOSWKTReader* reader = GEOSWKTReader_create_r(g.h);
  std::map<std::string, double> want;
  _FRECT around(180, 90, -180, -90);
  for (size_t at = csv.find("\n\""); at != std::string::npos; at = csv.find("\n\"", at + 1)) {
    const size_t end = csv.find('"', at + 2);
    GEOSGeometry* geom = GEOSWKTReader_read_r(g.h, reader, csv.substr(at + 2, end - at - 2).c_str());
    ASSERT_NE(geom, nullptr);
    const std::string id = csv.substr(end + 3, 5);
    want[id] = GeosAreaOf(g, geom);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GEOSGeom_getXMin_r(g.h, geom, &x1), GEOSGeom_getYMin_r(g.h, geom, &y1);
    GEOSGeom_getXMax_r(g.h, geom, &x2), GEOSGeom_getYMax_r(g.h, geom, &y2);
    around = _FRECT(std::min(around.x1, x1), std::min(around.y1, y1), std::max(around.x2, x2), std::max(around.y2, y2));
    GEOSGeom_destroy_r(g.h, geom);
  }
  GEOSWKTReader_destroy_r(g.h, reader);
  ASSERT_EQ(want.size(), 3u);
  std::map<std::string, double> got;
  for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(*L, i)) continue;
    const _FRECT& b = L->GetPol(i)->Box;
    if (b.x2 < around.x1 || b.x1 > around.x2 || b.y2 < around.y1 || b.y1 > around.y2) continue;
    GEOSGeometry* p = GeosOfPolygon(g, *L, i);
    const double area = GeosAreaOf(g, p);
    if (p) GEOSGeom_destroy_r(g.h, p);
    const std::string id = IdOf(*L, i);
    EXPECT_FALSE(id.empty()) << "polygon " << i << " of " << area << " square degrees has no county";
    if (want.count(id)) got[id] += area;
  }
  for (const auto& [id, area] : want) EXPECT_NEAR(got[id], area, 1e-9 * area) << id;
}

// Every county by every state (each state border is a county border, and
// most counties lie inside their state along part of its outline): the
// pieces of each county and state are GEOS's intersection of the two.
TEST(UsAtlasCounties, PairwiseIntersectionWithTheStatesIsGeos) {
  LayerGeosKit g;
  auto counties = Counties();
  ASSERT_NE(counties, nullptr) << "tests/data/us/counties-10m.json (scripts/us-atlas.sh)";
  const std::string text = CountryReadText(CountryDataPath("us/states-10m.json"));
  auto states = std::make_unique<KvtLayer>();
  std::string error;
  ASSERT_TRUE(!text.empty() && TopoJsonToLayer(text, "states", *states, nullptr, &error)) << error;
  states->SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
  // GEOS's pieces of each pair whose boxes meet (invalid polygons made valid
  // first, as the operation repairs them), by county and state id.
  auto valid = [&](const KvtLayer& L, int i) {
    GEOSGeometry* p = GeosOfPolygon(g, L, i);
    if (p && GEOSisValid_r(g.h, p) != 1) {
      GEOSGeometry* v = GEOSMakeValid_r(g.h, p);
      GEOSGeom_destroy_r(g.h, p);
      p = v;
    }
    return p;
  };
  std::map<std::string, std::vector<GEOSGeometry*>> parts;
  std::vector<std::pair<int, GEOSGeometry*>> stateGeoms;
  for (int s = 1; s <= states->GetTableCount(KIND_POL); ++s)
    if (LiveCoveredPolygon(*states, s))
      if (GEOSGeometry* p = valid(*states, s)) stateGeoms.push_back({s, p});
  for (int c = 1; c <= counties->GetTableCount(KIND_POL); ++c) {
    if (!LiveCoveredPolygon(*counties, c)) continue;
    GEOSGeometry* p = nullptr;
    const _FRECT& cb = counties->GetPol(c)->Box;
    for (const auto& [s, q] : stateGeoms) {
      const _FRECT& sb = states->GetPol(s)->Box;
      if (cb.x2 < sb.x1 || cb.x1 > sb.x2 || cb.y2 < sb.y1 || cb.y1 > sb.y2) continue;
      if (!p && !(p = valid(*counties, c))) break;
      GEOSGeometry* both = GEOSIntersection_r(g.h, p, q);
      if (GeosAreaOf(g, both) > 0) parts[IdOf(*counties, c) + " x " + IdOf(*states, s)].push_back(both);
      else if (both) GEOSGeom_destroy_r(g.h, both);
    }
    if (p) GEOSGeom_destroy_r(g.h, p);
  }
  for (auto& [s, q] : stateGeoms) GEOSGeom_destroy_r(g.h, q);
  std::map<std::string, GEOSGeometry*> want;
  for (auto& [key, list] : parts) {
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    want[key] = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
  }
  std::unique_ptr<KvtLayer> r(IntersectPolygons(counties.get(), 0, states.get(), 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  KvtDb* rows = r->GetDb(KIND_POL);
  const int county = rows->FindField(u"id");
  const int state = counties->GetDb(KIND_POL)->GetFieldCount() + states->GetDb(KIND_POL)->FindField(u"id");
  PieceJudgement j = JudgePieces(g, *r, [&](int i) {
    return HxUtf8FromU16(rows->GetTextString(county, i)) + " x " + HxUtf8FromU16(rows->GetTextString(state, i));
  });
  EXPECT_EQ(j.invalid, std::vector<std::string>{});
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9, 4e-14), std::vector<std::string>{});
  FreeJudgement(g, j);
  for (auto& [k, geom] : want) GEOSGeom_destroy_r(g.h, geom);
}
