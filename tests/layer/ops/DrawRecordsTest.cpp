// Drawing records of arcs and polygons: the style area from the pen or
// brush with colour and width from the render-key fields, the points in
// sheet millimetres, circles as centre and rim point, polygons largest first.
#include "layer/ops/DrawRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/SearchServicesStub.h"
#include "layer/SplineFitMap.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

void PlaneFrame(KvtLayer& layer, int type) {
  _COORDINFO c = layer.GetCoordInfo();
  c.CoordType = static_cast<decltype(c.CoordType)>(type);
  c.RectScaleDenomi = 1000;
  c.RectQP[0].x = c.RectQP[0].y = 0;
  layer.CoordInfo::SetData(c);
}

int KeyField(KvtLayer& layer, int kind, int type, int marks, const char16_t* name) {
  KvtDb* t = layer.GetDb(kind);
  t->AddFieldNamed(type, name, 0, 16);
  const int f = t->FindField(name);
  t->GetField(f)->RenderMainKey = (marks & 1) ? 1 : 0;
  t->GetField(f)->RenderSubKey = (marks & 2) ? 1 : 0;
  return f;
}

// The polygons' style table "Areas" with one brush for `key`, in `rp`.
void UseBrush(KvtLayer& layer, SearchServicesStub& stub, RenderParams& rp, int key, COLORREF colour) {
  _POLBRUSH brush;
  brush.Range0 = brush.Range1 = key;
  brush.Color = colour;
  rp.AddPolBrushes(&brush, 1, 0);
  stub.styles[u"Areas"] = &rp;
  layer.SetRenderName(KIND_POL, u"Areas");
}

template <class T>
T At(const DrawRecordBuffer& b, int64_t offset) {
  T v{};
  std::memcpy(&v, b.bytes.get() + offset, sizeof v);
  return v;
}

}  // namespace

TEST(LayerDrawRecords, ArcsWithPensColoursWidthsAndACircle) {
  KvtLayer layer;
  PlaneFrame(layer, 1);
  LayerBuilder b(layer);
  const int line = b.Arc({{0, 0}, {1000, 0}, {1000, 2000}});
  const int ring = b.Arc(SquareRing(5000, 5000, 10));
  const int hidden = b.Arc({{0, 0}, {0, 10}});
  const int key = KeyField(layer, KIND_ARC, kFtInteger, 1, u"Kind");
  const int width = KeyField(layer, KIND_ARC, kFtReal, 2, u"Width");
  const int colour = KeyField(layer, KIND_ARC, kFtColor, 2, u"Colour");
  KvtDb* t = layer.GetDb(KIND_ARC);
  t->SetInt(key, line, 1);
  t->SetInt(key, ring, 1);
  t->SetInt(key, hidden, 2);
  t->SetDouble(width, line, 0.75);
  t->SetInt(colour, line, 0x123456);
  t->SetInt(colour, ring, 0x00FF00);
  layer.GetLayerDisp(KIND_ARC, 0)->SizeFix = 0;
  layer.GetSplineFits()->SetShape(ring, {_FPOINT(5005, 5005, 0), _FPOINT(5010, 5005, 0)}, 10, 0);
  RenderParams rp;
  _ARCPEN pens[2];
  pens[0].Range0 = pens[0].Range1 = 1;
  pens[0].Color = 0xFF;
  pens[1].Range0 = pens[1].Range1 = 2;
  pens[1].Style = kPenNull;  // drawn as nothing: skipped
  rp.AddArcPens(pens, 2, 0);
  SearchServicesStub stub;
  stub.styles[u"Roads"] = &rp;
  layer.SetRenderName(KIND_ARC, u"Roads");

  DrawRecordBuffer out;
  const int64_t length = ExportDrawRecords(layer, 1, out);
  ASSERT_EQ(out.count, 2);
  ASSERT_EQ(length, (116 + 3 * 24) + 164);
  EXPECT_EQ(At<int32_t>(out, 0), kDrawRecordArc | kDrawRecordSizeFree);
  EXPECT_EQ(At<int32_t>(out, 4), 3);
  EXPECT_EQ(At<uint32_t>(out, 8 + 48), 0x123456u);  // the colour field over the pen's colour
  EXPECT_FLOAT_EQ(At<float>(out, 8 + 52), 0.75f);
  // Metres at 1:1000 are millimetres on the sheet one to one.
  EXPECT_DOUBLE_EQ(At<double>(out, 116 + 24 * 2 + 8), 2000.0);
  const int64_t second = 116 + 3 * 24;
  EXPECT_EQ(At<int32_t>(out, second), 0x11 | kDrawRecordSizeFree);
  EXPECT_EQ(At<int32_t>(out, second + 4), 2);
  EXPECT_DOUBLE_EQ(At<double>(out, second + 116), 5005.0);
  EXPECT_DOUBLE_EQ(At<double>(out, second + 116 + 24), 5010.0);
  EXPECT_EQ(At<uint32_t>(out, second + 8 + 48), 0x00FF00u);

  // A fixed-size display record drops the flag; a degree frame exports nothing.
  layer.GetLayerDisp(KIND_ARC, 0)->SizeFix = 1;
  ASSERT_GT(ExportDrawRecords(layer, 1, out), 0);
  EXPECT_EQ(At<int32_t>(out, 0), kDrawRecordArc);
  PlaneFrame(layer, 2);
  EXPECT_EQ(ExportDrawRecords(layer, 1, out), 0);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.bytes, nullptr);
}

