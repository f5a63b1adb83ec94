#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "layer/topology/TopologySteps.h"
#include "layer/LayerGeosKit.h"
#include "layer/SplineFitMap.h"
#include "layer/measure/Areas.h"
#include "layer/mesh/MeshGrid.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"

namespace {

double LivePolArea(const KvtLayer& layer, int id) {
  double a = 0;
  GetPolArea(layer, id, a, 1, 0);
  return std::fabs(a);
}

// Area of the live, not excluded polygons whose row names `text`.
double AreaNamed(const KvtLayer& layer, const std::u16string& text) {
  double sum = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer.GetPol(i, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    if (layer.GetDb(KIND_POL)->GetTextString(0, i) == text) sum += LivePolArea(layer, i);
  }
  return sum;
}

}  // namespace

TEST(LayerExtractRect, ArcCrossingTwiceGivesTwoArcsOnTheEdge) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_ARC)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int arc = b.Arc({{10, 10}, {80, 10}, {80, 40}, {10, 40}});
  layer.GetDb(KIND_ARC)->SetText(0, arc, u"loop");
  b.Arc({{50, 60}, {50, 90}});  // runs along the edge x = 50
  b.Pnt(20, 20);
  b.Pnt(60, 20);
  layer.UpdateAllBounds();
  std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 50, 100), 1, 2, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_PNT), 1);
  int onEdge = 0, named = 0;
  for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = out->GetArc(i, 0);
    if (!a) continue;
    for (int k = 0; k < a->nAP; ++k) EXPECT_LE(a->AP[k].x, 50);
    if (out->GetDb(KIND_ARC)->GetTextString(0, i) == u"loop") {
      ++named;
      onEdge += (a->AP[0].x == 50) + (a->AP[a->nAP - 1].x == 50);
    }
  }
  EXPECT_EQ(named, 2);
  EXPECT_EQ(onEdge, 2);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 3);  // the edge-running arc stays
  _FRECT fb;
  out->GetBounds(fb);
  EXPECT_EQ(fb.x2, 50);
}

TEST(LayerExtractRect, CutPolygonClosedAlongTheRectangle) {
  for (int mode : {2, 3}) {
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
    LayerBuilder b(layer);
    const int ring = b.Arc(SquareRing(20, 20, 40));  // 20..60
    const int pol = b.Pol({ring});
    layer.GetDb(KIND_POL)->SetText(0, pol, u"field");
    layer.UpdateAllBounds();
    layer.GetPol(pol, 0)->CP = _FPOINT(30, 30, 1);
    // Stale sides on the source's arc: read from the boundary lists, left as they are.
    layer.GetArc(ring, 0)->RA = 0;
    layer.GetArc(ring, 0)->LA = 0;
    std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 40, 100), 1, mode, nullptr));
    ASSERT_TRUE(out) << mode;
    EXPECT_NEAR(AreaNamed(*out, u"field"), 20 * 40, 1e-9) << mode;
    EXPECT_EQ(layer.GetArc(ring, 0)->RA, 0) << mode;
    EXPECT_EQ(layer.GetArc(ring, 0)->LA, 0) << mode;
    // The border arcs of the empty area around: dropped in mode 2, kept in mode 3.
    double border = 0;
    for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
      const _ARC* a = out->GetArc(i, 0);
      if (a && a->nAP == 2 && a->AP[0].x == 0 && a->AP[1].x == 0) border += std::fabs(a->AP[1].y - a->AP[0].y);
    }
    if (mode == 2)
      EXPECT_EQ(border, 0);
    else
      EXPECT_EQ(border, 100);
  }
}

TEST(LayerExtractRect, LoopPolygonsAndUnions) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int r1 = b.Arc(SquareRing(10, 10, 20));
  const int r2 = b.Arc(SquareRing(15, 15, 40));  // overlaps r1: loop polygons may overlap
  b.Pol({r1});
  b.Pol({r2});
  layer.SetPolType(1);
  const int p1 = b.Pnt(12, 12);
  const int p2 = b.Pnt(90, 90);
  b.Union(KIND_PNT, {p2});      // wholly outside: gone
  b.Union(KIND_PNT, {p1, p2});  // one member kept
  layer.UpdateAllBounds();
  std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 40, 40), 1, 2, nullptr));
  ASSERT_TRUE(out);
  // Every result arc is a closed ring.
  for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = out->GetArc(i, 0)) EXPECT_EQ(a->N1, a->N2) << i;
  EXPECT_GE(OpsLiveCount(*out, KIND_POL), 2);
  EXPECT_EQ(out->CountUnions(KIND_PNT), 1);
}

TEST(LayerExtractRect, StarPolygonsAgreeWithGeos) {
  std::mt19937 rng(103);
  LayerGeosKit g;
  for (int round = 0; round < 12; ++round) {
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(-100, -100, 100, 100, 1e-9));
    ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
    LayerBuilder b(layer);
    const auto ring = RandomStarRing(rng, _FPOINT(0, 0, 0), 10, 60, 20);
    const int pol = b.Pol({b.Arc(ring)});
    layer.GetDb(KIND_POL)->SetText(0, pol, u"star");
    layer.UpdateAllBounds();
    const _FRECT rect = OpsRandomRect(rng, -40, 40, 5);
    GEOSGeometry* poly = g.Polygon(ring);
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
    GEOSGeometry* cut = GEOSIntersection_r(g.h, poly, box);
    double want = 0;
    GEOSArea_r(g.h, cut, &want);
    std::unique_ptr<KvtLayer> out(ExtractRect(layer, rect, 1, 3, nullptr));
    ASSERT_TRUE(out);
    EXPECT_NEAR(AreaNamed(*out, u"star"), want, 1e-9 * std::max(1.0, want)) << round;
    GEOSGeom_destroy_r(g.h, cut);
    GEOSGeom_destroy_r(g.h, box);
    GEOSGeom_destroy_r(g.h, poly);
  }
}

// Neighbours that carry their own copy of the border they share (as layers
// read from GeoJSON or shapefiles do, and the pieces of a repaired polygon),
// one copy with a vertex more than the other: each keeps one valid piece
// with its row, as GEOS's intersection with the rectangle gives it.
TEST(LayerExtractRect, NeighboursWithTheirOwnCopyOfABorderKeepOnePieceEach) {
  const std::vector<std::vector<_FPOINT>> rings = {
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
      {{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 7}, {10, 3}, {10, 0}},
      {{0, 10}, {20, 10}, {20, 20}, {0, 20}, {0, 10}},
  };
  const char16_t* names[] = {u"west", u"east", u"north"};
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(-10, -10, 30, 30, 1e-9));
  ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  for (size_t k = 0; k < rings.size(); ++k)
    layer.GetDb(KIND_POL)->SetText(0, b.Pol({b.Arc(rings[k])}), names[k]);
  layer.UpdateAllBounds();
  const _FRECT rect(5, 2, 15, 15);
  const int arcFields = layer.GetDb(KIND_ARC)->GetFieldCount();
  std::unique_ptr<KvtLayer> out(ExtractRect(layer, rect, 1, 2, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(layer.GetDb(KIND_ARC)->GetFieldCount(), arcFields);  // the source keeps its fields
  EXPECT_EQ(out->GetDb(KIND_ARC)->GetFieldCount(), arcFields);
  LayerGeosKit g;
  GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
  for (size_t k = 0; k < rings.size(); ++k) {
    SCOPED_TRACE(k);
    GEOSGeometry* ring = g.Polygon(rings[k]);
    GEOSGeometry* cut = GEOSIntersection_r(g.h, ring, box);
    double want = 0;
    GEOSArea_r(g.h, cut, &want);
    EXPECT_NEAR(AreaNamed(*out, names[k]), want, 1e-9);
    GEOSGeom_destroy_r(g.h, cut);
    GEOSGeom_destroy_r(g.h, ring);
  }
  int pieces = 0;
  for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
    const _POL* p = out->GetPol(i, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    ++pieces;
    std::vector<_FPOINT> shell;
    ASSERT_TRUE(GetPolPointList(*out, i, shell, 0));
    GEOSGeometry* made = g.Polygon(shell);
    EXPECT_EQ(GEOSisValid_r(g.h, made), 1) << GEOSisValidReason_r(g.h, made);
    GEOSGeom_destroy_r(g.h, made);
  }
  EXPECT_EQ(pieces, 3);
  GEOSGeom_destroy_r(g.h, box);
}

// An arc wholly inside keeps its vertices and a copy of its shape record;
// a piece of a cut arc has none.
TEST(LayerExtractRect, OnlyUncutArcsKeepTheirShapeRecords) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int inside = b.Arc({{10, 10}, {20, 15}, {30, 10}});
  const int cut = b.Arc({{10, 60}, {45, 70}, {80, 60}});
  layer.UpdateAllBounds();
  for (int arc : {inside, cut})
    layer.GetSplineFits()->Set(arc, std::make_unique<SplineFit>(SplineFit{
                                        {_FPOINT(1, 2, 0), _FPOINT(3, 4, 0)}, arc, 10, layer.GetArc(arc)->TM}));
  std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 50, 100), 1, 2, nullptr));
  ASSERT_TRUE(out);
  int whole = 0, pieces = 0;
  for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = out->GetArc(i, 0);
    if (!a) continue;
    const SplineFit* fit = out->GetSplineFits() ? out->GetSplineFits()->Lookup(i) : nullptr;
    if (a->AP[0].y == 10) {
      ++whole;
      EXPECT_EQ(a->nAP, 3);
      ASSERT_NE(fit, nullptr);
      EXPECT_EQ(fit->GetCount(), 2);
    } else {
      ++pieces;
      EXPECT_EQ(a->AP[a->nAP - 1].x, 50);
      EXPECT_EQ(fit, nullptr);
    }
  }
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(pieces, 1);
}

