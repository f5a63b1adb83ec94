// Polygon drawing: the fill pass level by level, the flagged-only fill, the
// brushes of selected and background polygons, the label pass with holes,
// stored label points and the child limit, item marks, and polygons on dead
// arcs passed over without touching the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ElementScene.h"
#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/KvtPaintPolState.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kGround = RGB(0, 160, 0);  // brush 200
constexpr COLORREF kPicked = RGB(0, 0, 255);  // brush 202
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr uint32_t kBackgroundFlag = 0x10000000;

class LabelRecordingPainter : public KvtPaint {
public:
  struct Label {
    int id;
    _FPOINT at;
  };
  std::vector<Label> labels;
  int DrawPolygonLabel(KvtLayer*, const FeatureView& polygon, const _FPOINT& at) override {
    labels.push_back({polygon.id, at});
    return 1;
  }
};

// One layer at one map unit per device pixel; brushes 200 and 202.
class PolygonDraw : public ::testing::Test {
protected:
  void SetUp() override {
    _POLBRUSH b[2];
    b[0].Range0 = b[0].Range1 = 200;
    b[0].Color = kGround;
    b[1].Range0 = b[1].Range1 = 202;
    b[1].Color = kPicked;
    data.project.GetRenderParams()->AddPolBrushes(b, 2, 1);
    LayerDisp* d = layer().GetLayerDisp(KIND_POL, 0);
    d->LDShape[0] = 1;
    d->LDAttrib[7] = 1;  // labels show the ID
  }
  KvtLayer& layer() { return *data.layers[0]; }
  _POL& pol(int id) { return *layer().GetPol(id, 1); }
  int Attach(LabelRecordingPainter& p) {
    if (!AttachUnitView(p, picture, data.project)) return 0;
    p.BeginLayer(&layer());
    return 1;
  }
  // Draws one code; group bytes PolFill and PolAttrib.
  void Draw(LabelRecordingPainter& p, int code, BYTE polFill = 1, BYTE polAttrib = 1, int other = 0,
            PaintSlot* slot = nullptr) {
    const BYTE group[4] = {polFill, 0, 0, polAttrib};
    p.DrawPolygons(group, other, code, slot);
  }
  COLORREF At(LabelRecordingPainter& p, double x, double y) {
    int dx, dy;
    p.MapToView(_FPOINT(x, y), &dx, &dy);
    return picture.Pixel(dx, dy);
  }
  PaintPicture picture{100, 100};
  PaintProject data{1};
  LayerBuilder build{*data.layers[0]};
};

// A parent square (10, 10)-(90, 90) with a child square (30, 30)-(70, 70).
struct Nested {
  int parent, child, outerArc, innerArc;
};
Nested MakeNested(LayerBuilder& b) {
  Nested n;
  n.outerArc = b.Arc(SquareRing(10, 10, 80));
  n.innerArc = b.Arc(SquareRing(30, 30, 40));
  n.parent = b.Pol({n.outerArc});
  n.child = b.Pol({-n.innerArc}, n.parent);
  return n;
}

bool InSquare(const _FPOINT& p, double x, double y, double s) {
  return p.x > x && p.x < x + s && p.y > y && p.y < y + s;
}

}  // namespace

TEST_F(PolygonDraw, ChildIsFilledOverItsParentForEveryFillCode) {
  const Nested n = MakeNested(build);
  pol(n.parent).Flag = kBackgroundFlag;  // brush 200
  pol(n.child).Flag = 1;                 // selected on the current layer: brush 202
  for (int code : {301, 302, 303, 304, 1301}) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    Draw(p, code);
    EXPECT_EQ(At(p, 20, 50), kGround) << code;
    EXPECT_EQ(At(p, 50, 50), kPicked) << code;
    EXPECT_EQ(At(p, 95, 50), kWhite) << code;
    EXPECT_TRUE(p.labels.empty());
  }
}

