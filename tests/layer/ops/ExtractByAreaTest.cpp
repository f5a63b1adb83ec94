#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/CountryLayerKit.h"
#include "layer/measure/Areas.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/LayerEditChecks.h"
#include "layer/LayerGeosKit.h"
#include "util/HxWideText.h"

namespace {

// Arcs: one inside the area, one crossing its edge (3 of 10 inside), one outside.
struct AreaSample {
  KvtLayer layer;
  AreaSample() {
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    LayerBuilder b(layer);
    b.Arc({{2, 2}, {8, 2}});
    b.Arc({{7, 5}, {17, 5}});
    b.Arc({{50, 50}, {60, 50}});
    b.Pnt(5, 5);
    b.Pnt(70, 70);
    layer.UpdateAllBounds();
  }
};

const std::vector<_FPOINT> kArea = SquareRing(0, 0, 10);

}  // namespace

TEST(LayerExtractByArea, SelectionModes) {
  struct Case {
    int mode;
    double minSize;
    int arcs, points;
  } cases[] = {
      {0, -1, 1, 1},  // inside
      {1, -1, 2, 1},  // touching counts
      {2, -1, 1, 1},  // outside: not touching
      {3, -1, 2, 1},  // not wholly inside
      {5, 0.5, 1, 1}, // touching with at least half the length inside
  };
  for (const Case& c : cases) {
    AreaSample s;
    s.layer.ChangeFlags(KIND_ARC, 3, 0, ELEM_SELECTED);  // the source's selection comes back
    auto out = ExtractByArea(s.layer, kArea, c.mode, c.minSize, 0);
    ASSERT_TRUE(out) << c.mode;
    EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), c.arcs) << c.mode;
    EXPECT_EQ(OpsLiveCount(*out, KIND_PNT), c.points) << c.mode;
    EXPECT_TRUE(out->GetPathName().empty());
    EXPECT_TRUE(s.layer.TestArcFlags(3, ELEM_SELECTED));
    EXPECT_FALSE(s.layer.TestArcFlags(1, ELEM_SELECTED));
  }
}

TEST(LayerExtractByArea, NothingFoundGivesAnEmptyCopy) {
  AreaSample s;
  s.layer.ChangeFlags(KIND_ARC, 3, 0, ELEM_SELECTED);
  auto out = ExtractByArea(s.layer, SquareRing(80, 10, 5), 0, -1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 0);  // not the arc selected before
}

TEST(LayerExtractByArea, RectangleOfTheFirstAndThirdPoints) {
  AreaSample s;
  // Only points 0 and 2 count: (0, 0) and (20, 10).
  const std::vector<_FPOINT> area{{0, 0}, {99, 99}, {20, 10}, {-50, 80}};
  auto out = ExtractByArea(s.layer, area, 40, -1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 2);
  _FRECT b;
  out->GetBounds(b);
  EXPECT_EQ(b.x2, 20);
  EXPECT_EQ(b.y2, 10);
}

TEST(LayerExtractByArea, UnionsCarriedAndUnknownModeGivesNull) {
  AreaSample s;
  LayerBuilder b(s.layer);
  b.Union(KIND_ARC, {1, 2});
  auto out = ExtractByArea(s.layer, kArea, 1, -1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->CountUnions(KIND_ARC), 1);
  EXPECT_EQ(s.layer.GetDb(KIND_ARC)->GetFieldCount(), 0);  // the temporary fields are gone
  EXPECT_EQ(out->GetDb(KIND_ARC)->GetFieldCount(), 0);
  EXPECT_FALSE(ExtractByArea(s.layer, kArea, 6, -1, 0));
}

// Mode 4 carries the unions of the cut polygons and leaves no temporary field behind.
TEST(LayerExtractByArea, PolygonExactCutCarriesUnions) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-50, -50, 50, 50, 1e-9));
  LayerBuilder b(layer);
  ASSERT_EQ(OpsTwoSquares(layer, 10), 1);
  layer.UpdateAllBounds();
  b.Union(KIND_POL, {1, 2});
  auto out = ExtractByArea(layer, {{5, -5}, {25, -5}, {25, 6}, {5, 6}}, 4, -1, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->CountUnions(KIND_POL), 1);
  for (KvtDb* db : {layer.GetDb(KIND_POL), out->GetDb(KIND_POL)})
    for (int f = 0; f < db->GetFieldCount(); ++f) EXPECT_NE(db->GetFieldName(f)[0], u'@') << f;
}

namespace {

// Name -> area of the live, not excluded polygons.
std::map<std::u16string, double> NamedAreas(KvtLayer& layer) {
  std::map<std::u16string, double> out;
  KvtDb* db = layer.GetDb(KIND_POL);
  const int f = db ? db->FindField(u"name") : -1;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer.GetPol(i, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    char16_t buf[32] = {};
    if (f >= 0) db->GetText(f, i, buf, 32, 0);
    out[buf] += std::fabs(GetPolPlaneArea(layer, i, 1, 0));
  }
  return out;
}

double GeosCutArea(LayerGeosKit& g, const std::vector<_FPOINT>& a, const std::vector<_FPOINT>& b) {
  GEOSGeometry* ga = g.Polygon(a);
  GEOSGeometry* gb = g.Polygon(b);
  GEOSGeometry* cut = GEOSIntersection_r(g.h, ga, gb);
  double area = 0;
  GEOSArea_r(g.h, cut, &area);
  GEOSGeom_destroy_r(g.h, cut);
  GEOSGeom_destroy_r(g.h, gb);
  GEOSGeom_destroy_r(g.h, ga);
  return area;
}

}  // namespace

