// Arcs shared by layers (MultiArcId): the geometry set the painter keeps
// during a paint, and a paint of two layers whose arcs coincide, drawn and
// labelled once with the setting on and by each layer with it off.
#include <gtest/gtest.h>

#include <vector>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintSharedArcs.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {
constexpr COLORREF kSharedRed = 0x0000FF, kSharedBlue = 0xFF0000;

FeatureArc SharedArcOf(std::vector<_FPOINT>& points) {
  return FeatureArc{points.data(), static_cast<int>(points.size())};
}

FeatureArc StoredArc(const KvtLayer& layer, int id) {
  const _ARC& a = *layer.GetArc(id, 0);
  return FeatureArc{a.AP, a.nAP, &a.Box};
}

// The layer's arcs drawn in one colour, 1 mm wide: a render key field of
// value 7 on every arc and the layer's own style table with that key's pen.
void SharedArcStyles(KvtMgr& project, KvtLayer& layer, COLORREF colour) {
  KvtDb* table = layer.GetDb(KIND_ARC);
  ASSERT_TRUE(table->AddFieldNamed(kFtInteger, u"Kind", 0, 16));
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) table->SetInt(key, id, 7);
  auto* rp = new RenderParams;
  const std::u16string title = layer.GetTitle() + u" arcs";
  rp->SetTitle(title);
  const _ARCPEN pen = ScenePen(7, colour, 1.0f);
  rp->AddArcPens(&pen, 1, 0);
  project.AddRenderParams(rp);
  layer.SetRenderName(KIND_ARC, title);
}

// Two layers drawn in the order C, then B. C holds the arc S of three
// vertices and the arc T; B holds S reversed and T with its middle vertex
// moved by one unit. Every arc is labelled with its ID.
class SharedArcPaint : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    KvtLayer& b = *data.layers[1];
    KvtLayer& c = *data.layers[2];
    LayerBuilder(c).Arc({_FPOINT(10, 50, 0), _FPOINT(50, 50, 0), _FPOINT(90, 50, 0)});
    LayerBuilder(c).Arc({_FPOINT(10, 20, 0), _FPOINT(50, 20, 0), _FPOINT(90, 20, 0)});
    LayerBuilder(b).Arc({_FPOINT(90, 50, 0), _FPOINT(50, 50, 0), _FPOINT(10, 50, 0)});
    LayerBuilder(b).Arc({_FPOINT(10, 20, 0), _FPOINT(50, 21, 0), _FPOINT(90, 20, 0)});
    SharedArcStyles(data.project, c, kSharedRed);
    SharedArcStyles(data.project, b, kSharedBlue);
    for (KvtLayer* layer : {&b, &c})
      for (int bk = 0; bk < 2; ++bk) {
        LayerDisp* disp = layer->GetLayerDisp(KIND_ARC, bk);
        disp->LDAttrib[7] = 1;  // the arc ID is the label
        disp->Font.lfHeight = -12;
      }
    for (BYTE* block : {mode.Foreground, mode.Background}) block[kGroupArc] = block[kGroupArc + 3] = 1;
    mode.DrawOrder = OrderOf({101, 121});
    mode.ChukiAlign = 1;  // labels are kept, not drawn
    services.modes[&data.project] = mode;
  }
  // Paints the whole project; answers the IDs of the labels kept.
  std::vector<std::u16string> PaintAll(KvtPaint& painter) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    AttachUnitView(painter, picture, data.project);
    EXPECT_EQ(painter.Paint(1), 1);
    return ElementScene::KeptTexts(painter);
  }
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{3};
  PaintDispMode mode;
};
}  // namespace

