// Paints with the real services: the project's own display mode read from
// its document, the background brush filled by the style drawing and the
// pens of the style table.
#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "project/KvtDispMode.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {
constexpr COLORREF kBackground = 0x3366CC;

// A one-layer project whose display mode shows arcs and nodes, painted onto
// a 128 x 128 picture at one map unit per pixel.
class RealPaint : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    _POLBRUSH background;
    background.Range0 = background.Range1 = 200;
    background.Color = kBackground;
    data.project.GetRenderParams()->AddPolBrushes(&background, 1, 1);
    _DISPMODE* m = data.project.GetDispMode()->GetModeRecord();
    for (_DISPFLAGS* block : {&m->Foreground, &m->Background}) block->ArcLine = block->TNode = 1;
    Settle();
  }
  void Settle() {
    data.project.GetDispMode()->ClearModified();
    data.project.ClearModified();
  }
  int Paint(RecordingPainter& p) {
    const HxRotRect view(64, 64, 128, 128);
    const _FRECT device(0, 0, 128, 128);
    if (!p.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000)) return -1;
    return p.Paint(1);
  }
  static std::string Ops(const RecordingPainter& p) {
    std::string out;
    for (const PaintCall& c : p.calls) out += c.op + " ";
    return out;
  }
  PaintPicture picture{128, 128};
  PaintProject data{1};
};
}  // namespace

TEST_F(RealPaint, BackgroundComesFromBrush200AndTheOrderFromTheDisplayMode) {
  const struct { std::initializer_list<int> order; const char* ops; } cases[] = {
      // The codes from 1000 draw the base layer, here the only one.
      {{1201, 1101}, "Nodes Arcs "},
      {{1101, 1201}, "Arcs Nodes "},
      {{1101, 1201, 1101}, "Arcs Nodes Arcs "},
  };
  for (const auto& c : cases) {
    data.project.GetDispMode()->SetDrawOrder(OrderOf(c.order));
    Settle();
    PatBlt(picture.dc, 0, 0, 128, 128, WHITENESS);
    RecordingPainter p;
    EXPECT_EQ(Paint(p), 1);
    EXPECT_EQ(Ops(p), c.ops);
    for (const auto& [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}, {64, 64}})
      EXPECT_EQ(picture.Pixel(x, y), kBackground) << x << "," << y;
  }
}

TEST_F(RealPaint, PerLayerShowValuesComeFromTheGivenDisplayMode) {
  // A second layer, drawn by the codes below 1000: status 1 shows it, 2
  // hides it, 0 leaves its own visibility.
  KvtLayer* other = NewPlaneLayer(u"B");
  data.project.AddLayer(other);
  const struct { int status; BOOL layerVisible; int arcs; } cases[] = {
      {1, FALSE, 1}, {2, TRUE, 0}, {0, TRUE, 1}, {0, FALSE, 0},
  };
  for (const auto& c : cases) {
    other->SetVisible(c.layerVisible);
    KvtDispMode given;
    given.GetModeRecord()->Background.ArcLine = 1;
    given.SetDrawOrder(OrderOf({101}));
    LayerDispMode record;
    record.m_strTitle = u"B";
    record.m_nStatus = c.status;
    given.AddLayerDispMode(record);
    RecordingPainter p;
    const HxRotRect view(64, 64, 128, 128);
    const _FRECT device(0, 0, 128, 128);
    ASSERT_EQ(p.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
    p.SetDispMode(static_cast<KvtBase*>(&given));
    EXPECT_EQ(p.Paint(1), 1);
    EXPECT_EQ(p.Ops("Arcs").size(), static_cast<size_t>(c.arcs)) << c.status << " " << c.layerVisible;
  }
}

TEST_F(RealPaint, CapturingTheDisplayModeLeavesTheSharedProjectUnchanged) {
  data.project.GetDispMode()->SetDrawOrder(OrderOf({1101, 1201}));
  Settle();
  const ProjectSnapshot before(data.project);
  RecordingPainter p;
  EXPECT_EQ(Paint(p), 1);
  // The painter's copy holds the capture of the visible layer; the project's mode holds none.
  ASSERT_NE(p.GetDispMode(), nullptr);
  ASSERT_EQ(p.GetDispMode()->Layers.size(), 1u);
  EXPECT_EQ(p.GetDispMode()->Layers[0].Visible, 1);
  EXPECT_EQ(data.project.GetDispMode()->GetLayerDispCount(), 0);
  p.SetDispMode(static_cast<KvtBase*>(data.project.GetDispMode()));
  EXPECT_EQ(p.Paint(1), 1);
  EXPECT_TRUE(ProjectSnapshot(data.project) == before);
}

TEST_F(RealPaint, LinesAreDrawnWithTheStyleTablePen) {
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 5;
  pen.Style = kPenSolid;
  pen.Color = 0x0000FF;
  pen.Width = 1.0f;  // mm: 4 pixels at 96 dpi
  data.project.GetRenderParams()->AddArcPens(&pen, 1, 1);
  RecordingPainter p;
  const HxRotRect view(64, 64, 128, 128);
  const _FRECT device(0, 0, 128, 128);
  ASSERT_EQ(p.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  const int held = p.HoldPenForKey(5);
  ASSERT_NE(held, 0);
  p.AddSegment(10, 64, 118, 64);
  EXPECT_EQ(p.FlushPolyline(), 1);
  p.Canvas().DropDevicePen(held);
  EXPECT_EQ(GetCurrentObject(picture.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  int thickness = 0;
  for (int y = 0; y < 128; ++y) thickness += picture.Pixel(64, y) == 0x0000FFu;
  EXPECT_EQ(thickness, 4);
}
