// Label and symbol text: visibility of small labels, the minimum text size,
// symbol references, the font cache, annotation angles from arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <cstring>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/StyleDrawFixtures.h"
#include "project/KvtSysEnv.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/KvtPaintLabelArgs.h"
#include "util/HxConf.h"

namespace {
// A painter at 96 dpi keeping its labels (aligned-text mode) instead of drawing them.
struct LabelScene : ElementScene {
  LabelScene() {
    Attach(painter);
    painter.Session().SetChukiAlign(1);
    painter.Session().SetMinTextPx(0);
    painter.Session().SetMaxTextPx(0);
  }
  PaintSymbolText TextOf(int height) const {
    PaintSymbolText t;
    t.font.lfHeight = height;
    t.anchor = _FPOINT(50, 50, 0);
    t.keepSize = 1;
    return t;
  }
  KvtPaint painter;
};
}  // namespace

TEST(PaintLabels, SymbolReferencesAreParsedWithBounds) {
  const struct { const char16_t* text; int ok; const char16_t* set; int code, rotation; } cases[] = {
      {u"@@Marks@@12@R", 1, u"Marks", 12, 1}, {u"@@Marks@@12@T", 1, u"Marks", 12, 2},
      {u"@@Marks@@12@S", 1, u"Marks", 12, 3}, {u"@@Marks@@12@N", 1, u"Marks", 12, 4},
      {u"@@Marks@@12@", 1, u"Marks", 12, 0},  {u"@@Marks@@12", 0, u"", 0, 0},
      {u"@@Marks", 0, u"", 0, 0},             {u"@@@@5@R", 0, u"", 0, 0},
      {u"@@", 0, u"", 0, 0},                   {u"@Marks@@12@R", 0, u"", 0, 0},
      {u"@@AB@@7@R", 1, u"AB", 7, 1},
      {u"@@A@@7@R", 0, u"", 0, 0},  // the second "@@" is looked for from the fifth character on
  };
  for (const auto& c : cases) {
    PaintSymbolRef ref;
    ASSERT_EQ(ParseSymbolRef(c.text, ref), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (!c.ok) continue;
    EXPECT_EQ(ref.set, c.set);
    EXPECT_EQ(ref.code, c.code);
    EXPECT_EQ(ref.rotation, c.rotation);
  }
}

TEST(PaintLabels, SmallLabelsAreHiddenOrDrawnAtTheMinimum) {
  HxConfSetTarget(u"@None");
  LabelScene s;
  // The painter reads the project's settings as they were when it was attached.
  PaintSysSettings sys = s.painter.Session().SysSettings();
  auto minFix = [&](int fix) {
    sys.minTextFix = fix;
    s.painter.Session().SetSysSettings(sys);
  };
  s.painter.Session().SetMinTextPx(1.0 / 25.4 * 96);  // MinTextSize 1 mm: 3.78 px
  _FIELDROLES roles;
  LOGFONTW three{};
  three.lfHeight = -3;
  minFix(0);
  EXPECT_EQ(s.painter.IsLabelSizeVisible(roles, 1, three), 0);
  EXPECT_EQ(s.painter.DrawSymbolText(u"small", s.TextOf(-3)), 0);
  minFix(1);
  EXPECT_EQ(s.painter.IsLabelSizeVisible(roles, 1, three), 1);
  ASSERT_EQ(s.painter.DrawSymbolText(u"small", s.TextOf(-3)), 1);
  ASSERT_EQ(s.painter.GetTextPainter()->Labels().size(), 1u);
  EXPECT_EQ(s.painter.GetTextPainter()->Labels()[0].lf.lfHeight, -3);  // -3.78 truncated
  // Two pixels are never enough, whatever the minimum.
  minFix(0);
  s.painter.Session().SetMinTextPx(0);
  LOGFONTW two{};
  two.lfHeight = -2;
  EXPECT_EQ(s.painter.IsLabelSizeVisible(roles, 1, two), 0);
  EXPECT_EQ(s.painter.DrawSymbolText(u"tiny", s.TextOf(-2)), 0);
  // A font field decides the size from the data: the label cannot be judged here.
  roles.iFontFace = 0;
  EXPECT_EQ(s.painter.IsLabelSizeVisible(roles, 1, two), 1);
}

TEST(PaintLabels, ScaledLabelHeightsRoundBeforeTheSizeTest) {
  // The font height goes to the device (x dpi / 96, whole pixels) and then to
  // the view's scale (layer scale / view scale), to the nearest pixel with
  // halves away from zero; only then is it held against the limits.
  HxConfSetTarget(u"@None");
  const struct { int lfHeight, dpi; double layerScale, viewScale, minPx, maxPx; int keep, visible; } cases[] = {
      {-5, 96, 25000, 50000, 0, 0, 0, 1},     // -2.5 rounds to -3: just enough
      {5, 96, 25000, 50000, 0, 0, 0, 1},      // the sign does not matter
      {-5, 96, 25000, 50000, 0, 0, 1, 1},     // kept at its size: 5
      {-7, 96, 25000, 50000, 3.8, 0, 0, 1},   // -3.5 rounds to -4, above the minimum 3.8
      {-7, 96, 25000, 70000, 3.8, 0, 0, 0},   // -2.5: below
      {-5, 144, 25000, 50000, 3.8, 0, 0, 1},  // 7 px at 144 dpi, -3.5 scaled: 4
      {-9, 96, 29500, 10000, 0, 26.9, 0, 0},  // -26.55 rounds to -27: above the maximum 26.9
      {-9, 96, 29000, 10000, 0, 26.9, 0, 1},  // -26.1: -26, within it
      // Stored heights and scales far beyond any device are held, not overflowed.
      {INT32_MIN, 192, 25000, 25000, 3.8, 0, 1, 1},
      {INT32_MIN, 192, 25000, 25000, 0, 26.9, 1, 0},
      {-9, 96, 1e300, 1, 0, 0, 0, 1},
      {-9, 96, 1e300, 1, 0, 26.9, 0, 0},
  };
  for (const auto& c : cases) {
    ElementScene scene;
    KvtPaint painter;
    AttachUnitView(painter, scene.picture, scene.data.project, c.viewScale, c.dpi);
    painter.BeginLayer(&scene.layer);
    painter.View().SetLayerScaleDenomi(c.layerScale);
    painter.Session().SetMinTextPx(c.minPx);
    painter.Session().SetMaxTextPx(c.maxPx);
    KvtSysEnv* env = scene.data.project.GetSysEnv();
    env->MinTextFix = env->MaxTextFix = 0;
    LOGFONTW font{};
    font.lfHeight = c.lfHeight;
    EXPECT_EQ(painter.IsLabelSizeVisible(_FIELDROLES{}, c.keep, font), c.visible)
        << c.lfHeight << " at " << c.dpi << " dpi, " << c.layerScale << " / " << c.viewScale;
  }
}

namespace {
// A painter at half the layer's scale that keeps its labels (no size limits)
// with the given lfHeightFloor setting.
void AttachKeepingLabelsAtHalfScale(ElementScene& scene, KvtPaint& painter, int floor) {
  scene.Attach(painter, 50000);
  painter.View().SetLayerScaleDenomi(25000);
  painter.Session().SetChukiAlign(1);
  painter.Session().SetMinTextPx(0);
  painter.Session().SetMaxTextPx(0);
  painter.m_bLfHeightFloor = floor;
}
}  // namespace

TEST(PaintLabels, DrawnFontSizesRoundOrTruncateByTheSetting) {
  // A 7 x 5 pixel font at half the layer's scale is 3.5 x 2.5 pixels: with
  // lfHeightFloor off both round half away from zero, with it on (the
  // default) both are truncated.
  HxConfSetTarget(u"@None");
  const struct { int floor, height, width; } cases[] = {{0, -4, 3}, {1, -3, 2}};
  for (const auto& c : cases) {
    ElementScene scene;
    KvtPaint painter;
    AttachKeepingLabelsAtHalfScale(scene, painter, c.floor);
    PaintSymbolText t;
    t.font.lfHeight = -7;
    t.font.lfWidth = 5;
    t.anchor = _FPOINT(50, 50, 0);
    ASSERT_EQ(painter.DrawSymbolText(u"half", t), 1) << c.floor;
    ASSERT_EQ(painter.GetTextPainter()->Labels().size(), 1u);
    EXPECT_EQ(painter.GetTextPainter()->Labels()[0].lf.lfHeight, c.height) << c.floor;
    EXPECT_EQ(painter.GetTextPainter()->Labels()[0].lf.lfWidth, c.width) << c.floor;
  }
}

// Font sizes, text size records and angles that a layer or its attribute
// table stores (the extremes of an int, 1e30 mm, 1e300 degrees) are held
// before they become pixels: the label is kept with a font of at most the
// largest device size, never an overflowed one.
TEST(PaintLabels, HugeStoredSizesAndAnglesAreHeldBeforeTheyBecomePixels) {
  HxConfSetTarget(u"@None");
  KvtTextSizeRecord huge{};
  huge.Size = sizeof huge;
  huge.H = 1e30, huge.W = 1e30, huge.P = 1e30;
  const struct {
    LONG height, width;
    const KvtTextSizeRecord* size;
    double angle;
  } cases[] = {{INT32_MIN, INT32_MAX, nullptr, 0}, {-14, 7, &huge, 0}, {-14, 7, nullptr, 1e300}};
  for (int floor : {0, 1})
    for (const auto& c : cases) {
      ElementScene scene;
      KvtPaint painter;
      AttachKeepingLabelsAtHalfScale(scene, painter, floor);
      PaintSymbolText t;
      t.font.lfHeight = c.height;
      t.font.lfWidth = c.width;
      t.size = c.size;
      t.angle = c.angle;
      t.anchor = _FPOINT(50, 50, 0);
      ASSERT_EQ(painter.DrawSymbolText(u"huge", t), 1) << c.height << " " << c.angle;
      ASSERT_EQ(painter.GetTextPainter()->Labels().size(), 1u);
      const LOGFONTW& lf = painter.GetTextPainter()->Labels()[0].lf;
      EXPECT_LE(std::abs(static_cast<double>(lf.lfHeight)), kHxMaxDevicePixels) << c.height;
      EXPECT_LE(std::abs(static_cast<double>(lf.lfWidth)), kHxMaxDevicePixels) << c.width;
    }
}

TEST(PaintLabels, AnchorFlags15DrawNothing) {
  HxConfSetTarget(u"@None");
  LabelScene s;
  PaintSymbolText t = s.TextOf(-14);
  t.anchorFlags = 15;
  EXPECT_EQ(s.painter.DrawSymbolText(u"label", t), 0);
  t.anchorFlags = 5;
  EXPECT_EQ(s.painter.DrawSymbolText(u"label", t), 1);
  EXPECT_EQ(ElementScene::KeptTexts(s.painter), std::vector<std::u16string>{u"label"});
}

TEST(PaintLabels, LabelsOfOneFontShareOneFont) {
  HxConfSetTarget(u"@None");
  LabelScene s;
  s.painter.Session().SetChukiAlign(0);
  ASSERT_EQ(s.painter.DrawSymbolText(u"0", s.TextOf(-12)), 1);
  const HFONT first = s.painter.Session().CurFont().h;
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < 1000; ++i) {
    PaintSymbolText t = s.TextOf(-12);
    t.anchor = _FPOINT(i % 100, i / 10, 0);
    s.painter.DrawSymbolText(u"x", t);
    ASSERT_EQ(s.painter.Session().CurFont().h, first) << i;
  }
  s.painter.DrawSymbolText(u"x", s.TextOf(-13));
  EXPECT_NE(s.painter.Session().CurFont().h, first);
}

