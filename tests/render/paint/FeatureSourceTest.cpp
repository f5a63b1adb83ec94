// The feature source the drawers read the layer in hand through: the box
// query over every element kind, and a drawer written outside the painter
// that reads through it and draws through the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ElementScene.h"
#include "layer/LayerBuilder.h"
#include "draw/FeatureSource.h"
#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/PaintCanvas.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {
constexpr COLORREF kRed = 0x0000FF;

std::vector<int> IdsIn(const FeatureSource& source, int kind, const _FRECT& box, size_t stopAfter = 1000) {
  std::vector<int> ids;
  FeatureCursor cursor = source.Features(kind, box, kFeatureIds);
  while (ids.size() < stopAfter)
    if (const FeatureView* f = cursor.Next()) ids.push_back(f->id);
    else break;
  return ids;
}
}  // namespace

// Live, shown elements whose box (or position) meets the box, in ID order;
// deleted and hidden ones are left out, and the walk stops when asked.
TEST(FeatureSource, ElementsOfAKindInsideABox) {
  ElementScene s;
  const int inside = s.build.Arc({_FPOINT(10, 10, 0), _FPOINT(40, 10, 0)});
  const int outside = s.build.Arc({_FPOINT(200, 200, 0), _FPOINT(240, 200, 0)});
  const int crossing = s.build.Arc({_FPOINT(-20, 30, 0), _FPOINT(20, 30, 0)});
  const int hidden = s.build.Arc({_FPOINT(10, 60, 0), _FPOINT(40, 60, 0)});
  const int deleted = s.build.Arc({_FPOINT(10, 70, 0), _FPOINT(40, 70, 0)});
  s.layer.GetArc(hidden)->Flag |= 2;
  s.build.Delete(KIND_ARC, deleted);
  const int ring = s.build.Arc(SquareRing(50, 50, 20));
  const int pol = s.build.Pol({ring});
  const int pointIn = s.build.Pnt(5, 5), pointOut = s.build.Pnt(-5, 5);
  (void)outside, (void)pointOut;

  const LayerFeatureSource source(&s.layer);
  const _FRECT box(0, 0, 100, 100);
  const std::vector<int> nodes = IdsIn(source, KIND_NODE, box);
  struct Case {
    int kind;
    _FRECT box;
    std::vector<int> ids;
  } cases[] = {
      {KIND_ARC, box, {inside, crossing, ring}},
      {KIND_ARC, _FRECT(0, 0, 5, 5), {}},
      {KIND_ARC, _FRECT(40, 10, 41, 11), {inside}},  // touching counts
      {KIND_POL, box, {pol}},
      {KIND_POL, _FRECT(0, 0, 20, 20), {}},
      {KIND_PNT, box, {pointIn}},
      {KIND_MESH, box, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(IdsIn(source, c.kind, c.box), c.ids) << c.kind;
  EXPECT_EQ(IdsIn(source, KIND_ARC, box, 2), (std::vector<int>{inside, crossing}));
  // The geometry asked for: an arc's vertices, a point's position; past the
  // last feature the cursor stays at its end.
  FeatureCursor arcs = source.Features(KIND_ARC, _FRECT(40, 10, 41, 11), kFeatureGeometry);
  const FeatureView* arc = arcs.Next();
  ASSERT_NE(arc, nullptr);
  ASSERT_EQ(arc->pointCount, 2);
  EXPECT_EQ(arc->points[1].x, 40);
  EXPECT_EQ(arc->box.x2, 40);
  EXPECT_EQ(arcs.Next(), nullptr);
  EXPECT_EQ(arcs.Next(), nullptr);
  FeatureCursor points = source.Features(KIND_PNT, box, kFeatureGeometry);
  const FeatureView* point = points.Next();
  ASSERT_NE(point, nullptr);
  ASSERT_EQ(point->pointCount, 1);
  EXPECT_EQ(point->points[0].x, 5);
  EXPECT_EQ(point->points[0].y, 5);
  EXPECT_EQ(point->id, pointIn);
  // Nodes: the ends of the arcs inside, none of the arc far away.
  for (int id : nodes) {
    const _NODE* n = source.Node(id, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->P.x >= 0 && n->P.x <= 100 && n->P.y >= 0 && n->P.y <= 100) << id;
  }
  EXPECT_FALSE(nodes.empty());
}

// A source without a document reads as an empty one.
TEST(FeatureSource, WithoutALayerEverythingIsEmpty) {
  const LayerFeatureSource source;
  _FRECT bounds;
  EXPECT_EQ(source.Bounds(bounds), 0);
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT, KIND_MESH}) {
    EXPECT_EQ(source.StoredCount(kind), 0);
    EXPECT_EQ(source.ElementCount(kind, 0), 0);
    EXPECT_EQ(source.Table(kind), nullptr);
    EXPECT_TRUE(IdsIn(source, kind, _FRECT(-1e9, -1e9, 1e9, 1e9)).empty());
  }
  EXPECT_EQ(source.Arc(1, 1), nullptr);
  EXPECT_EQ(source.Polygon(0, 1), nullptr);
  EXPECT_EQ(source.AnyUnion(0), 0);
  double length = -1;
  EXPECT_EQ(source.ArcLength(1, length), 0);
  std::u16string text;
  EXPECT_EQ(source.LabelText(1, _FPOINT(), 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u" ", 0, text), 0);
  // Described as nothing, and so is a source of a title alone, whose layer
  // records read as those of no layer.
  const TitledFeatureSource titled(u"Pictures");
  for (const FeatureSource* s : std::initializer_list<const FeatureSource*>{&source, &titled}) {
    const SourceInfo info = s->Describe();
    EXPECT_EQ(info.hasBounds, 0);
    EXPECT_EQ(info.frame, nullptr);
    EXPECT_EQ(info.shown, 0);
    EXPECT_FALSE(info.live);
    ASSERT_NE(info.scale, nullptr);
    EXPECT_EQ(s->Count(KIND_ARC, FeatureCount::kAny), 0);
    EXPECT_EQ(LayerRecordsOf(*s).TableCount(KIND_POL), -1);
    int pilot = 7;
    EXPECT_EQ(LayerRecordsOf(*s).UnionOf(KIND_POL, 1, &pilot), 0);
    EXPECT_EQ(pilot, 0);
  }
  EXPECT_EQ(titled.Describe().title, u"Pictures");
  EXPECT_EQ(titled.LayerSource(), nullptr);
  EXPECT_EQ(source.LayerSource(), &source);
}

