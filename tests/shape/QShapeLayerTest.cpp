// The layer form of a quick-shape set: what becomes an arc, a polygon or a
// point, the render keys and fields they carry, the pattern table made for
// the layer; polygons judged by GEOS and the layer read back from its file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbValueRecords.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/Rings.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "tests/layer/LayerGeosKit.h"
#include "tests/shape/QShapeTestSupport.h"
#include "tests/shape/ShapeLayerTestKit.h"

using namespace qshape_test;

namespace {

// A regular n-gon's area of circumradius r.
double PolygonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * M_PI / n); }

int Field(KvtLayer& layer, int kind, const char16_t* name) { return layer.GetDb(kind)->FindField(name); }
int IntOf(KvtLayer& layer, int kind, const char16_t* name, int record) {
  return layer.GetDb(kind)->GetInt(Field(layer, kind, name), record);
}

// The plane set of the tests: rectangle, open polygon, circle, polyline,
// unfilled polygon, open marker, pattern and text.
std::unique_ptr<KvtQShape> PlaneSet() {
  auto set = std::make_unique<KvtQShape>();
  set->Type = 1;
  set->Kei = 9;
  auto rect = QsLine(2, 1, {_FPOINT(0, 0), _FPOINT(100, 50)});
  rect->Memo.Text = u"name=A,kind=B";
  set->AddElm(std::move(rect));
  auto tri = QsLine(4, 2, {_FPOINT(200, 0), _FPOINT(300, 0), _FPOINT(250, 80)});
  tri->FillType = 2;
  tri->Alpha = 0.5f;
  set->AddElm(std::move(tri));
  set->AddElm(QsLine(3, 3, {_FPOINT(500, 500), _FPOINT(600, 500)}));
  auto line = QsLine(1, 4, {_FPOINT(0, 200), _FPOINT(50, 250), _FPOINT(100, 200)});
  line->LineType = 3;
  set->AddElm(std::move(line));
  auto hollow = QsLine(4, 5, {_FPOINT(0, 300), _FPOINT(40, 300), _FPOINT(40, 340), _FPOINT(0, 300)});
  hollow->FillType = kPatternHollow;
  set->AddElm(std::move(hollow));
  auto spot = QsSpot(12, 6, 10, 10);
  spot->Open = 1;
  spot->Size = 4;
  set->AddElm(std::move(spot));
  auto pat = QsPinned<QShapePat>(81, 7);
  pat->Pos = _FPOINT(20, 20);
  pat->RenderID = 5;
  set->AddElm(std::move(pat));
  auto text = QsPinned<QShapeT>(93, 8);
  text->Pos = _FPOINT(30, 30);
  text->Text = u"Station";
  text->Height = 3.5f;
  text->Align = 5;
  set->AddElm(std::move(text));
  return set;
}

}  // namespace

TEST(QShapeLayer, ElementsBecomeArcsPolygonsAndPointsWithTheirKeys) {
  auto set = PlaneSet();
  std::unique_ptr<KvtLayer> layer = set->ToLayer(nullptr);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTableCount(KIND_ARC), 5);
  EXPECT_EQ(layer->GetTableCount(KIND_POL), 3);  // rectangle, triangle, circle
  EXPECT_EQ(layer->GetTableCount(KIND_PNT), 3);
  EXPECT_EQ(*layer->GetRenderName(KIND_ARC), u"QuickShape");
  EXPECT_EQ(layer->GetLayerDisp(KIND_PNT, 1)->SizeFix, 1);
  // Without render parameters the keys are the styles themselves.
  EXPECT_EQ(IntOf(*layer, KIND_ARC, u"Pen", 4), 3);
  EXPECT_EQ(IntOf(*layer, KIND_POL, u"Brush", 1), kPatternHollow);  // the default -1 is hollow's key
  EXPECT_EQ(IntOf(*layer, KIND_POL, u"Brush", 2), 2);
  EXPECT_EQ(IntOf(*layer, KIND_ARC, u"Type", 3), 3);
  // The points: open marker Type + 10, pattern RenderID + 200, text its Type.
  EXPECT_EQ(IntOf(*layer, KIND_PNT, u"Type", 1), 22);
  EXPECT_DOUBLE_EQ(layer->GetDb(KIND_PNT)->GetDouble(Field(*layer, KIND_PNT, u"Size"), 1), 4.0);
  EXPECT_EQ(IntOf(*layer, KIND_PNT, u"Type", 2), 205);
  EXPECT_EQ(IntOf(*layer, KIND_PNT, u"Type", 3), 93);
  EXPECT_EQ(IntOf(*layer, KIND_PNT, u"TextAlign", 3), 5);
  EXPECT_EQ(layer->GetDb(KIND_PNT)->GetTextString(Field(*layer, KIND_PNT, u"Text"), 3), u"Station");
  const void* raw = layer->GetDb(KIND_PNT)->GetRawValue(Field(*layer, KIND_PNT, u"TextSize"), 3, 0);
  ASSERT_TRUE(raw);
  const auto size = ValueRecordAt<KvtTextSizeRecord>(raw);
  EXPECT_EQ(size.Size, 40);
  EXPECT_DOUBLE_EQ(size.H, 3.5);
  // The memo's pairs became fields of their own.
  EXPECT_EQ(layer->GetDb(KIND_ARC)->GetTextString(Field(*layer, KIND_ARC, u"name"), 1), u"A");
  EXPECT_EQ(layer->GetDb(KIND_POL)->GetTextString(Field(*layer, KIND_POL, u"kind"), 1), u"B");
  // The circle keeps its exact form beside its 180 segments.
  const SplineFit* fit = layer->GetSplineFit(3, 0);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->type, 10);
  EXPECT_EQ(fit->GetCount(), 2);
  EXPECT_TRUE(fit->reversed);
  EXPECT_EQ(layer->GetArc(3)->nAP, 181);
  // Polygons: the open triangle is closed once, the closed hollow one not again.
  EXPECT_EQ(layer->GetArc(2)->nAP, 4);
  EXPECT_EQ(layer->GetArc(5)->nAP, 4);
}