TEST(PaintLabels, SymbolReferencesDrawThePatternOfTheNamedSet) {
  HxConfSetTarget(u"@None");
  LabelScene s;
  auto* marks = new RenderParams;
  marks->SetTitle(u"Marks");
  VSymbolBuilder b = TestSymbol(0, 0, 4, 4);
  AddTestPolygon(b, TestPartBrush(0x0000FF), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  _PNTPAT twelve = TestSymbolEntry(b, 2, 2);
  twelve.Range0 = twelve.Range1 = 12;
  marks->AddPntPats(&twelve, 1, 0);
  s.data.project.AddRenderParams(marks);
  s.painter.Session().SetChukiAlign(0);
  const struct { const char16_t* text; int red; } cases[] = {
      {u"@@Marks@@12@R", 1}, {u"@@Marks@@12", 0}, {u"@@Marks@@13@R", 0}, {u"@@Other@@12@R", 0}};
  for (const auto& c : cases) {
    PatBlt(s.picture.dc, 0, 0, 100, 100, WHITENESS);
    EXPECT_EQ(s.painter.DrawSymbolText(c.text, s.TextOf(-20)), 1);
    // Nothing of a symbol reference goes to the text painter.
    if (c.red) EXPECT_GT(s.CountColour(0x0000FF), 50);
    else EXPECT_EQ(s.CountColour(0xFFFFFF), 100 * 100);
  }
}

namespace {
// A TextAttrib value showing the text field, 14 pixels high, centred, turned by the angle.
KvtTextAttribRecord NoteRecord(int textField, double angle) {
  KvtTextAttribRecord rec{};
  rec.Size = kTextAttribSize;
  rec.FieldIndex = textField;
  rec.Font.Size = kFontFaceSize;
  rec.Font.Font.lfHeight = -14;
  rec.Rotation = angle;
  rec.TextAlign = 5;
  return rec;
}

// The label arguments of element id of the kind at (50, 50), sizes kept.
PaintLabelArgs NoteLabelArgs(int kind, int id, const _FIELDROLES& roles) {
  PaintLabelArgs a;
  a.kind = kind, a.id = id, a.pos = _FPOINT(50, 50, 0);
  a.roles = &roles, a.keepSize = 1;
  a.font.lfHeight = -14;
  return a;
}

// A table of the kind with a text field and a TextAttrib field whose record
// names it, turned by the angle; one element labelled.
double KeptAngle(ElementScene& s, int kind, int id, double angle) {
  const int text = s.AddField(kind, kFtString, u"Name");
  const int attrib = s.AddField(kind, kFtTextAttrib, u"Note");
  s.Table(kind)->SetText(text, id, u"Hi");
  const KvtTextAttribRecord rec = NoteRecord(text, angle);
  s.Table(kind)->SetRawValue(attrib, id, &rec);
  KvtPaint painter;
  s.Attach(painter);
  painter.Session().SetChukiAlign(1);
  _FIELDROLES roles;
  painter.GetFieldRoles(&s.layer, kind, roles, nullptr, 0, 0);
  painter.DrawElementLabel(NoteLabelArgs(kind, id, roles), 1);
  for (const _TEXTLABEL& l : painter.GetTextPainter()->Labels())
    if (painter.GetTextPainter()->GetText(l.nTextPos) == u"Hi") return l.dAngle;
  return 12345;
}
}  // namespace

TEST(PaintLabels, AnnotationAnglesFollowTheArcOnArcLayersOnly) {
  HxConfSetTarget(u"@None");
  ElementScene arcs;
  const int arc = arcs.build.Arc({_FPOINT(60, 10, 0), _FPOINT(60, 40, 0)});  // running up the map
  EXPECT_NEAR(KeptAngle(arcs, KIND_ARC, arc, -9998), 90, 1e-9);
  ElementScene pnts;
  const int pnt = pnts.build.Pnt(50, 50);
  EXPECT_NEAR(KeptAngle(pnts, KIND_PNT, pnt, -9998), -9998, 1e-9);
}

TEST(PaintLabels, PolygonLabelsAtAGivenPosition) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const int ring = s.build.Arc(SquareRing(20, 20, 40));
  const int pol = s.build.Pol({ring});
  s.layer.GetLayerDisp(KIND_POL, 0)->LDAttrib[7] = 1;  // the polygon's ID
  s.layer.GetLayerDisp(KIND_POL, 0)->Font.lfHeight = -14;
  KvtPaint painter;
  s.Attach(painter);
  painter.Session().SetChukiAlign(1);
  KvtLayer* other = NewPlaneLayer(u"Other");
  s.data.project.AddLayer(other);
  painter.BeginLayer(other);
  const LayerFeatureSource source(&s.layer);
  FeatureCursor polygons = source.Features(KIND_POL, FeatureBoxEverywhere(), kFeatureLabelText);
  const FeatureView* f = polygons.Next();
  ASSERT_TRUE(f && f->id == pol);
  EXPECT_EQ(painter.DrawPolygonLabel(&s.layer, *f, _FPOINT(30, 40, 0)), 1);
  EXPECT_EQ(painter.GetLayer(), other);  // the painter's layer is left as it was
  ASSERT_EQ(ElementScene::KeptTexts(painter), std::vector<std::u16string>{u"1"});
  const _TEXTLABEL& l = painter.GetTextPainter()->Labels()[0];
  EXPECT_EQ(l.ptAnchor.x, 30);
  EXPECT_EQ(l.ptAnchor.y, 40);
  EXPECT_EQ(painter.DrawPolygonLabel(&s.layer, FeatureView{}, _FPOINT(30, 40, 0)), 0);  // no polygon
}

