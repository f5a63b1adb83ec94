#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "db/KvtDb.h"
#include "util/HxWideText.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/LayerGeosKit.h"
#include "layer/ops/CountryLayerKit.h"
#include "layer/mesh/MeshGrid.h"

namespace {

// The area of a result polygon with its excluded children taken off.
double ClipPolArea(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id, 0);
  const _ARC* a = layer.GetArc(ArcNumber(p->PBA[0]), 0);
  double area = std::fabs(OpsRunArea(a->AP, a->nAP - 1));
  for (int c = 0; c < p->nPCH; ++c) {
    const _POL* h = layer.GetPol(p->PCH[c], 0);
    const _ARC* ha = layer.GetArc(ArcNumber(h->PBA[0]), 0);
    area -= std::fabs(OpsRunArea(ha->AP, ha->nAP - 1));
  }
  return area;
}

}  // namespace

TEST(LayerClipToRect, PointsCellsAndFrame) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  b.Pnt(50, 50);
  b.Pnt(20, 30);  // on the edge: taken
  b.Pnt(10, 10);
  layer.SetMeshGrid(10, 10);
  for (int c = 0; c < 10; ++c) {
    _MESHCELL cell{c, 5};
    LayerMeshSteps::AddCell(layer, &cell);
  }
  const _FRECT rect(20, 30, 70, 80);
  auto out = ClipLayerToRect(layer, rect, 0, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_PNT), 2);
  _FRECT fb;
  out->GetBounds(fb);
  EXPECT_DOUBLE_EQ(fb.x1, 20);
  EXPECT_DOUBLE_EQ(fb.y2, 80);
  EXPECT_EQ(out->GetMeshColumns(), 5);  // half the width: half the columns
  EXPECT_EQ(out->GetTableCount(KIND_MESH), 5);  // centres 25, 35, ..., 65
  EXPECT_FALSE(ClipLayerToRect(layer, _FRECT(200, 200, 300, 300), 0, nullptr));
}

TEST(LayerClipToRect, PolygonsWithHolesAndLooseArcs) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int outer = b.Arc(SquareRing(10, 10, 80));
  const int hole = b.Arc(SquareRing(40, 40, 20));
  const int far = b.Arc(SquareRing(80, 80, 5));  // a hole wholly outside the rectangle below
  const int pol = b.Pol({outer});
  b.Pol({hole}, pol);
  b.Pol({far}, pol);
  layer.ChangeFlags(KIND_POL, 2, 0, ELEM_EXCLUDED);
  layer.ChangeFlags(KIND_POL, 3, 0, ELEM_EXCLUDED);
  b.Arc({{0, 0}, {100, 100}});  // bounds no polygon: not carried
  layer.UpdateAllBounds();
  // A hole wholly inside stays a hole.
  auto out = ClipLayerToRect(layer, _FRECT(0, 0, 75, 75), 0, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 2);  // the clipped outer ring and the hole
  ASSERT_EQ(OpsLiveCount(*out, KIND_POL), 2);
  EXPECT_NEAR(ClipPolArea(*out, 1), 65 * 65 - 20 * 20, 1e-9);
  EXPECT_TRUE(out->GetPol(2, 0)->Flag & ELEM_EXCLUDED);
  // A hole the rectangle cuts would run along the same edge as the clipped
  // outer ring (a hole touching its shell along a line): the piece is one
  // ring around the bay the hole leaves, as GEOS's intersection gives it.
  out = ClipLayerToRect(layer, _FRECT(0, 0, 50, 75), 0, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 1);
  ASSERT_EQ(OpsLiveCount(*out, KIND_POL), 1);
  EXPECT_NEAR(ClipPolArea(*out, 1), 40 * 65 - 10 * 20, 1e-9);
  // A polygon that keeps three points or fewer is dropped.
  EXPECT_FALSE(ClipLayerToRect(layer, _FRECT(0, 0, 10, 10), 0, nullptr));
}