// Mode 1 adds the rectangle's border after the polygons are built: the cut
// polygon is closed by its own piece of the border, the rest of the border
// closes no polygon (mode 3 makes an excluded one of the empty area). A
// paper layer's polygons come through as a plane layer's do, in a paper
// frame again.
TEST(LayerExtractRect, ModeOneBorderClosesNoPolygonAndPaperStaysPaper) {
  const struct {
    const char* name;
    int mode;
    bool paper;
    int polygons;
    double border;  // length of the border along the rectangle's west edge
  } cases[] = {{"mode 1", 1, false, 1, 100},
               {"mode 1 on paper", 1, true, 1, 100},
               {"mode 2 on paper: the empty area's border goes", 2, true, 1, 0},
               {"mode 3", 3, false, 2, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    layer.SetCoordInfo(c.paper ? OpsPaperFrame(100, 100, 1000) : OpsPlaneFrame(0, 0, 100, 100));
    ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
    LayerBuilder b(layer);
    const int pol = b.Pol({b.Arc(SquareRing(20, 20, 40))});
    layer.GetDb(KIND_POL)->SetText(0, pol, u"field");
    layer.UpdateAllBounds();
    std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 40, 100), 1, c.mode, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->IsPaper(), c.paper ? 1 : 0);
    EXPECT_NEAR(AreaNamed(*out, u"field"), 20 * 40, 1e-9);
    EXPECT_EQ(OpsLiveCount(*out, KIND_POL), c.polygons);
    double border = 0;
    for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
      const _ARC* a = out->GetArc(i, 0);
      if (!a) continue;
      for (int k = 0; k + 1 < a->nAP; ++k)
        if (a->AP[k].x == 0 && a->AP[k + 1].x == 0) border += std::fabs(a->AP[k + 1].y - a->AP[k].y);
    }
    EXPECT_EQ(border, c.border);
  }
}

// Mesh cells whose centres lie inside come along and keep their place on
// the map, in a grid over the rectangle when the frame takes it and over
// the source's extent when the frame is left as it was.
TEST(LayerExtractRect, MeshCellsKeepTheirPlace) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_MESH)->AddFieldNamed(0, u"name", 0, 20), 0);
  layer.SetMeshGrid(10, 10);
  for (int c = 0; c < 10; ++c) {
    _MESHCELL cell{c, 2};
    LayerMeshSteps::AddCell(layer, &cell);
    layer.GetDb(KIND_MESH)->SetText(0, layer.GetTableCount(KIND_MESH), c == 3 ? u"cell" : u"other");
  }
  const struct {
    int setFrame, columns;
  } cases[] = {{1, 5}, {0, 10}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.setFrame);
    std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 50, 50), t.setFrame, 2, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetMeshColumns(), t.columns);
    const std::vector<_FPOINT> centres = OpsCellCentres(*out);
    ASSERT_EQ(centres.size(), 5u);
    for (size_t i = 0; i < centres.size(); ++i) {
      EXPECT_NEAR(centres[i].x, 5 + 10.0 * static_cast<double>(i), 1e-9);
      EXPECT_NEAR(centres[i].y, 25, 1e-9);
    }
    EXPECT_EQ(OpsCellText(*out, KIND_MESH, 0, 4), u"cell");
  }
}

// The clip of one segment into the piece lists: a piece opens with a start
// entry (its first point's index + 1), negative when the segment that opens
// it was cut at its end; a segment that goes on from the last point adds
// its end only.
TEST(LayerExtractRect, SegmentPiecesAndTheirStartEntries) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  const _FRECT rect(10, 10, 50, 50);
  struct Case {
    const char* name;
    std::vector<std::pair<_FPOINT, _FPOINT>> segments;
    std::vector<int> answers, starts;
    std::vector<_FPOINT> points;
  };
  const Case cases[] = {
      {"one point", {{{20, 20}, {20, 20}}}, {0}, {}, {}},
      {"inside, then on", {{{20, 20}, {30, 20}}, {{30, 20}, {30, 40}}}, {1, 1}, {1}, {{20, 20}, {30, 20}, {30, 40}}},
      {"entering", {{{0, 20}, {30, 20}}}, {1}, {1}, {{10, 20}, {30, 20}}},
      {"leaving", {{{30, 20}, {60, 20}}}, {1}, {-1}, {{30, 20}, {50, 20}}},
      {"across", {{{0, 30}, {60, 30}}}, {1}, {-1}, {{10, 30}, {50, 30}}},
      {"beside", {{{0, 0}, {60, 5}}}, {0}, {}, {}},
      {"along the edge", {{{10, 0}, {10, 60}}}, {1}, {-1}, {{10, 10}, {10, 50}}},
      {"in again", {{{30, 20}, {60, 20}}, {{60, 30}, {30, 30}}}, {1, 1}, {-1, 3}, {{30, 20}, {50, 20}, {50, 30}, {30, 30}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<int> starts;
    std::vector<_FPOINT> points;
    for (size_t k = 0; k < t.segments.size(); ++k)
      EXPECT_EQ(ClipSegmentToRect(layer, t.segments[k].first, t.segments[k].second, rect, starts, points),
                t.answers[k]);
    EXPECT_EQ(starts, t.starts);
    ASSERT_EQ(points.size(), t.points.size());
    for (size_t k = 0; k < points.size(); ++k) {
      EXPECT_DOUBLE_EQ(points[k].x, t.points[k].x) << k;
      EXPECT_DOUBLE_EQ(points[k].y, t.points[k].y) << k;
    }
  }
}

namespace {

// A 6 x 6 grid of 10-unit cells over shared arcs, built as a layer's
// polygons are, each named "c<column><row>"; cell 33 holds an island,
// "isle" (33..37). With `loose`, an arc of no polygon parts cell 11
// between two of its corners.
std::unique_ptr<KvtLayer> GridWithIsland(bool loose) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetCoordInfo(OpsPlaneFrame(-10, -10, 70, 70, 1e-9));
  EXPECT_GE(layer->GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(*layer);
  for (int k = 0; k <= 6; ++k)
    for (int s = 0; s < 6; ++s) {
      b.Arc({{10.0 * k, 10.0 * s}, {10.0 * k, 10.0 * s + 10}});
      b.Arc({{10.0 * s, 10.0 * k}, {10.0 * s + 10, 10.0 * k}});
    }
  b.Arc({{33, 33}, {33, 37}, {37, 37}, {37, 33}, {33, 33}});
  layer->UpdateAllBounds();
  _POLBUILDSTAT st{};
  EXPECT_EQ(BuildPolygons(*layer, 0, 1, 1, &st, 1, nullptr), 1);
  for (int i = 1; i <= layer->GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer->GetPol(i, 0);
    if (!p || p->Box.x2 - p->Box.x1 > 10.5) continue;
    const bool isle = p->Box.x2 - p->Box.x1 < 5;
    const int column = static_cast<int>(p->Box.x1 / 10), row = static_cast<int>(p->Box.y1 / 10);
    std::u16string name = isle ? u"isle" : u"c";
    if (!isle) name += {static_cast<char16_t>(u'0' + column), static_cast<char16_t>(u'0' + row)};
    layer->GetDb(KIND_POL)->SetText(0, i, name.c_str());
  }
  if (loose) {
    LayerBuilder(*layer).Arc({{10, 10}, {15, 15}, {20, 10}});
    layer->UpdateAllBounds();
  }
  return layer;
}

int PolNamed(const KvtLayer& layer, const std::u16string& name) {
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i)
    if (const _POL* p = layer.GetPol(i, 0);
        p && !(p->Flag & ELEM_EXCLUDED) && layer.GetDb(KIND_POL)->GetTextString(0, i) == name)
      return i;
  return 0;
}

}  // namespace