TEST(PaintLabels, AnnotationTextsAreCutAndWrongSizedRecordsIgnored) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const int pnt = s.build.Pnt(50, 50);
  const int text = s.AddField(KIND_PNT, kFtString, u"Name");
  const int attrib = s.AddField(KIND_PNT, kFtTextAttrib, u"Note");
  const int font = s.AddField(KIND_PNT, kFtFontFace, u"Font");
  s.Table(KIND_PNT)->GetField(text)->CharSize = 8000;
  const std::u16string longText(5000, u'x');
  s.Table(KIND_PNT)->SetText(text, pnt, longText.c_str());
  const KvtTextAttribRecord rec = NoteRecord(text, 0);
  s.Table(KIND_PNT)->SetRawValue(attrib, pnt, &rec);
  // A font value whose size word is wrong: not a font record, the layer's font stays.
  KvtFontFaceRecord bad{};
  bad.Size = 12;
  bad.Mark = 1;  // would hide the label if it were read
  s.Table(KIND_PNT)->SetRawValue(font, pnt, &bad);
  KvtPaint painter;
  s.Attach(painter);
  painter.Session().SetChukiAlign(1);
  _FIELDROLES roles;
  painter.GetFieldRoles(&s.layer, KIND_PNT, roles, nullptr, 0, 0);
  PaintLabelArgs a = NoteLabelArgs(KIND_PNT, pnt, roles);
  a.showId = 1;
  EXPECT_EQ(painter.DrawElementLabel(a, 1), 1);
  const std::vector<std::u16string> kept = ElementScene::KeptTexts(painter);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], u"1");                // the main label, drawn with the layer's font
  EXPECT_EQ(kept[1].size(), 3968u);        // the annotation, cut
}