TEST(LayerClipToRect, ArcsOfALineLayerCut) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_ARC)->AddFieldNamed(0, u"name", 0, 20), 0);
  const int field = 0;
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 5}, {20, 5}, {20, 15}, {0, 15}});  // leaves and re-enters x <= 10
  ASSERT_EQ(layer.GetDb(KIND_ARC)->SetText(field, arc, u"river"), 1);
  ASSERT_EQ(layer.GetDb(KIND_ARC)->GetTextString(field, arc), u"river");
  layer.UpdateAllBounds();
  auto out = ClipLayerToRect(layer, _FRECT(0, 0, 10, 20), 0, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(OpsLiveCount(*out, KIND_ARC), 2);
  EXPECT_EQ(out->GetDb(KIND_ARC)->GetFieldCount(), 1);
  EXPECT_EQ(out->GetDb(KIND_ARC)->GetTextString(field, 1), u"river");
  EXPECT_EQ(out->GetDb(KIND_ARC)->GetTextString(field, 2), u"river");
}

// A U whose arms leave the rectangle: the clip is one piece for each arm
// (not one ring that runs along the edge between them and back), each with
// the polygon's row.
TEST(LayerClipToRect, PolygonLeavingTheRectangleGivesOnePiecePerPart) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-10, -10, 40, 40));
  LayerBuilder b(layer);
  b.Pol({b.Arc({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}})});
  layer.UpdateAllBounds();
  KvtDb* db = layer.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  db->SetText(name, 1, u"u");
  auto out = ClipLayerToRect(layer, _FRECT(-5, 20, 35, 40), 0, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(OpsLiveCount(*out, KIND_POL), 2);
  LayerGeosKit g;
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(ClipPolArea(*out, i), 10 * 10, 1e-9);
    EXPECT_EQ(out->GetDb(KIND_POL)->GetTextString(name, i), u"u");
    const _ARC* a = out->GetArc(ArcNumber(out->GetPol(i, 0)->PBA[0]), 0);
    GEOSGeometry* made = g.Polygon(std::vector<_FPOINT>(a->AP, a->AP + a->nAP));
    EXPECT_EQ(GEOSisValid_r(g.h, made), 1);
    GEOSGeom_destroy_r(g.h, made);
  }
}

// Random star polygons (concave: a clip leaves the rectangle and comes back
// many times) clipped to random rectangles: each part of GEOS's
// intersection is one valid piece, and the pieces cover what it covers.
TEST(LayerClipToRect, StarPolygonsAgreeWithGeos) {
  std::mt19937 rng(76);
  LayerGeosKit g;
  int severalParts = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100, 1e-9));
    LayerBuilder b(layer);
    const auto ring = RandomStarRing(rng, _FPOINT(0, 0, 0), 10, 60, 24);
    b.Pol({b.Arc(ring)});
    layer.UpdateAllBounds();
    const _FRECT rect = OpsRandomRect(rng, -50, 50, 1);
    GEOSGeometry* poly = g.Polygon(ring);
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
    GEOSGeometry* cut = GEOSIntersection_r(g.h, poly, box);
    double want = 0;
    GEOSArea_r(g.h, cut, &want);
    int parts = 0;
    // A part of no area in doubles (a corner the rectangle grazes) is not a piece.
    for (int k = 0; k < GEOSGetNumGeometries_r(g.h, cut); ++k) {
      const GEOSGeometry* part = GEOSGetGeometryN_r(g.h, cut, k);
      double a = 0;
      GEOSArea_r(g.h, part, &a);
      if (GEOSGeomTypeId_r(g.h, part) == GEOS_POLYGON && a > 1e-9) ++parts;
    }
    severalParts += parts > 1;
    auto out = ClipLayerToRect(layer, rect, 0, nullptr);
    std::vector<GEOSGeometry*> pieces;
    if (out)
      for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
        if (!out->GetPol(i, 0)) continue;
        const _ARC* a = out->GetArc(ArcNumber(out->GetPol(i, 0)->PBA[0]), 0);
        GEOSGeometry* made = g.Polygon(std::vector<_FPOINT>(a->AP, a->AP + a->nAP));
        EXPECT_EQ(GEOSisValid_r(g.h, made), 1) << GEOSisValidReason_r(g.h, made);
        pieces.push_back(made);
      }
    EXPECT_EQ(static_cast<int>(pieces.size()), parts) << want;
    GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, pieces.data(),
                                                    static_cast<unsigned>(pieces.size()));
    GEOSGeometry* got = GEOSUnaryUnion_r(g.h, all);
    GEOSGeometry* diff = GEOSSymDifference_r(g.h, got, cut);
    double d = 0;
    GEOSArea_r(g.h, diff, &d);
    EXPECT_LT(d, 1e-9 * std::max(1.0, want));
    for (GEOSGeometry* x : {diff, got, all, cut, box, poly}) GEOSGeom_destroy_r(g.h, x);
  }
  EXPECT_GT(severalParts, 5);  // the rectangles cut many stars into several parts
}

