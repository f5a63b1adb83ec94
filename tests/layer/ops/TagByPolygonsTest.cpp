// Tagging arcs and points by the polygons of another layer, with GEOS
// judging which pieces lie inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerGeosKit.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/TagByPolygons.h"
#include "layer/topology/Topology.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"
#include "util/HxProgress.h"

namespace {

// A square polygon of the other layer: (x, y) to (x + s, y + s), under
// polygon `parent` (an index into the case's list, -1 top level).
struct TagSquare {
  double x, y, s;
  int parent;
  bool excluded;
};

struct TagCase {
  const char* name;
  bool degrees;
  std::vector<TagSquare> pols;
  std::vector<std::vector<_FPOINT>> arcs;
  std::vector<_FPOINT> points;
};

std::vector<int> BuildPolygonsOf(KvtLayer& o, const std::vector<TagSquare>& pols) {
  LayerBuilder b(o);
  std::vector<int> ids;
  for (const TagSquare& q : pols) {
    ids.push_back(b.Pol({b.Arc(SquareRing(q.x, q.y, q.s))}, q.parent < 0 ? 0 : ids[static_cast<size_t>(q.parent)]));
    if (q.excluded) o.ChangeFlags(KIND_POL, ids.back(), 0, ELEM_EXCLUDED);
  }
  o.UpdateAllBounds();
  return ids;
}

// The covered region: each counted square less its excluded children.
GEOSGeometry* RegionOf(LayerGeosKit& g, const std::vector<TagSquare>& pols) {
  GEOSGeometry* region = nullptr;
  for (size_t k = 0; k < pols.size(); ++k) {
    if (pols[k].excluded) continue;
    GEOSGeometry* part = g.Polygon(SquareRing(pols[k].x, pols[k].y, pols[k].s));
    for (size_t c = 0; c < pols.size(); ++c) {
      if (pols[c].parent != static_cast<int>(k) || !pols[c].excluded) continue;
      GEOSGeometry* hole = g.Polygon(SquareRing(pols[c].x, pols[c].y, pols[c].s));
      GEOSGeometry* cut = GEOSDifference_r(g.h, part, hole);
      GEOSGeom_destroy_r(g.h, part);
      GEOSGeom_destroy_r(g.h, hole);
      part = cut;
    }
    if (!region) {
      region = part;
      continue;
    }
    GEOSGeometry* u = GEOSUnion_r(g.h, region, part);
    GEOSGeom_destroy_r(g.h, region);
    GEOSGeom_destroy_r(g.h, part);
    region = u;
  }
  return region;
}

double GeosLength(LayerGeosKit& g, GEOSGeometry* geom) {
  double len = 0;
  GEOSLength_r(g.h, geom, &len);
  return len;
}

std::vector<_FPOINT> ArcPoints(const KvtLayer& layer, int id) {
  const _ARC* a = layer.GetArc(id, 0);
  return a && a->AP ? std::vector<_FPOINT>(a->AP, a->AP + a->nAP) : std::vector<_FPOINT>();
}

const std::vector<TagCase>& TagCases() {
  static const std::vector<TagCase> cases = {
      {"hole",
       false,
       {{0, 0, 10, -1, false}, {4, 4, 2, 0, true}},
       {{{-5, 5}, {15, 5}},
        {{2, 2}, {2, -5}, {8, -5}, {8, 2}},  // out and back in
        {{1, 1}, {3, 1}},
        {{5, -1}, {5, 11}},                  // through the hole
        {{-3, -3}, {-1, -1}}},
       {{1, 1}, {5, 5}, {20, 20}, {9, 9}, {4.5, 5.5}}},
      {"island in a hole",
       false,
       {{0, 0, 30, -1, false}, {10, 10, 10, 0, true}, {13, 13, 4, 1, false}},
       {{{-1, 15}, {31, 15}}, {{15, -2}, {15.5, 32}}},
       {{15, 15}, {11, 11}, {5, 5}, {40, 1}}},
      {"two squares apart, zigzag",
       false,
       {{0, 0, 10, -1, false}, {20, 0, 10, -1, false}},
       {{{-5, 5}, {5, 12}, {12, -2}, {25, 5}, {35, 8}}},
       {{5, 5}, {15, 5}, {25, 5}}},
      {"degrees near 180",
       true,
       {{179, 60, 0.999, -1, false}, {179.4, 60.4, 0.2, 0, true}},
       {{{178.5, 60.5}, {179.9995, 60.5}}, {{179.3, 59.5}, {179.3, 61.5}}, {{179.95, 60.1}, {179.98, 60.9}}},
       {{179.5, 60.5}, {179.2, 60.2}, {178.9, 60.5}, {179.99, 60.99}}},
  };
  return cases;
}

void BuildTagged(KvtLayer& layer, const TagCase& c) {
  layer.SetCoordInfo(c.degrees ? OpsDegFrame(170, 50, 180, 70) : OpsPlaneFrame(-100, -100, 100, 100));
  LayerBuilder b(layer);
  for (const auto& a : c.arcs) b.Arc(a);
  for (const _FPOINT& p : c.points) b.Pnt(p.x, p.y);
  layer.UpdateAllBounds();
}

}  // namespace

