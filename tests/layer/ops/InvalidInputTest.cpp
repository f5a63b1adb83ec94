// Invalid polygons handed to the whole-layer operations: each invalid
// polygon is repaired (into GEOS's MakeValid area, its row kept) with a
// reason naming it and its fault, and every piece the operation makes is
// valid by GEOS. A coordinate
// that is not finite refuses the planarisation with a reason. The raw
// world-atlas 1:110m topology (parts invalid by GEOS, unnamed faces) goes
// through every operation the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/PairIntersect.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/Union.h"
#include "layer/ops/ValidInput.h"
#include "layer/search/SelectRelation.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"

#include "CountryLayerKit.h"

namespace invalid_input_test {

// A square "keep" (valid) beside the invalid polygon given as its GeoJSON rings.
std::string TwoPolygons(const std::string& rings) {
  return R"({"type":"FeatureCollection","features":[)"
         R"({"type":"Feature","properties":{"name":"keep"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,10],[0,0]]]}},)"
         R"({"type":"Feature","properties":{"name":"bad"},"geometry":{"type":"Polygon","coordinates":)" +
         rings + "}}]}";
}

std::string Cell(double x0, double y0, double x1, double y1) {
  auto p = [](double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  return R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"cell"},"geometry":{"type":"Polygon","coordinates":[[)" +
         p(x0, y0) + "," + p(x1, y0) + "," + p(x1, y1) + "," + p(x0, y1) + "," + p(x0, y0) + "]]}}]}";
}

// Every operation on the layer (and a cell layer over `box`), its result judged.
struct Outcome {
  std::string op;
  std::unique_ptr<KvtLayer> result;
  std::string reason;  // what the operation said of its input
};

std::vector<Outcome> RunEveryOperation(KvtLayer& layer, const _FRECT& box) {
  std::vector<Outcome> out;
  const std::vector<_FPOINT> ring = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2},
                                     {box.x1, box.y1}};
  auto run = [&](const char* op, auto&& operation) {
    ClearInputRefusal();
    std::unique_ptr<KvtLayer> result = operation();
    out.push_back({op, std::move(result), LastInputRefusal()});
  };
  using Layer = std::unique_ptr<KvtLayer>;
  run("cut", [&] { return CutByPolygon(layer, ring, 0, 0); });
  run("clip", [&] { return ClipLayerToRect(layer, box, 0, nullptr); });
  run("extract by rectangle", [&] { return Layer(ExtractRect(layer, box, 1, 2, nullptr)); });
  run("extract by area", [&] { return ExtractByArea(layer, ring, 4, 0, 2); });
  run("union", [&] { return Layer(UnionLayerPolygons(layer, 0, nullptr)); });
  run("dissolve", [&] {
    KvtDb* t = layer.GetDb(KIND_POL);
    return Layer(DissolveLayerByFields(layer, {t ? t->FindField(u"name") : -1}, {}, 0, nullptr));
  });
  auto cells = [&] { return ReadGeoJsonText(Cell(box.x1, box.y1, box.x2, box.y2), u"cells.geojson"); };
  run("pairwise", [&] {
    Layer c = cells();
    return Layer(IntersectPolygons(&layer, 0, c.get(), 0, 0, nullptr));
  });
  run("overlay", [&] {
    Layer copy(layer.Dup(KvtLayer::kDupWhole)), c = cells();
    return OverlayPolygons(copy.get(), 0, c.get(), 0, 0, 0, nullptr, nullptr) ? std::move(copy) : nullptr;
  });
  run("planarise", [&] {
    Layer copy(layer.Dup(KvtLayer::kDupWhole));
    KvtLayer* r = AutoCross(copy.get(), 0, 0, nullptr, nullptr);
    if (!r) return Layer();
    _POLBUILDSTAT st{};
    BuildPolygons(*r, 0, 1, 1, &st, 0x40000001u, nullptr);
    return copy;
  });
  return out;
}

std::vector<std::string> InvalidPieces(LayerGeosKit& g, const KvtLayer& layer) {
  PieceJudgement j = JudgePieces(g, layer, [](int i) { return std::to_string(i); });
  FreeJudgement(g, j);
  return j.invalid;
}

// The live covered polygons of a layer, each as its row's name and its rings.
std::vector<std::pair<std::u16string, std::vector<std::vector<_FPOINT>>>> PolygonsOf(const KvtLayer& layer) {
  std::vector<std::pair<std::u16string, std::vector<std::vector<_FPOINT>>>> out;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(layer, i)) continue;
    std::vector<std::vector<_FPOINT>> rings(1);
    GetPolPointList(layer, i, rings[0], 0);
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(layer, i, holes, 0);
    rings.insert(rings.end(), holes.begin(), holes.end());
    out.emplace_back(CountryField(layer, u"name", i), std::move(rings));
  }
  return out;
}

// The largest x of the live arcs' vertices.
double RightmostVertex(const KvtLayer& layer) {
  double x = -1e300;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = layer.GetArc(i, 0); a && a->AP)
      for (int k = 0; k < a->nAP; ++k) x = std::max(x, a->AP[k].x);
  return x;
}

}  // namespace invalid_input_test