// The polygons wholly inside the rectangle come over as they are (their
// rings, rows, nesting and label points) beside the pieces traced along the
// edges, around a cell that keeps an island, with an arc of no polygon
// parting one of them (traced then as before), and with cells lying on the rectangle's edges: every
// cell's share and the island's are GEOS's, each piece is valid, its label
// point lies in it, the island stays under its cell and the result's
// topology needs no repair.
TEST(LayerExtractRect, PolygonsWhollyInsideComeOverWithRowsNestingAndLabels) {
  struct Case {
    _FRECT rect;
    bool loose;
  };
  const Case cases[] = {
      {_FRECT(5, 5, 55, 55), false},
      {_FRECT(5, 5, 55, 55), true},
      {_FRECT(10, 10, 50, 50), false},
      {_FRECT(12, 3, 47, 58), true},
  };
  LayerGeosKit g;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect.x1) + "," + std::to_string(c.rect.y1) + (c.loose ? " loose" : ""));
    std::unique_ptr<KvtLayer> layer = GridWithIsland(c.loose);
    std::unique_ptr<KvtLayer> out(ExtractRect(*layer, c.rect, 1, 2, nullptr));
    ASSERT_TRUE(out);
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2);
    const std::vector<_FPOINT> isle{{33, 33}, {33, 37}, {37, 37}, {37, 33}, {33, 33}};
    auto share = [&](const std::vector<_FPOINT>& shell, const std::vector<_FPOINT>* hole) {
      GEOSGeometry* ring = g.Polygon(shell, hole);
      GEOSGeometry* cut = GEOSIntersection_r(g.h, ring, box);
      double area = 0;
      GEOSArea_r(g.h, cut, &area);
      GEOSGeom_destroy_r(g.h, cut);
      GEOSGeom_destroy_r(g.h, ring);
      return area;
    };
    int named = 0;
    for (int column = 0; column < 6; ++column)
      for (int row = 0; row < 6; ++row) {
        const double x = 10.0 * column, y = 10.0 * row;
        const std::vector<_FPOINT> cell{{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}, {x, y}};
        const double want = share(cell, column == 3 && row == 3 ? &isle : nullptr);
        const std::u16string name{u'c', static_cast<char16_t>(u'0' + column), static_cast<char16_t>(u'0' + row)};
        EXPECT_NEAR(AreaNamed(*out, name), want, 1e-9) << column << row;
        named += want > 0;
      }
    EXPECT_NEAR(AreaNamed(*out, u"isle"), share(isle, nullptr), 1e-9);
    int live = 0;
    for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
      const _POL* p = out->GetPol(i, 0);
      if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
      ++live;
      std::vector<_FPOINT> shell;
      ASSERT_TRUE(GetPolPointList(*out, i, shell, 0)) << i;
      GEOSGeometry* made = g.Polygon(shell);
      EXPECT_EQ(GEOSisValid_r(g.h, made), 1) << i;
      GEOSGeom_destroy_r(g.h, made);
      EXPECT_GT(p->CP.z, 0) << i;
      EXPECT_EQ(LayerTopologySteps::FindPolAtPoint(*out, p->CP, 0, 0), i) << i;
    }
    EXPECT_EQ(live, named + 1 + c.loose);  // the loose arc parts cell 11 in two
    const int isleId = PolNamed(*out, u"isle");
    ASSERT_GT(isleId, 0);
    EXPECT_EQ(out->GetPol(isleId, 0)->PAR, PolNamed(*out, u"c33"));
    int repairs[5] = {0, 0, 0, 0, 0};
    CheckTopology(*out, -1, repairs, nullptr);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(repairs[k], 0) << k;
    GEOSGeom_destroy_r(g.h, box);
  }
}

// An uncut polygon without a label point gets one inside it (a square's
// centroid; a U's centroid lies in its notch), the same on a repeated call
// to the unchanged layer, and one inside it again where the layer has moved
// it since.
TEST(LayerExtractRect, UncutPolygonsWithoutLabelsGetOneInsideAsTheLayerMoves) {
  const std::vector<_FPOINT> shapes[] = {
      SquareRing(10, 10, 20),
      {{10, 10}, {10, 30}, {15, 30}, {15, 15}, {25, 15}, {25, 30}, {30, 30}, {30, 10}, {10, 10}},
  };
  for (const std::vector<_FPOINT>& shape : shapes) {
    SCOPED_TRACE(shape.size());
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
    LayerBuilder b(layer);
    layer.GetDb(KIND_POL)->SetText(0, b.Pol({b.Arc(shape)}), u"whole");
    layer.GetDb(KIND_POL)->SetText(0, b.Pol({b.Arc(SquareRing(50, 10, 20))}), u"cut");
    layer.UpdateAllBounds();
    _FPOINT before(0, 0, 0);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      if (round == 2) {
        // Every vertex and node 20 up: the old point lies below the polygon.
        for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i)
          if (_ARC* a = layer.GetArc(i, 0))
            for (int k = 0; k < a->nAP; ++k) a->AP[k].y += 20;
        for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
          if (_NODE* n = layer.GetNode(i, 0)) n->P.y += 20;
        layer.UpdateAllBounds();
        layer.SetModified(TRUE);
      }
      std::unique_ptr<KvtLayer> out(ExtractRect(layer, _FRECT(0, 0, 60, 60), 1, 2, nullptr));
      ASSERT_TRUE(out);
      const int whole = PolNamed(*out, u"whole");
      ASSERT_GT(whole, 0);
      const _FPOINT at = out->GetPol(whole, 0)->CP;
      EXPECT_GT(at.z, 0);
      EXPECT_EQ(LayerTopologySteps::FindPolAtPoint(*out, at, 0, 0), whole);
      if (round == 1) EXPECT_TRUE(at.x == before.x && at.y == before.y);
      before = at;
      const int cut = PolNamed(*out, u"cut");
      ASSERT_GT(cut, 0);
      EXPECT_EQ(LayerTopologySteps::FindPolAtPoint(*out, out->GetPol(cut, 0)->CP, 0, 0), cut);
    }
  }
}