TEST_F(PolygonDraw, SelectedPolygonTakesBrush202OnlyOnTheCurrentLayerWithNoMarkOff) {
  const int a = build.Arc(SquareRing(20, 20, 60));
  const int id = build.Pol({a});
  pol(id).Flag = 1;
  const struct { int other; BYTE noMark; COLORREF fill; } cases[] = {
      {0, 0, kPicked},
      {1, 0, kWhite},  // another layer: its render key, and it has none
      {0, 1, kWhite},  // NoMark: likewise
  };
  for (const auto& c : cases) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    layer().GetLayerDisp(KIND_POL, c.other)->LDShape[0] = 1;
    layer().GetLayerDisp(KIND_POL, c.other)->NoMark = c.noMark;
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    Draw(p, 301, 1, 1, c.other);
    EXPECT_EQ(At(p, 50, 50), c.fill) << c.other << " " << int(c.noMark);
  }
}

TEST_F(PolygonDraw, FlaggedOnlyFillWhenTheFillIsOff) {
  const int a1 = build.Arc(SquareRing(5, 5, 20)), a2 = build.Arc(SquareRing(40, 5, 20)),
            a3 = build.Arc(SquareRing(75, 5, 20));
  const int selected = build.Pol({a1}), plain = build.Pol({a2}), ground = build.Pol({a3});
  pol(selected).Flag = 1;
  pol(ground).Flag = kBackgroundFlag;
  (void)plain;
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  Draw(p, 301, 0);
  EXPECT_EQ(At(p, 15, 15), kPicked);
  EXPECT_EQ(At(p, 50, 15), kWhite);
  EXPECT_EQ(At(p, 85, 15), kGround);

  // Only bit 29 set: the flagged-only fill is due but fills no row.
  pol(selected).Flag = 0x20000000;
  pol(ground).Flag = 0;
  PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
  Draw(p, 301, 0);
  for (double x : {15.0, 50.0, 85.0}) EXPECT_EQ(At(p, x, 15), kWhite) << x;
}

TEST_F(PolygonDraw, LabelPassPlacesTheParentsLabelOutsideItsChild) {
  const Nested n = MakeNested(build);
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  PaintSlot slot;
  Draw(p, 321, 1, 1, 0, &slot);
  ASSERT_EQ(p.labels.size(), 2u);
  EXPECT_EQ(p.labels[0].id, n.parent);  // level 1 first
  EXPECT_TRUE(InSquare(p.labels[0].at, 10, 10, 80));
  EXPECT_FALSE(InSquare(p.labels[0].at, 30, 30, 40));
  EXPECT_EQ(p.labels[1].id, n.child);
  EXPECT_TRUE(InSquare(p.labels[1].at, 30, 30, 40));
  // The layer's label-point table went into the slot, one entry per row.
  ASSERT_GT(slot.polLabels.size(), static_cast<size_t>(n.parent));
  const PolLabelCacheEntry& e = slot.polLabels[n.parent];
  EXPECT_EQ(e.score, 1.0);
  // Nothing is filled in the label pass.
  EXPECT_EQ(At(p, 20, 50), kWhite);
}

TEST_F(PolygonDraw, MoreChildrenThanMaxPolChildFillSearchTheOuterRingAlone) {
  const Nested n = MakeNested(build);
  for (int limit : {1, 0}) {
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    p.m_nMaxPolChildFill = limit;
    Draw(p, 321);
    ASSERT_FALSE(p.labels.empty());
    ASSERT_EQ(p.labels[0].id, n.parent);
    EXPECT_EQ(InSquare(p.labels[0].at, 30, 30, 40), limit == 0) << limit;
  }
}

TEST_F(PolygonDraw, StoredLabelPointUsedWithLDAttrib4AndZ1) {
  const int a = build.Arc(SquareRing(10, 10, 80));
  const int id = build.Pol({a});
  const struct { BYTE attrib4; double z; bool stored; } cases[] = {
      {1, 1.0, true}, {1, 0.0, false}, {0, 1.0, false}};
  for (const auto& c : cases) {
    pol(id).CP = _FPOINT(15, 20, c.z);
    layer().GetLayerDisp(KIND_POL, 0)->LDAttrib[4] = c.attrib4;
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    Draw(p, 321);
    ASSERT_EQ(p.labels.size(), 1u);
    const bool atStored = std::abs(p.labels[0].at.x - 15) < 1e-6 && std::abs(p.labels[0].at.y - 20) < 1e-6;
    EXPECT_EQ(atStored, c.stored) << int(c.attrib4) << " " << c.z;
  }
}