// A drawer of its own, registered for the layer frame's draw code without
// any change of the painter: the paint hands it the layer in hand as a
// feature source, it asks for the arcs inside the view and strokes them on
// the canvas, and the picture shows them.
TEST(FeatureSource, ADrawerRegisteredForADrawCodeReadsThroughTheSourceAndDrawsOnTheCanvas) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  RecordingServices services;
  const int shown = s.build.Arc({_FPOINT(10, 50, 0), _FPOINT(90, 50, 0)});
  const int hidden = s.build.Arc({_FPOINT(10, 20, 0), _FPOINT(90, 20, 0)});
  s.build.Arc({_FPOINT(300, 50, 0), _FPOINT(390, 50, 0)});  // outside the view
  s.layer.GetArc(hidden)->Flag |= 2;
  PaintDispMode mode;
  mode.Foreground[kGroupFrame] = mode.Background[kGroupFrame] = 1;
  mode.DrawOrder = OrderOf({1, 1001});
  services.modes[&s.data.project] = mode;

  KvtPaint painter;
  std::vector<int> drawn;
  std::vector<POINT> middles;
  const FeatureSource* seenSource = nullptr;
  painter.Drawers().Register(PaintOp::kLayerFrame, [&](const PaintDrawArgs& a) {
    const FeatureSource& source = a.session.Source();
    seenSource = &source;
    FeatureCursor arcs = source.Features(KIND_ARC, a.view.MapClip(), kFeatureGeometry);
    while (const FeatureView* f = arcs.Next()) {
      std::vector<POINT> points(static_cast<size_t>(f->pointCount));
      for (int i = 0; i < f->pointCount; ++i) {
        int x = 0, y = 0;
        a.view.MapToView(f->points[i], &x, &y);
        points[static_cast<size_t>(i)] = POINT{x, y};
      }
      a.canvas.Aliased().StrokeSolidPolyline(points.data(), f->pointCount, kRed);
      middles.push_back(POINT{(points.front().x + points.back().x) / 2, (points.front().y + points.back().y) / 2});
      drawn.push_back(f->id);
    }
  });
  ASSERT_EQ(AttachUnitView(painter, s.picture, s.data.project), 1);
  ASSERT_EQ(painter.Paint(1), 1);

  ASSERT_NE(seenSource, nullptr);
  EXPECT_EQ(seenSource, &painter.Session().Source());
  ASSERT_FALSE(drawn.empty());
  for (int id : drawn) EXPECT_EQ(id, shown);  // once per frame code the layer is drawn at
  for (const POINT& m : middles) EXPECT_EQ(s.picture.Pixel(m.x, m.y), kRed);
  // The hidden arc left no trace: one red row of the shown arc only.
  EXPECT_EQ(s.CountColour(kRed), 80);  // the last pixel of a cosmetic line is left out
}