// Faces along the rectangle's edge that are not simple rings in the pieces
// it keeps: a hole that touches its shell at a node (a closed arc there, or
// two arcs), neighbours whose border ends at a polygon wholly inside the
// rectangle (the pieces of that border then end in the open), a U whose
// arms end on the rectangle's edge while its side runs along another (the
// notch between the arms lay outside the U, and the U was lost), and a
// polygon with vertices at the rectangle's corner and on its edge. Each
// polygon keeps the area GEOS gives its intersection with the rectangle, in
// valid pieces.
TEST(LayerExtractRect, EdgeFacesThatPassANodeTwiceOrEndInTheOpen) {
  struct Polygon {
    const char16_t* name;
    std::vector<int> arcs;  // 1-based into the fixture's arcs, signed
    int parent;             // 1-based into the polygons, 0 at the top
    bool hole;
    const char* wkt;        // what GEOS cuts (holes as rings of their shells)
  };
  struct Fixture {
    const char* what;
    std::vector<std::vector<_FPOINT>> arcs;
    std::vector<Polygon> polygons;
    std::vector<_FRECT> rects;
  };
  const char* shellWithHole = "POLYGON((0 10,0 20,20 20,20 0,0 0,0 10),(0 10,6 13,6 7,0 10))";
  const std::vector<_FPOINT> shell = {{0, 10}, {0, 20}, {20, 20}, {20, 0}, {0, 0}, {0, 10}};
  const std::vector<_FRECT> nearTouch = {{-5, 2, 12, 18}, {-5, 9, 3, 11}, {0, 5, 10, 15}, {-1, 12, 30, 30}};
  const std::vector<Fixture> fixtures = {
      {"hole of one closed arc",
       {shell, {{0, 10}, {6, 13}, {6, 7}, {0, 10}}},
       {{u"shell", {1}, 0, false, shellWithHole}, {u"hole", {2}, 1, true, nullptr}},
       nearTouch},
      {"hole of two arcs",
       {shell, {{0, 10}, {6, 13}, {6, 7}}, {{6, 7}, {0, 10}}},
       {{u"shell", {1}, 0, false, shellWithHole}, {u"hole", {2, 3}, 1, true, nullptr}},
       nearTouch},
      {"border ending at an inner polygon",
       {{{10, 0}, {0, 0}, {0, 20}, {10, 20}},
        {{10, 20}, {20, 20}, {20, 0}, {10, 0}},
        {{10, 0}, {10, 8}},
        {{10, 12}, {10, 20}},
        {{10, 12}, {8, 12}, {8, 8}, {10, 8}},
        {{10, 8}, {12, 8}, {12, 12}, {10, 12}}},
       {{u"west", {1, -4, 5, -3}, 0, false, "POLYGON((10 0,0 0,0 20,10 20,10 12,8 12,8 8,10 8,10 0))"},
        {u"east", {2, 3, 6, 4}, 0, false, "POLYGON((10 20,20 20,20 0,10 0,10 8,12 8,12 12,10 12,10 20))"},
        {u"inner", {-6, -5}, 0, false, "POLYGON((10 12,12 12,12 8,10 8,8 8,8 12,10 12))"}},
       {{2, 2, 18, 25}, {2, -5, 18, 15}, {-5, 5, 15, 15}, {5, 5, 10, 15}}},
      {"U whose arms end along the rectangle's edge",
       {{{12, 15}, {12, 21}, {13, 21}, {13, 16}, {14, 16}, {14, 21}, {15, 21}, {15, 15}, {12, 15}}},
       {{u"U", {1}, 0, false, "POLYGON((12 15,12 21,13 21,13 16,14 16,14 21,15 21,15 15,12 15))"}},
       {{10, 12, 15, 21}, {10, 12, 14, 21}, {12, 10, 20, 21}, {10, 16, 20, 25}}},
      {"vertices at the rectangle's corner and on its edge",
       {{{17, 21}, {19, 18}, {24, 25}, {18, 23}, {17, 24}, {12, 12}, {17, 21}}},
       {{u"dart", {1}, 0, false, "POLYGON((17 21,19 18,24 25,18 23,17 24,12 12,17 21))"}},
       {{12, 12, 25, 25}, {12, 12, 24, 25}, {-5, -5, 17, 21}}},
  };
  LayerGeosKit g;
  GEOSWKTReader* reader = GEOSWKTReader_create_r(g.h);
  for (const Fixture& f : fixtures) {
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(-10, -10, 30, 30, 1e-9));
    ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
    LayerBuilder b(layer);
    std::vector<int> arcIds;
    for (const auto& pts : f.arcs) arcIds.push_back(b.Arc(pts));
    std::vector<int> polIds;
    for (const Polygon& p : f.polygons) {
      std::vector<int> refs;
      for (int r : p.arcs) refs.push_back(r > 0 ? arcIds[static_cast<size_t>(r - 1)] : -arcIds[static_cast<size_t>(-r - 1)]);
      const int parent = p.parent ? polIds[static_cast<size_t>(p.parent - 1)] : 0;
      const int id = LayerTopologySteps::AddPol(layer, refs.data(), static_cast<int>(refs.size()), 0, parent);
      ASSERT_GT(id, 0) << f.what;
      if (p.hole) layer.GetPol(id, 0)->Flag |= ELEM_EXCLUDED;
      layer.GetDb(KIND_POL)->SetText(0, id, p.name);
      polIds.push_back(id);
    }
    LayerTopologySteps::UpdateArcSides(layer, 0);
    layer.UpdateAllBounds();
    for (const _FRECT& rect : f.rects)
      for (int mode : {2, 3}) {
        SCOPED_TRACE(std::string(f.what) + ", rectangle " + std::to_string(rect.x1) + " " + std::to_string(rect.y1) +
                     " " + std::to_string(rect.x2) + " " + std::to_string(rect.y2) + ", mode " + std::to_string(mode));
        std::unique_ptr<KvtLayer> out(ExtractRect(layer, rect, 1, mode, nullptr));
        ASSERT_TRUE(out);
        GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
        for (const Polygon& p : f.polygons) {
          if (!p.wkt) continue;
          GEOSGeometry* whole = GEOSWKTReader_read_r(g.h, reader, p.wkt);
          ASSERT_NE(whole, nullptr);
          GEOSGeometry* cut = GEOSIntersection_r(g.h, whole, box);
          double want = 0;
          GEOSArea_r(g.h, cut, &want);
          EXPECT_NEAR(AreaNamed(*out, p.name), want, 1e-9 * std::max(1.0, want)) << HxUtf8FromU16(p.name);
          GEOSGeom_destroy_r(g.h, cut);
          GEOSGeom_destroy_r(g.h, whole);
        }
        for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
          const _POL* p = out->GetPol(i, 0);
          if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
          std::vector<_FPOINT> ring;
          ASSERT_TRUE(GetPolPointList(*out, i, ring, 0));
          GEOSGeometry* made = g.Polygon(ring);
          EXPECT_EQ(GEOSisValid_r(g.h, made), 1) << GEOSisValidReason_r(g.h, made);
          GEOSGeom_destroy_r(g.h, made);
        }
        GEOSGeom_destroy_r(g.h, box);
      }
  }
  GEOSWKTReader_destroy_r(g.h, reader);
}

