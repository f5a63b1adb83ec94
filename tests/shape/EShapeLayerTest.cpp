// The layer forms of an editing-shape document: the arcs, polygons, shape
// records and points each element class gives, the fields and key pairs,
// and the text layer; polygons judged by GEOS, the layer read back from its
// file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbValueRecords.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/Rings.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeGroup.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "tests/layer/LayerGeosKit.h"
#include "tests/shape/ShapeLayerTestKit.h"

namespace {

// Checks how a document of editing shapes becomes a layer. Fill adds twelve elements in a fixed
// order, and the tests rely on it, since the slots and the numbers of arcs, polygons and points
// follow from it. Add returns a reference to an element the document already owns, so its fields
// are set after it has joined. ToLayer gives arcs, polygons and points with their field tables;
// TextsToLayer gives the texts alone. Field finds a column by name, and PolygonAreaOf lets GEOS
// judge a polygon's ring.
template <class T, class... Args>
T& Add(KvtEShape& doc, Args... args) {
  auto e = std::make_unique<T>(args...);
  T& ref = *e;
  doc.AddElm(std::move(e));
  return ref;
}

// The index is negative when the table has no such field, which the tests use to check both
// presence and absence.
int Field(KvtLayer& layer, int kind, const char16_t* name) { return layer.GetDb(kind)->FindField(name); }

double PolygonAreaOf(KvtLayer& layer, LayerGeosKit& geos, int id, int* valid) {
  std::vector<_FPOINT> ring;
  // With no ring, or one GEOS refuses, the result is -1 and *valid is left untouched, so the
  // caller sets it to 0 beforehand.
  if (GetPolPointList(layer, id, ring, 0) <= 0) return -1;
  GEOSGeometry* g = geos.Polygon(ring);
  if (!g) {
    ADD_FAILURE() << "GEOS takes no ring of polygon " << id << ": " << ring.front().x << "," << ring.front().y
                  << " .. " << ring.back().x << "," << ring.back().y;
    return -1;
  }
  *valid = GEOSisValid_r(geos.h, g);
  double area = 0;
  GEOSArea_r(geos.h, g, &area);
  // The geometry made from the ring belongs to this function and is freed before the area is
  // returned.
  GEOSGeom_destroy_r(geos.h, g);
  return area;
}

// An ellipse about (cx, 0) with semi-axes 4 along x and 2, starting on the x axis.
void SetAxes(_FPOINT* p, double cx) {
  // The centre, the end of the long axis, the end of the short axis and the starting point. An
  // elliptic arc needs two more points, which its caller sets.
  p[0] = {cx, 0, 0};
  p[1] = {cx + 4, 0, 0};
  p[2] = {cx, 2, 0};
  p[3] = {cx + 4, 0, 0};
}

// Slots: 1 open polygon, 2 hollow polygon, 3 CirCR, 4 ellipse, 5 fan,
// 6 spline sptype 0 (open), 7 closed spline sptype 2, 8 ArcP3,
// 9 elliptic arc, 10 point, 11 text, 12 polyline.
void Fill(KvtEShape& doc) {
  auto& poly = Add<KvtEShapeElmArea>(doc, 1);
  // Left open on purpose: the layer has to append the first point to close it.
  poly.m_Points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  poly.m_Fill.type = 1;
  // The top byte is not part of the colour field, where this fill appears as 0x0000FF.
  poly.m_Fill.col = 0x800000FFu;
  poly.m_Line.col = 0xFF00FF00u;
  poly.m_Line.type = 4;
  poly.SetKey(u"name", u"Plot", 0);
  // An empty value must not create a field in the layer.
  poly.SetKey(u"empty", u"", 0);
  // Differs only in case from the layer's Width field and must fill that field.
  poly.SetKey(u"WIDTH", u"7", 0);
  auto& hollow = Add<KvtEShapeElmArea>(doc, 1);
  hollow.m_Points = {{20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {20, 0, 0}};
  // With this fill type the ring gives an arc but no polygon.
  hollow.m_Fill.type = 8;
  auto& circle = Add<KvtEShapeCirCR>(doc, 1);
  circle.m_Centre = {100, 100, 0};
  // 3 and 4 away from the centre make a radius of 5, so the exact area is 25 pi.
  circle.m_OnCircle = {103, 104, 0};
  circle.m_Fill.type = 1;
  circle.Recalculate();
  auto& ellipse = Add<KvtEShapeEllipse>(doc, 1);
  SetAxes(ellipse.m_P, 200);
  ellipse.m_Fill.type = 1;
  ellipse.Recalculate();
  auto& fan = Add<KvtEShapeFan>(doc, 1);
  // A quarter circle of radius 1 about (300, 0), given by its start, its middle at 45 degrees and
  // its end.
  fan.m_P[0] = {301, 0, 0};
  fan.m_P[1] = {300 + std::sqrt(0.5), std::sqrt(0.5), 0};
  fan.m_P[2] = {300, 1, 0};
  fan.m_Fill.type = 1;
  fan.Recalculate();
  auto& open = Add<KvtEShapeSpline>(doc, 1);
  open.m_Points = {{0, 50, 0}, {10, 60, 0}, {20, 50, 0}, {30, 60, 0}};
  open.m_nOptions = 0;
  open.Recalculate();
  auto& closed = Add<KvtEShapeSpline>(doc, 1);
  closed.m_Points = {{50, 50, 0}, {60, 50, 0}, {60, 60, 0}, {50, 60, 0}, {50, 50, 0}};
  // The low part is the spline type and the flag closes the curve. The open spline above has
  // neither.
  closed.m_nOptions = 2 | kEShapeSplineClosed;
  closed.m_Fill.type = 1;
  closed.Recalculate();
  auto& arc = Add<KvtEShapeArcP3>(doc, 1);
  // The upper half of a circle of radius 1 about (400, 0), through its top.
  arc.m_P[0] = {401, 0, 0};
  arc.m_P[1] = {400, 1, 0};
  arc.m_P[2] = {399, 0, 0};
  arc.Recalculate();
  auto& earc = Add<KvtEShapeEllipseArc>(doc, 1);
  SetAxes(earc.m_P, 500);
  earc.m_P[4] = {496, 0, 0};
  earc.m_P[5] = {500, 2, 0};
  earc.Recalculate();
  auto& point = Add<KvtEShapePoint>(doc, 1);
  point.pos = {5, 5, 0};
  point.m_Pack.size = 2.5f;
  point.m_Pack.symbol = 3;
  point.m_Pack.angle = 30;
  point.m_Pack.col = 0x7F123456u;
  auto& text = Add<KvtEShapeText>(doc, 1);
  text.pos = {7, 7, 0};
  text.string = u"Gate";
  text.m_Pack.size[0] = 4;
  text.m_Pack.col = 0xFF0000FFu;
  // The first angle is the one that reaches the layer as TextAngle.
  text.angle[0] = 15;
  auto& line = Add<KvtEShapeElmLine>(doc, 1, 0);
  line.m_Points = {{0, 0, 0}, {5, 5, 0}};
}

}  // namespace

TEST(EShapeLayer, EveryClassGivesItsArcPolygonAndShapeRecord) {
  KvtEShape doc;
  doc.SetTitle(u"Sketch");
  Fill(doc);
  std::unique_ptr<KvtLayer> layer = doc.ToLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTitle(), u"Sketch");
  EXPECT_EQ(*layer->GetRenderName(KIND_POL), u"Sketch");
  EXPECT_EQ(layer->GetLayerDisp(KIND_ARC, 0)->SizeFix, 1);
  // Arcs in slot order: polygon, hollow, circle, ellipse, fan, two splines,
  // arc, elliptic arc, polyline.
  ASSERT_EQ(layer->GetTableCount(KIND_ARC), 10);
  EXPECT_EQ(layer->GetArc(1)->nAP, 5);  // closed by one appended point
  EXPECT_EQ(layer->GetArc(2)->nAP, 4);  // already closed
  // One point a degree, and a last one that repeats the first.
  EXPECT_EQ(layer->GetArc(3)->nAP, 361);
  EXPECT_EQ(layer->GetArc(9)->nAP, 65);
  // Polygons: polygon, circle, ellipse, fan, closed spline (not the hollow one).
  EXPECT_EQ(layer->GetTableCount(KIND_POL), 5);
  KvtDb* arcs = layer->GetDb(KIND_ARC);
  EXPECT_EQ(arcs->GetInt(Field(*layer, KIND_ARC, u"Type"), 1), kEShapePolygon);
  EXPECT_EQ(arcs->GetInt(Field(*layer, KIND_ARC, u"Pen"), 1), 4);
  // The line colour 0xFF00FF00 without its top byte.
  EXPECT_EQ(arcs->GetInt(Field(*layer, KIND_ARC, u"Color"), 1), 0x00FF00);
  // A pair named like a field in another case fills that field; empty values are not written.
  EXPECT_DOUBLE_EQ(arcs->GetDouble(Field(*layer, KIND_ARC, u"Width"), 1), 7.0);
  EXPECT_EQ(arcs->GetTextString(Field(*layer, KIND_ARC, u"name"), 1), u"Plot");
  EXPECT_LT(Field(*layer, KIND_ARC, u"empty"), 0);
  KvtDb* pols = layer->GetDb(KIND_POL);
  EXPECT_EQ(pols->GetInt(Field(*layer, KIND_POL, u"Brush"), 1), 1);
  EXPECT_EQ(pols->GetInt(Field(*layer, KIND_POL, u"Color"), 1), 0x0000FF);
  EXPECT_EQ(pols->GetTextString(Field(*layer, KIND_POL, u"name"), 1), u"Plot");
  // Shape records: code and point count per class.
  struct Want {
    int arc, code, points;
    bool last;
  };
  // Arc numbers match slots up to 9, since each of the first nine elements gives one arc. The two
  // splines differ in code: type 0 gives 1 and type 2 gives 2. The last value of each row is the
  // expected reversed flag.
  for (const Want& w : {Want{3, 10, 2, true}, Want{4, 20, 4, true}, Want{6, 1, 4, false}, Want{7, 2, 5, false},
                        Want{8, 13, 3, true}, Want{9, 21, 6, false}}) {
    const SplineFit* fit = layer->GetSplineFit(w.arc, 0);
    // Asserted before use, because the lines below read through the pointer.
    ASSERT_TRUE(fit) << w.arc;
    EXPECT_EQ(fit->type, w.code) << w.arc;
    EXPECT_EQ(fit->GetCount(), w.points) << w.arc;
    EXPECT_EQ(fit->reversed, w.last) << w.arc;
  }
  EXPECT_FALSE(layer->GetSplineFit(5, 1));  // the fan has none
  // Points: the symbol, then the text.
  ASSERT_EQ(layer->GetTableCount(KIND_PNT), 2);
  KvtDb* pnts = layer->GetDb(KIND_PNT);
  EXPECT_EQ(pnts->GetInt(Field(*layer, KIND_PNT, u"Sym"), 1), 3);
  EXPECT_DOUBLE_EQ(pnts->GetDouble(Field(*layer, KIND_PNT, u"Size"), 1), 2.5);
  EXPECT_EQ(pnts->GetInt(Field(*layer, KIND_PNT, u"Color"), 1), 0x123456);
  // A symbol of -1 tells a text's row from a point symbol's, as both share one table.
  EXPECT_EQ(pnts->GetInt(Field(*layer, KIND_PNT, u"Sym"), 2), -1);
  EXPECT_EQ(pnts->GetTextString(Field(*layer, KIND_PNT, u"Text"), 2), u"Gate");
  EXPECT_EQ(pnts->GetInt(Field(*layer, KIND_PNT, u"TextColor"), 2), 0x0000FF);
  EXPECT_DOUBLE_EQ(pnts->GetDouble(Field(*layer, KIND_PNT, u"TextAngle"), 2), 15.0);
  const auto size = ValueRecordAt<KvtTextSizeRecord>(pnts->GetRawValue(Field(*layer, KIND_PNT, u"TextSize"), 2, 0));
  EXPECT_DOUBLE_EQ(size.H, 4.0);
}

