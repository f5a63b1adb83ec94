// The export painter's element labels: font units, sizes and pitch, the
// layer's reference scale, angles with the view's rotation, and the
// annotation and note texts of an element with their colours and masks.
#include <gtest/gtest.h>

#include <memory>
#include <climits>
#include <cmath>
#include <numbers>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "db/KvtNoteDef.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "project/LayerFeatureSource.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"

namespace {

// A painter over the map box (0, 0)-(1000, 500) on a 100 x 50 mm page at 72 dpi.
struct Painter {
  RecordingDev dev;
  KvtAuxPaint paint;
  explicit Painter(int kind = 0, double scale = 10000, double rotationDeg = 0) : dev(kind) {
    paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), _FRECT(0, 0, 100, 50),
                       rotationDeg * std::numbers::pi / 180, 72, scale);
  }
  int Text(const AuxLabelText& t, int sizeFix = 1, int rotSwitch = 0) {
    return paint.DrawLabelText(u"Ab", nullptr, t, sizeFix, rotSwitch, _FPOINT(500, 250), 0);
  }
};

KvtTextSizeRecord SizeRecord(double h, double w, double spacing) {
  KvtTextSizeRecord s{};
  s.Size = kTextSizeSize;
  s.H = h, s.W = w, s.P = spacing;
  return s;
}

}  // namespace