// The countries at 1:50m (world-atlas, as a GIS imports the GeoJSON: each
// country its own copy of its borders) clipped to four rectangles over
// Europe, Asia, South America and from Africa to the Arctic: every piece is valid by GEOS, and the
// pieces of each country are GEOS's intersection of it with the rectangle,
// one piece for each of its parts.
TEST(LayerClipToRect, CountriesAt50mInFourRectanglesAreGeosPieces) {
  auto world = ReadCountryLayer("world/countries-50m.json");
  ASSERT_TRUE(world);
  LayerGeosKit g;
  const int nameField = world->GetDb(KIND_POL)->FindField(u"name");
  ASSERT_GE(nameField, 0);
  // The land outline of the file has no name.
  auto keyOf = [&](const KvtLayer& layer, int pol) {
    const std::string name = HxUtf8FromU16(layer.GetDb(KIND_POL)->GetTextString(nameField, pol));
    return name.empty() ? std::string("land") : name;
  };
  // Each polygon made valid by GEOS, by name.
  std::map<std::string, std::vector<GEOSGeometry*>> polygonsOf;
  for (int i = 1; i <= world->GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(*world, i))
      if (GEOSGeometry* p = GeosOfPolygon(g, *world, i)) {
        polygonsOf[keyOf(*world, i)].push_back(GEOSMakeValid_r(g.h, p));
        GEOSGeom_destroy_r(g.h, p);
      }
  const _FRECT rects[] = {{-10, 35, 30, 60}, {60, 0, 100, 40}, {-80, -40, -35, 10}, {-20, -10, 60, 80}};
  for (const _FRECT& rect : rects) {
    SCOPED_TRACE(std::to_string(rect.x1) + " " + std::to_string(rect.y1) + " " + std::to_string(rect.x2) + " " +
                 std::to_string(rect.y2));
    auto out = ClipLayerToRect(*world, rect, 0, nullptr);
    ASSERT_TRUE(out);
    PieceJudgement j = JudgePieces(g, *out, [&](int i) { return keyOf(*out, i); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{});
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
    // GEOS's pieces: the parts of each polygon's intersection with the
    // rectangle (a part narrower than the rounding of the crossing points
    // is none), and their union by name.
    std::map<std::string, GEOSGeometry*> want;
    std::map<std::string, int> wantParts, gotParts;
    for (const auto& [key, polygons] : polygonsOf) {
      std::vector<GEOSGeometry*> cuts;
      for (GEOSGeometry* p : polygons) {
        cuts.push_back(GEOSIntersection_r(g.h, p, box));
        for (int k = 0; k < GEOSGetNumGeometries_r(g.h, cuts.back()); ++k)
          wantParts[key] += GeosAreaOf(g, GEOSGetGeometryN_r(g.h, cuts.back(), k)) > 1e-12;
      }
      GEOSGeometry* all =
          GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, cuts.data(), static_cast<unsigned>(cuts.size()));
      GEOSGeometry* cut = GEOSUnaryUnion_r(g.h, all);
      GEOSGeom_destroy_r(g.h, all);
      if (GeosAreaOf(g, cut) > 0)
        want[key] = cut;
      else
        GEOSGeom_destroy_r(g.h, cut);
    }
    for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i)
      if (LiveCoveredPolygon(*out, i)) ++gotParts[keyOf(*out, i)];
    EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{});
    for (const auto& [key, parts] : wantParts)
      if (parts) EXPECT_EQ(gotParts[key], parts) << key;
    for (auto& [key, geom] : want) GEOSGeom_destroy_r(g.h, geom);
    GEOSGeom_destroy_r(g.h, box);
    FreeJudgement(g, j);
  }
  for (auto& [key, polygons] : polygonsOf)
    for (GEOSGeometry* p : polygons) GEOSGeom_destroy_r(g.h, p);
}