// Selecting: every arc piece is wholly inside (selected) or wholly outside
// the region GEOS makes of the polygons, the selected pieces cover what
// GEOS finds inside, and the points agree with GEOS's containment; in
// depth mode alike.
TEST(LayerTagByPolygons, SelectedPiecesAreWhatGeosFindsInside) {
  LayerGeosKit g;
  for (const TagCase& c : TagCases())
    for (const int depthMode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (depthMode ? " depth" : ""));
      KvtLayer o, layer;
      o.SetCoordInfo(c.degrees ? OpsDegFrame(170, 50, 180, 70) : OpsPlaneFrame(-100, -100, 100, 100));
      BuildPolygonsOf(o, c.pols);
      BuildTagged(layer, c);
      int count = -1;
      const int r = layer.TagByPolygons(&o, depthMode, 0, 1, 0, 1, 0, kTagSelectOnly, -1, nullptr, -1, nullptr,
                                        &count, nullptr);
      GEOSGeometry* region = RegionOf(g, c.pols);
      double insideWant = 0, insideGot = 0;
      for (const auto& a : c.arcs) {
        GEOSGeometry* line = g.Line(a);
        GEOSGeometry* in = GEOSIntersection_r(g.h, line, region);
        insideWant += GeosLength(g, in);
        GEOSGeom_destroy_r(g.h, in);
        GEOSGeom_destroy_r(g.h, line);
      }
      int tagged = 0;
      for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
        const std::vector<_FPOINT> pts = ArcPoints(layer, id);
        if (pts.size() < 2) continue;
        GEOSGeometry* line = g.Line(pts);
        GEOSGeometry* in = GEOSIntersection_r(g.h, line, region);
        const double share = GeosLength(g, in) / GeosLength(g, line);
        const bool selected = layer.TestArcFlags(id, ELEM_SELECTED) != 0;
        EXPECT_NEAR(share, selected ? 1.0 : 0.0, 1e-6) << "arc " << id;
        if (selected) insideGot += GeosLength(g, line), ++tagged;
        EXPECT_EQ(layer.GetArc(id, 0)->reserved[0], 0) << "arc " << id;
        GEOSGeom_destroy_r(g.h, in);
        GEOSGeom_destroy_r(g.h, line);
      }
      EXPECT_NEAR(insideGot, insideWant, 1e-9 * (1 + insideWant));
      for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id) {
        GEOSGeometry* pt = g.Point(layer.GetPnt(id, 0)->GetP());
        EXPECT_EQ(layer.TestPointFlags(id, ELEM_SELECTED) != 0, GEOSContains_r(g.h, region, pt) == 1) << "point " << id;
        tagged += layer.TestPointFlags(id, ELEM_SELECTED) ? 1 : 0;
        GEOSGeom_destroy_r(g.h, pt);
      }
      EXPECT_EQ(count, tagged);
      EXPECT_EQ(r, tagged > 0 ? 1 : 0);
      GEOSGeom_destroy_r(g.h, region);
    }
}