TEST_F(PolygonDraw, HollowBrushFillsNothingButTheLabelIsPlaced) {
  const int a = build.Arc(SquareRing(20, 20, 60));
  const int id = build.Pol({a});
  pol(id).Flag = kBackgroundFlag;
  RenderParams::FindPolBrush(data.project.GetRenderParams(), 200, 1)->Pattern = kPatternHollow;
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  Draw(p, 301);
  EXPECT_EQ(At(p, 50, 50), kWhite);
  Draw(p, 321);
  ASSERT_EQ(p.labels.size(), 1u);
  EXPECT_EQ(p.labels[0].id, id);
}

TEST_F(PolygonDraw, PolygonOnADeadArcIsPassedOverAndTheLayerStaysAsItWas) {
  const Nested n = MakeNested(build);
  const int a = build.Arc(SquareRing(92, 92, 5));
  const int other = build.Pol({a});
  pol(n.parent).Flag = pol(n.child).Flag = pol(other).Flag = kBackgroundFlag;
  layer().GetArc(n.outerArc, 1)->Status = 0;  // the parent's boundary is gone
  pol(other).PBA[0] = 999;                    // beyond the arc table
  auto image = [&] {
    std::vector<BYTE> bytes;
    for (int id = 0; id <= layer().GetTableCount(KIND_POL); ++id) {
      const _POL* q = layer().GetPol(id, 1);
      const BYTE* raw = reinterpret_cast<const BYTE*>(q);
      bytes.insert(bytes.end(), raw, raw + offsetof(_POL, PBA));
      if (q->PBA) bytes.insert(bytes.end(), reinterpret_cast<BYTE*>(q->PBA), reinterpret_cast<BYTE*>(q->PBA + q->nPBA));
      if (q->PCH) bytes.insert(bytes.end(), reinterpret_cast<BYTE*>(q->PCH), reinterpret_cast<BYTE*>(q->PCH + q->nPCH));
    }
    bytes.push_back(static_cast<BYTE>(layer().GetTableCount(KIND_POL)));
    return bytes;
  };
  const std::vector<BYTE> before = image();
  const ProjectSnapshot snapshot(data.project);
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  Draw(p, 301);
  Draw(p, 321);
  EXPECT_EQ(At(p, 20, 50), kWhite);   // the parent is not drawn
  EXPECT_EQ(At(p, 50, 50), kGround);  // its child is
  ASSERT_EQ(p.labels.size(), 1u);
  EXPECT_EQ(p.labels[0].id, n.child);
  EXPECT_EQ(image(), before);
  EXPECT_TRUE(ProjectSnapshot(data.project) == snapshot);

  // A child ring naming a dead arc: the parent's label pass passes it over too.
  layer().GetArc(n.outerArc, 1)->Status = 1;
  layer().GetArc(n.innerArc, 1)->Status = 0;
  LabelRecordingPainter q;
  ASSERT_TRUE(Attach(q));
  Draw(q, 321);
  EXPECT_TRUE(q.labels.empty());
  layer().GetArc(n.innerArc, 1)->Status = 1;
}