TEST(EShapeLayer, PolygonsAreValidWithTheFiguresAreasAfterAFileRoundTrip) {
  KvtEShape doc;
  Fill(doc);
  std::unique_ptr<KvtLayer> made = doc.ToLayer();
  ASSERT_TRUE(made);
  // Writes the layer to a file and loads it again, so the checks below see what the file kept and
  // not the layer in memory.
  std::unique_ptr<KvtLayer> loaded = ShapeLayerReadBack(*made, "eshape-layer.nav");
  ASSERT_TRUE(loaded);
  KvtLayer& layer = *loaded;
  ASSERT_EQ(layer.GetTableCount(KIND_POL), 5);
  LayerGeosKit geos;
  // Square, circle r 5, ellipse 4 x 2, quarter fan r 1: within 0.1 %.
  const double exact[4] = {100, M_PI * 25, M_PI * 8, M_PI / 4};
  for (int id = 1; id <= 5; ++id) {
    int valid = 0;
    const double area = PolygonAreaOf(layer, geos, id, &valid);
    EXPECT_EQ(valid, 1) << id;
    if (id <= 4) {
      // The tolerance is relative and leaves room for curves cut into chords: a circle of 360
      // chords loses about 0.005 % of its area, well below 0.1 %.
      EXPECT_NEAR(area, exact[id - 1], exact[id - 1] * 1e-3) << id;
    } else {
      EXPECT_GT(area, 50.0) << id;  // the closed spline round its 10 x 10 control square
    }
  }
  // Arc 4 is the ellipse. Its shape record must survive the file along with the chord points.
  ASSERT_TRUE(layer.GetSplineFit(4, 0));
  EXPECT_EQ(layer.GetSplineFit(4, 0)->type, 20);
}