namespace {

// The switches and actions on one layout: a square (0, 0)-(10, 10) with a
// hole (4, 4)-(6, 6); arc 1 crosses both (selected), arc 2 lies inside,
// arc 3 far outside (selected); point 1 inside (selected), 2 in the hole,
// 3 outside.
struct SwitchCase {
  const char* name;
  int doArcs, selectedArcs, doPoints, selectedPoints, type;
  int result, count;
  // Selected afterwards: arc 2, arc 3, then arc 1's pieces from west to
  // east (or arc 1 when it was not cut).
  std::vector<int> arcs;
  std::vector<int> points;
};

std::vector<int> SelectionWestToEast(const KvtLayer& layer) {
  std::vector<int> out = {layer.TestArcFlags(2, ELEM_SELECTED) ? 1 : 0, layer.TestArcFlags(3, ELEM_SELECTED) ? 1 : 0};
  std::vector<std::pair<double, int>> pieces;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    if (id == 2 || id == 3) continue;
    const std::vector<_FPOINT> p = ArcPoints(layer, id);
    if (!p.empty()) pieces.emplace_back(p.front().x + p.back().x, layer.TestArcFlags(id, ELEM_SELECTED) ? 1 : 0);
  }
  std::sort(pieces.begin(), pieces.end());
  for (const auto& piece : pieces) out.push_back(piece.second);
  return out;
}

}  // namespace