TEST_F(PolygonDraw, SelectedAndMarkedPolygonsInsideTheViewGetItemMarks) {
  const int a1 = build.Arc(SquareRing(10, 10, 20)), a2 = build.Arc(SquareRing(50, 50, 20)),
            a3 = build.Arc(SquareRing(200, 200, 20));
  const int selected = build.Pol({a1}), marked = build.Pol({a2}), outside = build.Pol({a3});
  pol(selected).Flag = 1;
  pol(marked).Flag = 0x20000 | kBackgroundFlag;  // filled with brush 200
  pol(outside).Flag = 1;
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  Draw(p, 301);
  ASSERT_EQ(p.Session().MarkPoints()[4].size(), 1u);
  ASSERT_EQ(p.Session().MarkPoints()[5].size(), 1u);
  int x, y;
  p.MapToView(_FPOINT(20, 20), &x, &y);
  EXPECT_NEAR(p.Session().MarkPoints()[4][0].x, x, 2);
  EXPECT_NEAR(p.Session().MarkPoints()[4][0].y, y, 2);
  for (int list : {0, 1, 2, 3, 6, 7}) EXPECT_TRUE(p.Session().MarkPoints()[list].empty()) << list;
}

TEST_F(PolygonDraw, LayersOfAKindFilledLastFirst) {
  KvtLayer* second = NewPlaneLayer(u"B");
  data.project.AddLayer(second);
  LayerBuilder other(*second);
  const int a = other.Arc(SquareRing(20, 20, 60));
  const int id = other.Pol({a});
  second->GetPol(id, 1)->Flag = kBackgroundFlag;
  second->GetLayerDisp(KIND_POL, 1)->LDShape[0] = 1;
  for (int level : {3, 0}) {
    second->SetPolFillLevel(level);
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    p.DrawPolygonLayersOfKind(3);
    EXPECT_EQ(At(p, 50, 50), level == 3 ? kGround : kWhite) << level;
  }
}

TEST(PolygonRenderFields, KeyAndColorColumns) {
  ElementScene s;
  s.AddField(KIND_POL, kFtString, u"S");   // 0
  s.AddField(KIND_POL, kFtReal, u"R");     // 1
  s.AddField(KIND_POL, kFtInteger, u"I");  // 2
  s.AddField(KIND_POL, kFtColor, u"C1");   // 3
  s.AddField(KIND_POL, kFtColor, u"C2");   // 4
  const LayerFeatureSource source(&s.layer);
  const FeatureLabelRow table = source.LabelRow(KIND_POL, 0);
  const struct { std::vector<BYTE> sw; int key, color; } cases[] = {
      {{1, 1, 1, 0, 0}, 2, -1},  // an integer key before a Real one
      {{0, 1, 0, 1, 2}, 1, 4},   // a Real key; the RenderSubKey Color field first
      {{0, 0, 0, 1, 0}, -1, 3},  // else any switched Color field
      {{0, 0, 0, 0, 0}, -1, -1},
  };
  for (const auto& c : cases) {
    int out[2];
    FindPolygonRenderFields(table, c.sw, out);
    EXPECT_EQ(out[0], c.key);
    EXPECT_EQ(out[1], c.color);
  }
  int out[2] = {5, 5};
  FindPolygonRenderFields(FeatureLabelRow{}, {}, out);  // no table
  EXPECT_EQ(out[0], -1);
}

TEST_F(PolygonDraw, RenderKeyBrushTakesTheRowsColorValue) {
  const int a1 = build.Arc(SquareRing(5, 30, 25)), a2 = build.Arc(SquareRing(40, 30, 25)),
            a3 = build.Arc(SquareRing(72, 30, 25));
  const int keyOnly = build.Pol({a1}), rgb = build.Pol({a2}), none = build.Pol({a3});
  KvtDb* table = layer().GetDb(KIND_POL);
  table->AddField(kFtInteger, 0, 16);
  const int key = table->GetFieldCount() - 1;
  table->AddField(kFtColor, 0, 16);
  const int color = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  table->GetField(color)->RenderSubKey = 1;
  _POLBRUSH red;
  red.Range0 = red.Range1 = 7;
  red.Color = RGB(255, 0, 0);
  data.project.GetRenderParams()->AddPolBrushes(&red, 1, 1);
  table->SetInt(key, keyOnly, 7);
  table->SetInt(key, rgb, 7);
  table->SetInt(key, none, 8);  // no brush of key 8: not drawn
  const uint32_t cyan = RGB(0, 255, 255);
  const uint32_t zero = 0;
  table->SetRawValue(color, keyOnly, &zero);
  table->SetRawValue(color, rgb, &cyan);
  table->SetRawValue(color, none, &cyan);
  for (int cmyk : {0, 1}) {
    table->GetField(color)->Cmyk = static_cast<uint8_t>(cmyk);
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    Draw(p, 301);
    // Color value 0 stored as CMYK (no ink) is white; as RGB black.
    EXPECT_EQ(At(p, 17, 42), cmyk ? kWhite : 0u) << cmyk;
    EXPECT_EQ(At(p, 52, 42), cmyk ? CmykToRgb(cyan) : cyan) << cmyk;
    EXPECT_EQ(At(p, 84, 42), kWhite) << cmyk;
  }
}