TEST(QShapeLayer, PolygonsAreValidAndKeepTheShapesAreasAfterAFileRoundTrip) {
  auto set = PlaneSet();
  std::unique_ptr<KvtLayer> made = set->ToLayer(nullptr);
  ASSERT_TRUE(made);
  std::unique_ptr<KvtLayer> loaded = ShapeLayerReadBack(*made, "qshape-layer.nav");
  ASSERT_TRUE(loaded);
  KvtLayer& layer = *loaded;
  ASSERT_EQ(layer.GetTableCount(KIND_POL), 3);
  const double expected[3] = {100 * 50, 100 * 80 / 2.0, PolygonArea(180, 100)};
  LayerGeosKit geos;
  for (int id = 1; id <= 3; ++id) {
    std::vector<_FPOINT> ring;
    ASSERT_GT(GetPolPointList(layer, id, ring, 0), 0) << id;
    GEOSGeometry* g = geos.Polygon(ring);
    EXPECT_EQ(GEOSisValid_r(geos.h, g), 1) << id;
    double area = 0;
    GEOSArea_r(geos.h, g, &area);
    EXPECT_NEAR(area, expected[id - 1], expected[id - 1] * 1e-9) << id;
    GEOSGeom_destroy_r(geos.h, g);
  }
  EXPECT_EQ(IntOf(layer, KIND_PNT, u"Type", 2), 205);
  ASSERT_TRUE(layer.GetSplineFit(3, 0));
}

TEST(QShapeLayer, RenderKeysComeFromTheTableMadeForTheLayer) {
  auto set = PlaneSet();
  auto second = QsLine(2, 9, {_FPOINT(0, 400), _FPOINT(10, 410)});
  second->FillType = 2;  // same pattern as the triangle, other opacity
  second->Alpha = 1.0f;
  second->LineType = 7;  // no pen has it
  set->AddElm(std::move(second));
  std::unique_ptr<RenderParams> params;
  std::unique_ptr<KvtLayer> layer = set->ToLayer(&params);
  ASSERT_TRUE(layer);
  ASSERT_TRUE(params);
  EXPECT_EQ(layer->GetTitle(), params->GetTitle());
  EXPECT_EQ(*layer->GetRenderName(KIND_POL), params->GetTitle());
  EXPECT_EQ(IntOf(*layer, KIND_ARC, u"Pen", 1), 6);  // style 0: a new pen after the largest key 5
  EXPECT_EQ(IntOf(*layer, KIND_ARC, u"Pen", 2), 6);  // ... which the next one of style 0 shares
  EXPECT_EQ(IntOf(*layer, KIND_ARC, u"Pen", 4), 3);  // the built-in pen of style 3
  EXPECT_EQ(IntOf(*layer, KIND_ARC, u"Pen", 6), 7);
  // Brushes start after 1000: hollow, pattern 2 at half opacity, pattern 2 opaque (a copy).
  EXPECT_EQ(IntOf(*layer, KIND_POL, u"Brush", 1), 1001);
  EXPECT_EQ(IntOf(*layer, KIND_POL, u"Brush", 2), 1002);
  EXPECT_EQ(IntOf(*layer, KIND_POL, u"Brush", 4), 1003);
  const _POLBRUSH* half = RenderParams::FindPolBrush(params.get(), 1002, 1);
  const _POLBRUSH* opaque = RenderParams::FindPolBrush(params.get(), 1003, 1);
  ASSERT_TRUE(half && opaque);
  EXPECT_EQ(half->Alpha, 128);
  EXPECT_EQ(opaque->Alpha, 255);
  EXPECT_EQ(opaque->Mode, half->Mode);
}