TEST(KvtAuxPaintLabels, FontUnitsSizesAndScale) {
  const KvtTextSizeRecord three = SizeRecord(3, 0, 0.5);
  const struct {
    const char* name;
    int logPointAdj;
    LONG height;
    const KvtTextSizeRecord* size;
    int sizeFix;
    double layerScale, scale;
    double wantHeight, wantPitch;
  } cases[] = {
      // -12 in points at 72 dpi stays 12 units (12 / 72 inch); in pixels it becomes 9.
      {"points", 1, -12, nullptr, 1, 0, 10000, 12 * 25.4 / 72, 12 * 25.4 / 72},
      {"pixels", 0, -12, nullptr, 1, 0, 10000, 9 * 25.4 / 72, 9 * 25.4 / 72},
      {"size value", 0, -12, &three, 1, 0, 10000, 3, 3.5},
      {"size kept", 0, -12, &three, 1, 2500, 5000, 3, 3.5},
      {"halved at twice the reference scale", 0, -12, &three, 0, 2500, 5000, 1.5, 1.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painter p(0, c.scale);
    p.paint.SetLabelSwitches(c.logPointAdj, 0);
    p.paint.SetLayerScale(c.layerScale);
    LOGFONTW lf{};
    lf.lfHeight = c.height;
    AuxLabelText t;
    t.lf = &lf;
    t.size = c.size;
    ASSERT_EQ(p.Text(t, c.sizeFix), 1);
    ASSERT_EQ(p.dev.calls.size(), 1u);
    EXPECT_NEAR(p.dev.calls[0].height, c.wantHeight, 1e-9);
    EXPECT_NEAR(p.dev.calls[0].pitch, c.wantPitch, 1e-9);
    EXPECT_NEAR(p.dev.calls[0].pts[0].x, 50, 1e-9);  // the map point on the page
  }
}

TEST(KvtAuxPaintLabels, ZeroHeightAndEmptyTextDrawNothing) {
  Painter p;
  LOGFONTW lf{};
  AuxLabelText t;
  t.lf = &lf;
  EXPECT_EQ(p.Text(t), 0);
  lf.lfHeight = -12;
  EXPECT_EQ(p.paint.DrawLabelText(u"", nullptr, t, 1, 0, _FPOINT(500, 250), 0), 0);
  EXPECT_TRUE(p.dev.calls.empty());
}

// A view turned by 30 degrees at attach time, or turned later by RotateBy,
// which changes the degrees texts take and leaves the map's transform.
TEST(KvtAuxPaintLabels, AnglesWithTheViewRotation) {
  const struct {
    int kind, rotSwitch;
    double want;
    bool later;
  } cases[] = {{0, 0, 40, false}, {0, 1, 10, false}, {202, 0, 10, false}, {202, 1, 40, false}, {0, 0, 40, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " switch " << c.rotSwitch << " later " << c.later);
    Painter p(c.kind, 10000, c.later ? 0 : 30);
    if (c.later) {
      _FPOINT before, after;
      p.paint.MapToDevice(_FPOINT(600, 300), before);
      p.paint.RotateBy(-30 * std::numbers::pi / 180);
      p.paint.MapToDevice(_FPOINT(600, 300), after);
      EXPECT_DOUBLE_EQ(after.x, before.x);
      EXPECT_DOUBLE_EQ(after.y, before.y);
    }
    p.dev.SetScaleFlag(0, 1.0);
    p.paint.SetLabelSwitches(0, 1);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    AuxLabelText t;
    t.lf = &lf;
    t.angle = 10;
    ASSERT_EQ(p.Text(t, 1, c.rotSwitch), 1);
    EXPECT_NEAR(p.dev.calls[0].escapement, c.want, 1e-9);
  }
}

// The map-to-device transform turns by the view's angle plus the rotation,
// except on a device of kind 202 without its size flag, which turns by the
// rotation alone, negated: both through a bare device and through a project.
TEST(KvtAuxPaintView, ADeviceOfKind202WithoutItsSizeFlagTurnsByTheRotationAlone) {
  const double deg = std::numbers::pi / 180;
  const struct {
    int kind, sizeFlag;
    double viewDeg, rotationDeg, turnDeg;
  } cases[] = {{0, 1, 30, 0, 30}, {0, 0, 30, 10, 40}, {202, 1, 30, 10, 40}, {202, 0, 30, 0, 0}, {202, 0, 30, 10, -10}};
  KvtMgr project(1);
  project.AddLayer(TestPlaneLayer(u"Base").release());
  const _FRECT page(0, 0, 100, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.sizeFlag << " rotation " << c.rotationDeg);
    HxRotRect view(50, 50, 100, 100);
    view.angle = c.viewDeg * deg;
    HxRotRect expected = view;
    expected.angle = c.turnDeg * deg;
    RecordingDev plain(0), dev(c.kind), plainToo(0);
    dev.SetScaleFlag(c.sizeFlag, 1.0);
    KvtAuxPaint reference, bare, referenceAttached, attached;
    reference.AttachDevice(&plain, expected, page, 0, 72, 10000);
    bare.AttachDevice(&dev, view, page, c.rotationDeg * deg, 72, 10000);
    // Through a project the transform is set up when the paint starts.
    std::vector<_KvtPaintDrawOrder> nothing(1);
    nothing[0].Skip = 1;
    ASSERT_TRUE(referenceAttached.Attach(&plainToo, &project, &expected, &page, &page, 0.0, 72, 10000, 0.0));
    referenceAttached.SetDrawOrder(nothing);
    ASSERT_EQ(referenceAttached.Paint(), 1);
    ASSERT_TRUE(attached.Attach(&dev, &project, &view, &page, &page, c.rotationDeg * deg, 72, 10000, 0.0));
    attached.SetDrawOrder(nothing);
    ASSERT_EQ(attached.Paint(), 1);
    for (const _FPOINT& p : {_FPOINT(80, 60, 0), _FPOINT(10, 95, 0)}) {
      _FPOINT want, got, wantThrough, through;
      reference.MapToDevice(p, want);
      bare.MapToDevice(p, got);
      referenceAttached.MapToDevice(p, wantThrough);
      attached.MapToDevice(p, through);
      EXPECT_NEAR(got.x, want.x, 1e-9);
      EXPECT_NEAR(got.y, want.y, 1e-9);
      EXPECT_NEAR(through.x, wantThrough.x, 1e-9);
      EXPECT_NEAR(through.y, wantThrough.y, 1e-9);
    }
  }
}