TEST_F(PolygonDraw, LabelPassTakesItsOwnLayersRenderKeyWhateverWasDrawnBefore) {
  // The row's render key names a brush shown only at 1:5000 and larger: at
  // 1:25000 its label is hidden, with or without a fill pass before.
  const int row = build.Pol({build.Arc(SquareRing(20, 20, 60))});
  KvtDb* table = layer().GetDb(KIND_POL);
  table->AddField(kFtInteger, 0, 16);
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  table->SetInt(key, row, 7);
  _POLBRUSH large;
  large.Range0 = large.Range1 = 7;
  large.ScaleDispControl.Ctrl = 1;
  large.ScaleDispControl.MinDenomi = 5000;
  data.project.GetRenderParams()->AddPolBrushes(&large, 1, 1);
  for (const bool fillFirst : {true, false}) {
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    p.View().SetCheckScale(1);
    if (fillFirst) Draw(p, 301);
    Draw(p, 321);
    EXPECT_TRUE(p.labels.empty()) << (fillFirst ? "after the fill pass" : "label pass alone");
  }
}

TEST_F(PolygonDraw, BrushColoursGoThroughTheColourFilter) {
  const int a = build.Arc(SquareRing(20, 20, 60));
  const int id = build.Pol({a});
  pol(id).Flag = kBackgroundFlag;
  const struct { int to; COLORREF fill; } cases[] = {
      {static_cast<int>(RGB(10, 20, 30)), RGB(10, 20, 30)},
      {0x02000000, kWhite},  // filtered out: not filled
  };
  for (const auto& c : cases) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    p.Session().ColorMap()[static_cast<int>(kGround)] = c.to;
    Draw(p, 301);
    EXPECT_EQ(At(p, 50, 50), c.fill);
    // The render parameters keep their own colour.
    EXPECT_EQ(RenderParams::FindPolBrush(data.project.GetRenderParams(), 200, 1)->Color, kGround);
  }
}

TEST_F(PolygonDraw, DamagedTreesEndTheWalk) {
  const Nested n = MakeNested(build);
  pol(n.parent).Flag = pol(n.child).Flag = kBackgroundFlag;
  // The child lists its parent as its own child: a cycle.
  _POL& child = pol(n.child);
  child.PCH = static_cast<int32_t*>(layer().ReallocMem(nullptr, 0, 8));
  child.PCH[0] = n.parent;
  child.PCH[1] = n.child;
  child.nPCH = 2;
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  Draw(p, 301);
  Draw(p, 321);
  EXPECT_EQ(At(p, 50, 50), kGround);
  EXPECT_EQ(p.labels.size(), 2u);
}

TEST_F(PolygonDraw, CancelledPaintDrawsNoPolygon) {
  const Nested n = MakeNested(build);
  pol(n.parent).Flag = kBackgroundFlag;
  LabelRecordingPainter p;
  ASSERT_TRUE(Attach(p));
  p.Cancel();
  Draw(p, 301);
  Draw(p, 321);
  EXPECT_EQ(At(p, 20, 50), kWhite);
  EXPECT_TRUE(p.labels.empty());
}

