// Node and point symbols on the export device: the shared symbol drawer over
// the device canvas puts a vector symbol's parts on the page at their size,
// and the symbol pass of a point layer draws each point's render-key symbol
// at its place, hidden points and points out of view left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleSymbolDraw.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "render/export/SvgCanvas.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "style/StyleFileRecords.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {
constexpr COLORREF kRed = 0x0000FF;

// A 4 mm square filled red, hot spot in its middle.
_PNTPAT RedSquare() {
  VSymbolBuilder b = TestSymbol(0, 0, 4, 4);
  AddTestPolygon(b, TestPartBrush(kRed), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  _PNTPAT p = TestSymbolEntry(b, 2, 2);
  p.Range0 = p.Range1 = 5;
  return p;
}

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};
Box BoxOf(const RecordedCall& c) {
  Box b;
  for (const auto& p : c.pts) b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x), b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
  return b;
}
// No arcs, nodes or point marks are drawn; point symbols when asked.
void PointsOnly(KvtLayer& layer, int symbols) {
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp* d = layer.GetLayerDisp(KIND_PNT, bk);
    d->LDShape[0] = 0;
    d->LDShape[1] = static_cast<BYTE>(symbols);
    d->SizeFix = 1;
    layer.GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
    LayerDisp* nodes = layer.GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
  }
}
// The layer's points take the red square of "Spot styles" by their key field
// "Sym" (value 5); point symbols drawn, nothing else. The render key's column.
int UseRedSquares(KvtMgr& project, KvtLayer& layer, std::initializer_list<int> ids) {
  KvtDb* table = layer.GetDb(KIND_PNT);
  if (!table->AddFieldNamed(kFtInteger, u"Sym", 0, 16)) return -1;
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  table->GetField(key)->DispKeyF = table->GetField(key)->DispKeyB = 1;
  for (int id : ids) table->SetInt(key, id, 5);
  auto* rp = new RenderParams;
  rp->SetTitle(u"Spot styles");
  const _PNTPAT square = RedSquare();
  rp->AddPntPats(&square, 1, 0);
  project.AddRenderParams(rp);
  layer.SetRenderName(KIND_PNT, u"Spot styles");
  PointsOnly(layer, 1);
  return key;
}
// A shown Circle field on the table and, at the element, a circle of the radius (metres) with a green brush.
int AddGreenCircle(KvtDb& table, int id, double radius, int32_t size = kCircleFieldSize) {
  if (!table.AddFieldNamed(kFtCircle, u"Area", 0, 0)) return -1;
  const int field = table.GetFieldCount() - 1;
  table.GetField(field)->DispKeyF = table.GetField(field)->DispKeyB = 1;
  std::vector<uint8_t> v(kCircleFieldSize, 0);
  std::memcpy(v.data(), &size, 4);
  _POLBRUSH green;
  green.Color = RGB(0, 200, 0);
  _POLBRUSHFILE bf;
  PolBrushToFile(green, bf);
  std::memcpy(v.data() + 272, &bf, sizeof bf);
  std::memcpy(v.data() + kCircleRadiusAt, &radius, sizeof radius);
  void* slot = table.GetField(field)->GetSlot(id);
  if (!slot) return -1;
  std::memcpy(slot, v.data(), v.size());
  return field;
}
}  // namespace

TEST(AuxSymbols, VectorSymbolThroughTheDeviceCanvas) {
  RecordingDev dev;
  SvgCanvas canvas(dev);
  const _PNTPAT square = RedSquare();
  const POINT at = canvas.ToPixel(_FPOINT(50, 25));
  DrawPntPatSymbol(canvas, &square, at.x, at.y, 1.0, canvas.GridDpi(), 0, 1.0, kNoRecolor, 0);
  std::vector<const RecordedCall*> fills;
  for (const auto& c : dev.calls)
    if (c.op == "fill") fills.push_back(&c);
  ASSERT_EQ(fills.size(), 1u);
  const Box b = BoxOf(*fills[0]);
  const double grid = 2 * 25.4 / canvas.GridDpi();
  EXPECT_NEAR(b.x0, 48, grid);
  EXPECT_NEAR(b.x1, 52, grid);
  EXPECT_NEAR(b.y0, 23, grid);
  EXPECT_NEAR(b.y1, 27, grid);
}