// Every point of a layer in the rectangle (its edges included) is kept with
// its row, whatever its place in the table, the last one too: grids of
// points in three orders against GEOS's covers of each point by the box.
TEST(LayerClipToRect, EveryPointGeosCoversIsKeptWithItsRow) {
  LayerGeosKit g;
  const _FRECT rect(20, 30, 70, 80);
  GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
  std::vector<_FPOINT> grid;
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) grid.push_back(_FPOINT(i * 10 + (i % 3) * 0.5, j * 10));
  std::mt19937 random(7);
  for (int order = 0; order < 6; ++order) {
    std::vector<_FPOINT> points = grid;
    if (order == 1) std::reverse(points.begin(), points.end());
    if (order >= 2) std::shuffle(points.begin(), points.end(), random);
    if (order == 5) points.resize(1 + points.size() / 2);
    // The table's last point is inside in half the orders.
    if (order % 2 == 0) points.push_back(_FPOINT(45, 55));
    SCOPED_TRACE(order);
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 110, 110));
    ASSERT_GE(layer.GetDb(KIND_PNT)->AddFieldNamed(0, u"n", 0, 20), 0);
    LayerBuilder b(layer);
    std::multiset<std::tuple<double, double, std::u16string>> want, got;
    for (size_t k = 0; k < points.size(); ++k) {
      const int id = b.Pnt(points[k].x, points[k].y);
      const std::u16string name = u"p" + HxU16FromUtf8(std::to_string(k));
      ASSERT_EQ(layer.GetDb(KIND_PNT)->SetText(0, id, name.c_str()), 1);
      GEOSGeometry* p = g.Point(points[k]);
      if (GEOSCovers_r(g.h, box, p) == 1) want.emplace(points[k].x, points[k].y, name);
      GEOSGeom_destroy_r(g.h, p);
    }
    layer.UpdateAllBounds();
    auto out = ClipLayerToRect(layer, rect, 0, nullptr);
    ASSERT_TRUE(out);
    for (int id = 1; id <= out->GetTableCount(KIND_PNT); ++id)
      if (const _PNT* p = out->GetPnt(id, 0))
        got.emplace(p->GetP().x, p->GetP().y, out->GetDb(KIND_PNT)->GetTextString(0, id));
    EXPECT_EQ(got, want);
  }
  GEOSGeom_destroy_r(g.h, box);
}