namespace {

// Where a grid of SharedBorderGrid lies: x = ox + gx * step, y likewise.
struct GridPlace {
  const char* what;
  bool degrees;
  double ox, oy, step;
  _FPOINT At(double gx, double gy) const { return _FPOINT(ox + gx * step, oy + gy * step, 0); }
  // The frame over grid units from..to each way (degrees kept in range).
  _COORDINFO Frame(double from, double to) const {
    const _FPOINT lo = At(from, from), hi = At(to, to);
    return degrees ? OpsDegFrame(std::max(lo.x, -180.0), std::max(lo.y, -90.0), std::min(hi.x, 180.0),
                                 std::min(hi.y, 90.0))
                   : OpsPlaneFrame(lo.x, lo.y, hi.x, hi.y, 1e-6 * step);
  }
};

// A 6 x 6 grid of 6-step cells over shared arcs ("c<column><row>"), built
// as a layer's polygons are: cell 33 holds an island ("isle", 19..23),
// cell 11 a hole (7..11, excluded) that holds an island of its own
// ("inhole", 8.5..9.5), and the border between cells 11 and 21 at x 12 is
// stored as three arcs, the middle one of no length. With `pinched`,
// cell 00's bottom passes (3, 0) twice round a triangle above it, so the
// cell is invalid (its ring touches itself, round the triangle twice) and
// is read repaired: the cell with the triangle a hole touching its outline
// at that point.
std::unique_ptr<KvtLayer> SharedBorderGrid(const GridPlace& at, bool pinched = false) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetCoordInfo(at.Frame(-1, 37));
  EXPECT_GE(layer->GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(*layer);
  auto ring = [&](double x1, double y1, double x2, double y2) {
    b.Arc({at.At(x1, y1), at.At(x1, y2), at.At(x2, y2), at.At(x2, y1), at.At(x1, y1)});
  };
  for (int k = 0; k <= 6; ++k)
    for (int s = 0; s < 6; ++s) {
      if (k == 2 && s == 1) {
        b.Arc({at.At(12, 6), at.At(12, 9)});
        b.Arc({at.At(12, 9), at.At(12, 9)});
        b.Arc({at.At(12, 9), at.At(12, 12)});
      } else {
        b.Arc({at.At(6.0 * k, 6.0 * s), at.At(6.0 * k, 6.0 * s + 6)});
      }
      if (pinched && k == 0 && s == 0)
        b.Arc({at.At(0, 0), at.At(3, 0), at.At(4, 1), at.At(2, 1), at.At(3, 0), at.At(6, 0)});
      else
        b.Arc({at.At(6.0 * s, 6.0 * k), at.At(6.0 * s + 6, 6.0 * k)});
    }
  ring(19, 19, 23, 23);
  ring(7, 7, 11, 11);
  ring(8.5, 8.5, 9.5, 9.5);
  layer->UpdateAllBounds();
  _POLBUILDSTAT st{};
  EXPECT_EQ(BuildPolygons(*layer, 0, 1, 1, &st, 1, nullptr), 1);
  for (int i = 1; i <= layer->GetTableCount(KIND_POL); ++i) {
    _POL* p = layer->GetPol(i, 0);
    const double w = p ? (p->Box.x2 - p->Box.x1) / at.step : 99;
    if (!p || w > 6.5) continue;
    const double x = (p->Box.x1 - at.ox) / at.step, y = (p->Box.y1 - at.oy) / at.step;
    std::u16string name;
    if (w < 1.5) name = u"inhole";
    else if (w < 4.5 && x < 12) p->Flag |= ELEM_EXCLUDED;
    else if (w < 4.5) name = u"isle";
    else name = {u'c', static_cast<char16_t>(u'0' + std::lround(x / 6)), static_cast<char16_t>(u'0' + std::lround(y / 6))};
    if (!name.empty()) layer->GetDb(KIND_POL)->SetText(0, i, name.c_str());
  }
  return layer;
}

// The live arcs with the vertices of an arc before them, either way round.
std::vector<int> DoubledArcs(const KvtLayer& layer) {
  std::map<std::vector<double>, int> seen;
  std::vector<int> doubled;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* arc = layer.GetArc(i, 0);
    if (!arc || !arc->AP) continue;
    std::vector<double> fwd, back;
    for (int k = 0; k < arc->nAP; ++k) {
      fwd.insert(fwd.end(), {arc->AP[k].x, arc->AP[k].y});
      back.insert(back.end(), {arc->AP[arc->nAP - 1 - k].x, arc->AP[arc->nAP - 1 - k].y});
    }
    if (++seen[std::min(fwd, back)] > 1) doubled.push_back(i);
  }
  return doubled;
}

}  // namespace

// A polygon whose rings touch at a point off any node, each ring one
// closed arc as a layer read from GeoJSON holds it, or the layer noded as
// an arc-node layer is: two holes at a vertex of both (the fuzzer's case),
// a hole's corner on another's side or on the shell's, a hole from the
// shell's side to the rectangle's; and holes touching the rectangle's side
// once or twice, or a cut one touching the other side. Where the rectangle
// cuts the rings near the point, a bay touches the outline there (GEOS
// parts the piece at it), at each side of the rectangle (the layout turned)
// and with its corner in a hole; where it cuts one ring and the other stays
// wholly inside, the hole touches the bay; and the point may lie on the
// rectangle's side or corner. Each piece is valid and the polygon's pieces
// are GEOS's, as many parts with as many holes. A cut hole and the outline
// joined along the edge made one ring passing the point twice, and a hole
// touching the outline twice stayed one hole.
TEST(LayerExtractRect, RingsTouchingAtAPointGiveGeossPiecesWhenCut) {
  struct Case {
    const char* what;
    std::vector<std::vector<_FPOINT>> holes;  // in a 20 x 20 shell (grid units)
    _FRECT rect;
  };
  const std::vector<_FPOINT> holeA = {{4, 8}, {8, 8}, {4, 14}, {4, 8}}, holeB = {{8, 8}, {12, 8}, {8, 14}, {8, 8}};
  const Case cases[] = {
      {"holes at a vertex, both cut", {holeA, holeB}, {-5, -5, 25, 12}},
      {"holes at a vertex, a corner in one", {holeA, holeB}, {-5, -5, 9, 12}},
      {"holes at a vertex, one inside", {{{4, 8}, {8, 8}, {4, 11}, {4, 8}}, holeB}, {-5, -5, 25, 12}},
      {"holes at a vertex, it on the side", {holeA, holeB}, {-5, -5, 8, 25}},
      {"holes at a vertex, it at the corner", {holeA, holeB}, {-5, 8, 8, 25}},
      {"a hole's corner on another's side", {{{4, 8}, {12, 8}, {4, 14}, {4, 8}}, {{8, 8}, {10, 4}, {6, 4}, {8, 8}}},
       {-5, -5, 9, 25}},
      {"a hole's corner on the shell's side", {{{8, 0}, {12, 6}, {4, 6}, {8, 0}}}, {-5, -5, 10, 25}},
      {"a hole from the shell's side to the rectangle's", {{{8, 0}, {10, 6}, {6, 3}, {8, 0}}}, {-5, -5, 25, 6}},
      {"a hole touching the rectangle's side once", {{{6, 6}, {10, 2}, {14, 5}, {10, 4}, {6, 6}}}, {-5, -5, 25, 6}},
      {"a hole touching the rectangle's side twice", {{{6, 6}, {10, 2}, {14, 6}, {10, 4}, {6, 6}}}, {-5, -5, 25, 6}},
      {"a cut hole touching the rectangle's other side", {{{8, 6}, {12, 14}, {4, 14}, {8, 6}}}, {-5, 6, 25, 12}},
      {"a hole along the rectangle's side", {{{4, 4}, {4, 12}, {10, 12}, {10, 4}, {4, 4}}}, {4, 4, 12, 12}},
  };
  const GridPlace places[] = {
      {"plane", false, 0, 0, 1},
      {"plane at 1e7 m", false, 9.9e6, -1e7, 1e3},
      {"degrees at the antimeridian", true, 167.5, -10, 0.5},
  };
  // Turns a grid point a quarter about the shell's centre, `turns` times.
  auto turn = [](_FPOINT p, int turns) {
    for (int k = 0; k < turns; ++k) p = _FPOINT(20 - p.y, p.x, 0);
    return p;
  };
  LayerGeosKit g;
  auto nameOf = [](const KvtLayer& L) {
    return [&L](int i) { return HxUtf8FromU16(L.GetDb(KIND_POL)->GetTextString(0, i)); };
  };
  for (const GridPlace& at : places)
    for (const Case& c : cases)
      for (int turns = 0; turns < 4; ++turns)
        for (const bool noded : {false, true}) {
          const std::string what = std::string(at.what) + ", " + c.what + ", turned " + std::to_string(turns) +
                                   (noded ? ", noded" : "");
          auto L = std::make_unique<KvtLayer>();
          const _FPOINT lo = at.At(-6, -6), hi = at.At(26, 26);
          L->SetCoordInfo(at.degrees ? OpsDegFrame(-180, -90, 180, 90)
                                     : OpsPlaneFrame(lo.x, lo.y, hi.x, hi.y, 1e-6 * at.step));
          ASSERT_GE(L->GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
          auto ringArc = [&](const std::vector<_FPOINT>& grid) {
            std::vector<_FPOINT> pts;
            for (const _FPOINT& q : grid) pts.push_back(at.At(turn(q, turns).x, turn(q, turns).y));
            return L->AddArc(pts.data(), static_cast<int>(pts.size()), 0);
          };
          int arc = ringArc({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}});
          const int shell = L->AddPol(&arc, 1, 0, 0);
          L->GetDb(KIND_POL)->SetText(0, shell, u"p");
          for (const auto& h : c.holes) {
            arc = ringArc(h);
            const int hole = L->AddPol(&arc, 1, 0, shell);
            ASSERT_GT(hole, 0) << what;
            L->GetPol(hole, 1)->Flag |= ELEM_EXCLUDED;
          }
          L->BuildNodeHash(0, nullptr);
          L->UpdateAllBounds();
          L->UpdateArcSides(0);
          // Noded as an arc-node layer is (a layer with nothing to node stays as it is).
          if (std::unique_ptr<KvtLayer> planar(noded ? AutoCross(L.get(), 0, kCrossOnCopy | kCrossNodesOnArcs, nullptr, nullptr) : nullptr); planar) {
            L = std::move(planar);
            for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
              if (_POL* p = L->GetPol(i, 0); p && L->GetDb(KIND_POL)->GetTextString(0, i).empty())
                p->Flag |= ELEM_EXCLUDED;
          }
          const _FPOINT r1 = turn(_FPOINT(c.rect.x1, c.rect.y1, 0), turns), r2 = turn(_FPOINT(c.rect.x2, c.rect.y2, 0), turns);
          const _FPOINT a = at.At(std::min(r1.x, r2.x), std::min(r1.y, r2.y)), b = at.At(std::max(r1.x, r2.x), std::max(r1.y, r2.y));
          const _FRECT rect(a.x, a.y, b.x, b.y);
          std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
          ASSERT_TRUE(out) << what;
          GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
          PieceJudgement src = JudgePieces(g, *L, nameOf(*L));
          ASSERT_EQ(src.invalid, std::vector<std::string>{}) << what;
          ASSERT_EQ(src.byKey.count("p"), 1u) << what;
          std::map<std::string, GEOSGeometry*> want{{"p", GEOSIntersection_r(g.h, src.byKey["p"], box)}};
          PieceJudgement got = JudgePieces(g, *out, nameOf(*out));
          EXPECT_EQ(got.invalid, std::vector<std::string>{}) << what;
          EXPECT_EQ(DifferingKeys(g, got, want, 1e-9), std::vector<std::string>{}) << what;
          // Parts and holes, piece by piece (GEOS's union of pieces that
          // touch at a point keeps them apart too).
          int parts = 0, holes = 0;
          for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i)
            if (LiveCoveredPolygon(*out, i) && nameOf(*out)(i) == "p") {
              GEOSGeometry* piece = GeosOfPolygon(g, *out, i);
              ++parts;
              holes += piece ? GEOSGetNumInteriorRings_r(g.h, piece) : 0;
              if (piece) GEOSGeom_destroy_r(g.h, piece);
            }
          EXPECT_EQ(std::to_string(parts) + " parts, " + std::to_string(holes) + " holes",
                    GeosPartsAndHoles(g, want["p"]))
              << what;
          GEOSGeom_destroy_r(g.h, want["p"]);
          FreeJudgement(g, src);
          FreeJudgement(g, got);
          GEOSGeom_destroy_r(g.h, box);
        }
}