// Two squares side by side, a loose arc in the west one and two points, cut
// polygon-exactly by an area over the east part: the pieces inside keep
// their rows, the loose arc is cut, the point outside is gone.
TEST(LayerExtractByArea, PolygonExactCutKeepsRowsInBothPolygonKinds) {
  const std::vector<_FPOINT> west = SquareRing(0, 0, 10), east = SquareRing(10, 0, 10);
  const std::vector<_FPOINT> area{{5, -5}, {25, -5}, {25, 6}, {5, 6}};  // left open
  std::vector<_FPOINT> closedArea(area);
  closedArea.push_back(area.front());
  LayerGeosKit g;
  for (int polType : {0, 1}) {
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(-50, -50, 50, 50, 1e-9));
    layer.SetPolType(polType);
    LayerBuilder b(layer);
    if (polType == 0) {
      ASSERT_EQ(OpsTwoSquares(layer, 10), 1);
    } else {
      b.Pol({b.Arc(west)});
      b.Pol({b.Arc(east)});
    }
    b.Arc({{2, 3}, {8, 3}});  // loose, 3 of 6 inside the area
    b.Pnt(15, 3);              // inside
    b.Pnt(2, 8);               // outside
    layer.UpdateAllBounds();
    KvtDb* db = layer.GetDb(KIND_POL);
    const int name = AddEditField(db, 0, u"name");
    for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i)
      if (_FPOINT inner; layer.GetPol(i, 0) && layer.GetPolInnerPoint(i, inner, 0, 0))
        db->SetText(name, i, inner.x < 10 ? u"west" : u"east");
    auto out = ExtractByArea(layer, area, 4, -1, 2);
    ASSERT_TRUE(out) << polType;
    const auto pieces = NamedAreas(*out);
    ASSERT_EQ(pieces.size(), 2u) << polType;
    EXPECT_NEAR(pieces.at(u"west"), GeosCutArea(g, west, closedArea), 1e-9) << polType;
    EXPECT_NEAR(pieces.at(u"east"), GeosCutArea(g, east, closedArea), 1e-9) << polType;
    EXPECT_EQ(OpsLiveCount(*out, KIND_PNT), 1) << polType;
    double looseLength = 0;
    for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
      const _ARC* a = out->GetArc(i, 0);
      if (a && a->nAP == 2 && a->AP[0].y == 3 && a->AP[1].y == 3) looseLength += GetArcPlaneLength(*out, i);
    }
    EXPECT_NEAR(looseLength, 3, 1e-9) << polType;
    EXPECT_TRUE(out->GetPathName().empty());
    EXPECT_EQ(layer.CountPolygons(), 2);  // the source is left whole
  }
}

// A lake (a hole of the polygon) inside the area stays a hole of the
// piece: the piece covers the polygon's part in the area less the lake, as
// GEOS's intersection does, and nothing covers the lake.
TEST(LayerExtractByArea, PolygonExactCutKeepsALakeAHole) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-50, -50, 50, 50, 1e-9));
  LayerBuilder b(layer);
  const std::vector<_FPOINT> shell = SquareRing(0, 0, 10), lake = SquareRing(3, 3, 2);
  const int pol = b.Pol({b.Arc(shell)});
  b.Pol({b.Arc(lake)}, pol);
  layer.ChangeFlags(KIND_POL, 2, 0, ELEM_EXCLUDED);
  layer.UpdateAllBounds();
  KvtDb* db = layer.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  db->SetText(name, 1, u"land");
  const std::vector<_FPOINT> area{{-1, -1}, {8, -1}, {8, 11}, {-1, 11}, {-1, -1}};
  LayerGeosKit g;
  GEOSGeometry* land = g.Polygon(shell, &lake);
  GEOSGeometry* ring = g.Polygon(area);
  GEOSGeometry* want = GEOSIntersection_r(g.h, land, ring);
  double wantArea = 0;
  GEOSArea_r(g.h, want, &wantArea);
  for (GEOSGeometry* x : {want, ring, land}) GEOSGeom_destroy_r(g.h, x);
  auto out = ExtractByArea(layer, area, 4, -1, 2);
  ASSERT_TRUE(out);
  const auto pieces = NamedAreas(*out);
  EXPECT_NEAR(pieces.at(u"land"), wantArea, 1e-9);
  // The lake's face is no covered piece.
  double covered = 0;
  for (const auto& [key, a] : pieces) covered += a;
  EXPECT_NEAR(covered, wantArea, 1e-9);
}