// Lines cut by the rectangle are GEOS's intersection of each with the box,
// to their last vertex: lines that end inside, end outside, end on an edge
// and lie wholly inside.
TEST(LayerClipToRect, CutLinesAreGeosIntersectionsToTheirLastVertex) {
  LayerGeosKit g;
  const _FRECT rect(20, 30, 70, 80);
  const std::vector<std::vector<_FPOINT>> lines = {
      {{0, 50}, {30, 50}, {40, 60}},                  // ends inside
      {{25, 35}, {40, 40}, {60, 70}, {65, 75}},       // wholly inside
      {{10, 10}, {50, 50}, {90, 50}},                 // in and out again
      {{50, 90}, {50, 60}, {70, 60}},                 // ends on an edge
      {{0, 40}, {30, 40}, {30, 60}, {0, 60}, {0, 70}, {45, 70}},  // leaves and comes back, ends inside
  };
  GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    LayerBuilder b(layer);
    b.Arc(lines[k]);
    layer.UpdateAllBounds();
    auto out = ClipLayerToRect(layer, rect, 0, nullptr);
    ASSERT_TRUE(out);
    std::vector<GEOSGeometry*> pieces;
    for (int id = 1; id <= out->GetTableCount(KIND_ARC); ++id)
      if (const _ARC* a = out->GetArc(id, 0)) pieces.push_back(g.Line(std::vector<_FPOINT>(a->AP, a->AP + a->nAP)));
    ASSERT_FALSE(pieces.empty());
    GEOSGeometry* line = g.Line(lines[k]);
    GEOSGeometry* cut = GEOSIntersection_r(g.h, line, box);
    GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, pieces.data(),
                                                    static_cast<unsigned>(pieces.size()));
    double distance = -1, wantLength = 0, gotLength = 0;
    ASSERT_EQ(GEOSHausdorffDistance_r(g.h, all, cut, &distance), 1);
    GEOSLength_r(g.h, cut, &wantLength);
    GEOSLength_r(g.h, all, &gotLength);
    EXPECT_LT(distance, 1e-9);
    EXPECT_NEAR(gotLength, wantLength, 1e-9);
    for (GEOSGeometry* x : {all, cut, line}) GEOSGeom_destroy_r(g.h, x);
  }
  GEOSGeom_destroy_r(g.h, box);
}

// Option bit 0: a polygon gives the pieces of its outline inside the
// rectangle, each an arc with a polygon of its own that carries the
// polygon's row (its arc the first boundary arc's row); each piece of a hole
// becomes an excluded polygon under the outline polygon that holds it, and
// a hole wholly outside gives nothing.
TEST(LayerClipToRect, OutlinePiecesWithTheirHoles) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_ARC)->AddFieldNamed(0, u"edge", 0, 20), 0);
  LayerBuilder b(layer);
  const int outer = b.Arc(SquareRing(0, 0, 10));
  const int hole = b.Arc(SquareRing(3, 3, 4));
  const int far = b.Arc(SquareRing(8, 8, 1));
  const int pol = b.Pol({outer});
  b.Pol({hole}, pol);
  b.Pol({far}, pol);
  layer.ChangeFlags(KIND_POL, 2, 0, ELEM_EXCLUDED);
  layer.ChangeFlags(KIND_POL, 3, 0, ELEM_EXCLUDED);
  KvtDb* pols = layer.GetDb(KIND_POL);
  const int name = AddEditField(pols, 0, u"name");
  pols->SetText(name, pol, u"lot");
  layer.GetDb(KIND_ARC)->SetText(0, outer, u"shore");
  layer.UpdateAllBounds();
  auto out = ClipLayerToRect(layer, _FRECT(-1, -1, 5, 11), 1, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(OpsLiveCount(*out, KIND_ARC), 2);
  ASSERT_EQ(OpsLiveCount(*out, KIND_POL), 2);
  const _POL* shell = out->GetPol(1, 0);
  const _POL* inner = out->GetPol(2, 0);
  ASSERT_TRUE(shell && inner);
  EXPECT_FALSE(shell->Flag & ELEM_EXCLUDED);
  EXPECT_TRUE(inner->Flag & ELEM_EXCLUDED);
  ASSERT_EQ(shell->nPCH, 1);
  EXPECT_EQ(shell->PCH[0], 2);
  // The outline's piece runs from the cut at x = 5 round the left side
  // and back to x = 5; the hole's likewise.
  const _ARC* a = out->GetArc(ArcNumber(shell->PBA[0]), 0);
  ASSERT_TRUE(a);
  double xmax = -1;
  for (int k = 0; k < a->nAP; ++k) xmax = std::max(xmax, a->AP[k].x);
  EXPECT_EQ(xmax, 5);
  EXPECT_EQ(a->AP[0].x == 5 || a->AP[a->nAP - 1].x == 5, true);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(out->GetDb(KIND_POL)->GetTextString(name, i), u"lot");
    EXPECT_EQ(out->GetDb(KIND_ARC)->GetTextString(0, i), u"shore");
  }
}