// A layer in degrees is turned in metres at the view's centre (its metres
// per degree measured over the view's width and height, as the map picture
// takes them): with the map turned a quarter, a degree east and a degree
// north keep the proportion of their lengths in metres (squared through the
// turn and back), where a turn in plain degrees keeps them equal; unturned,
// both map alike.
TEST(KvtAuxPaintView, ADegreeLayerTurnsInMetresAtTheViewCentre) {
  const double quarter = std::numbers::pi / 2;
  const _FPOINT centre(11, 60, 0);
  auto degrees = std::make_unique<KvtLayer>();
  degrees->SetTitle(u"Degrees");
  degrees->SetCoordType(2);
  degrees->SetBounds(_FRECT(10, 59, 12, 61));
  degrees->SetScaleDenomi(25000);
  double fx = 0, fy = 0;
  ASSERT_TRUE(degrees->DegLengthToMeters(2.0, &fx, nullptr, &centre));  // the view is 2 degrees a side
  ASSERT_TRUE(degrees->DegLengthToMeters(2.0, nullptr, &fy, &centre));
  const double metres = (fx / fy) * (fx / fy);
  const struct {
    bool inDegrees;
    double turn, ratio;  // |a degree east| / |a degree north| on the page
  } cases[] = {{true, 0, 1}, {true, quarter, metres}, {false, quarter, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.inDegrees ? "degrees" : "plane") << " turn " << c.turn);
    KvtMgr project(1);
    if (c.inDegrees) {
      auto layer = std::make_unique<KvtLayer>();
      layer->SetTitle(u"Degrees");
      layer->SetCoordType(2);
      layer->SetBounds(_FRECT(10, 59, 12, 61));
      layer->SetScaleDenomi(25000);
      project.AddLayer(layer.release());
    } else {
      auto layer = TestPlaneLayer(u"Plane");
      layer->SetBounds(_FRECT(10, 59, 12, 61));
      project.AddLayer(layer.release());
    }
    project.SetBaseLayer(0, 1);
    RecordingDev dev;
    const HxRotRect view(centre.x, centre.y, 2, 2);
    const _FRECT page(0, 0, 100, 100);
    KvtAuxPaint paint;
    std::vector<_KvtPaintDrawOrder> nothing(1);
    nothing[0].Skip = 1;
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, c.turn, 72, 25000, 0.0));
    paint.SetDrawOrder(nothing);
    ASSERT_EQ(paint.Paint(), 1);
    _FPOINT o, e, n;
    paint.MapToDevice(centre, o);
    paint.MapToDevice(_FPOINT(centre.x + 0.1, centre.y, 0), e);
    paint.MapToDevice(_FPOINT(centre.x, centre.y + 0.1, 0), n);
    EXPECT_NEAR(o.x, 50, 1e-6);
    EXPECT_NEAR(o.y, 50, 1e-6);
    EXPECT_NEAR(std::hypot(e.x - o.x, e.y - o.y) / std::hypot(n.x - o.x, n.y - o.y), c.ratio, 1e-6);
  }
}

namespace {
// A point layer whose one point has a name, a TextAttrib value showing
// the name and a note field whose text is the name, shown while "Show" is set.
struct LabelledPoint {
  std::unique_ptr<KvtLayer> layer = TestPlaneLayer(u"Points");
  LayerFeatureSource source{layer.get()};
  int pnt = 0, name = -1, attrib = -1, note = -1, show = -1;
  _FIELDROLES roles;
  LabelledPoint() {
    LayerBuilder build(*layer);
    pnt = build.Pnt(50, 50);
    KvtDb* db = layer->GetDb(KIND_PNT);
    db->AddFieldNamed(kFtString, u"Name", 0, 16);
    name = db->GetFieldCount() - 1;
    db->AddFieldNamed(kFtTextAttrib, u"Note", 0, 16);
    attrib = db->GetFieldCount() - 1;
    db->AddFieldNamed(kFtInteger, u"Show", 0, 16);
    show = db->GetFieldCount() - 1;
    db->AddFieldNamed(kFtTextAttribB, u"Remark", 0, 16);
    note = db->GetFieldCount() - 1;
    db->SetText(name, pnt, u"Hill");
    KvtTextAttribRecord rec{};
    rec.Size = kTextAttribSize;
    rec.FieldIndex = name;
    rec.Font.Size = kFontFaceSize;
    rec.Font.Font.lfHeight = -10;
    rec.Color = 0x0000FF;
    rec.Mask = 1;
    db->SetRawValue(attrib, pnt, &rec);
    KvtNoteDef def;
    def.m_nFieldIndex[KvtNoteDef::kRoleText] = name;
    def.m_nFieldIndex[KvtNoteDef::kRoleDisplay] = show;
    db->GetField(note)->SetNoteDef(&def);
    roles.nTextAttrib = 1, roles.iTextAttrib[0] = attrib;
    roles.nTextAttribB = 1, roles.iTextAttribB[0] = note;
  }
  AuxLabelArgs Args() const {
    AuxLabelArgs a;
    a.source = &source, a.id = pnt, a.pt = _FPOINT(50, 50), a.showId = 1;
    a.db = layer->GetDb(KIND_PNT), a.roles = &roles, a.sizeFix = 1;
    a.lfLayer.lfHeight = -12;
    return a;
  }
};
}  // namespace