// What the painter reads of a layer beside its elements: its title, keyed
// settings, display records, own style tables, background image settings and
// polygon rings. Records are the layer's own (a view, not a copy), so a
// change of the layer shows at once; a source without a layer gives the
// defaults.
TEST(FeatureSource, ALayersSettingsAndRecordsAreViewsOfTheLayer) {
  ElementScene s;
  s.layer.SetTitle(u"Roads");
  s.layer.SetKeyInt(u"NoPrint", 1);
  s.layer.SetKey(u"@MappleK1", u"key one");
  RenderParams* styles = s.LayerStyles(KIND_POL);
  const int pol = s.build.Pol({s.build.Arc(SquareRing(50, 50, 20))});

  const LayerFeatureSource source(&s.layer), none;
  EXPECT_TRUE(source.Live());
  EXPECT_FALSE(none.Live());
  EXPECT_EQ(source.Title(), u"Roads");
  EXPECT_EQ(none.Title(), u"");
  struct Setting {
    const char16_t* key;
    int number;
    std::u16string text;
  } settings[] = {{u"NoPrint", 1, u"1"}, {u"@MappleK1", 0, u"key one"}, {u"@Absent", -3, u"default"}};
  for (const Setting& c : settings) {
    EXPECT_EQ(source.SettingString(c.key, u"default"), c.text) << HxUtf8FromU16(c.key);
    EXPECT_EQ(none.SettingString(c.key, u"default"), u"default");
    EXPECT_EQ(none.SettingInt(c.key, -3), -3);
  }
  EXPECT_EQ(source.SettingInt(u"NoPrint", 0), 1);
  EXPECT_EQ(source.SettingInt(u"@Absent", -3), -3);

  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT, KIND_MESH})
    for (int bk : {0, 1}) {
      // The record the layer reads, and after a write the one written.
      EXPECT_EQ(source.DisplayRecord(kind, bk), std::as_const(s.layer).GetLayerDisp(kind, bk)) << kind << "/" << bk;
      LayerDisp* own = s.layer.GetLayerDisp(kind, bk);
      EXPECT_EQ(source.DisplayRecord(kind, bk), own) << kind << "/" << bk;
      EXPECT_EQ(none.DisplayRecord(kind, bk), nullptr);
    }
  EXPECT_EQ(source.DisplayRecord(99, 0), nullptr);
  EXPECT_EQ(source.OwnRenderParams(KIND_POL, &s.data.project), styles);
  EXPECT_EQ(source.OwnRenderParams(KIND_ARC, &s.data.project), nullptr) << "the layer names no arc styles";
  EXPECT_EQ(none.OwnRenderParams(KIND_POL, &s.data.project), nullptr);
  EXPECT_EQ(&source.BackgroundImageRecord(), &s.layer.GetBkImageInfo());
  EXPECT_EQ(none.BackgroundImage(0).dib, nullptr);
  EXPECT_EQ(source.Frame(), FrameOf(&s.layer));
  EXPECT_EQ(FrameOf(nullptr), nullptr);

  // A square polygon (50, 50)-(70, 70): its ring closed on its first corner, its inside and outside.
  HxArray<_FPOINT> ring, withHoles;
  ASSERT_GT(source.PolygonPoints(pol, ring, 1, 0), 0);
  ASSERT_GT(source.PolygonPointsWithHoles(pol, withHoles, 1, 0), 0);
  for (const HxArray<_FPOINT>* points : {&ring, &withHoles}) {
    ASSERT_EQ(points->GetSize(), 5);
    EXPECT_TRUE(s.layer.IsSamePoint((*points)[0], (*points)[4]));
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(std::fabs((*points)[i].x - 60) == 10 && std::fabs((*points)[i].y - 60) == 10) << i;
  }
  EXPECT_GT(source.PolygonContains(_FPOINT(60, 60, 0), pol, 0), 0);
  EXPECT_LE(source.PolygonContains(_FPOINT(90, 60, 0), pol, 0), 0);
  EXPECT_EQ(none.PolygonPoints(pol, ring, 1, 0), 0);
  EXPECT_EQ(none.PolygonContains(_FPOINT(60, 60, 0), pol, 0), 0);
}