// A polygon beyond a line `by` inside the rectangle's right side, its
// piece a sliver along that side whose exit and entry lie by that much
// from the side's corners (the fuzzer's case: a few units in the last
// place, within the layer's epsilon), or a thin piece wider than the
// epsilon; turned so that each side of the rectangle has it. Every piece
// has a valid ring, and the polygon's pieces are GEOS's to 1e-9 of its
// area. The edge arc put in the corners beside its ends, the result's arc
// began at the corner instead of the exit, and the piece's ring did not
// close.
TEST(LayerExtractRect, SliverAlongTheEdgeByItsCornersHasAValidRingOrNone) {
  LayerGeosKit g;
  auto nameOf = [](const KvtLayer& L) {
    return [&L](int i) { return HxUtf8FromU16(L.GetDb(KIND_POL)->GetTextString(0, i)); };
  };
  // Turns a point a quarter about the rectangle's centre (0.5, 0.5), `turns` times.
  auto turn = [](_FPOINT p, int turns) {
    for (int k = 0; k < turns; ++k) p = _FPOINT(1 - p.y, p.x, 0);
    return p;
  };
  for (const double by : {2.8e-15, 2 * DBL_EPSILON, 1e-5, 0.25})
    for (int turns = 0; turns < 4; ++turns) {
      char what[64];
      std::snprintf(what, sizeof what, "by %g, turned %d", by, turns);
      KvtLayer L;
      L.SetCoordInfo(OpsPlaneFrame(-10, -10, 10, 10, 1e-6));
      ASSERT_GE(L.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
      std::vector<_FPOINT> ring;
      for (const _FPOINT& q : std::vector<_FPOINT>{{1 - by, -1}, {3, -1}, {3, 2}, {1 - by, 2}, {1 - by, -1}})
        ring.push_back(turn(q, turns));
      int arc = L.AddArc(ring.data(), static_cast<int>(ring.size()), 0);
      const int pol = L.AddPol(&arc, 1, 0, 0);
      L.GetDb(KIND_POL)->SetText(0, pol, u"p");
      L.BuildNodeHash(0, nullptr);
      L.UpdateAllBounds();
      L.UpdateArcSides(0);
      std::unique_ptr<KvtLayer> out(ExtractRect(L, _FRECT(0, 0, 1, 1), 1, 2, nullptr));
      ASSERT_TRUE(out) << what;
      GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, 0, 0, 1, 1);
      PieceJudgement src = JudgePieces(g, L, nameOf(L));
      ASSERT_EQ(src.byKey.count("p"), 1u) << what;
      GEOSGeometry* want = GEOSIntersection_r(g.h, src.byKey["p"], box);
      PieceJudgement got = JudgePieces(g, *out, nameOf(*out));
      EXPECT_EQ(got.invalid, std::vector<std::string>{}) << what;
      const double off = got.byKey.count("p") ? GeosSymDiffArea(g, got.byKey["p"], want) : GeosAreaOf(g, want);
      EXPECT_LE(off, 1e-9 * GeosAreaOf(g, src.byKey["p"])) << what;
      GEOSGeom_destroy_r(g.h, want);
      GEOSGeom_destroy_r(g.h, box);
      FreeJudgement(g, src);
      FreeJudgement(g, got);
    }
}