TEST(QShapeLayer, PatternTableCopiesEachPatternUnderThePointsKey) {
  auto set = PlaneSet();
  auto again = QsPinned<QShapePat>(82, 10);
  again->RenderID = 5;  // the same RenderID is copied once
  set->AddElm(std::move(again));
  RenderParams source;
  _PNTPAT pattern;
  pattern.Range0 = 5;
  pattern.Range1 = 6;
  pattern.Factor = 2.5f;
  source.AddPntPats(&pattern, 1, 1);
  std::unique_ptr<RenderParams> table = set->MakePatternRenderParams(&source);
  ASSERT_TRUE(table);
  const int builtIn = LoadQShapeRenderParams()->GetPntPatCount();
  EXPECT_EQ(table->GetPntPatCount(), builtIn + 1);
  const _PNTPAT* copy = RenderParams::FindPntPat(table.get(), 205, 1);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Range0, 205);
  EXPECT_EQ(copy->Range1, 205);
  EXPECT_FLOAT_EQ(copy->Factor, 2.5f);
  // Without a table of the set's own the built-in one comes back as it is.
  EXPECT_EQ(set->MakePatternRenderParams(nullptr)->GetPntPatCount(), builtIn);
}

TEST(QShapeLayer, SelectedArcsStaySelectedAndNothingIsMadeOfAnEmptySet) {
  auto set = PlaneSet();
  std::unique_ptr<KvtLayer> layer = set->ToLayer(nullptr);
  ASSERT_TRUE(layer);
  layer->ChangeFlags(KIND_ARC, 4, 0, 1);
  KvtQShape more;
  more.AddElm(QsLine(4, 11, {_FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(5, 5)}));
  EXPECT_EQ(more.FillLayer(layer.get(), nullptr), 1);
  EXPECT_EQ(layer->GetFlag(KIND_ARC, 4) & 1, 1u);
  EXPECT_EQ(layer->GetFlag(KIND_ARC, 6) & 1, 0u);
  EXPECT_EQ(layer->GetTableCount(KIND_POL), 4);

  KvtQShape empty;
  std::unique_ptr<RenderParams> params;
  EXPECT_FALSE(empty.ToLayer(&params));
  EXPECT_FALSE(params);
  // Elements of Types the layer has no form for make no layer either.
  KvtQShape other;
  other.AddElm(QsSpot(50, 12, 1, 1));
  EXPECT_FALSE(other.ToLayer(&params));
  EXPECT_FALSE(params);
}

TEST(QShapeLayer, CircleInADegreeFrameIsRoundOnTheGround) {
  KvtQShape set;
  set.Type = 2;
  set.Std = 1;
  set.AddElm(QsLine(3, 1, {_FPOINT(139.70, 35.70), _FPOINT(139.71, 35.70)}));
  std::unique_ptr<KvtLayer> layer = set.ToLayer(nullptr);
  ASSERT_TRUE(layer);
  ASSERT_TRUE(layer->IsType(2));
  const SplineFit* fit = layer->GetSplineFit(1, 0);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->type, 20);
  ASSERT_EQ(fit->GetCount(), 4);
  // Every vertex lies one radius from the centre in UTM metres.
  _FPOINT c, rim;
  ASSERT_TRUE(layer->DegToUtm(_FPOINT(139.70, 35.70), c, -1));
  ASSERT_TRUE(layer->DegToUtm(_FPOINT(139.71, 35.70), rim, -1));
  const double r = std::hypot(rim.x - c.x, rim.y - c.y);
  const _ARC* arc = layer->GetArc(1);
  ASSERT_EQ(arc->nAP, 181);
  for (int i = 0; i < arc->nAP; i += 15) {
    _FPOINT m;
    ASSERT_TRUE(layer->DegToUtm(arc->AP[i], m, -1));
    EXPECT_NEAR(std::hypot(m.x - c.x, m.y - c.y), r, 1e-3) << i;
  }
  ASSERT_EQ(layer->GetTableCount(KIND_POL), 1);
}