// A polygon's rings as the cursor hands them out: its outline's arcs in the
// record's order and its holes (the polygons inside), each arc's vertices
// the layer's own (not copied); a dead hole and a missing arc read as none.
TEST(FeatureSource, PolygonRingsAreViewsOfTheLayersArcs) {
  ElementScene s;
  const int outer = s.build.Arc(SquareRing(10, 10, 80));
  const int inner = s.build.Arc(SquareRing(30, 30, 20));
  const int gone = s.build.Arc(SquareRing(60, 60, 10));
  const int pol = s.build.Pol({outer});
  const int hole = s.build.Pol({-inner}, pol);
  const int deadHole = s.build.Pol({gone}, pol);
  s.layer.GetPol(deadHole, 1)->Status = 0;  // dead, still listed
  const LayerFeatureSource source(&s.layer);
  FeatureCursor cursor = source.Features(KIND_POL, FeatureBoxEverywhere(), kFeatureGeometry);
  const FeatureView* f = cursor.Next();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->id, pol);
  ASSERT_EQ(f->rings.outline.count, 1);
  EXPECT_EQ(f->rings.outline.arcs[0], outer);
  FeatureArc arc;
  ASSERT_TRUE(f->rings.Arc(-outer, arc));
  EXPECT_EQ(arc.points, s.layer.GetArc(outer, 0)->AP);
  EXPECT_EQ(arc.count, s.layer.GetArc(outer, 0)->nAP);
  EXPECT_FALSE(f->rings.Arc(9999, arc));
  ASSERT_EQ(f->rings.holeCount, 2);
  FeatureRing ring;
  ASSERT_TRUE(f->rings.Hole(0, ring));
  ASSERT_EQ(ring.count, 1);
  EXPECT_EQ(ring.arcs[0], -inner);
  EXPECT_FALSE(f->rings.Hole(1, ring));  // dead
  EXPECT_FALSE(f->rings.Hole(2, ring));  // past the list
  EXPECT_EQ(f->record, s.layer.GetPol(pol, 0));
  // Without geometry asked for, no rings.
  FeatureCursor bare = source.Features(KIND_POL, FeatureBoxEverywhere(), kFeatureIds);
  const FeatureView* b = bare.Next();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rings.reader, nullptr);
  (void)hole;
}

// In paint order the polygons come level by level, the outermost first and
// each level in the order of the tree walk, each with its level; hidden
// polygons and those outside the box are passed over, not their children.
TEST(FeatureSource, PolygonsInPaintOrderComeLevelByLevel) {
  ElementScene s;
  const int a = s.build.Pol({s.build.Arc(SquareRing(0, 0, 40))});
  const int b = s.build.Pol({s.build.Arc(SquareRing(50, 0, 40))});
  const int a1 = s.build.Pol({s.build.Arc(SquareRing(5, 5, 10))}, a);
  const int a2 = s.build.Pol({s.build.Arc(SquareRing(20, 20, 10))}, a);
  const int b1 = s.build.Pol({s.build.Arc(SquareRing(55, 5, 10))}, b);
  const int a11 = s.build.Pol({s.build.Arc(SquareRing(6, 6, 2))}, a1);
  const LayerFeatureSource source(&s.layer);
  auto order = [&](const _FRECT& box) {
    std::vector<std::pair<int, int>> out;
    FeatureCursor cursor = source.Features(KIND_POL, box, kFeaturePaintOrder);
    while (const FeatureView* f = cursor.Next()) out.emplace_back(f->id, f->level);
    return out;
  };
  using Order = std::vector<std::pair<int, int>>;
  // Depth first, the last child first: b before a, a's children from a2.
  EXPECT_EQ(order(FeatureBoxEverywhere()), (Order{{b, 1}, {a, 1}, {b1, 2}, {a2, 2}, {a1, 2}, {a11, 3}}));
  s.layer.GetPol(a, 0)->Flag |= 2;  // hidden
  EXPECT_EQ(order(_FRECT(0, 0, 45, 45)), (Order{{a2, 2}, {a1, 2}, {a11, 3}}));
  // The same as the level walks of the tree.
  std::vector<std::pair<int, int>> walked;
  ASSERT_EQ(PaintPolygonTreeOrder(source, source.TableCount(KIND_POL), walked, [] { return false; }),
            PaintTreeWalk::kWhole);
  EXPECT_EQ(walked.size(), 6u);
}