TEST(KvtAuxPaintLabels, ElementLabelAnnotationAndNote) {
  const struct {
    int show, bg;  // show -1: the note has no display-condition field
    size_t texts;
  } cases[] = {{0, 0, 2}, {1, 0, 3}, {1, 1, 3}, {-1, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "show " << c.show << " bg " << c.bg);
    LabelledPoint lp;
    lp.layer->GetDb(KIND_PNT)->SetInt(lp.show, lp.pnt, c.show < 0 ? 0 : c.show);
    if (c.show < 0) {
      KvtNoteDef def = *lp.layer->GetDb(KIND_PNT)->GetField(lp.note)->GetNoteDef();
      def.m_nFieldIndex[KvtNoteDef::kRoleDisplay] = KvtNoteDef::kUnused;
      lp.layer->GetDb(KIND_PNT)->GetField(lp.note)->SetNoteDef(&def);
    }
    Painter p;
    p.dev.SetTextColor(0x112233, nullptr);
    p.dev.SetBkMode(1);
    AuxLabelArgs a = lp.Args();
    a.bgColour = c.bg;
    p.paint.DrawElementLabels(a, 1);
    ASSERT_EQ(p.dev.calls.size(), c.texts);
    EXPECT_EQ(p.dev.calls[0].text, u"1");  // the element's ID
    EXPECT_EQ(p.dev.calls[0].color, c.bg ? 0xFFFFFFu : 0x112233u);
    if (c.bg) EXPECT_EQ(p.dev.calls[0].cmyk, 0);
    EXPECT_EQ(p.dev.calls[1].text, u"Hill");   // the annotation keeps its own colour and mask
    EXPECT_EQ(p.dev.calls[1].color, 0x0000FFu);
    EXPECT_EQ(p.dev.calls[1].bkMode, 2);
    if (c.texts > 2) {
      EXPECT_EQ(p.dev.calls[2].text, u"Hill");  // the note: the mode in force, the device's colour
      EXPECT_EQ(p.dev.calls[2].bkMode, 1);
      EXPECT_EQ(p.dev.calls[2].color, c.bg ? 0xFFFFFFu : 0x112233u);
    }
    EXPECT_EQ(p.dev.GetBkMode(), 1);  // the mode in force is put back
  }
}

TEST(KvtAuxPaintLabels, HiddenAnnotationFontEndsTheElementsTexts) {
  LabelledPoint lp;
  lp.layer->GetDb(KIND_PNT)->SetInt(lp.show, lp.pnt, 1);
  KvtDb* db = lp.layer->GetDb(KIND_PNT);
  KvtTextAttribRecord rec = ValueRecordAt<KvtTextAttribRecord>(db->GetRawValue(lp.attrib, lp.pnt, 1, nullptr));
  rec.Font.Mark = 1;
  db->SetRawValue(lp.attrib, lp.pnt, &rec);
  Painter p;
  p.paint.DrawElementLabels(lp.Args(), 1);
  ASSERT_EQ(p.dev.calls.size(), 1u);  // the ID only: neither the annotation nor the note
  EXPECT_EQ(p.dev.calls[0].text, u"1");
}

TEST(KvtAuxPaintLabels, NoteWithoutATextFieldIsIgnored) {
  LabelledPoint lp;
  KvtDb* db = lp.layer->GetDb(KIND_PNT);
  db->SetInt(lp.show, lp.pnt, 1);
  KvtNoteDef def;
  def.m_nFieldIndex[KvtNoteDef::kRoleText] = KvtNoteDef::kUnused;
  db->GetField(lp.note)->SetNoteDef(&def);
  Painter p;
  AuxLabelArgs a = lp.Args();
  a.showId = 0;
  p.paint.DrawElementLabels(a, 1);
  ASSERT_EQ(p.dev.calls.size(), 1u);
  EXPECT_EQ(p.dev.calls[0].text, u"Hill");
}

namespace {
// Labels of the kind show the element's ID in a 12-unit font of fixed size,
// more set by `more`; no shapes, arcs or node marks are drawn.
template <class More>
void IdLabelsOnly(KvtLayer& layer, int kind, More more) {
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp* d = layer.GetLayerDisp(kind, bk);
    d->LDShape[0] = 0;
    d->LDAttrib[7] = 1;
    d->Font.lfHeight = -12;
    d->SizeFix = 1;
    more(*d);
    layer.GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
    LayerDisp* nodes = layer.GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
  }
}

