#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/LayerGeosKit.h"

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
    layer.AddCell(&cell);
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
  auto out = ClipLayerToRect(layer, _FRECT(0, 0, 50, 75), 0, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 2);  // the clipped outer ring and the clipped hole
  ASSERT_EQ(OpsLiveCount(*out, KIND_POL), 2);
  EXPECT_NEAR(ClipPolArea(*out, 1), 40 * 65 - 10 * 20, 1e-9);
  EXPECT_TRUE(out->GetPol(2, 0)->Flag & ELEM_EXCLUDED);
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

TEST(LayerClipToRect, StarPolygonsAgreeWithGeos) {
  std::mt19937 rng(76);
  LayerGeosKit g;
  for (int round = 0; round < 30; ++round) {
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
    // One piece: the clipped ring is a plain ring. Several: it holds
    // zero-width joins along the edge, whose area is the same.
    const bool onePiece = GEOSGeomTypeId_r(g.h, cut) == GEOS_POLYGON;
    double want = 0;
    GEOSArea_r(g.h, cut, &want);
    auto out = ClipLayerToRect(layer, rect, 0, nullptr);
    double got = 0;
    if (out)
      for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
        if (!out->GetPol(i, 0)) continue;
        got += ClipPolArea(*out, i);
        const _ARC* a = out->GetArc(ArcNumber(out->GetPol(i, 0)->PBA[0]), 0);
        GEOSGeometry* made = g.Polygon(std::vector<_FPOINT>(a->AP, a->AP + a->nAP));
        if (onePiece) EXPECT_EQ(GEOSisValid_r(g.h, made), 1) << round << GEOSisValidReason_r(g.h, made);
        GEOSGeom_destroy_r(g.h, made);
      }
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, want)) << round;
    GEOSGeom_destroy_r(g.h, cut);
    GEOSGeom_destroy_r(g.h, box);
    GEOSGeom_destroy_r(g.h, poly);
  }
}