// The extraction from a layer whose polygons share their borders, in plane
// frames to 1e7 m and in degrees against the antimeridian and the poles,
// by rectangles over many cells, along the grid's outline, inside one
// cell (round its island, or not), inside the hole, over the arc of no
// length, on cell borders, and over and inside the repaired cell:
// each name's pieces are GEOS's intersection of its polygon with the
// rectangle (to 1e-9 of its area, as many pieces), each piece is valid with
// its label point in it, the islands stay under the pieces that hold them,
// no border comes twice, and the topology needs no repair.
TEST(LayerExtractRect, SharedBorderPiecesAreGeossWithOneArcPerBorder) {
  const GridPlace places[] = {
      {"plane", false, 0, 0, 10},
      {"plane at 1e7 m", false, 9.9e6, -1e7, 1e3},
      {"degrees at the antimeridian", true, 144, -30, 1},
      {"degrees west of it", true, -180, 10, 0.5},
      {"degrees at the north pole", true, -20, 54, 1},
      {"degrees at the south pole", true, 100, -90, 0.25},
  };
  const _FRECT rects[] = {
      {3, 3, 33, 33},   {0, 0, 36, 36},   {-2, 5, 20, 40}, {13, 13, 17, 17}, {7.5, 7.5, 8, 10.5},
      {10, 8, 14, 10},  {6, 6, 18, 30},   {18.5, 18, 24, 21}, {5, 20, 31, 23}, {8, 8.75, 9.25, 9},
      {-1, -1, 9, 9},   {2.5, 0.5, 7, 3}, {1, -1, 3, 2}, {18.5, 18.5, 23.5, 23.5}, {7.5, 7.5, 10.5, 10.5},
      {0.5, 0.5, 2.5, 5.5},
  };
  LayerGeosKit g;
  auto nameOf = [](const KvtLayer& L) {
    return [&L](int i) { return HxUtf8FromU16(L.GetDb(KIND_POL)->GetTextString(0, i)); };
  };
  for (const bool pinched : {false, true})
  for (const GridPlace& at : places)
    for (const _FRECT& gr : rects) {
      const _FPOINT a = at.At(gr.x1, gr.y1), b = at.At(gr.x2, gr.y2);
      const _FRECT rect(a.x, a.y, b.x, b.y);
      const std::string what = std::string(at.what) + (pinched ? ", cell 00 pinched" : "") + ", rectangle " +
                               std::to_string(gr.x1) + " " + std::to_string(gr.y1) + " " + std::to_string(gr.x2) +
                               " " + std::to_string(gr.y2);
      std::unique_ptr<KvtLayer> L = SharedBorderGrid(at, pinched);
      std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
      ASSERT_TRUE(out) << what;
      GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
      // Each name's polygons as GEOS makes them valid, united.
      std::map<std::string, std::vector<GEOSGeometry*>> sourceOf;
      for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
        if (const std::string key = nameOf(*L)(i); LiveCoveredPolygon(*L, i) && !key.empty()) {
          GEOSGeometry* p = GeosOfPolygon(g, *L, i);
          sourceOf[key].push_back(GEOSMakeValid_r(g.h, p));
          GEOSGeom_destroy_r(g.h, p);
        }
      std::map<std::string, GEOSGeometry*> want;
      std::map<std::string, int> wantPieces, gotPieces;
      for (auto& [key, list] : sourceOf) {
        GEOSGeometry* all =
            GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
        GEOSGeometry* united = GEOSUnaryUnion_r(g.h, all);
        GEOSGeom_destroy_r(g.h, all);
        GEOSGeometry* cut = GEOSIntersection_r(g.h, united, box);
        GEOSGeom_destroy_r(g.h, united);
        if (GeosAreaOf(g, cut) <= 0) {
          GEOSGeom_destroy_r(g.h, cut);
          continue;
        }
        want[key] = cut;
        for (int k = 0; k < GEOSGetNumGeometries_r(g.h, cut); ++k)
          wantPieces[key] += GeosAreaOf(g, GEOSGetGeometryN_r(g.h, cut, k)) > 0;
      }
      PieceJudgement got = JudgePieces(g, *out, nameOf(*out));
      EXPECT_EQ(got.invalid, std::vector<std::string>{}) << what;
      EXPECT_EQ(DifferingKeys(g, got, want, 1e-9), std::vector<std::string>{}) << what;
      for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
        const _POL* p = out->GetPol(i, 0);
        if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
        ++gotPieces[nameOf(*out)(i)];
        EXPECT_GT(p->CP.z, 0) << what << " #" << i;
        EXPECT_EQ(LayerTopologySteps::FindPolAtPoint(*out, p->CP, 0, 0), i) << what << " #" << i;
      }
      EXPECT_EQ(gotPieces, wantPieces) << what;
      // The islands under the pieces holding them, when wholly inside.
      const int isle = PolNamed(*out, u"isle"), inhole = PolNamed(*out, u"inhole");
      if (isle && gr.x1 < 19 && gr.y1 < 19 && gr.x2 > 23 && gr.y2 > 23)
        EXPECT_EQ(out->GetPol(isle, 0)->PAR, PolNamed(*out, u"c33")) << what;
      if (inhole && gr.x1 < 7 && gr.y1 < 7 && gr.x2 > 11 && gr.y2 > 11) {
        const _POL* hole = out->GetPol(out->GetPol(inhole, 0)->PAR, 0);
        ASSERT_TRUE(hole) << what;
        EXPECT_TRUE(hole->Flag & ELEM_EXCLUDED) << what;
        EXPECT_EQ(hole->PAR, PolNamed(*out, u"c11")) << what;
      }
      // One arc per border: no two arcs with the same vertices either way.
      EXPECT_EQ(DoubledArcs(*out), std::vector<int>{}) << what;
      int repairs[5] = {0, 0, 0, 0, 0};
      CheckTopology(*out, -1, repairs, nullptr);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(repairs[k], 0) << what << " " << k;
      // The repaired copy read holds each border once too: the pinched
      // cell's pieces share theirs with cells 10 and 01.
      if (pinched) {
        const RepairedLayerUse copy = UseRepairedCopy(nullptr, *L, &rect, true);
        if (gr.x1 < 6 && gr.y1 < 6) EXPECT_TRUE(copy) << what;
        if (copy) EXPECT_EQ(DoubledArcs(*copy), std::vector<int>{}) << what;
      }
      for (auto& [key, geom] : want) GEOSGeom_destroy_r(g.h, geom);
      FreeJudgement(g, got);
      GEOSGeom_destroy_r(g.h, box);
    }
}

namespace {

// Two polygons of one closed arc each, as a layer read from GeoJSON holds
// them: "a", the square 0..10 whose ring starts at `start` (its node, the
// arc's only one, with the row "a0"; the arc with the row "a", a label point
// and a shape record), and "b", the square 10..20 east of it over the same
// side, whose bottom passes (15, 0) twice round a triangle, so that it is
// read repaired. The repaired piece runs over a's arc from (10, 10) to
// (10, 0) by (10, 5) and leaves it at both ends.
std::unique_ptr<KvtLayer> RepairedBesideALoop(const GridPlace& at, int start) {
  auto L = std::make_unique<KvtLayer>();
  L->SetCoordInfo(at.Frame(-5, 25));
  EXPECT_GE(L->GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  EXPECT_GE(L->GetDb(KIND_ARC)->AddFieldNamed(0, u"side", 0, 20), 0);
  EXPECT_GE(L->GetDb(KIND_NODE)->AddFieldNamed(0, u"tag", 0, 20), 0);
  std::vector<_FPOINT> a = {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10, 0}};
  std::rotate(a.begin(), a.begin() + start, a.end());
  a.push_back(a.front());
  const std::vector<_FPOINT> b = {{10, 0}, {10, 5},  {10, 10}, {20, 10}, {20, 0},
                                  {15, 0}, {14, 1}, {16, 1},  {15, 0},  {10, 0}};
  int arcs[2] = {0, 0};
  for (const int k : {0, 1}) {
    std::vector<_FPOINT> pts;
    for (const _FPOINT& q : k ? b : a) pts.push_back(at.At(q.x, q.y));
    arcs[k] = L->AddArc(pts.data(), static_cast<int>(pts.size()), 0);
    const int pol = L->AddPol(&arcs[k], 1, 0, 0);
    L->GetDb(KIND_POL)->SetText(0, pol, k ? u"b" : u"a");
    L->GetDb(KIND_ARC)->SetText(0, arcs[k], k ? u"b" : u"a");
  }
  L->BuildNodeHash(0, nullptr);
  L->UpdateAllBounds();
  L->UpdateArcSides(0);
  const _FPOINT a0 = at.At(a[0].x, a[0].y);
  for (int n = 1; n <= L->GetTableCount(KIND_NODE); ++n)
    if (const _NODE* node = L->GetNode(n, 0); node && node->P == a0) L->GetDb(KIND_NODE)->SetText(0, n, u"a0");
  _ARC* arc = L->GetArc(arcs[0], 0);
  arc->CP = _FPOINT(arc->AP[1].x, arc->AP[1].y, 2);
  std::vector<_FPOINT> shape(arc->AP, arc->AP + arc->nAP);
  L->GetSplineFits()->Set(arcs[0], std::make_unique<SplineFit>(SplineFit{shape, arcs[0], 1, arc->TM}));
  return L;
}

// By place: the row of each live node (the layer's units, exactly).
std::map<std::pair<double, double>, std::string> NodeRowsByPlace(const KvtLayer& L) {
  std::map<std::pair<double, double>, std::string> rows;
  for (int n = 1; n <= L.GetTableCount(KIND_NODE); ++n)
    if (const _NODE* node = L.GetNode(n, 0))
      rows.emplace(std::pair{node->P.x, node->P.y}, HxUtf8FromU16(L.GetDb(KIND_NODE)->GetTextString(0, n)));
  return rows;
}

// The vertices of each live arc with a shape record, either way round.
std::set<std::vector<double>> ShapedArcs(const KvtLayer& L) {
  std::set<std::vector<double>> shaped;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* arc = L.GetArc(i, 0); arc && L.GetSplineFits() && L.GetSplineFits()->Lookup(i)) {
      std::vector<double> fwd, back;
      for (int k = 0; k < arc->nAP; ++k) {
        fwd.insert(fwd.end(), {arc->AP[k].x, arc->AP[k].y});
        back.insert(back.end(), {arc->AP[arc->nAP - 1 - k].x, arc->AP[arc->nAP - 1 - k].y});
      }
      shaped.insert(std::min(fwd, back));
    }
  return shaped;
}

}  // namespace