// Polygons 1 and 2 form a union, polygon 3 belongs to none. With unions
// labelled once (the display mode's switch and LDAttrib[6]) the union gets
// one label, after the other polygons: its pilot's, the member nearest to
// the members' mean without a pilot, none when its pilot offered no point.
TEST_F(PolygonDraw, UnionsAreLabelledOnce) {
  const int a = build.Pol({build.Arc(SquareRing(10, 10, 20))});
  const int b = build.Pol({build.Arc(SquareRing(40, 10, 20))});
  const int c = build.Pol({build.Arc(SquareRing(10, 50, 20))});
  const int u = build.Union(KIND_POL, {a, b});
  struct Case {
    BYTE modeUnion, attrib6;
    int pilot;
    bool pilotHidden;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, 1, 2, false, {c, b}},        // the pilot alone
      {1, 1, 1, false, {c, a}},
      {1, 1, 0, false, {c, b}},        // no pilot: equally near the mean, the first met (last row first)
      {1, 1, 2, true, {c}},            // the pilot drew nothing: no member stands in
      {0, 1, 2, false, {c, b, a}},     // switch off in the display mode
      {1, 0, 2, false, {c, b, a}},     // or in the layer's display record
  };
  for (const Case& k : cases) {
    layer().GetUnion(KIND_POL, u)->Pilot = k.pilot;
    pol(b).Flag = k.pilotHidden ? 0x2 : 0;
    layer().GetLayerDisp(KIND_POL, 0)->LDAttrib[6] = k.attrib6;
    LabelRecordingPainter p;
    ASSERT_TRUE(Attach(p));
    PaintDispMode mode;
    mode.Union = k.modeUnion;
    p.SetDispMode(&mode);
    p.BeginLayer(&layer());
    Draw(p, 321);
    std::vector<int> ids;
    for (const auto& l : p.labels) ids.push_back(l.id);
    EXPECT_EQ(ids, k.expected) << int(k.modeUnion) << int(k.attrib6) << " pilot " << k.pilot << k.pilotHidden;
    // Every label sits inside its own polygon.
    for (const auto& l : p.labels) EXPECT_TRUE(InSquare(l.at, l.id == b ? 40 : 10, l.id == c ? 50 : 10, 20)) << l.id;
  }
}

// The polygon label's items: the ID by LDAttrib[7], the area by LDAttrib[0]
// and the perimeter by LDAttrib[1], of a 20 by 20 square.
TEST(PolygonLabelTexts, AreaAndPerimeterByTheirSwitches) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  s.build.Pol({s.build.Arc(SquareRing(40, 40, 20))});
  struct Case {
    BYTE area, perimeter;
    const char16_t* wanted;
    const char16_t* absent;
  };
  const Case cases[] = {{1, 0, u"400", u"80"}, {0, 1, u"80", u"400"}};
  for (const Case& c : cases) {
    LayerDisp* disp = s.layer.GetLayerDisp(KIND_POL, 0);
    disp->LDAttrib[0] = c.area;
    disp->LDAttrib[1] = c.perimeter;
    disp->Font.lfHeight = -14;
    KvtPaint painter;
    s.Attach(painter);
    PaintDispMode mode;
    mode.ChukiAlign = 1;  // labels are kept, not drawn
    painter.SetDispMode(&mode);
    painter.BeginLayer(&s.layer);
    painter.Session().SetChukiAlign(1);
    const BYTE group[4] = {1, 0, 0, 1};
    painter.DrawPolygons(group, 0, 321, nullptr);
    const std::vector<std::u16string> texts = ElementScene::KeptTexts(painter);
    ASSERT_EQ(texts.size(), 1u) << int(c.area);
    EXPECT_NE(texts[0].find(c.wanted), std::u16string::npos) << int(c.area);
    EXPECT_EQ(texts[0].find(c.absent), std::u16string::npos) << int(c.area);
  }
}