TEST(LayerDrawRecords, PolygonsLargestFirstWithoutExcludedOnes) {
  KvtLayer layer;
  PlaneFrame(layer, 1);
  LayerBuilder b(layer);
  const int small = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int large = b.Pol({b.Arc(SquareRing(100, 0, 40))});
  const int middle = b.Pol({b.Arc(SquareRing(200, 0, 20))});
  const int excluded = b.Pol({b.Arc(SquareRing(300, 0, 80))});
  layer.GetPol(excluded)->Flag |= ELEM_EXCLUDED;
  const int key = KeyField(layer, KIND_POL, kFtInteger, 1, u"Kind");
  KvtDb* t = layer.GetDb(KIND_POL);
  for (int p : {small, large, middle, excluded}) t->SetInt(key, p, 7);
  RenderParams rp;
  SearchServicesStub stub;
  UseBrush(layer, stub, rp, 7, 0xABCDEF);
  DrawRecordBuffer out;
  ASSERT_GT(ExportDrawRecords(layer, 2, out), 0);
  ASSERT_EQ(out.count, 3);
  std::vector<double> firstX;
  for (int64_t at = 0, r = 0; r < out.count; ++r) {
    EXPECT_EQ(At<int32_t>(out, at) & 0xF, kDrawRecordPolygon);
    EXPECT_EQ(At<uint32_t>(out, at + 8 + 40), 0xABCDEFu);
    const int n = At<int32_t>(out, at + 4);
    double minX = 1e300;
    for (int k = 0; k < n; ++k) minX = std::min(minX, At<double>(out, at + 116 + 24 * k));
    firstX.push_back(minX);
    at += 116 + 24 * n;
  }
  EXPECT_EQ(firstX, (std::vector<double>{100, 200, 0}));
  EXPECT_LT(ComparePolAreaDesc(layer, large, small), 0);
  EXPECT_GT(ComparePolAreaDesc(layer, small, large), 0);
  EXPECT_EQ(ComparePolAreaDesc(layer, small, 999), 0);
}

// Circles of both shape records (type 10: centre and rim point; type 11:
// three points on the circle, whose centre and the point one radius east
// are written), a polygon whose one boundary arc is a circle, and the pen of
// render key 100 of the project's default style table for arcs without
// style of their own.
TEST(LayerDrawRecords, CirclesOfBothShapesAndTheProjectsDefaultPen) {
  KvtLayer layer;
  PlaneFrame(layer, 1);
  AttachStandInProject(layer);
  LayerBuilder b(layer);
  const int three = b.Arc(SquareRing(5000, 5000, 10));
  const int ring = b.Arc(SquareRing(7000, 7000, 10));
  b.Pol({ring});
  layer.GetSplineFits()->SetShape(three, {_FPOINT(5005, 5015, 0), _FPOINT(5015, 5005, 0), _FPOINT(4995, 5005, 0)},
                                  11, 0);
  layer.GetSplineFits()->SetShape(ring, {_FPOINT(7005, 7005, 0), _FPOINT(7008, 7009, 0)}, 10, 0);
  RenderParams fallback;
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 100;
  pen.Color = 0x00AA00;
  fallback.AddArcPens(&pen, 1, 0);
  SearchServicesStub stub;
  DrawRecordBuffer out;
  EXPECT_EQ(ExportDrawRecords(layer, 1, out), 0);  // no pen anywhere: nothing
  stub.projectStyles = &fallback;
  ASSERT_EQ(ExportDrawRecords(layer, 1, out), 2 * 164);
  EXPECT_EQ(At<int32_t>(out, 0) & 0x1F, 0x11);
  EXPECT_EQ(At<uint32_t>(out, 8 + 48), 0x00AA00u);
  const double centre[] = {At<double>(out, 116), At<double>(out, 116 + 8)};
  EXPECT_NEAR(centre[0], 5005, 1e-9);
  EXPECT_NEAR(centre[1], 5005, 1e-9);
  EXPECT_NEAR(At<double>(out, 116 + 24), 5015, 1e-9);  // one radius east
  EXPECT_NEAR(At<double>(out, 116 + 24 + 8), 5005, 1e-9);
  // The polygon of the circle arc, with a brush of its own.
  const int key = KeyField(layer, KIND_POL, kFtInteger, 1, u"Kind");
  layer.GetDb(KIND_POL)->SetInt(key, 1, 3);
  RenderParams areas;
  UseBrush(layer, stub, areas, 3, 0);
  ASSERT_EQ(ExportDrawRecords(layer, 2, out), 164);
  EXPECT_EQ(At<int32_t>(out, 0) & 0x1F, kDrawRecordPolygon | 0x10);
  EXPECT_NEAR(At<double>(out, 116), 7005, 1e-9);
  EXPECT_NEAR(At<double>(out, 116 + 24 + 8), 7009, 1e-9);
}