// The style key a query asks for is the render key of the row in the field
// it names (as the brush and pen look-ups read it); without a value, none.
TEST(FeatureSource, TheStyleKeyIsTheRowsRenderKey) {
  ElementScene s;
  const int key = s.AddField(KIND_POL, kFtReal, u"Kind", 1);
  const int p1 = s.build.Pol({s.build.Arc(SquareRing(0, 0, 10))});
  const int p2 = s.build.Pol({s.build.Arc(SquareRing(20, 0, 10))});
  s.Table(KIND_POL)->SetDouble(key, p1, 2.5);
  s.Table(KIND_POL)->SetDouble(key, p2, -3.5);
  const LayerFeatureSource source(&s.layer);
  std::vector<std::pair<int, int>> keys;
  FeatureCursor cursor = source.Features(KIND_POL, FeatureBoxEverywhere(), FeatureStyleKeyField(key));
  while (const FeatureView* f = cursor.Next()) {
    int expected = 0;
    ASSERT_EQ(f->style.given, PaintRowRenderKey(s.Table(KIND_POL), key, f->row, &expected) != 0);
    EXPECT_EQ(f->style.key, expected);
    keys.emplace_back(f->id, f->style.key);
  }
  // Halves away from zero.
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{p1, 3}, {p2, -4}}));
  FeatureCursor none = source.Features(KIND_POL, FeatureBoxEverywhere(), FeatureStyleKeyField(-1));
  EXPECT_FALSE(none.Next()->style.given);
}

// A label query hands out each feature with its row for the labels: the
// text the row gives at a position is the layer's text by ID there. Without
// the label bit a feature carries no row.
TEST(FeatureSource, ALabelQueryCarriesTheRowOfTheLabels) {
  ElementScene s;
  const int value = s.AddField(KIND_PNT, kFtReal, u"Value");
  const int arcValue = s.AddField(KIND_ARC, kFtReal, u"Value");
  const int p1 = s.build.Pnt(5, 5), p2 = s.build.Pnt(30, 40);
  const int arc = s.build.Arc({_FPOINT(10, 10, 0), _FPOINT(40, 10, 0)});
  s.Table(KIND_PNT)->SetDouble(value, p1, 2.5);
  s.Table(KIND_PNT)->SetDouble(value, p2, 7);
  s.Table(KIND_ARC)->SetDouble(arcValue, arc, 9);
  const LayerFeatureSource source(&s.layer);
  const int points[] = {value, -1}, arcs[] = {arcValue, -1};
  struct Case {
    int kind;
    const int* values;
    bool showId, showCoord;
    std::vector<int> ids;
  } cases[] = {
      {KIND_PNT, points, false, false, {p1, p2}},
      {KIND_PNT, points, true, true, {p1, p2}},
      {KIND_PNT, nullptr, false, false, {p1, p2}},  // nothing asked: no text
      {KIND_ARC, arcs, true, false, {arc}},
  };
  for (const Case& c : cases) {
    FeatureLabelAsk ask;
    ask.rowFields = true, ask.values = c.values, ask.showId = c.showId, ask.showCoord = c.showCoord;
    ask.separator = u" ";
    std::vector<int> ids;
    FeatureCursor cursor = source.Features(c.kind, FeatureBoxEverywhere(), kFeatureGeometry | kFeatureLabelText);
    while (const FeatureView* f = cursor.Next()) {
      ids.push_back(f->id);
      ask.at = c.kind == KIND_PNT ? f->points[0] : f->labelAt;
      std::u16string byId, byRow;
      int htmlById = -1, htmlByRow = -1;
      const bool given = source.LabelText(c.kind, f->id, ask, byId, &htmlById);
      EXPECT_EQ(given, c.values || c.showId || c.showCoord);
      ASSERT_NE(f->labelRow.reader, nullptr);
      EXPECT_EQ(f->labelRow.LabelText(ask, byRow, &htmlByRow), given) << c.kind << " " << f->id;
      EXPECT_EQ(byRow, byId);
      EXPECT_EQ(htmlByRow, htmlById);
    }
    EXPECT_EQ(ids, c.ids);
  }
  FeatureCursor plain = source.Features(KIND_PNT, FeatureBoxEverywhere(), kFeatureGeometry);
  const FeatureView* f = plain.Next();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->labelRow.reader, nullptr);
}