TEST(AuxSymbols, PointSymbolPassDrawsEachPointsSymbol) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  auto owned = TestPlaneLayer(u"Spots");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  const int shown = build.Pnt(20, 30);
  const int hidden = build.Pnt(70, 60);
  layer->GetPnt(hidden, 1)->Flag = 0x2;
  const int outside = build.Pnt(500, 500);
  ASSERT_GE(UseRedSquares(project, *layer, {shown, hidden, outside}), 0);
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Symbols", [](_DISPFLAGS& f) { f.Pnt = 1; });

  const std::vector<RecordedCall> calls = PaintOnTestPage(project);
  std::vector<const RecordedCall*> fills;
  for (const auto& c : calls)
    if (c.op == "fill") fills.push_back(&c);
  ASSERT_EQ(fills.size(), 1u);  // the hidden point and the one out of view have none
  const Box b = BoxOf(*fills[0]);
  EXPECT_NEAR((b.x0 + b.x1) / 2, 20, 0.05);
  EXPECT_NEAR((b.y0 + b.y1) / 2, 30, 0.05);
  EXPECT_GT(b.x1 - b.x0, 1.0);  // drawn at a size, not a dot
}

TEST(AuxSymbols, CircleFieldsAroundPoints) {
  HxConfSetTarget(u"@None");
  enum Drawn { kCircle, kPage, kNothing };
  const struct {
    const char* name;
    double x, y;    // the point
    double radius;  // metres; a map unit is a metre and a millimetre of the page
    Drawn drawn;
    int32_t size = kCircleFieldSize;  // the value's own size record
  } cases[] = {{"10 m", 50, 50, 10, kCircle},
               {"covering the page", 50, 50, 1000, kPage},
               // The circle pass has no view test of its own: each circle's extent decides.
               {"beyond one side of the view", 200, 50, 10, kNothing},
               {"from outside the view, covering it", 200, 50, 1000, kPage},
               {"a value of another size", 50, 50, 10, kNothing, kCircleFieldSize - 4},
               {"an empty value", 50, 50, 10, kNothing, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Spots");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    const int id = build.Pnt(c.x, c.y);
    build.Pnt(60, 60);  // no circle value
    ASSERT_GE(AddGreenCircle(*layer->GetDb(KIND_PNT), id, c.radius, c.size), 0);
    PointsOnly(*layer, 0);
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Circles", [](_DISPFLAGS& f) { f.Pnt = 1; });
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    std::vector<const RecordedCall*> circles, fills, edges;
    for (const auto& call : calls) {
      if (call.op == "circle-fill") circles.push_back(&call);
      if (call.op == "fill") fills.push_back(&call);
      if (call.op == "edge") edges.push_back(&call);
    }
    if (c.drawn == kNothing) {
      EXPECT_TRUE(circles.empty());
      EXPECT_TRUE(fills.empty());
    } else if (c.drawn == kCircle) {
      ASSERT_EQ(circles.size(), 1u);
      EXPECT_NEAR(circles[0]->pts[0].x, 50, 1e-9);
      EXPECT_NEAR(circles[0]->pts[0].y, 50, 1e-9);
      EXPECT_NEAR(circles[0]->radius, 10, 1e-9);
      EXPECT_TRUE(fills.empty());
    } else {
      EXPECT_TRUE(circles.empty());
      ASSERT_EQ(fills.size(), 1u);  // the page rectangle, without an outline
      EXPECT_TRUE(edges.empty());
      const Box b = BoxOf(*fills[0]);
      EXPECT_NEAR(b.x0, 0, 1e-9);
      EXPECT_NEAR(b.x1, 100, 1e-9);
    }
  }
}

// On a layer in degrees the radius in metres becomes degrees at the point,
// each way by its own length of a degree: the circle's box reaches the marks
// of points set 1000 m east and north of its centre by the ellipsoid's
// lengths of a degree (GRS80 at 35.5 degrees).
TEST(AuxSymbols, CircleFieldOfADegreeLayerIsMeasuredInMetres) {
  HxConfSetTarget(u"@None");
  constexpr double a = 6378137.0, f = 1 / 298.257222101;
  const double e2 = f * (2 - f), phi = 35.5 * std::numbers::pi / 180, w = 1 - e2 * std::sin(phi) * std::sin(phi);
  const double eastDeg = 1000 / (std::numbers::pi / 180 * a * std::cos(phi) / std::sqrt(w));
  const double northDeg = 1000 / (std::numbers::pi / 180 * a * (1 - e2) / (w * std::sqrt(w)));
  KvtMgr project{1};
  auto owned = std::make_unique<KvtLayer>();
  KvtLayer* layer = owned.get();
  layer->SetTitle(u"Wells");
  layer->SetCoordType(2);
  layer->SetJgd(1);
  layer->SetBounds(_FRECT(135, 35, 136, 36));
  layer->SetScaleDenomi(25000);
  LayerBuilder build(*layer);
  const int centre = build.Pnt(135.5, 35.5);
  build.Pnt(135.5 + eastDeg, 35.5);
  build.Pnt(135.5, 35.5 + northDeg);
  ASSERT_GE(AddGreenCircle(*layer->GetDb(KIND_PNT), centre, 1000), 0);
  PointsOnly(*layer, 0);
  for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_PNT, bk)->LDShape[0] = 1;  // the marks
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Circles", [](_DISPFLAGS& f) { f.Pnt = 1; });
  RecordingDev dev;
  const HxRotRect view(135.5, 35.5, 0.05, 0.05);
  const _FRECT page(0, 0, 100, 100);
  KvtAuxPaint paint;
  ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  ASSERT_EQ(paint.Paint(), 1);
  std::vector<_FPOINT> marks;
  const RecordedCall* circle = nullptr;
  for (const auto& call : dev.calls) {
    if (call.op == "mark") marks.push_back(call.pts[0]);
    if (call.op == "circle-fill") circle = &call;
  }
  ASSERT_EQ(marks.size(), 3u);
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->pts[0].x, marks[0].x, 1e-6);
  EXPECT_NEAR(circle->pts[0].y, marks[0].y, 1e-6);
  const double east = std::hypot(marks[1].x - marks[0].x, marks[1].y - marks[0].y);
  const double north = std::hypot(marks[2].x - marks[0].x, marks[2].y - marks[0].y);
  ASSERT_GT(east, 10);  // about 40 mm on the page
  // Unturned, the page takes degrees alike both ways, so the box of the circle
  // is east x north half sides and the device's circle of that box has the
  // radius of their mean square. The radius is measured on the projected grid
  // (a scale of 0.9996 near the zone's middle).
  EXPECT_GT(east / north, 1.2);
  EXPECT_NEAR(circle->radius / std::sqrt((east * east + north * north) / 2), 1, 2e-3);
}