// A layer of random small polygons, some with a hole, some of two arcs: the
// label pass after the fill in one slot gives the labels and the label-point
// table of a label pass alone (the rows the fill found empty passed over),
// and so does one whose mapping was moved, or turned, after the fill.
TEST_F(PolygonDraw, TheLabelPassAfterTheFillGivesTheLabelsOfTheLabelPassAlone) {
  uint32_t seed = 4242;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (next() >> 8) / double(1 << 24); };
  for (int r = 0; r < 300; ++r) {
    const double size = r % 10 == 0 ? uniform(3, 12) : uniform(0.05, 3);
    const _FPOINT at(uniform(-5, 105), uniform(-5, 105));
    std::vector<_FPOINT> ring;
    const int n = 3 + static_cast<int>(next() % 10);
    for (int k = 0; k < n; ++k) {
      const double a = (k + 0.8 * uniform(0, 1)) * 2 * M_PI / n, rr = size * uniform(0.3, 1.0);
      ring.emplace_back(at.x + rr * std::cos(a), at.y + rr * std::sin(a));
    }
    ring.push_back(ring.front());
    int id = 0;
    if (next() % 3 == 0) {
      const size_t cut = 1 + next() % (ring.size() - 2);
      const int a1 = build.Arc(std::vector<_FPOINT>(ring.begin(), ring.begin() + static_cast<long>(cut) + 1));
      const int a2 = build.Arc(std::vector<_FPOINT>(ring.begin() + static_cast<long>(cut), ring.end()));
      id = build.Pol({a1, a2});
    } else {
      id = build.Pol({build.Arc(ring)});
    }
    pol(id).Flag = kBackgroundFlag;  // filled with brush 200
    if (size > 1 && next() % 4 == 0) {
      std::vector<_FPOINT> hole;
      for (const _FPOINT& p : ring) hole.emplace_back(at.x + 0.4 * (p.x - at.x), at.y + 0.4 * (p.y - at.y));
      build.Pol({-build.Arc(hole)}, id);
    }
  }
  const int rows = layer().GetTableCount(KIND_POL);
  for (const double turned : {-1.0, 0.0, 0.35}) {  // radians; -1 left as it was
    auto turn = [&](LabelRecordingPainter& p) {
      if (turned < 0) return;
      const HxRotRect view(50.3, 49.6, 100, 100);
      p.View().Transform().SetView(view, _FRECT(0, 0, 100, 100), turned, 1);
      p.View().RefreshMinSteps(0);
    };
    LabelRecordingPainter both, alone;
    ASSERT_TRUE(Attach(both));
    ASSERT_TRUE(Attach(alone));
    PaintSlot bothSlot, aloneSlot;
    Draw(both, 301, 1, 1, 0, &bothSlot);
    size_t empty = 0;
    for (const void* row : bothSlot.polArcs.emptyRows) empty += row != nullptr;
    EXPECT_GT(empty, 20u) << turned << ": rows whose outline the fill found empty";
    turn(both);
    turn(alone);
    Draw(both, 321, 1, 1, 0, &bothSlot);
    Draw(alone, 321, 1, 1, 0, &aloneSlot);
    ASSERT_EQ(both.labels.size(), alone.labels.size()) << turned;
    EXPECT_GT(both.labels.size(), 100u) << turned;
    EXPECT_LT(both.labels.size(), static_cast<size_t>(rows)) << turned << ": some polygons have no label point";
    for (size_t i = 0; i < both.labels.size(); ++i) {
      ASSERT_EQ(both.labels[i].id, alone.labels[i].id) << turned << " label " << i;
      ASSERT_EQ(both.labels[i].at.x, alone.labels[i].at.x) << turned << " label " << i;
      ASSERT_EQ(both.labels[i].at.y, alone.labels[i].at.y) << turned << " label " << i;
    }
    ASSERT_EQ(bothSlot.polLabels.size(), aloneSlot.polLabels.size());
    for (size_t row = 0; row < bothSlot.polLabels.size(); ++row) {
      const PolLabelCacheEntry &a = bothSlot.polLabels[row], &b = aloneSlot.polLabels[row];
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.score == b.score) << turned << " row " << row;
    }
  }
}