// The arcs the repaired copy with shared borders parts where a repaired
// piece leaves them: a node that only the parted arc held stays, with its
// row, as in the plain repaired copy, and the parts keep the arc's row and
// label point; none keeps the shape record of the whole arc. The
// extraction's pieces are GEOS's, and their node rows and shape records
// those the extraction of the plain repaired copy gives.
TEST(LayerExtractRect, ArcsPartedForTheRepairedPiecesKeepTheirNodesRowsAndLabels) {
  const GridPlace places[] = {
      {"plane", false, 0, 0, 1},
      {"plane at 1e7 m", false, 9.9e6, -1e7, 1e3},
      {"degrees at the antimeridian", true, 160, -30, 1},
      {"degrees at the south pole", true, 100, -90, 0.25},
  };
  const struct {
    const char* what;
    int start;  // a's first vertex: (0, 0), (0, 10), (10, 10), (10, 5), (10, 0)
  } cases[] = {{"a's node off the shared side", 0}, {"a's node where the piece leaves it", 4},
               {"a's node inside the shared side", 3}};
  const _FRECT rects[] = {{-1, -1, 21, 21}, {-1, -1, 12, 5}, {5, -1, 21, 21}, {12, -1, 21, 0.5}, {-1, 2, 11, 8}};
  LayerGeosKit g;
  auto nameOf = [](const KvtLayer& L) {
    return [&L](int i) { return HxUtf8FromU16(L.GetDb(KIND_POL)->GetTextString(0, i)); };
  };
  for (const GridPlace& at : places)
    for (const auto& c : cases)
      for (const _FRECT& gr : rects) {
        const _FPOINT lo = at.At(gr.x1, gr.y1), hi = at.At(gr.x2, gr.y2);
        const _FRECT rect(lo.x, lo.y, hi.x, hi.y);
        const std::string what = std::string(at.what) + ", " + c.what + ", rectangle " + std::to_string(gr.x1) +
                                 " " + std::to_string(gr.y1) + " " + std::to_string(gr.x2) + " " +
                                 std::to_string(gr.y2);
        std::unique_ptr<KvtLayer> L = RepairedBesideALoop(at, c.start);
        std::unique_ptr<KvtLayer> plain = CopyWithInvalidPolygonsRepaired(nullptr, *L);
        ASSERT_TRUE(plain) << what;
        {
          const RepairedLayerUse shared = UseRepairedCopy(nullptr, *L, &rect, true);
          ASSERT_TRUE(shared) << what;
          const KvtLayer& S = *shared;
          for (int n = 1; n <= plain->GetTableCount(KIND_NODE); ++n) {
            const _NODE* node = plain->GetNode(n, 0);
            const std::u16string row = node ? plain->GetDb(KIND_NODE)->GetTextString(0, n) : u"";
            if (row.empty()) continue;
            const _NODE* kept = S.GetNode(n, 0);
            if (!kept) {
              ADD_FAILURE() << what << ": node " << n << " is gone";
              continue;
            }
            EXPECT_TRUE(kept->P == node->P) << what << " node " << n;
            EXPECT_EQ(S.GetDb(KIND_NODE)->GetTextString(0, n), row) << what << " node " << n;
          }
          const _FPOINT label = L->GetArc(1, 0)->CP;
          int parts = 0;
          for (int i = 1; i <= S.GetTableCount(KIND_ARC); ++i)
            if (const _ARC* arc = S.GetArc(i, 0); arc && S.GetDb(KIND_ARC)->GetTextString(0, i) == u"a") {
              ++parts;
              EXPECT_TRUE(arc->CP == label && arc->CP.z == label.z) << what << " arc " << i;
              EXPECT_EQ(S.GetSplineFit(i, 1), nullptr) << what << " arc " << i;
            }
          EXPECT_GT(parts, 1) << what;
          EXPECT_EQ(DoubledArcs(S), std::vector<int>{}) << what;
        }
        std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
        std::unique_ptr<KvtLayer> byPlain(ExtractRect(*plain, rect, 1, 2, nullptr));
        ASSERT_TRUE(out && byPlain) << what;
        const auto rows = NodeRowsByPlace(*out), plainRows = NodeRowsByPlace(*byPlain);
        for (const auto& [p, row] : plainRows)
          if (const auto it = rows.find(p); it != rows.end()) EXPECT_EQ(it->second, row) << what << " at " << p.first << " " << p.second;
        const _FPOINT corners[] = {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10, 0}}, node = corners[c.start];
        if (node.x >= gr.x1 && node.x <= gr.x2 && node.y >= gr.y1 && node.y <= gr.y2) {
          const _FPOINT p = at.At(node.x, node.y);
          const auto it = rows.find({p.x, p.y});
          EXPECT_EQ(it == rows.end() ? "no node" : it->second, "a0") << what;
        }
        EXPECT_EQ(ShapedArcs(*out), ShapedArcs(*byPlain)) << what;
        // The pieces by name: each polygon made valid by GEOS, cut by the rectangle.
        GEOSGeometry* box = GEOSGeom_createRectangle_r(g.h, rect.x1, rect.y1, rect.x2, rect.y2);
        std::map<std::string, GEOSGeometry*> want;
        for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
          if (LiveCoveredPolygon(*L, i)) {
            GEOSGeometry* p = GeosOfPolygon(g, *L, i);
            GEOSGeometry* valid = GEOSMakeValid_r(g.h, p);
            GEOSGeometry* cut = GEOSIntersection_r(g.h, valid, box);
            GEOSGeom_destroy_r(g.h, p);
            GEOSGeom_destroy_r(g.h, valid);
            if (GeosAreaOf(g, cut) > 0) want[nameOf(*L)(i)] = cut;
            else GEOSGeom_destroy_r(g.h, cut);
          }
        PieceJudgement got = JudgePieces(g, *out, nameOf(*out));
        EXPECT_EQ(got.invalid, std::vector<std::string>{}) << what;
        EXPECT_EQ(DifferingKeys(g, got, want, 1e-9), std::vector<std::string>{}) << what;
        for (auto& [key, geom] : want) GEOSGeom_destroy_r(g.h, geom);
        FreeJudgement(g, got);
        GEOSGeom_destroy_r(g.h, box);
      }
}