TEST(EShapeLayer, GroupsAloneGiveTheTablesAndNoElements) {
  KvtEShape doc;
  // A group alone adds no arc or point, so what remains is the bare set of tables.
  Add<KvtEShapeGroup>(doc, doc.GetId(), 1);
  std::unique_ptr<KvtLayer> layer = doc.ToLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTableCount(KIND_ARC), 0);
  EXPECT_EQ(layer->GetTableCount(KIND_PNT), 0);
  // The fields must exist even with no rows, so code that looks them up by name works on an empty
  // layer.
  EXPECT_GE(Field(*layer, KIND_ARC, u"Color"), 0);
  EXPECT_GE(Field(*layer, KIND_POL, u"Brush"), 0);
  EXPECT_GE(Field(*layer, KIND_PNT, u"TextAngle"), 0);
}

TEST(EShapeLayer, TextLayerCarriesEachTextsAttributes) {
  KvtEShape doc;
  doc.SetTitle(u"A");
  Fill(doc);
  // Slot 11 is the text in Fill's order, and the cast depends on that.
  auto& text = static_cast<KvtEShapeText&>(*doc.GetElm(11));
  text.m_Pack.size[1] = 1.5f;
  text.m_Pack.mask = 1;
  text.m_Pack.shadow = 2;
  text.align = 6;
  text.SetKey(u"kind", u"gate", 0);
  std::unique_ptr<KvtLayer> layer = doc.TextsToLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetTitle(), u"A[text]");
  // Of the twelve elements only the text comes through; the point symbol is left out.
  ASSERT_EQ(layer->GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(layer->GetPnt(1)->GetP().x, 7.0);
  KvtDb* t = layer->GetDb(KIND_PNT);
  EXPECT_EQ(t->GetTextString(Field(*layer, KIND_PNT, u"Text"), 1), u"Gate");
  EXPECT_EQ(t->GetTextString(Field(*layer, KIND_PNT, u"kind"), 1), u"gate");
  // The attributes are one block of bytes, read below by offset. It is checked for null before the
  // first read.
  const auto* raw = static_cast<const uint8_t*>(t->GetRawValue(Field(*layer, KIND_PNT, u"Attrib"), 1, 0));
  ASSERT_TRUE(raw);
  // Copying the bytes avoids reading through a cast pointer, which needs aligned addresses: the
  // double at 284 does not start on a multiple of 8 within the block.
  auto i32 = [&](int at) {
    int32_t v;
    std::memcpy(&v, raw + at, 4);
    return v;
  };
  auto f64 = [&](int at) {
    double v;
    std::memcpy(&v, raw + at, 8);
    return v;
  };
  EXPECT_EQ(i32(0), 316);
  EXPECT_EQ(i32(8), 0);
  EXPECT_EQ(i32(16), 108);
  EXPECT_EQ(i32(20), 2);  // shadow
  // The block keeps the text's colour whole, top byte included, unlike the TextColor field of the
  // full layer.
  EXPECT_EQ(static_cast<uint32_t>(i32(124)), 0xFF0000FFu);
  EXPECT_EQ(i32(128), 40);
  // Both sizes are floats in the pack and doubles here; 4 and 1.5 are exact in either, so nothing
  // is lost on the way.
  EXPECT_DOUBLE_EQ(f64(144), 4.0);
  EXPECT_DOUBLE_EQ(f64(152), 1.5);
  EXPECT_DOUBLE_EQ(f64(284), 15.0);
  EXPECT_EQ(i32(292), 6);
  EXPECT_EQ(raw[296], 1);
}