// The texts of a paint of the project onto a 100 x 100 mm page, one map unit a millimetre.
std::vector<RecordedCall> PaintedTexts(KvtMgr& project) {
  RecordingDev dev;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);  // 1 map unit = 1 mm
  KvtAuxPaint paint;
  EXPECT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  EXPECT_EQ(paint.Paint(), 1);
  std::vector<RecordedCall> texts;
  for (const RecordedCall& c : dev.calls)
    if (c.op == "text") texts.push_back(c);
  return texts;
}

// Three points of a plane layer, two inside the view, their IDs as labels
// in a display mode that shows point labels.
struct PointProject {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  explicit PointProject(int labelSwitch) {
    auto owned = TestPlaneLayer(u"Spots");
    layer = owned.get();
    LayerBuilder build(*layer);
    build.Pnt(20, 30);
    build.Pnt(70, 60);
    build.Pnt(500, 500);  // outside the view
    IdLabelsOnly(*layer, KIND_PNT, [](LayerDisp& d) { d.FontColor = 0x00AA00; });
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Labels", [&](_DISPFLAGS& f) { f.PntAttrib = static_cast<uint8_t>(labelSwitch); });
  }
};
}  // namespace

TEST(KvtAuxPaintLabels, PointLabelPassLabelsThePointsInView) {
  HxConfSetTarget(u"@None");
  for (int on : {0, 1}) {
    SCOPED_TRACE(on ? "labels on" : "labels off");
    PointProject p(on);
    const std::vector<RecordedCall> texts = PaintedTexts(p.project);
    if (!on) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"1");
    EXPECT_NEAR(texts[0].pts[0].x, 20, 1e-9);
    EXPECT_NEAR(texts[0].pts[0].y, 30, 1e-9);
    EXPECT_EQ(texts[0].color, 0x00AA00u);  // the layer's label colour
    EXPECT_EQ(texts[1].text, u"2");
  }
}

namespace {
// A square polygon 10..90 with a hole 30..70 (a child polygon of its own)
// and a third polygon naming an arc that is gone; IDs as labels.
struct HoleProject {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  int outer = 0, inner = 0, broken = 0;
  explicit HoleProject(int storedLabel) {
    auto owned = TestPlaneLayer(u"Areas");
    layer = owned.get();
    LayerBuilder build(*layer);
    outer = build.Pol({build.Arc(SquareRing(10, 10, 80))});
    inner = build.Pol({build.Arc(SquareRing(30, 30, 40))}, outer);
    const int gone = build.Arc(SquareRing(92, 92, 5));
    broken = build.Pol({gone});
    build.Delete(KIND_ARC, gone);
    if (storedLabel) layer->GetPol(outer, 1)->CP = _FPOINT(15, 85, 1);
    IdLabelsOnly(*layer, KIND_POL, [&](LayerDisp& d) { d.LDAttrib[4] = static_cast<BYTE>(storedLabel); });
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Labels", [](_DISPFLAGS& f) { f.PolAttrib = 1; });
    project.ClearModified();
    layer->ClearModified();
  }
};

bool InSquare(const _FPOINT& p, double x, double y, double s) {
  return p.x > x && p.x < x + s && p.y > y && p.y < y + s;
}
}  // namespace

TEST(KvtAuxPaintLabels, PolygonLabelsKeepOutOfHolesAndPassOverBrokenPolygons) {
  HxConfSetTarget(u"@None");
  HoleProject p(0);
  const int pols = p.layer->GetTableCount(KIND_POL);
  const std::vector<RecordedCall> texts = PaintedTexts(p.project);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"1");  // the parent first, then its child
  EXPECT_TRUE(InSquare(texts[0].pts[0], 10, 10, 80));
  EXPECT_FALSE(InSquare(texts[0].pts[0], 30, 30, 40)) << texts[0].pts[0].x << " " << texts[0].pts[0].y;
  EXPECT_EQ(texts[1].text, u"2");
  EXPECT_TRUE(InSquare(texts[1].pts[0], 30, 30, 40));
  EXPECT_EQ(p.layer->GetTableCount(KIND_POL), pols);
  ASSERT_NE(p.layer->GetPol(p.broken, 1), nullptr);
  EXPECT_EQ(p.layer->GetPol(p.broken, 1)->Status, 1) << "not deleted";
  EXPECT_FALSE(p.layer->IsModified());
  EXPECT_FALSE(p.project.IsModified());
}