// The row of a label reads each field the label passes read as the kind's
// table gives it: stored records (with their CMYK switch), whole numbers,
// numbers, colours, texts and label texts (list items joined, cut at the
// label limit, "\n" pairs made line feeds), and what the table says of a
// field and itself. An empty field reads empty; a row or a field the table
// does not have, or a row of no source, reads false and empty.
TEST(FeatureSource, TheLabelRowReadsEachFieldForm) {
  ElementScene s;
  const int p1 = s.build.Pnt(5, 5), p2 = s.build.Pnt(30, 40);
  const int name = s.AddField(KIND_PNT, kFtString, u"Name");
  const int count = s.AddField(KIND_PNT, kFtInteger, u"Count");
  const int angle = s.AddField(KIND_PNT, kFtReal, u"Angle");
  const int colour = s.AddField(KIND_PNT, kFtColor, u"Colour");
  const int ink = s.AddField(KIND_PNT, kFtColor, u"Ink");
  const int size = s.AddField(KIND_PNT, kFtTextSize, u"Size");
  const int note = s.AddField(KIND_PNT, kFtString, u"Note");
  KvtDb* table = s.Table(KIND_PNT);
  table->GetField(ink)->Cmyk = 1;
  table->GetField(note)->Html = 1;
  table->GetField(note)->Hide[0] = 1;
  table->GetField(note)->CharSize = 8000;
  table->SetText(name, p1, u"North\\nSea");
  table->SetInt(count, p1, 42);
  table->SetDouble(angle, p1, -12.5);
  const uint32_t blue = 0xFF0000, cyan = 0x000000FF;
  table->SetRawValue(colour, p1, &blue);
  table->SetRawValue(ink, p1, &cyan);
  KvtTextSizeRecord sized{};
  sized.Size = kTextSizeSize, sized.H = 3.5;
  table->SetRawValue(size, p1, &sized);
  const std::u16string longText(5000, u'x');
  table->SetText(note, p1, longText.c_str());
  table->SetKeyInt(u"@FontAlpha@", 7);
  table->SetKey(u"@TextEdgeColor", u"FF00FF");
  const LayerFeatureSource source(&s.layer);
  using F = FeatureFieldForm;
  struct Case {
    int id, field;
    F form;
    bool given;
    int64_t integer;
    double number;
    std::u16string text;
    int storedSize;  // 0: no stored value
    bool cmyk;
  } cases[] = {
      {p1, name, F::kText, true, 0, 0, u"North\\nSea", 0, false},
      {p1, name, F::kLabelText, true, 0, 0, u"North\nSea", 0, false},
      {p1, count, F::kInteger, true, 42, 0, u"", 0, false},
      {p1, angle, F::kNumber, true, 0, -12.5, u"", 0, false},
      {p1, colour, F::kColour, true, 0xFF0000, 0, u"", 0, false},
      {p1, colour, F::kStored, true, 0, 0, u"", 4, false},
      {p1, ink, F::kStored, true, 0, 0, u"", 4, true},
      {p1, size, F::kStored, true, 0, 0, u"", kTextSizeSize, false},
      {p1, note, F::kLabelText, true, 0, 0, std::u16string(kLabelTextUnits, u'x'), 0, false},
      // An empty field of a row the table has.
      {p2, name, F::kLabelText, true, 0, 0, u"", 0, false},
      {p2, count, F::kInteger, true, 0, 0, u"", 0, false},
      {p2, angle, F::kNumber, true, 0, 0, u"", 0, false},
      // A number where the row holds one; a render key; the value shown.
      {p1, angle, F::kGivenNumber, true, 0, -12.5, u"", 0, false},
      {p2, angle, F::kGivenNumber, true, 0, 0, u"", 0, false},
      {99, angle, F::kGivenNumber, false, 0, 0, u"", 0, false},
      {p1, count, F::kRenderKey, true, 42, 0, u"", 0, false},
      {p2, count, F::kRenderKey, true, 0, 0, u"", 0, false},
      {p1, colour, F::kShown, true, 0, 0, u"", 4, false},
      {p1, size, F::kShown, true, 0, 0, u"", kTextSizeSize, false},
      {p1, count, F::kChartParts, false, 0, 0, u"", 0, false},  // not a chart
      // A row and a field the table does not have.
      {99, name, F::kText, false, 0, 0, u"", 0, false},
      {99, size, F::kStored, false, 0, 0, u"", 0, false},
      {p1, 999, F::kInteger, false, 0, 0, u"", 0, false},
      {p1, -1, F::kStored, false, 0, 0, u"", 0, false},
  };
  for (const Case& c : cases) {
    const FeatureLabelRow row = source.LabelRow(KIND_PNT, c.id);
    FeatureFieldValue v;
    const std::string what = "row " + std::to_string(c.id) + " field " + std::to_string(c.field) + " form " +
                             std::to_string(static_cast<int>(c.form));
    EXPECT_EQ(row.Value(c.field, c.form, v), c.given) << what;
    EXPECT_EQ(v.integer, c.integer) << what;
    EXPECT_EQ(v.number, c.number) << what;
    EXPECT_EQ(v.text, c.text) << what;
    EXPECT_EQ(v.stored != nullptr, c.storedSize > 0) << what;
    if (c.storedSize > 0) EXPECT_EQ(v.size, c.storedSize) << what;
    EXPECT_EQ(v.cmyk, c.cmyk) << what;
  }
  // A stored record is one of its size or none.
  const FeatureLabelRow r1 = source.LabelRow(KIND_PNT, p1), r2 = source.LabelRow(KIND_PNT, p2);
  const void* record = r1.Record(size, kTextSizeSize);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ValueRecordAt<KvtTextSizeRecord>(record).H, 3.5);
  EXPECT_EQ(r2.Record(size, kTextSizeSize), nullptr);  // empty
  EXPECT_EQ(r1.Record(size, kFontFaceSize), nullptr);   // of another size
  EXPECT_EQ(source.LabelRow(KIND_PNT, 99).Record(size, kTextSizeSize), nullptr);
  // What the table says of a field and itself.
  const FeatureFieldInfo plain = r1.Field(name), marked = r1.Field(note), none = r1.Field(999);
  EXPECT_TRUE(plain.table && plain.given && !plain.html && !plain.hiddenInPrint && !plain.note);
  EXPECT_TRUE(marked.given && marked.html && marked.hiddenInPrint && !marked.note);
  EXPECT_TRUE(none.table && !none.given);
  const int fieldCount = s.Table(KIND_PNT)->GetFieldCount();
  EXPECT_EQ(plain.fieldCount, fieldCount);
  EXPECT_EQ(none.fieldCount, fieldCount);
  EXPECT_EQ(r1.Field(-1).fieldCount, fieldCount);
  // The type the render fields are picked by; whole numbers; no render switch set.
  const struct { int field; FeatureFieldType type; bool whole; } types[] = {
      {name, FeatureFieldType::kOther, false},     {count, FeatureFieldType::kInteger, true},
      {angle, FeatureFieldType::kReal, false},     {colour, FeatureFieldType::kColour, false},
      {size, FeatureFieldType::kTextSize, false},
  };
  for (const auto& t : types) {
    const FeatureFieldInfo info = r1.Field(t.field);
    EXPECT_EQ(info.type, t.type) << t.field;
    EXPECT_EQ(info.wholeNumber, t.whole) << t.field;
    EXPECT_FALSE(info.renderKey || info.renderValue) << t.field;
  }
  table->GetField(count)->RenderMainKey = 1;
  table->GetField(colour)->RenderSubKey = 1;
  EXPECT_TRUE(r1.Field(count).renderKey && !r1.Field(count).renderValue);
  EXPECT_TRUE(r1.Field(colour).renderValue && !r1.Field(colour).renderKey);
  EXPECT_TRUE(r1.HasTable());
  EXPECT_EQ(r1.FieldNamed(u"Angle"), angle);
  EXPECT_EQ(r1.FieldNamed(u"Nowhere"), -1);
  EXPECT_EQ(r1.Setting(u"@FontAlpha@", 0), 7);
  EXPECT_EQ(r1.Setting(u"@TextEdge", 3), 3);
  EXPECT_EQ(r1.SettingText(u"@TextEdgeColor", u""), u"FF00FF");
  // A row of no source: no table, every value empty, the defaults.
  const FeatureLabelRow lost;
  FeatureFieldValue v;
  EXPECT_FALSE(lost.Value(name, F::kText, v));
  EXPECT_FALSE(lost.HasTable());
  EXPECT_EQ(lost.Record(size, kTextSizeSize), nullptr);
  EXPECT_EQ(lost.FieldNamed(u"Angle"), -1);
  EXPECT_EQ(lost.Setting(u"@FontAlpha@", 5), 5);
  EXPECT_EQ(lost.SettingText(u"@TextEdgeColor", u"0"), u"0");
}