// A table of invalid polygons beside a valid one, through every operation
// (over a box holding both): the invalid polygon is named with its fault,
// every result piece is valid, and the result covers what GEOS's union of
// the square and the invalid polygon made valid covers.
TEST(InvalidInput, EachOperationRepairsTheInvalidPolygonAndSaysWhy) {
  struct Case {
    const char* name;
    std::string rings;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"bow-tie", "[[[20,0],[30,10],[30,0],[20,10],[20,0]]]", "Self-intersection"},
      {"ring touching itself", "[[[20,0],[30,0],[25,5],[30,10],[20,10],[25,5],[20,0]]]", "Ring Self-intersection"},
      {"hole across the shell", "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[25,4],[35,4],[35,6],[25,6],[25,4]]]",
       "Self-intersection"},
      {"hole touching the shell twice", "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[20,5],[25,2],[30,5],[25,8],[20,5]]]",
       "Interior is disconnected"},
  };
  LayerGeosKit g;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = ReadGeoJsonText(invalid_input_test::TwoPolygons(c.rings), u"two.geojson");
    ASSERT_NE(layer, nullptr);
    layer->SetTitle(u"two");
    GEOSGeometry* square = GeosOfPolygon(g, *layer, 1);
    GEOSGeometry* bad = GeosOfPolygon(g, *layer, 2);
    GEOSGeometry* made = GEOSMakeValid_r(g.h, bad);
    GEOSGeometry* want = GEOSUnion_r(g.h, square, made);
    const double area = GeosAreaOf(g, want);
    GEOSGeometry* cell = g.Polygon({{-5, -5}, {40, -5}, {40, 15}, {-5, 15}, {-5, -5}});
    for (auto& o : invalid_input_test::RunEveryOperation(*layer, _FRECT(-5, -5, 40, 15))) {
      SCOPED_TRACE(o.op);
      if (o.op == "planarise") continue;  // its crossings are what it resolves
      EXPECT_NE(o.reason.find("polygon 2: " + std::string(c.fault)), std::string::npos) << o.reason;
      // The dissolve merges the pieces of the repaired polygon (one name):
      // pieces touching at two points stay two parts, as GEOS unites them.
      ASSERT_NE(o.result, nullptr);
      EXPECT_EQ(invalid_input_test::InvalidPieces(g, *o.result), std::vector<std::string>{});
      // The overlay's result holds the cell's pieces too.
      GEOSGeometry* expected = o.op == "overlay" ? GEOSUnion_r(g.h, want, cell) : GEOSGeom_clone_r(g.h, want);
      GEOSGeometry* u = GeosUnionOfLayer(g, *o.result);
      EXPECT_LT(GeosSymDiffArea(g, u, expected), 1e-9 * area);
      GEOSGeom_destroy_r(g.h, u);
      GEOSGeom_destroy_r(g.h, expected);
    }
    for (GEOSGeometry* x : {square, bad, made, want, cell}) GEOSGeom_destroy_r(g.h, x);
  }
}

// The repair gives GEOS's MakeValid area: every invalid polygon of the
// table becomes valid pieces with its row whose union differs from
// GEOSMakeValid's answer by less than 1e-9 of the area.
TEST(InvalidInput, RepairGivesWhatGeosMakeValidGives) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"bow-tie", "[[[20,0],[30,10],[30,0],[20,10],[20,0]]]"},
      {"ring touching itself", "[[[20,0],[30,0],[25,5],[30,10],[20,10],[25,5],[20,0]]]"},
      {"spike", "[[[20,0],[30,0],[35,0],[30,0],[30,10],[20,10],[20,0]]]"},
      {"ring running over itself", "[[[20,0],[30,0],[30,10],[20,10],[20,2],[28,2],[28,8],[22,8],[22,0],[20,0]]]"},
      {"hole across the shell", "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[25,4],[35,4],[35,6],[25,6],[25,4]]]"},
      {"hole touching the shell twice", "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[20,5],[25,2],[30,5],[25,8],[20,5]]]"},
      {"hole outside", "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[32,2],[36,2],[36,6],[32,6],[32,2]]]"},
      {"nested holes",
       "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[21,1],[29,1],[29,9],[21,9],[21,1]],[[23,3],[27,3],[27,7],[23,7],[23,3]]]"},
      {"too few points", "[[[20,0],[30,0],[30,0],[20,0]]]"},
  };
  LayerGeosKit g;
  for (const auto& [name, rings] : cases) {
    SCOPED_TRACE(name);
    auto layer = ReadGeoJsonText(invalid_input_test::TwoPolygons(rings), u"two.geojson");
    ASSERT_NE(layer, nullptr);
    // GEOS's answer: the square and the invalid polygon made valid.
    GEOSGeometry* square = GeosOfPolygon(g, *layer, 1);
    GEOSGeometry* bad = GeosOfPolygon(g, *layer, 2);
    ASSERT_NE(square, nullptr);
    GEOSGeometry* made = bad ? GEOSMakeValid_r(g.h, bad) : nullptr;
    GEOSGeometry* want = made ? GEOSUnion_r(g.h, square, made) : GEOSGeom_clone_r(g.h, square);
    ClearInputRefusal();
    std::unique_ptr<KvtLayer> repaired = CopyWithInvalidPolygonsRepaired("repair", *layer);
    ASSERT_NE(repaired, nullptr);
    EXPECT_NE(LastInputRefusal().find("polygon 2: "), std::string::npos) << LastInputRefusal();
    EXPECT_EQ(InvalidPolygons(nullptr, *repaired), std::vector<int>{});
    EXPECT_EQ(invalid_input_test::InvalidPieces(g, *repaired), std::vector<std::string>{});
    // Every piece carries the row of the polygon it came from.
    for (int i = 1; i <= repaired->GetTableCount(KIND_POL); ++i)
      if (LiveCoveredPolygon(*repaired, i)) EXPECT_FALSE(CountryField(*repaired, u"name", i).empty());
    GEOSGeometry* got = GeosUnionOfLayer(g, *repaired);
    EXPECT_LT(GeosSymDiffArea(g, got, want), 1e-9 * GeosAreaOf(g, want));
    for (GEOSGeometry* x : {square, bad, made, want, got})
      if (x) GEOSGeom_destroy_r(g.h, x);
  }
}