// [SystemEnvMgr] MaxPolChildFill bounds the holes a label keeps out of: a
// polygon with more children is labelled as its outer ring alone.
TEST(KvtAuxPaintLabels, PolygonsWithMoreChildrenThanTheSettingAreLabelledWithoutHoles) {
  HxTestDir dir;
  dir.Write("s.ini", "[SystemEnvMgr]\nMaxPolChildFill=0\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  HoleProject p(0);
  const std::vector<RecordedCall> texts = PaintedTexts(p.project);
  HxConfSetTarget(u"@None");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"1");
  EXPECT_TRUE(InSquare(texts[0].pts[0], 30, 30, 40)) << texts[0].pts[0].x << " " << texts[0].pts[0].y;
}

TEST(KvtAuxPaintLabels, StoredLabelPointIsUsedWhenAsked) {
  HxConfSetTarget(u"@None");
  HoleProject p(1);
  const std::vector<RecordedCall> texts = PaintedTexts(p.project);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"1");
  EXPECT_NEAR(texts[0].pts[0].x, 15, 1e-9);
  EXPECT_NEAR(texts[0].pts[0].y, 85, 1e-9);
}

TEST(KvtAuxPaintLabels, ArcLabelSitsOnTheVisibleSegmentNearestTheMiddle) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  auto owned = TestPlaneLayer(u"Roads");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  // Four vertices, only the first segment inside the view (0..100).
  build.Arc({{10, 50}, {150, 50}, {200, 50}, {300, 50}});
  IdLabelsOnly(*layer, KIND_ARC, [](LayerDisp&) {});
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Labels", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcAttrib = 1; });
  const std::vector<RecordedCall> texts = PaintedTexts(project);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, u"1");
  EXPECT_NEAR(texts[0].pts[0].x, 55, 1e-9);
  EXPECT_NEAR(texts[0].pts[0].y, 50, 1e-9);
}

TEST(KvtAuxPaintLabels, ArcVertexCoordinatesOnTheirBaselines) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  auto owned = TestPlaneLayer(u"Roads");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  build.Arc({{10, 50}, {40, 60}, {150, 50}});  // the last vertex outside the view
  IdLabelsOnly(*layer, KIND_ARC, [](LayerDisp& d) { d.LDAttrib[7] = 0, d.LDAttrib[0] = 1; });
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Labels", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcAttrib = 1; });
  const std::vector<RecordedCall> texts = PaintedTexts(project);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0].pts[0].x, 10, 1e-9);
  EXPECT_NEAR(texts[1].pts[0].x, 40, 1e-9);
  EXPECT_NEAR(texts[1].pts[0].y, 60, 1e-9);
  EXPECT_EQ(texts[1].align, 24);
  EXPECT_NE(texts[1].text.find(u"40"), std::u16string::npos);
}

// With coordinates and heights both on, a vertex gets one string: its
// coordinate text, a blank and its height text.
TEST(KvtAuxPaintLabels, ArcVertexCoordinatesAndHeightsInOneString) {
  HxConfSetTarget(u"@None");
  auto vertexTexts = [](int coords, int heights) {
    KvtMgr project(1);
    auto owned = TestPlaneLayer(u"Roads");
    LayerBuilder build(*owned);
    build.Arc({{10, 50, 7.5}, {40, 60, 12.25}});
    IdLabelsOnly(*owned, KIND_ARC, [&](LayerDisp& d) {
      d.LDAttrib[7] = 0, d.LDAttrib[0] = static_cast<BYTE>(coords), d.LDAttrib[1] = static_cast<BYTE>(heights);
    });
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Labels", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcAttrib = 1; });
    std::vector<std::u16string> out;
    for (const RecordedCall& t : PaintedTexts(project)) out.push_back(t.text);
    return out;
  };
  const std::vector<std::u16string> coords = vertexTexts(1, 0), heights = vertexTexts(0, 1), both = vertexTexts(1, 1);
  ASSERT_EQ(coords.size(), 2u);
  ASSERT_EQ(heights.size(), 2u);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(heights[1].find(u"12.25"), std::u16string::npos);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(both[i], coords[i] + u" " + heights[i]);
}