namespace {

// Every live union of the layer as text: its members in their order, each
// told by where it lies (polygons by name), and its pilot.
std::u16string UnionsText(const KvtLayer& layer) {
  std::u16string text;
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) {
    const int unions = layer.CountUnions(kind) > 0 ? layer.GetTableCount(kind + 20) : 0;
    for (int u = 1; u <= unions; ++u) {
      if (!layer.IsUnionLive(kind, u)) continue;
      HxArray<int> members;
      LayerEditSteps::GetUnionMembers(layer, kind, u, members);
      text += u"[" + HxU16FromUtf8(std::to_string(kind)) + u":";
      for (int j = 0; j < members.GetSize(); ++j) {
        const int m = members[j];
        _FPOINT at(0, 0, 0);
        if (kind == KIND_POL) text += CountryField(layer, u"name", m);
        else if (const _ARC* a = kind == KIND_ARC ? layer.GetArc(m, 0) : nullptr; a && a->AP) at = a->AP[0];
        else if (const _NODE* n = kind == KIND_NODE ? layer.GetNode(m, 0) : nullptr) at = n->P;
        else if (const _PNT* p = kind == KIND_PNT ? layer.GetPnt(m, 0) : nullptr) at = p->GetP();
        text += HxU16FromUtf8(std::to_string(at.x) + "," + std::to_string(at.y) + " ");
      }
      text += u"pilot " + HxU16FromUtf8(std::to_string(LayerEditSteps::GetUnionPilot(layer, kind, u, 0))) + u"]";
    }
  }
  return text;
}

}  // namespace

// The selections carry the layer's unions through the copy's element maps
// as a whole copy carrying them in fields does (which the extraction takes
// while new layers are packed on load): the countries at 1:110m with their
// polygon unions, unions of arcs, nodes and points added, an arc in two
// unions and pilots set, extracted by an area over Europe in every
// selection mode.
TEST(LayerExtractByArea, UnionsFollowTheCopyAsACarrierCopyGivesThem) {
  std::unique_ptr<KvtLayer> world = ReadCountryLayer("world/countries-110m.json");
  ASSERT_NE(world, nullptr);
  ASSERT_GT(world->CountUnions(KIND_POL), 0);
  LayerBuilder b(*world);
  for (int k = 0; k < 6; ++k) b.Pnt(2 + 3 * k, 45 + k);
  world->UpdateAllBounds();
  const int pnts = world->GetTableCount(KIND_PNT);
  std::vector<int> arcs;
  for (int i = 1; i <= world->GetTableCount(KIND_ARC) && arcs.size() < 12; ++i)
    if (const _ARC* a = world->GetArc(i, 0); a && a->AP && a->AP[0].x > -10 && a->AP[0].x < 30 && a->AP[0].y > 40)
      arcs.push_back(i);
  ASSERT_EQ(arcs.size(), 12u);
  const int a1 = b.Union(KIND_ARC, {arcs[0], arcs[1], arcs[2], arcs[3]});
  b.Union(KIND_ARC, {arcs[3], arcs[4], arcs[5]});
  const int a3 = b.Union(KIND_ARC, {arcs[6], arcs[7], arcs[8], arcs[9], arcs[10], arcs[11]});
  ASSERT_GT(LayerEditSteps::SetUnionPilot(*world, KIND_ARC, a1, arcs[3], 0), 0);
  ASSERT_GT(LayerEditSteps::SetUnionPilot(*world, KIND_ARC, a3, arcs[9], 0), 0);
  const _ARC* first = world->GetArc(arcs[0], 0);
  const _ARC* second = world->GetArc(arcs[6], 0);
  b.Union(KIND_NODE, {first->N1, first->N2, second->N1});
  b.Union(KIND_PNT, {pnts, pnts - 2, pnts - 4});
  b.Union(KIND_PNT, {pnts - 1, pnts - 3});
  std::vector<_FPOINT> europe;
  for (int k = 0; k <= 12; ++k) {
    const double t = 2 * std::numbers::pi * (k % 12) / 12;
    europe.emplace_back(10 + 19 * std::cos(t), 47 + 12 * std::sin(t));
  }
  const int packing = KvtLayer::GetDefaultPackOnLoad();
  for (const int mode : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(mode);
    KvtLayer::SetDefaultPackOnLoad(0);
    const std::unique_ptr<KvtLayer> mapped = ExtractByArea(*world, europe, mode, 0.3, 0);
    KvtLayer::SetDefaultPackOnLoad(1);
    const std::unique_ptr<KvtLayer> carried = ExtractByArea(*world, europe, mode, 0.3, 0);
    KvtLayer::SetDefaultPackOnLoad(packing);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(carried, nullptr);
    for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) {
      EXPECT_EQ(mapped->GetTableCount(kind), carried->GetTableCount(kind)) << kind;
      EXPECT_EQ(mapped->GetDb(kind)->GetFieldCount(), carried->GetDb(kind)->GetFieldCount()) << kind;
    }
    EXPECT_EQ(UnionsText(*mapped), UnionsText(*carried));
    EXPECT_GT(mapped->CountUnions(KIND_POL), 0);
  }
  EXPECT_GT(ExtractByArea(*world, europe, 1, 0, 0)->CountUnions(KIND_ARC), 1);
}