// A bitmap symbol has no form on the export device; a selected node of the
// current layer gets the selection frame of the bitmap's size all the same
// (48 x 24 pixels at 96 an inch: 12.7 x 6.35 mm), an unselected one nothing.
TEST(AuxSymbols, ASelectedNodeWithABitmapSymbolGetsItsFrame) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  auto owned = TestPlaneLayer(u"Pipes");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  build.Arc({{20, 30}, {60, 30}});
  ASSERT_EQ(layer->GetElementCount(KIND_NODE, 0), 2);
  KvtDb* table = layer->GetDb(KIND_NODE);
  ASSERT_TRUE(table->AddFieldNamed(kFtInteger, u"Sym", 0, 16));
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  table->GetField(key)->DispKeyF = table->GetField(key)->DispKeyB = 1;
  for (int id : {1, 2}) table->SetInt(key, id, 6);
  int selected = 0;
  for (int id : {1, 2})
    if (layer->GetNode(id)->P.x < 40) selected = id;
  ASSERT_GT(selected, 0);
  layer->GetNode(selected, 1)->Flag |= 0x1;
  auto* rp = new RenderParams;
  rp->SetTitle(u"Pipe styles");
  _PNTPAT bitmap = TestBitmapEntry(TestPackedDib(48, 24, 8, {0x000000, 0xFFFFFF}, 1), 24, 12);
  bitmap.Range0 = bitmap.Range1 = 6;
  rp->AddPntPats(&bitmap, 1, 0);
  project.AddRenderParams(rp);
  layer->SetRenderName(KIND_NODE, u"Pipe styles");
  for (int bk = 0; bk < 2; ++bk) {
    layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
    LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = 0;
    nodes->LDShape[2] = 1;
    nodes->SizeFix = 1;
    layer->GetLayerDisp(KIND_PNT, bk)->LDShape[0] = layer->GetLayerDisp(KIND_PNT, bk)->LDShape[1] = 0;
  }
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Nodes", [](_DISPFLAGS& f) { f.TNode = 1; });

  const std::vector<RecordedCall> calls = PaintOnTestPage(project);
  std::vector<const RecordedCall*> edges;
  for (const auto& c : calls) {
    EXPECT_NE(c.op, "fill") << "nothing of the bitmap itself";
    if (c.op == "edge") edges.push_back(&c);
  }
  ASSERT_EQ(edges.size(), 1u) << "the selected node's frame alone";
  const Box b = BoxOf(*edges[0]);
  EXPECT_NEAR((b.x0 + b.x1) / 2, 20, 1e-6);
  EXPECT_NEAR((b.y0 + b.y1) / 2, 30, 1e-6);
  EXPECT_NEAR(b.x1 - b.x0, 12.7, 1e-6);
  EXPECT_NEAR(b.y1 - b.y0, 6.35, 1e-6);
}