TEST(PaintSharedArcs, TheHashAndTheComparisonTakeEitherDirection) {
  std::vector<_FPOINT> s = {_FPOINT(1, 2, 0), _FPOINT(3, 4, 0), _FPOINT(5, 6.5, 0)};
  std::vector<_FPOINT> reversed(s.rbegin(), s.rend());
  std::vector<_FPOINT> moved = s;
  moved[1].y += 1e-9;
  std::vector<_FPOINT> shorter(s.begin(), s.begin() + 2);
  std::vector<_FPOINT> negativeZero = {_FPOINT(-0.0, 2, 0), _FPOINT(3, 4, 0), _FPOINT(5, 6.5, 0)};
  std::vector<_FPOINT> otherZ = {_FPOINT(1, 2, 7), _FPOINT(3, 4, 7), _FPOINT(5, 6.5, 7)};
  const FeatureArc a = SharedArcOf(s);
  const struct {
    std::vector<_FPOINT>* points;
    bool same;
  } cases[] = {{&s, true}, {&reversed, true}, {&otherZ, true}, {&moved, false}, {&shorter, false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FeatureArc b = SharedArcOf(*cases[i].points);
    EXPECT_EQ(PaintSharedArcs::SameGeometry(a, b), cases[i].same) << i;
    EXPECT_EQ(PaintSharedArcs::SameGeometry(b, a), cases[i].same) << i;
    if (cases[i].same) EXPECT_EQ(PaintSharedArcs::GeometryHash(a), PaintSharedArcs::GeometryHash(b)) << i;
  }
  // -0 and 0 are the same coordinate.
  std::vector<_FPOINT> zero = {_FPOINT(0.0, 2, 0), _FPOINT(3, 4, 0), _FPOINT(5, 6.5, 0)};
  const FeatureArc z = SharedArcOf(zero), nz = SharedArcOf(negativeZero);
  EXPECT_TRUE(PaintSharedArcs::SameGeometry(z, nz));
  EXPECT_EQ(PaintSharedArcs::GeometryHash(z), PaintSharedArcs::GeometryHash(nz));
}

TEST(PaintSharedArcs, AnArcIsTakenOnlyByAnotherLayerAndForItsUse) {
  PaintProject data{2};
  KvtLayer& one = *data.layers[0];
  KvtLayer& two = *data.layers[1];
  const int s1 = LayerBuilder(one).Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
  const int s2 = LayerBuilder(two).Arc({_FPOINT(10, 10, 0), _FPOINT(10, 0, 0), _FPOINT(0, 0, 0)});
  const FeatureArc a1 = StoredArc(one, s1);
  const FeatureArc a2 = StoredArc(two, s2);
  // The set the session keeps, reading the remembered arcs through the session's layer sources.
  PaintSession session;
  PaintSharedArcs& set = session.SharedArcs();
  EXPECT_FALSE(set.IsTakenByOther(&two, a2, PaintSharedArcs::kDrawn));
  set.Remember(&one, s1, a1, PaintSharedArcs::kDrawn);
  set.Remember(&one, s1, a1, PaintSharedArcs::kDrawn);  // once per layer and arc
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_TRUE(set.IsTakenByOther(&two, a2, PaintSharedArcs::kDrawn));
  EXPECT_FALSE(set.IsTakenByOther(&one, a1, PaintSharedArcs::kDrawn));  // its own layer draws it again
  EXPECT_FALSE(set.IsTakenByOther(&two, a2, PaintSharedArcs::kLabelled));
  set.Remember(&one, s1, a1, PaintSharedArcs::kLabelled);
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_TRUE(set.IsTakenByOther(&two, a2, PaintSharedArcs::kLabelled));
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.IsTakenByOther(&two, a2, PaintSharedArcs::kDrawn));
}

TEST_F(SharedArcPaint, WithTheSettingOnASharedArcIsDrawnAndLabelledOnce) {
  KvtPaint painter;
  painter.m_bMultiArcId = 1;
  const std::vector<std::u16string> labels = PaintAll(painter);
  // C draws S and T; B only its moved copy of T.
  EXPECT_EQ(painter.Session().ArcSerial(), 3);
  EXPECT_EQ(picture.Pixel(30, 50), kSharedRed);
  EXPECT_EQ(picture.Pixel(70, 50), kSharedRed);
  EXPECT_EQ(picture.Pixel(50, 78), kSharedBlue);  // the near copy of T (map y 21, device row 79), drawn after it
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"1", u"2", u"2"}));
  // A second paint by the same painter starts with an empty memory.
  PaintAll(painter);
  EXPECT_EQ(painter.Session().ArcSerial(), 6);
  EXPECT_EQ(picture.Pixel(30, 50), kSharedRed);
  EXPECT_EQ(painter.Session().SharedArcs().Size(), 0u);  // and leaves none behind
}

TEST_F(SharedArcPaint, WithTheSettingOffEachLayerDrawsAndLabelsItsArcs) {
  KvtPaint painter;
  ASSERT_EQ(painter.m_bMultiArcId, 0);
  const std::vector<std::u16string> labels = PaintAll(painter);
  EXPECT_EQ(painter.Session().ArcSerial(), 4);
  EXPECT_EQ(picture.Pixel(30, 50), kSharedBlue);  // B drew over C
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"1", u"2", u"1", u"2"}));
}

TEST_F(SharedArcPaint, TheSettingIsReadFromTheSettings) {
  HxTestDir dir;
  dir.Write("on.ini", "[SystemEnvMgr]\nMultiArcId=1\n");
  HxConfSetTarget(dir.WPath("on.ini").c_str());
  KvtPaint painter;
  HxConfSetTarget(u"@None");
  EXPECT_EQ(painter.m_bMultiArcId, 1);
  PaintAll(painter);
  EXPECT_EQ(painter.Session().ArcSerial(), 3);
}