TEST(KvtAuxPaintLabels, UnionMembersAreLabelledNodesWithoutTheirIds) {
  HxConfSetTarget(u"@None");
  const struct {
    int kind, unions;
    size_t texts;
  } cases[] = {{KIND_PNT, 1, 2}, {KIND_NODE, 1, 0}, {KIND_NODE, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.kind == KIND_PNT ? "points" : "nodes") << " unions " << c.unions);
    KvtMgr project(1);
    auto owned = TestPlaneLayer(u"Members");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    if (c.kind == KIND_PNT) build.Pnt(20, 30), build.Pnt(70, 60);
    else build.Arc({{20, 30}, {70, 60}});  // two terminal nodes
    build.Union(c.kind, {1, 2});
    IdLabelsOnly(*layer, c.kind, [](LayerDisp& d) { d.LDAttrib[6] = 1; });
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Unions", [](_DISPFLAGS& f) { f.PntAttrib = f.NodeAttrib = 1; });
    project.GetDispMode()->GetModeRecord()->Union = static_cast<uint8_t>(c.unions);
    const std::vector<RecordedCall> texts = PaintedTexts(project);
    ASSERT_EQ(texts.size(), c.texts);  // a union's nodes show no ID, coordinates or z
    if (!c.texts) continue;
    EXPECT_EQ(texts[0].text, u"1");
    EXPECT_EQ(texts[1].text, u"2");
  }
}

// Arcs of one union with union labels on are labelled after the other arcs,
// each at its own place; only the picked member (the pilot) shows the value
// fields, and none does when the pilot was not drawn (it lies outside the view).
TEST(KvtAuxPaintLabels, ArcUnionMembersAfterTheOtherArcs) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int pilot;
    double thirdY;
    std::vector<std::u16string> texts;
  } cases[] = {{"the pilot drawn", 1, 80, {u"2", u"b", u"1", u"a", u"3"}},
               {"the pilot outside the view", 3, 180, {u"2", u"b", u"1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project(1);
    auto owned = TestPlaneLayer(u"Streams");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    build.Arc({{10, 20}, {90, 20}});
    build.Arc({{10, 50}, {90, 50}});
    build.Arc({{10, c.thirdY}, {90, c.thirdY}});
    KvtDb* table = layer->GetDb(KIND_ARC);
    ASSERT_TRUE(table->AddFieldNamed(kFtString, u"Name", 0, 16));
    const int name = table->GetFieldCount() - 1;
    table->GetField(name)->DispKeyF = table->GetField(name)->DispKeyB = 1;
    const char16_t* names[] = {u"a", u"b", u"c"};
    for (int id : {1, 2, 3}) table->SetText(name, id, names[id - 1]);
    const int u = build.Union(KIND_ARC, {1, 3});
    ASSERT_TRUE(layer->SetUnionPilot(KIND_ARC, u, c.pilot, 0));  // by element ID
    IdLabelsOnly(*layer, KIND_ARC, [](LayerDisp& d) { d.LDAttrib[6] = 1; });
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Unions", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcAttrib = 1; });
    project.GetDispMode()->GetModeRecord()->Union = 1;
    std::vector<std::u16string> texts;
    for (const RecordedCall& t : PaintedTexts(project)) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts);
  }
}

// Two squares labelled with their IDs and "Name" values, their brush by the
// "Kind" key (1: a brush of pattern kind 8, which fills nothing), the first
// and the third in a union whose pilot is `pilot`; codes 301 and 321 drawn
// unless others are given.
std::vector<RecordedCall> SquaresPainted(int pilot, bool unions, size_t* fills,
                                         const std::vector<uint16_t>& codes = {1301, 1321}) {
  KvtMgr project(1);
  auto owned = TestPlaneLayer(u"Plots");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  for (double x : {5.0, 40.0, 75.0}) build.Pol({build.Arc(SquareRing(x, 40, 20))});
  KvtDb* table = layer->GetDb(KIND_POL);
  EXPECT_TRUE(table->AddFieldNamed(kFtInteger, u"Kind", 0, 16));
  table->GetField(0)->RenderMainKey = 1;
  EXPECT_TRUE(table->AddFieldNamed(kFtString, u"Name", 0, 16));
  table->GetField(1)->DispKeyF = table->GetField(1)->DispKeyB = 1;
  const char16_t* names[] = {u"a", u"b", u"c"};
  for (int row = 1; row <= 3; ++row) table->SetInt(0, row, 1), table->SetText(1, row, names[row - 1]);
  auto* rp = new RenderParams;
  rp->SetTitle(u"Plot styles");
  _POLBRUSH none;
  none.Range0 = none.Range1 = 1, none.Pattern = kPatternHollow;
  rp->AddPolBrushes(&none, 1, 0);
  project.AddRenderParams(rp);
  layer->SetRenderName(KIND_POL, u"Plot styles");
  if (unions) EXPECT_TRUE(layer->SetUnionPilot(KIND_POL, build.Union(KIND_POL, {1, 3}), pilot, 0));
  IdLabelsOnly(*layer, KIND_POL, [](LayerDisp& d) { d.LDShape[0] = 1, d.LDAttrib[6] = 1; });
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Plots", [](_DISPFLAGS& f) { f.PolFill = f.PolAttrib = 1; });
  project.GetDispMode()->GetModeRecord()->Union = 1;
  RecordingDev dev;
  PaintCodesOnTestPage(project, dev, codes);
  std::vector<RecordedCall> texts;
  *fills = 0;
  for (const RecordedCall& c : dev.calls) {
    if (c.op == "text") texts.push_back(c);
    if (c.op == "fill") ++*fills;
  }
  return texts;
}