// A chart field says so in its field facts (its chart and display sets);
// its value read as chart parts carries the values of the chart's parts in
// the row. A node feature carries the number of its arcs.
TEST(FeatureSource, ARowGivesAChartsPartsAndANodeItsArcs) {
  ElementScene s;
  const int p1 = s.build.Pnt(5, 5), p2 = s.build.Pnt(30, 40);
  const int a = s.AddField(KIND_PNT, kFtReal, u"A"), b = s.AddField(KIND_PNT, kFtInteger, u"B");
  const int chart = s.AddField(KIND_PNT, kFtChart, u"Chart");
  auto def = std::make_unique<KvtChartDef>();
  def->ChartKind = KvtChartDef::kPie;
  for (int field : {b, a}) def->m_nFieldIndex.Add(field);
  KvtDb* table = s.Table(KIND_PNT);
  const KvtChartDef* given = def.get();
  table->GetField(chart)->ChartDef.reset(def.release());
  table->GetField(chart)->DispKeyF = 0, table->GetField(chart)->DispKeyB = 1;
  table->SetDouble(a, p1, 2.5), table->SetInt(b, p1, 7);
  table->SetDouble(a, p2, -1), table->SetInt(b, p2, 3);
  const LayerFeatureSource source(&s.layer);
  const FeatureLabelRow rows = source.LabelRow(KIND_PNT, 0);
  EXPECT_EQ(rows.Field(chart).chart, given);
  EXPECT_EQ(rows.Field(chart).chartSets, 2);
  EXPECT_EQ(rows.Field(a).chart, nullptr);
  const struct {
    int id;
    std::vector<double> parts;
  } cases[] = {{p1, {7, 2.5}}, {p2, {3, -1}}};
  for (const auto& c : cases) {
    FeatureFieldValue v;
    ASSERT_TRUE(source.LabelRow(KIND_PNT, c.id).Value(chart, FeatureFieldForm::kChartParts, v)) << c.id;
    EXPECT_EQ(v.parts, c.parts) << c.id;
    EXPECT_EQ(v.size, table->GetField(chart)->GetValueSize()) << c.id;
  }
  FeatureFieldValue none;
  EXPECT_FALSE(source.LabelRow(KIND_PNT, 99).Value(chart, FeatureFieldForm::kChartParts, none));

  ElementScene net;
  net.build.Arc({{0, 0, 0}, {10, 0, 0}});
  net.build.Arc({{10, 0, 0}, {20, 0, 0}});
  net.build.Arc({{10, 0, 0}, {10, 10, 0}});
  const LayerFeatureSource nodes(&net.layer);
  std::vector<std::pair<double, int>> arcs;
  FeatureCursor cursor = nodes.Features(KIND_NODE, FeatureBoxEverywhere(), kFeatureGeometry);
  while (const FeatureView* f = cursor.Next()) arcs.emplace_back(f->points[0].x * 100 + f->points[0].y, f->arcCount);
  std::sort(arcs.begin(), arcs.end());
  EXPECT_EQ(arcs, (std::vector<std::pair<double, int>>{{0, 1}, {1000, 3}, {1010, 1}, {2000, 1}}));
}