// A vertex that is not a number: the planarisation is refused with the arc named.
TEST(InvalidInput, PlanarisationRefusesACoordinateThatIsNotFinite) {
  auto layer = ReadGeoJsonText(invalid_input_test::TwoPolygons("[[[20,0],[30,10],[30,0],[20,10],[20,0]]]"),
                               u"two.geojson");
  ASSERT_NE(layer, nullptr);
  _ARC* arc = layer->GetArc(1, 0);
  ASSERT_NE(arc, nullptr);
  arc->AP[1].x = std::nan("");
  ClearInputRefusal();
  EXPECT_EQ(AutoCross(layer.get(), 0, 0, nullptr, nullptr), nullptr);
  EXPECT_NE(LastInputRefusal().find("arc 1: Invalid Coordinate"), std::string::npos) << LastInputRefusal();
}

// The world-atlas countries at 1:110m read straight from their topology
// (GEOS finds parts of it invalid): the check finds exactly the parts GEOS
// calls invalid, the repair covers what GEOS's MakeValid covers, and every
// operation runs; every operation makes only valid pieces.
TEST(InvalidInput, RawWorldTopologyGoesThroughEveryOperation) {
  LayerGeosKit g;
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  int geosInvalid = 0;
  for (int i = 1; i <= world->GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(*world, i)) continue;
    GEOSGeometry* p = GeosOfPolygon(g, *world, i);
    if (p && GEOSisValid_r(g.h, p) != 1) ++geosInvalid;
    if (p) GEOSGeom_destroy_r(g.h, p);
  }
  EXPECT_GT(geosInvalid, 0);
  const std::vector<int> ours = InvalidPolygons(nullptr, *world);
  EXPECT_EQ(static_cast<int>(ours.size()), geosInvalid);
  {
    // The repaired copy covers what the valid parts and GEOS's MakeValid of the others cover.
    std::vector<GEOSGeometry*> parts;
    for (int i = 1; i <= world->GetTableCount(KIND_POL); ++i) {
      if (!LiveCoveredPolygon(*world, i)) continue;
      GEOSGeometry* p = GeosOfPolygon(g, *world, i);
      if (!p) continue;
      if (GEOSisValid_r(g.h, p) == 1) {
        parts.push_back(p);
        continue;
      }
      parts.push_back(GEOSMakeValid_r(g.h, p));
      GEOSGeom_destroy_r(g.h, p);
    }
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* want = GEOSUnaryUnion_r(g.h, all);
    std::unique_ptr<KvtLayer> repaired = CopyWithInvalidPolygonsRepaired(nullptr, *world);
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(InvalidPolygons(nullptr, *repaired), std::vector<int>{});
    GEOSGeometry* got = GeosUnionOfLayer(g, *repaired);
    EXPECT_LT(GeosSymDiffArea(g, got, want), 1e-9 * GeosAreaOf(g, want));
    for (GEOSGeometry* x : {all, want, got}) GEOSGeom_destroy_r(g.h, x);
  }
  for (auto& o : invalid_input_test::RunEveryOperation(*world, _FRECT(-20, 0, 60, 60))) {
    SCOPED_TRACE(o.op);
    if (o.op == "planarise") continue;  // its arcs, not judged as polygons
    ASSERT_NE(o.result, nullptr);
    // The operations that read every polygon name the first invalid one;
    // the cut names those near its ring; the extraction by an area last
    // says what its own overlay step left out of the copy it made.
    if (o.op == "extract by area" || o.op == "cut")
      EXPECT_NE(o.reason.find("polygon "), std::string::npos) << o.reason;
    else if (o.op != "clip" && o.op != "extract by rectangle")
      EXPECT_NE(o.reason.find("polygon " + std::to_string(ours.front()) + ": "), std::string::npos) << o.reason;
    EXPECT_EQ(invalid_input_test::InvalidPieces(g, *o.result), std::vector<std::string>{});
  }
}