TEST(LayerTagByPolygons, SwitchesAndActions) {
  const std::vector<SwitchCase> cases = {
      {"select", 1, 0, 1, 0, kTagSelectOnly, 1, 4, {1, 0, 0, 1, 0, 1, 0}, {1, 0, 0}},
      {"select, selected arcs only", 1, 1, 1, 0, kTagSelectOnly, 1, 3, {0, 0, 0, 1, 0, 1, 0}, {1, 0, 0}},
      {"select, arcs only", 1, 0, 0, 0, kTagSelectOnly, 1, 3, {1, 0, 0, 1, 0, 1, 0}, {1, 0, 0}},
      {"select, points only", 0, 0, 1, 0, kTagSelectOnly, 1, 1, {0, 1, 1}, {1, 0, 0}},
      {"select, selected points only", 0, 0, 1, 1, kTagSelectOnly, 1, 1, {0, 1, 1}, {1, 0, 0}},
      {"unselect", 1, 0, 1, 0, kTagUnselect, 1, 4, {0, 1, 1, 0, 1, 0, 1}, {0, 0, 0}},
      {"marks only", 1, 0, 1, 0, kTagKeepMarks, 1, 4, {0, 1, 1, 1, 1, 1, 1}, {1, 0, 0}},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer o, layer;
    o.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
    BuildPolygonsOf(o, {{0, 0, 10, -1, false}, {4, 4, 2, 0, true}});
    layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
    LayerBuilder b(layer);
    b.Arc({{-5, 5}, {15, 5}});
    b.Arc({{1, 1}, {3, 1}});
    b.Arc({{50, 50}, {60, 50}});
    b.Pnt(1, 1);
    b.Pnt(5, 5);
    b.Pnt(50, 50);
    layer.UpdateAllBounds();
    layer.ChangeFlags(KIND_ARC, 1, 0, ELEM_SELECTED);
    layer.ChangeFlags(KIND_ARC, 3, 0, ELEM_SELECTED);
    layer.ChangeFlags(KIND_PNT, 1, 0, ELEM_SELECTED);
    int count = -1;
    EXPECT_EQ(layer.TagByPolygons(&o, 0, 0, c.doArcs, c.selectedArcs, c.doPoints, c.selectedPoints, c.type, -1,
                                  nullptr, -1, nullptr, &count, nullptr),
              c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(SelectionWestToEast(layer), c.arcs);
    std::vector<int> pts;
    for (int id = 1; id <= 3; ++id) pts.push_back(layer.TestPointFlags(id, ELEM_SELECTED) ? 1 : 0);
    EXPECT_EQ(pts, c.points);
    // A negative type leaves the tagged elements' mark bytes at 1.
    if (c.type < 0) {
      EXPECT_EQ(layer.GetArc(2, 0)->reserved[0], 1);
      EXPECT_EQ(layer.GetArc(3, 0)->reserved[0], 0);
      EXPECT_EQ(layer.GetPnt(1, 0)->reserved[0], 1);
      EXPECT_EQ(layer.GetPnt(2, 0)->reserved[0], 0);
    }
  }
}

// Nothing inside: 0, and the selection stays as it was.
TEST(LayerTagByPolygons, NothingInsideDeselectsNothing) {
  KvtLayer o, layer;
  o.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
  BuildPolygonsOf(o, {{0, 0, 10, -1, false}});
  layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
  LayerBuilder b(layer);
  b.Arc({{50, 50}, {60, 50}});
  b.Pnt(50, 50);
  layer.UpdateAllBounds();
  layer.ChangeFlags(KIND_ARC, 1, 0, ELEM_SELECTED);
  layer.ChangeFlags(KIND_PNT, 1, 0, ELEM_SELECTED);
  int count = -1;
  EXPECT_EQ(layer.TagByPolygons(&o, 0, 0, 1, 0, 1, 0, kTagSelectOnly, -1, nullptr, -1, nullptr, &count, nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(layer.TestArcFlags(1, ELEM_SELECTED));
  EXPECT_TRUE(layer.TestPointFlags(1, ELEM_SELECTED));
  EXPECT_EQ(layer.TagByPolygons(nullptr, 0, 0, 1, 0, 1, 0, kTagSelectOnly, -1, nullptr, -1, nullptr, &count, nullptr),
            0);
}

// Two squares sharing a border arc: the arc across both is cut at the
// shared border too, and each piece takes the values of the square GEOS
// finds it in; a field already there (any case) is written, a missing one
// added. Texts go into the given field; only selected polygons count when
// asked.
TEST(LayerTagByPolygons, SharedBorderCopiesTheHoldingPolygonsValues) {
  LayerGeosKit g;
  for (const int selectedPolygons : {0, 1}) {
    SCOPED_TRACE(selectedPolygons);
    KvtLayer o, layer;
    o.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
    KvtDb* pols = o.GetDb(KIND_POL);
    ASSERT_GE(pols->AddFieldNamed(0, u"Name", 0, 20), 0);
    ASSERT_GE(pols->AddFieldNamed(0, u"Code", 0, 20), 0);
    ASSERT_GE(pols->AddFieldNamed(0, u"Unused", 0, 20), 0);
    ASSERT_EQ(OpsTwoSquares(o, 10), 1);
    o.UpdateAllBounds();
    pols = o.GetDb(KIND_POL);  // the building made the table anew
    ASSERT_EQ(pols->GetFieldCount(), 3);
    const int west = o.FindPolAtPoint(_FPOINT(5, 5, 0), 0, 0), east = o.FindPolAtPoint(_FPOINT(15, 5, 0), 0, 0);
    ASSERT_GT(west, 0);
    ASSERT_GT(east, 0);
    ASSERT_NE(west, east);
    pols->SetText(0, west, u"west");
    pols->SetText(1, west, u"W");
    pols->SetText(0, east, u"east");
    pols->SetText(1, east, u"E");
    if (selectedPolygons) o.ChangeFlags(KIND_POL, east, 0, ELEM_SELECTED);
    layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
    KvtDb* arcs = layer.GetDb(KIND_ARC);
    ASSERT_GE(arcs->AddFieldNamed(0, u"NAME", 0, 20), 0);
    LayerBuilder b(layer);
    b.Arc({{-1, 5}, {21, 7}});
    b.Pnt(12, 3);
    layer.UpdateAllBounds();
    int count = -1;
    ASSERT_EQ(layer.TagByPolygons(&o, 0, selectedPolygons, 1, 0, 0, 0, kTagCopyPolygon, -1, nullptr, -1, nullptr,
                                  {1, 1, 0}, &count, nullptr),
              1);
    EXPECT_EQ(count, selectedPolygons ? 1 : 2);
    ASSERT_EQ(arcs->GetFieldCount(), 2);  // NAME written, Code added, Unused not
    EXPECT_EQ(std::u16string(arcs->GetFieldName(1)), u"Code");
    GEOSGeometry* westSq = g.Polygon(SquareRing(0, 0, 10));
    GEOSGeometry* eastSq = g.Polygon(SquareRing(10, 0, 10));
    int pieces = 0;
    for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
      const std::vector<_FPOINT> p = ArcPoints(layer, id);
      if (p.size() < 2) continue;
      ++pieces;
      GEOSGeometry* line = g.Line(p);
      std::u16string name, code;
      if (GEOSWithin_r(g.h, line, westSq) == 1 && !selectedPolygons) name = u"west", code = u"W";
      if (GEOSWithin_r(g.h, line, eastSq) == 1) name = u"east", code = u"E";
      EXPECT_EQ(OpsCellText(layer, KIND_ARC, 0, id), name) << id;
      EXPECT_EQ(OpsCellText(layer, KIND_ARC, 1, id), code) << id;
      GEOSGeom_destroy_r(g.h, line);
    }
    EXPECT_EQ(pieces, selectedPolygons ? 3 : 4);  // the west square cuts nothing when it does not count
    // A text into the point table's field.
    ASSERT_GE(layer.GetDb(KIND_PNT)->AddFieldNamed(0, u"where", 0, 20), 0);
    ASSERT_EQ(layer.TagByPolygons(&o, 0, selectedPolygons, 0, 0, 1, 0, kTagSetText, -1, nullptr, 0, u"in", &count,
                                  nullptr),
              1);
    EXPECT_EQ(OpsCellText(layer, KIND_PNT, 0, 1), u"in");
    GEOSGeom_destroy_r(g.h, westSq);
    GEOSGeom_destroy_r(g.h, eastSq);
  }
}

// A closed arc of two vertices is never cut; a stop request ends each pass
// but the later ones still run.
TEST(LayerTagByPolygons, ClosedTwoVertexArcAndStop) {
  KvtLayer o, layer;
  o.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
  BuildPolygonsOf(o, {{0, 0, 10, -1, false}});
  layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
  LayerBuilder b(layer);
  b.Arc({{0, 5}, {0, 5}});
  layer.UpdateAllBounds();
  EXPECT_EQ(layer.TagByPolygons(&o, 0, 0, 1, 0, 0, 0, kTagSelectOnly, -1, nullptr, -1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 1);
  struct Stop : HxProgress {
    int Step(int, int) override { return 1; }
  } stop;
  KvtLayer cut;
  cut.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
  LayerBuilder c(cut);
  c.Arc({{-5, 5}, {5, 5}});
  c.Pnt(1, 1);
  cut.UpdateAllBounds();
  int count = -1;
  // Arc 1 is polled first in every pass: it is neither cut nor tagged; the
  // point pass stops at its first point too.
  EXPECT_EQ(cut.TagByPolygons(&o, 0, 0, 1, 0, 1, 0, kTagSelectOnly, -1, nullptr, -1, nullptr, &count, &stop), 0);
  EXPECT_EQ(cut.GetTableCount(KIND_ARC), 1);
  EXPECT_EQ(count, 0);
}

// The layer tagged by its own polygons: the cuts work on a copy of it, so
// the boundary arcs read are never the ones being cut and moved.
TEST(LayerTagByPolygons, OwnPolygonsAreReadFromACopy) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100));
  BuildPolygonsOf(layer, {{0, 0, 10, -1, false}});
  LayerBuilder b(layer);
  const int across = b.Arc({{-5, 5}, {5, 5}, {5, 20}});
  layer.UpdateAllBounds();
  int count = -1;
  EXPECT_EQ(layer.TagByPolygons(&layer, 0, 0, 1, 0, 0, 0, kTagKeepMarks, -1, nullptr, -1, nullptr, &count, nullptr), 1);
  // The crossing arc is cut at both crossings (the square's own ring may be
  // cut at its vertices): of its three pieces, the one inside is tagged.
  auto onRing = [](const _FPOINT& q) {
    return ((q.x == 0 || q.x == 10) && q.y >= 0 && q.y <= 10) || ((q.y == 0 || q.y == 10) && q.x >= 0 && q.x <= 10);
  };
  int pieces = 0, inside = 0;
  for (int id = across; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const std::vector<_FPOINT> p = ArcPoints(layer, id);
    if (id != across && std::all_of(p.begin(), p.end(), onRing)) continue;
    ++pieces;
    const bool in = std::none_of(p.begin(), p.end(), [](const _FPOINT& q) { return q.x < 0 || q.y > 10; });
    EXPECT_EQ(layer.GetArc(id, 0)->reserved[0], in ? 1 : 0) << id;
    inside += in ? 1 : 0;
  }
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(inside, 1);
}