// A brush of pattern kind 8 fills nothing and its polygons are labelled all
// the same; polygons of one union are labelled after the others at their own
// places, only the picked one (the pilot) with the value fields.
TEST(KvtAuxPaintLabels, PolygonUnionsAndBrushesThatFillNothing) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    bool unions;
    int pilot;
    std::vector<std::u16string> texts;
  } cases[] = {{"no union", false, 0, {u"3", u"c", u"2", u"b", u"1", u"a"}},
               // Members in the order met: the level is walked from its last polygon.
               {"a union piloted by its last member", true, 3, {u"2", u"b", u"3", u"c", u"1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t fills = 0;
    std::vector<std::u16string> got;
    std::vector<RecordedCall> texts = SquaresPainted(c.pilot, c.unions, &fills);
    for (const RecordedCall& t : texts) got.push_back(t.text);
    EXPECT_EQ(fills, 0u);
    EXPECT_EQ(got, c.texts);
  }
  // A fill pass after a label pass of the same paint draws no labels.
  size_t fills = 0;
  EXPECT_EQ(SquaresPainted(0, false, &fills, {1321, 1301}).size(), 6u);
}

TEST(KvtAuxPaintLabels, LabelledSvgIsWellFormed) {
  HxConfSetTarget(u"@None");
  PointProject p(1);
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);
  dev.SetPageSize(1, 100, 100);
  dev.BeginDocument(&page, &page, &p.project);
  {
    KvtAuxPaint paint;
    ASSERT_TRUE(paint.Attach(&dev, &p.project, &view, &page, &page, 0.0, 72, 25000, 0.0));
    ASSERT_EQ(paint.Paint(), 1);
  }
  dev.SetClipRect(nullptr, 0);
  dev.EndDocument();
  const std::string svg(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
  size_t texts = 0;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) ++texts;
  EXPECT_EQ(texts, 2u);
  EXPECT_NE(svg.find("data-kind=\"point\""), std::string::npos);
  HxTestDir dir;
  dir.Write("labels.svg", svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/xmllint"));
  EXPECT_EQ(svgtest::XmlLint(dir.Path("labels.svg"), dir.Path("lint.log")), 0) << dir.Read("lint.log");
}

TEST(KvtAuxPaintLabels, SizesAndAnglesOutOfMeasureFromDataAreSafe) {
  const KvtTextSizeRecord nanSize = SizeRecord(std::nan(""), 0, 0);
  LOGFONTW huge{};
  huge.lfHeight = INT32_MIN, huge.lfWidth = INT32_MAX;
  {
    Painter p;
    AuxLabelText t;
    t.lf = &huge;
    ASSERT_EQ(p.Text(t), 1);  // kept inside the int range, drawn
    EXPECT_GT(p.dev.calls[0].height, 0);
  }
  {
    Painter p;
    LOGFONTW lf{};
    lf.lfHeight = -12;
    AuxLabelText t;
    t.lf = &lf;
    t.size = &nanSize;
    EXPECT_EQ(p.Text(t), 0);
    t.size = nullptr;
    t.angle = std::nan("");
    ASSERT_EQ(p.Text(t), 1);
    EXPECT_EQ(p.dev.calls[0].escapement, 0);
  }
}