namespace {
// A device noting the element announcements and element texts, in order.
class ItemTrail : public RecordingDev {
public:
  void SetCurrentItem(const _ITEMID* item) override {
    trail.push_back(item && item->ID ? "item " + std::to_string(item->Type) + ":" + std::to_string(item->ID) : "none");
    RecordingDev::SetCurrentItem(item);
  }
  void SetItemText(const char16_t* text) override { trail.push_back(text ? "text" : "no text"); }
  std::vector<std::string> trail;
};
std::vector<std::string> TrailOf(KvtMgr& project, const std::vector<uint16_t>& codes) {
  ItemTrail dev;
  PaintCodesOnTestPage(project, dev, codes);
  return dev.trail;
}
}  // namespace

// The arc, node and point codes end with no element text and no element,
// also when no pass of the code drew (every switch off, or the arcs' code
// 111, at which they draw nothing); a layer without elements of the kind
// makes no call at all.
TEST(AuxSymbols, ElementCodesEndWithNoElementInHand) {
  HxConfSetTarget(u"@None");
  const std::vector<uint16_t> codes = {1101, 1111, 1121, 1201, 1211, 1221, 1401, 1411, 1421};
  for (bool elements : {false, true}) {
    SCOPED_TRACE(elements ? "arcs, nodes and points, every switch off" : "no arcs, nodes or points");
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Quiet");
    if (elements) {
      LayerBuilder build(*owned);
      build.Arc({{20, 20}, {80, 80}});
      build.Pnt(50, 30);
    }
    PointsOnly(*owned, 0);
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Off", [](_DISPFLAGS&) {});
    const std::vector<std::string> base = TrailOf(project, {}), trail = TrailOf(project, codes);
    ASSERT_GE(trail.size(), base.size());
    std::vector<std::string> added(trail.begin(), trail.begin() + static_cast<long>(trail.size() - base.size()));
    std::vector<std::string> want;
    if (elements)
      for (size_t i = 0; i < codes.size(); ++i) want.push_back("no text"), want.push_back("none");
    EXPECT_EQ(added, want);
  }
}