// The states of us-atlas tag parallels across the country (cut at every
// state border they cross) and a one-degree grid of points with the id of
// the state that holds them: each piece and point lies in the state GEOS
// finds it in, and untagged ones in none.
TEST(LayerTagByPolygons, UsAtlasStatesTagParallelsAndPointsAsGeos) {
  const std::string text = CountryReadText(CountryDataPath("us/states-10m.json"));
  KvtLayer states;
  std::string error;
  ASSERT_TRUE(!text.empty() && TopoJsonToLayer(text, "states", states, nullptr, &error))
      << "tests/data/us/states-10m.json (scripts/us-atlas.sh) " << error;
  states.SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
  const int idField = states.GetDb(KIND_POL)->FindField(u"id");
  ASSERT_GE(idField, 0);
  LayerGeosKit g;
  std::map<std::u16string, std::vector<GEOSGeometry*>> parts;
  for (int i = 1; i <= states.GetTableCount(KIND_POL); ++i) {
    const std::u16string id = CountryField(states, u"id", i);
    if (!LiveCoveredPolygon(states, i) || id.empty()) continue;
    if (GEOSGeometry* p = GeosOfPolygon(g, states, i)) parts[id].push_back(p);
  }
  std::map<std::u16string, GEOSGeometry*> byId;
  for (auto& [id, list] : parts) {
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    GEOSGeometry* v = GEOSMakeValid_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
    byId[id] = GEOSUnaryUnion_r(g.h, v);
    GEOSGeom_destroy_r(g.h, v);
  }
  ASSERT_GE(byId.size(), 50u);

  KvtLayer layer;
  layer.SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
  layer.SetCoordInfo(states.GetCoordInfo());
  LayerBuilder b(layer);
  for (double lat : {30.3, 35.1, 40.7, 44.9}) {
    std::vector<_FPOINT> run;
    for (double lon = -124.5; lon <= -67.5; lon += 0.5) run.emplace_back(lon, lat + 0.01 * std::sin(lon));
    b.Arc(run);
  }
  for (int lon = -124; lon <= -68; ++lon)
    for (int lat = 25; lat <= 49; ++lat) b.Pnt(lon + 0.37, lat + 0.21);
  layer.UpdateAllBounds();
  std::vector<int> fields(static_cast<size_t>(idField) + 1, 0);
  fields[static_cast<size_t>(idField)] = 1;
  int count = 0;
  ASSERT_EQ(layer.TagByPolygons(&states, 0, 0, 1, 0, 1, 0, kTagCopyPolygon, -1, nullptr, -1, nullptr, fields, &count,
                                nullptr),
            1);
  auto shareIn = [&](GEOSGeometry* geom, const GEOSGeometry* region) {
    GEOSGeometry* in = GEOSIntersection_r(g.h, geom, region);
    const double s = GeosLength(g, in) / GeosLength(g, geom);
    GEOSGeom_destroy_r(g.h, in);
    return s;
  };
  int pieces = 0, taggedPieces = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const std::vector<_FPOINT> p = ArcPoints(layer, id);
    if (p.size() < 2) continue;
    ++pieces;
    GEOSGeometry* line = g.Line(p);
    const std::u16string got = OpsCellText(layer, KIND_ARC, layer.GetDb(KIND_ARC)->FindField(u"id"), id);
    if (!got.empty()) {
      ++taggedPieces;
      ASSERT_TRUE(byId.count(got)) << id;
      EXPECT_NEAR(shareIn(line, byId[got]), 1.0, 1e-9) << "arc " << id << " in " << HxUtf8FromU16(got);
    } else {
      for (const auto& [sid, geom] : byId) EXPECT_NEAR(shareIn(line, geom), 0.0, 1e-9) << "arc " << id;
    }
    GEOSGeom_destroy_r(g.h, line);
  }
  EXPECT_GT(pieces, 40);
  int taggedPoints = 0;
  const int pf = layer.GetDb(KIND_PNT)->FindField(u"id");
  for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id) {
    GEOSGeometry* pt = g.Point(layer.GetPnt(id, 0)->GetP());
    std::u16string want;
    for (const auto& [sid, geom] : byId)
      if (GEOSContains_r(g.h, geom, pt) == 1) want = sid;
    EXPECT_EQ(HxUtf8FromU16(pf >= 0 ? OpsCellText(layer, KIND_PNT, pf, id) : u""), HxUtf8FromU16(want))
        << "point " << id;
    taggedPoints += want.empty() ? 0 : 1;
    GEOSGeom_destroy_r(g.h, pt);
  }
  EXPECT_EQ(count, taggedPieces + taggedPoints);
  for (auto& [id, geom] : byId) GEOSGeom_destroy_r(g.h, geom);
}