namespace invalid_input_test {

// GEOS's answer for the layer in a box, by name (unnamed polygons, such as
// the land outline the world topology also holds, under "(land)"): the
// union of each name's polygons, the invalid ones made valid, cut by the box.
std::string NameOrLand(const KvtLayer& layer, int pol) {
  const std::string name = HxUtf8FromU16(CountryField(layer, u"name", pol));
  return name.empty() ? "(land)" : name;
}

std::map<std::string, GEOSGeometry*> GeosByNameInBox(LayerGeosKit& g, const KvtLayer& layer, const _FRECT& box) {
  std::map<std::string, std::vector<GEOSGeometry*>> parts;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(layer, i)) continue;
    GEOSGeometry* p = GeosOfPolygon(g, layer, i);
    if (!p) continue;
    if (GEOSisValid_r(g.h, p) != 1) {
      GEOSGeometry* made = GEOSMakeValid_r(g.h, p);
      GEOSGeom_destroy_r(g.h, p);
      p = made;
    }
    parts[NameOrLand(layer, i)].push_back(p);
  }
  GEOSGeometry* cell = g.Polygon({{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2}, {box.x1, box.y1}});
  std::map<std::string, GEOSGeometry*> out;
  for (auto& [name, list] : parts) {
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g.h, all);
    GEOSGeometry* in = GEOSIntersection_r(g.h, u, cell);
    for (GEOSGeometry* x : {all, u}) GEOSGeom_destroy_r(g.h, x);
    if (GeosAreaOf(g, in) > 0)
      out[name] = in;
    else
      GEOSGeom_destroy_r(g.h, in);
  }
  GEOSGeom_destroy_r(g.h, cell);
  return out;
}

// By name, the area its geometry shares with the others'.
std::map<std::string, double> SharedAreas(LayerGeosKit& g, const std::map<std::string, GEOSGeometry*>& byName) {
  std::map<std::string, double> shared;
  for (auto a = byName.begin(); a != byName.end(); ++a)
    for (auto b = std::next(a); b != byName.end(); ++b) {
      if (!GEOSIntersects_r(g.h, a->second, b->second)) continue;
      GEOSGeometry* x = GEOSIntersection_r(g.h, a->second, b->second);
      const double area = GeosAreaOf(g, x);
      GEOSGeom_destroy_r(g.h, x);
      shared[a->first] += area;
      shared[b->first] += area;
    }
  return shared;
}

// The polygons (parts of positive area) of a geometry.
int GeosParts(LayerGeosKit& g, const GEOSGeometry* geom) {
  int n = 0;
  for (int k = 0; k < GEOSGetNumGeometries_r(g.h, geom); ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, geom, k);
    if (GEOSGeomTypeId_r(g.h, part) == GEOS_POLYGON && GeosAreaOf(g, part) > 0) ++n;
  }
  return n;
}

}  // namespace invalid_input_test

// The raw world topology in a box over Europe, Africa and the Middle East
// (neighbours share arcs; repaired polygons carry their own copy of their
// borders; the land outline overlaps every country), each operation judged
// by GEOS against the polygons (the invalid ones made valid) cut by the box:
// every piece is valid, the pieces cover what GEOS's answer covers, and each
// piece lies in the polygons of its name. The clip and the pairwise
// intersection take each polygon on its own: each name's pieces are GEOS's,
// part for part. The cut and the extractions build one set of faces, and a
// face that lies in two polygons (a country and the land outline, or two
// neighbours that MakeValid leaves overlapping) goes to one of them: there a
// name may miss what it shares with the others, and no more.
TEST(InvalidInput, RawWorldPiecesInABoxAreWhatGeosGives) {
  using namespace invalid_input_test;
  LayerGeosKit g;
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  const _FRECT box(-20, 0, 60, 60);
  std::map<std::string, GEOSGeometry*> want = GeosByNameInBox(g, *world, box);
  GEOSGeometry* wantAll = nullptr;
  {
    std::vector<GEOSGeometry*> list;
    for (auto& [name, geom] : want) list.push_back(GEOSGeom_clone_r(g.h, geom));
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    wantAll = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
  }
  const double total = GeosAreaOf(g, wantAll);
  // What each name shares with the others in the box.
  std::map<std::string, double> shared = SharedAreas(g, want);
  const std::vector<_FPOINT> ring = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2},
                                     {box.x1, box.y1}};
  struct Run {
    const char* op;
    bool eachOnItsOwn;
    std::unique_ptr<KvtLayer> result;
  };
  std::vector<Run> runs;
  runs.push_back({"clip", true, ClipLayerToRect(*world, box, 0, nullptr)});
  runs.push_back({"extract by rectangle", false, std::unique_ptr<KvtLayer>(ExtractRect(*world, box, 1, 2, nullptr))});
  runs.push_back({"extract by area", false, ExtractByArea(*world, ring, 4, 0, 2)});
  runs.push_back({"cut", false, CutByPolygon(*world, ring, 0, 0)});
  {
    auto cells = ReadGeoJsonText(Cell(box.x1, box.y1, box.x2, box.y2), u"cells.geojson");
    runs.push_back({"pairwise", true, std::unique_ptr<KvtLayer>(IntersectPolygons(world.get(), 0, cells.get(), 0, 0, nullptr))});
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.op);
    ASSERT_NE(run.result, nullptr);
    const KvtLayer& r = *run.result;
    PieceJudgement j = JudgePieces(g, r, [&](int i) { return NameOrLand(r, i); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{});
    // (GEOS gives no union of pieces that are not valid.)
    if (GEOSGeometry* got = j.invalid.empty() ? GeosUnionOfLayer(g, r) : nullptr) {
      EXPECT_LT(GeosSymDiffArea(g, got, wantAll), 1e-9 * total) << GeosAreaOf(g, got) << " against " << total;
      GEOSGeom_destroy_r(g.h, got);
    }
    // Pieces per name (the pairwise intersection also gives the cell's name to the pieces).
    std::map<std::string, int> pieces;
    for (int i = 1; i <= r.GetTableCount(KIND_POL); ++i)
      if (LiveCoveredPolygon(r, i)) ++pieces[NameOrLand(r, i)];
    for (const auto& [name, geom] : want) {
      SCOPED_TRACE(name);
      const double area = GeosAreaOf(g, geom);
      auto it = j.byKey.find(name);
      GEOSGeometry* ours = it != j.byKey.end() ? it->second : nullptr;
      if (run.eachOnItsOwn) {
        EXPECT_NE(ours, nullptr);
        if (!ours) continue;
        EXPECT_LT(GeosSymDiffArea(g, ours, geom), 1e-9 * area);
        EXPECT_EQ(pieces[name], GeosParts(g, geom));
        continue;
      }
      if (!ours) {
        EXPECT_LE(area, shared[name] * (1 + 1e-9));
        continue;
      }
      GEOSGeometry* outside = GEOSDifference_r(g.h, ours, geom);
      EXPECT_LT(GeosAreaOf(g, outside), 1e-9 * area);
      GEOSGeom_destroy_r(g.h, outside);
      EXPECT_LE(GeosSymDiffArea(g, ours, geom), 1e-9 * area + shared[name] * (1 + 1e-9));
    }
    FreeJudgement(g, j);
  }
  for (auto& [name, geom] : want) GEOSGeom_destroy_r(g.h, geom);
  GEOSGeom_destroy_r(g.h, wantAll);
}