// A point's mark carries its colour (its Color field) to the device, and a
// point whose pattern is out of its scale range has no mark.
TEST(AuxSymbols, PointMarksCarryTheirColourAndKeepToTheirPatternsScale) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  auto owned = TestPlaneLayer(u"Wells");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  const int shown = build.Pnt(30, 30), hidden = build.Pnt(70, 70);
  KvtDb* table = layer->GetDb(KIND_PNT);
  ASSERT_TRUE(table->AddFieldNamed(kFtInteger, u"Kind", 0, 16));
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  ASSERT_TRUE(table->AddFieldNamed(kFtColor, u"Tint", 0, 0));
  const int tint = table->GetFieldCount() - 1;
  table->GetField(tint)->RenderSubKey = 1;
  table->SetInt(key, shown, 5), table->SetInt(tint, shown, 0x0000C8);
  table->SetInt(key, hidden, 6), table->SetInt(tint, hidden, 0x00C800);
  auto* rp = new RenderParams;
  rp->SetTitle(u"Well styles");
  _PNTPAT square = RedSquare(), far = RedSquare();
  far.Range0 = far.Range1 = 6;
  far.ScaleDispControl.Ctrl = 1, far.ScaleDispControl.MinDenomi = 1000;  // shown down to 1:1,000 only
  rp->AddPntPats(&square, 1, 0);
  rp->AddPntPats(&far, 1, 0);
  project.AddRenderParams(rp);
  layer->SetRenderName(KIND_PNT, u"Well styles");
  PointsOnly(*layer, 0);
  for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_PNT, bk)->LDShape[0] = 1;  // the marks
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Marks", [](_DISPFLAGS& f) { f.Pnt = 1; });
  std::vector<const RecordedCall*> marks;
  const std::vector<RecordedCall> calls = PaintOnTestPage(project);
  for (const auto& call : calls)
    if (call.op == "mark") marks.push_back(&call);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_NEAR(marks[0]->pts[0].x, 30, 1e-9);
  EXPECT_EQ(marks[0]->color, 0x0000C8u);
}

// A point's vector symbol (a 4 mm square) at its size and turn: halved with
// SizeFix clear on a layer of 1:2,500 drawn at 1:5,000; its Rotation value
// of 30 on a map turned by 10 degrees gives 40 when symbols follow the map,
// 30 when they do not; without a Rotation field it stands upright.
TEST(AuxSymbols, VectorSymbolSizeAndTurn) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int sizeFix;
    double layerScale, scale;
    bool rotationField;
    int rotSymbol;
    double mapTurn, side, turn;  // degrees, mm, degrees
  } cases[] = {{"its own size", 1, 25000, 25000, false, 0, 0, 4, 0},
               {"halved", 0, 2500, 5000, false, 0, 0, 2, 0},
               {"following the map", 1, 25000, 25000, true, 1, 10, 4, 40},
               {"not following the map", 1, 25000, 25000, true, 0, 10, 4, 30},
               {"no Rotation field on a turned map", 1, 25000, 25000, false, 0, 10, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    project.GetSysEnv()->RotSymbol = c.rotSymbol;
    auto owned = TestPlaneLayer(u"Spots");
    KvtLayer* layer = owned.get();
    layer->SetScaleDenomi(c.layerScale);
    LayerBuilder build(*layer);
    const int id = build.Pnt(50, 50);
    ASSERT_GE(UseRedSquares(project, *layer, {id}), 0);
    if (c.rotationField) {
      KvtDb* table = layer->GetDb(KIND_PNT);
      ASSERT_TRUE(table->AddFieldNamed(kFtRotation, u"Turn", 0, 0));
      const int turn = table->GetFieldCount() - 1;
      table->GetField(turn)->RenderSubKey = 1;
      table->SetDouble(turn, id, 30.0);
    }
    for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_PNT, bk)->SizeFix = static_cast<BYTE>(c.sizeFix);
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Symbols", [](_DISPFLAGS& f) { f.Pnt = 1; });
    RecordingDev dev;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    KvtAuxPaint paint;
    const double turn = c.mapTurn * std::numbers::pi / 180;
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, turn, 72, c.scale, 0.0));
    ASSERT_EQ(paint.Paint(), 1);
    const RecordedCall* fill = nullptr;
    for (const auto& call : dev.calls)
      if (call.op == "fill") fill = &call;
    ASSERT_NE(fill, nullptr);
    ASSERT_GE(fill->pts.size(), 4u);
    double side = 0;
    EXPECT_NEAR(SquareTurnOff(*fill, c.turn, side), 0, 1.0);
    EXPECT_NEAR(side, c.side, 0.05);
  }
}