// A cut of the selected arcs after the selection changed reads the new
// selection, however it was changed: it gives what the same cut of a fresh
// layer with that selection gives.
TEST(InvalidInput, ACutOfTheSelectionReadsTheSelectionAsItIsNow) {
  const std::string two = invalid_input_test::TwoPolygons("[[[20,0],[30,10],[30,0],[20,10],[20,0]]]");
  const std::vector<_FPOINT> ring = {{5, -5}, {25, -5}, {25, 5}, {5, 5}, {5, -5}};
  auto selectPols = [](KvtLayer& L) {
    for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
      if (L.GetPol(i, 0)) ChangeFlags(L, KIND_POL, i, 0, ELEM_SELECTED);
  };
  auto deselectBowTie = [](KvtLayer& L) {
    const _POL* p = L.GetPol(2, 0);
    ASSERT_NE(p, nullptr);
    ChangeFlags(L, KIND_POL, 2, ELEM_SELECTED, 0);
    for (int k = 0; k < p->nPBA && p->PBA; ++k) ChangeFlags(L, KIND_ARC, ArcNumber(p->PBA[k]), ELEM_SELECTED, 0);
  };
  struct Case {
    const char* name;
    std::function<void(KvtLayer&)> first, then;
  };
  const std::vector<Case> cases = {
      {"all selected, then the bow-tie and its arcs deselected",
       [&](KvtLayer& L) { ChangeAllFlags(L, 0, ELEM_SELECTED); }, deselectBowTie},
      {"polygons selected, then their arcs",
       selectPols, [](KvtLayer& L) { FlagPolArcs(L, ELEM_SELECTED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvtLayer> layer = ReadGeoJsonText(two, u"two.geojson");
    std::unique_ptr<KvtLayer> fresh = ReadGeoJsonText(two, u"two.geojson");
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(fresh, nullptr);
    c.first(*layer);
    ASSERT_NE(CutByPolygon(*layer, ring, 1, 0), nullptr);
    c.then(*layer);
    c.first(*fresh);
    c.then(*fresh);
    const std::unique_ptr<KvtLayer> again = CutByPolygon(*layer, ring, 1, 0);
    const std::unique_ptr<KvtLayer> want = CutByPolygon(*fresh, ring, 1, 0);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(invalid_input_test::PolygonsOf(*again), invalid_input_test::PolygonsOf(*want));
    EXPECT_EQ(again->CountArcs(), want->CountArcs());
  }
}

// What the check finds stays with the unchanged layer: a second clip or
// cut reads no polygon again and makes the same pieces, with the reason
// given again; an operation reading every polygon checks only those no
// operation has read before.
TEST(InvalidInput, ASecondOperationOnTheUnchangedLayerChecksNothingAgain) {
  std::unique_ptr<KvtLayer> layer;
  const _FRECT box(-5, -5, 40, 15);
  const std::vector<_FPOINT> ring = {{-5, -5}, {40, -5}, {40, 15}, {-5, 15}, {-5, -5}};
  using Op = std::function<std::unique_ptr<KvtLayer>()>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"clip", [&] { return ClipLayerToRect(*layer, box, 0, nullptr); }},
      {"cut", [&] { return CutByPolygon(*layer, ring, 0, 0); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    layer = ReadGeoJsonText(invalid_input_test::TwoPolygons("[[[20,0],[30,10],[30,0],[20,10],[20,0]]]"),
                            u"two.geojson");
    ASSERT_NE(layer, nullptr);
    std::vector<std::unique_ptr<KvtLayer>> results;
    std::vector<int64_t> checked;
    for (int call = 0; call < 2; ++call) {
      ClearInputRefusal();
      const int64_t before = PolygonsCheckedAtEntry();
      results.push_back(op());
      checked.push_back(PolygonsCheckedAtEntry() - before);
      EXPECT_NE(LastInputRefusal().find("polygon 2: Self-intersection"), std::string::npos) << LastInputRefusal();
      ASSERT_NE(results.back(), nullptr);
    }
    EXPECT_GT(checked[0], 0);
    EXPECT_EQ(checked[1], 0);
    EXPECT_EQ(invalid_input_test::PolygonsOf(*results[0]), invalid_input_test::PolygonsOf(*results[1]));
    EXPECT_EQ(invalid_input_test::PolygonsOf(*results[0]).size(), 3u);  // the square and the bow-tie's two halves
  }
  const int64_t before = PolygonsCheckedAtEntry();
  std::unique_ptr<KvtLayer> united(UnionLayerPolygons(*layer, 0, nullptr));
  EXPECT_NE(united, nullptr);
  EXPECT_EQ(PolygonsCheckedAtEntry() - before, 0);
}

// An operation reads only the polygons whose box meets its rectangle or
// ring: the invalid polygon beside them is neither checked nor named.
TEST(InvalidInput, OnlyThePolygonsAnOperationReadsAreChecked) {
  auto layer = ReadGeoJsonText(invalid_input_test::TwoPolygons("[[[20,0],[30,10],[30,0],[20,10],[20,0]]]"),
                               u"two.geojson");
  ASSERT_NE(layer, nullptr);
  const std::vector<_FPOINT> ring = {{-5, -5}, {12, -5}, {5, 15}, {-5, -5}};
  for (int op = 0; op < 2; ++op) {
    ClearInputRefusal();
    const int64_t before = PolygonsCheckedAtEntry();
    std::unique_ptr<KvtLayer> result =
        op == 0 ? ClipLayerToRect(*layer, _FRECT(-5, -5, 15, 15), 0, nullptr) : CutByPolygon(*layer, ring, 0, 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PolygonsCheckedAtEntry() - before, op == 0 ? 1 : 0);  // the cut's ring lies in the clip's rectangle
    EXPECT_EQ(LastInputRefusal(), "");
  }
}

// An edit between two operations is seen: the moved invalid polygon is
// checked and repaired again, and the pieces lie where it lies now.
TEST(InvalidInput, AnEditBetweenOperationsIsCheckedAgain) {
  auto layer = ReadGeoJsonText(invalid_input_test::TwoPolygons("[[[20,0],[30,10],[30,0],[20,10],[20,0]]]"),
                               u"two.geojson");
  ASSERT_NE(layer, nullptr);
  const _FRECT box(-5, -5, 40, 15);
  const std::vector<_FPOINT> ring = {{-5, -5}, {40, -5}, {40, 15}, {-5, 15}, {-5, -5}};
  for (int op = 0; op < 2; ++op) {
    SCOPED_TRACE(op == 0 ? "clip" : "cut");
    auto run = [&] { return op == 0 ? ClipLayerToRect(*layer, box, 0, nullptr) : CutByPolygon(*layer, ring, 0, 0); };
    std::unique_ptr<KvtLayer> first = run();
    ASSERT_NE(first, nullptr);
    const double right = invalid_input_test::RightmostVertex(*first);
    const _POL* bad = layer->GetPol(2, 0);
    ASSERT_NE(bad, nullptr);
    ASSERT_NE(LayerEditSteps::MoveArc(*layer, std::abs(bad->PBA[0]), 2.5, 0), 0);
    ClearInputRefusal();
    const int64_t before = PolygonsCheckedAtEntry();
    std::unique_ptr<KvtLayer> second = run();
    ASSERT_NE(second, nullptr);
    EXPECT_GT(PolygonsCheckedAtEntry() - before, 0);
    EXPECT_NE(LastInputRefusal().find("polygon 2: Self-intersection"), std::string::npos) << LastInputRefusal();
    EXPECT_EQ(invalid_input_test::RightmostVertex(*second), right + 2.5);
  }
}

// Reading the invalid polygons through their kept pieces gives what the
// operation gave on a whole repaired copy: the raw 1:110m topology clipped
// and cut, piece for piece, ring for ring.
TEST(InvalidInput, KeptPiecesGiveWhatARepairedCopyGives) {
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  std::unique_ptr<KvtLayer> copy = CopyWithInvalidPolygonsRepaired(nullptr, *world);
  ASSERT_NE(copy, nullptr);
  const _FRECT boxes[] = {{-20, 0, 60, 60}, {-180, 50, -100, 80}, {100, -50, 180, 10}};
  for (const _FRECT& box : boxes) {
    SCOPED_TRACE(box.x1);
    const std::vector<_FPOINT> ring = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2},
                                       {box.x1, box.y1}};
    for (int op = 0; op < 2; ++op) {
      auto run = [&](KvtLayer& on) {
        return op == 0 ? ClipLayerToRect(on, box, 0, nullptr) : CutByPolygon(on, ring, 0, 0);
      };
      std::unique_ptr<KvtLayer> kept = run(*world), whole = run(*copy);
      ASSERT_NE(kept, nullptr);
      ASSERT_NE(whole, nullptr);
      EXPECT_EQ(invalid_input_test::PolygonsOf(*kept), invalid_input_test::PolygonsOf(*whole)) << op;
    }
  }
}

// Cuts of one layer and entry checks of it on several threads share what
// the check keeps, and each gives what one alone gives: the cuts take
// turns on the kept repaired copy while the checks fill in the verdicts
// and pieces of the rest of the layer.
TEST(InvalidInput, OperationsOnSeveralThreadsShareOneCheck) {
  auto world = ReadCountryLayer("world/countries-110m.json");
  auto fresh = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  ASSERT_NE(fresh, nullptr);
  const std::vector<_FPOINT> ring = {{-20, 0}, {60, 0}, {60, 60}, {-20, 60}, {-20, 0}};
  const auto cut = invalid_input_test::PolygonsOf(*CutByPolygon(*fresh, ring, 0, 0));
  const std::vector<int> invalid = InvalidPolygons(nullptr, *fresh);
  ASSERT_GT(invalid.size(), 3u);
  // The pieces the check keeps, polygon by polygon.
  auto piecesOf = [&](const KvtLayer& layer) {
    std::vector<std::pair<int, size_t>> out;
    const RepairedPolygons view = RepairedPolygonsOf(nullptr, layer);
    for (const RepairedPolygons::Entry& e : view.Entries()) out.emplace_back(e.id, e.pieceIds.size());
    return out;
  };
  const auto pieces = piecesOf(*fresh);
  // The first cut makes the copy the others share.
  ASSERT_NE(CutByPolygon(*world, ring, 0, 0), nullptr);
  std::vector<int> same(6, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      if (t % 2 == 0) {
        std::unique_ptr<KvtLayer> r = CutByPolygon(*world, ring, 0, 0);
        same[static_cast<size_t>(t)] = r && invalid_input_test::PolygonsOf(*r) == cut;
      } else {
        same[static_cast<size_t>(t)] = InvalidPolygons(nullptr, *world) == invalid && piecesOf(*world) == pieces;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(6, 1));
}

// A flag-only edit between two operations is seen by the second: clearing a
// hole's excluded flag renews the layer's change serial, so the findings
// kept for the layer before are not used and the polygons are checked again.
TEST(InvalidInput, AFlagOnlyEditBetweenOperationsIsCheckedAgain) {
  auto layer = ReadGeoJsonText(invalid_input_test::TwoPolygons(
                                   "[[[20,0],[30,0],[30,10],[20,10],[20,0]],[[25,4],[35,4],[35,6],[25,6],[25,4]]]"),
                               u"hole.geojson");
  ASSERT_NE(layer, nullptr);
  const _FRECT box(-5, -5, 40, 15);
  ClearInputRefusal();
  ASSERT_NE(ClipLayerToRect(*layer, box, 0, nullptr), nullptr);
  EXPECT_NE(LastInputRefusal().find("polygon 2: "), std::string::npos) << LastInputRefusal();
  int hole = 0;
  for (int id = 1; id <= layer->GetTableCount(KIND_POL); ++id)
    if (const _POL* p = layer->GetPol(id, 0); p && (p->Flag & ELEM_EXCLUDED)) hole = id;
  ASSERT_GT(hole, 0);
  const int64_t unchanged = PolygonsCheckedAtEntry();
  ASSERT_NE(ClipLayerToRect(*layer, box, 0, nullptr), nullptr);
  EXPECT_EQ(PolygonsCheckedAtEntry() - unchanged, 0);
  ASSERT_EQ(ChangeFlags(*layer, KIND_POL, hole, ELEM_EXCLUDED, 0), 1);
  const int64_t before = PolygonsCheckedAtEntry();
  ASSERT_NE(ClipLayerToRect(*layer, box, 0, nullptr), nullptr);
  EXPECT_GT(PolygonsCheckedAtEntry() - before, 0);
}

// The extraction by an area names the polygons of the user's layer: the raw
// 1:110m topology has invalid polygons in the area, and the message names
// exactly those, by their numbers in that layer (not by those of the
// working copy of the selection the extraction cuts).
TEST(InvalidInput, TheExtractionByAnAreaNamesTheUsersPolygons) {
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  const std::vector<int> invalid = InvalidPolygons(nullptr, *world);
  ASSERT_FALSE(invalid.empty());
  const std::vector<_FPOINT> area = {{-20, 0}, {60, 0}, {60, 60}, {-20, 60}, {-20, 0}};
  ClearInputRefusal();
  std::unique_ptr<KvtLayer> out = ExtractByArea(*world, area, 4, 0, 0);
  ASSERT_NE(out, nullptr);
  const std::string message = LastInputRefusal();
  ASSERT_EQ(message.rfind("ExtractByArea: ", 0), 0u) << message;
  std::vector<int> named;
  for (size_t at = message.find("polygon "); at != std::string::npos; at = message.find("polygon ", at + 1))
    named.push_back(std::atoi(message.c_str() + at + 8));
  ASSERT_FALSE(named.empty()) << message;
  for (const int id : named)
    EXPECT_TRUE(std::binary_search(invalid.begin(), invalid.end(), id)) << id << " in " << message;
}

// A ring with a spike run into its inside and back along the line through
// its middle: the repair's face is the whole square, though the face's
// inner point lies on the spike (where the ring's parity cannot be read).
TEST(InvalidInput, ARepairedFaceWhoseInnerPointLiesOnASpikeIsKept) {
  LayerGeosKit g;
  KvtLayer frame;
  for (const double o : {0.0, 1e6}) {
    SCOPED_TRACE(o);
    PolygonRings rings;
    rings.shell = {{o, o},          {o + 10, o},     {o + 10, o + 5}, {o + 3, o + 5}, {o + 10, o + 5},
                   {o + 10, o + 10}, {o, o + 10},    {o, o}};
    GEOSGeometry* input = g.Polygon(rings.shell);
    GEOSGeometry* want = GEOSMakeValid_r(g.h, input);
    GEOSGeom_destroy_r(g.h, input);
    const std::vector<PolygonRings> faces = ValidFacesOfRings(frame, rings);
    ASSERT_EQ(faces.size(), 1u);
    GEOSGeometry* got = g.Polygon(faces[0].shell);
    EXPECT_LT(GeosSymDiffArea(g, got, want), 1e-9 * GeosAreaOf(g, want));
    GEOSGeom_destroy_r(g.h, got);
    GEOSGeom_destroy_r(g.h, want);
  }
}

// Extractions by rectangle one after another on one layer: each reads more
// of its invalid polygons, which the repaired copy they share takes in as it
// goes. Each gives what the same extraction of a fresh layer gives, name by
// name, its pieces valid by GEOS.
TEST(InvalidInput, ExtractionsOneAfterAnotherGiveWhatEachGivesOnAFreshLayer) {
  using namespace invalid_input_test;
  LayerGeosKit g;
  const _FRECT boxes[] = {{-20, 0, 60, 60}, {-100, 10, -30, 80}, {60, 0, 180, 80}, {-180, -60, -72, 10},
                          {100, -50, 180, 0}, {-30, -40, 35, -17}, {-180, 60, 180, 90}};
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  for (const _FRECT& box : boxes) {
    const std::string what = std::to_string(box.x1) + " " + std::to_string(box.y1) + " " + std::to_string(box.x2) +
                             " " + std::to_string(box.y2);
    auto fresh = ReadCountryLayer("world/countries-110m.json");
    ASSERT_NE(fresh, nullptr);
    std::unique_ptr<KvtLayer> got(ExtractRect(*world, box, 1, 2, nullptr));
    std::unique_ptr<KvtLayer> want(ExtractRect(*fresh, box, 1, 2, nullptr));
    ASSERT_TRUE(got && want) << what;
    PieceJudgement j = JudgePieces(g, *got, [&](int i) { return NameOrLand(*got, i); });
    PieceJudgement w = JudgePieces(g, *want, [&](int i) { return NameOrLand(*want, i); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{}) << what;
    EXPECT_EQ(w.invalid, std::vector<std::string>{}) << what;
    std::vector<std::string> differing;
    for (const auto& [name, geom] : w.byKey) {
      const auto it = j.byKey.find(name);
      if (it == j.byKey.end() || GeosSymDiffArea(g, it->second, geom) > 1e-9 * GeosAreaOf(g, geom))
        differing.push_back(name);
    }
    for (const auto& [name, geom] : j.byKey)
      if (!w.byKey.count(name)) differing.push_back(name);
    EXPECT_EQ(differing, std::vector<std::string>{}) << what;
    EXPECT_EQ(j.pieces, w.pieces) << what;
    FreeJudgement(g, j);
    FreeJudgement(g, w);
  }
}

// The raw world topology extracted by rectangles across the whole world
// (strips 30° of longitude wide, the hemispheres, the southern polar cap and
// the whole world): the ring of Fiji read across the antimeridian, repaired,
// is a band round the world over the countries it passes. Each box judged
// by GEOS: every piece valid, each name's pieces lying in GEOS's answer
// for it (its polygons, the invalid ones made valid, cut by the box), and
// covering it but for what it shares with other names.
TEST(InvalidInput, RawWorldExtractedByRectanglesEverywhereGivesValidPieces) {
  using namespace invalid_input_test;
  LayerGeosKit g;
  std::vector<_FRECT> boxes = {{-180, -90, 0, 0}, {0, -90, 180, 0}, {-180, -90, 180, 90},
                               {-180, -90, 180, -60}, {-180, 0, 0, 90}, {0, 0, 180, 90}};
  for (double x : {-180, -150, -120, -90, -60, -30, 30, 60, 90, 150}) boxes.push_back({x, -90, x + 30, 90});
  auto world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  for (const _FRECT& box : boxes) {
    const std::string what = std::to_string(box.x1) + " " + std::to_string(box.y1) + " " + std::to_string(box.x2) +
                             " " + std::to_string(box.y2);
    SCOPED_TRACE(what);
    std::map<std::string, GEOSGeometry*> want = GeosByNameInBox(g, *world, box);
    std::map<std::string, double> shared = SharedAreas(g, want);
    std::unique_ptr<KvtLayer> r(ExtractRect(*world, box, 1, 2, nullptr));
    ASSERT_NE(r, nullptr);
    PieceJudgement j = JudgePieces(g, *r, [&](int i) { return NameOrLand(*r, i); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{});
    for (const auto& [name, geom] : want) {
      const double area = GeosAreaOf(g, geom);
      auto it = j.byKey.find(name);
      if (it == j.byKey.end()) {
        EXPECT_LE(area, shared[name] * (1 + 1e-9)) << name;
        continue;
      }
      GEOSGeometry* outside = GEOSDifference_r(g.h, it->second, geom);
      EXPECT_LT(GeosAreaOf(g, outside), 1e-9 * area) << name;
      GEOSGeom_destroy_r(g.h, outside);
      EXPECT_LE(GeosSymDiffArea(g, it->second, geom), 1e-9 * area + shared[name] * (1 + 1e-9)) << name;
    }
    for (const auto& [name, geom] : j.byKey) EXPECT_TRUE(want.count(name)) << name;
    FreeJudgement(g, j);
    for (auto& [name, geom] : want) GEOSGeom_destroy_r(g.h, geom);
  }
}
