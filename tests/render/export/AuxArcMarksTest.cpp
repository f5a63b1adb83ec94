// Arc vertex marks and arrows on the export device: the map picture's arrow
// shapes put on the page in millimetres with their offset, a cross at each
// vertex in view, the default head at an arc's end and the arrows of an
// ArcArrow value at its start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "layer/SplineFitMap.h"
#include "render/export/RecordingDev.h"
#include "render/paint/ArcArrow.h"
#include "draw/StyleDrawFixtures.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {
std::vector<const RecordedCall*> Of(const std::vector<RecordedCall>& calls, const std::string& op) {
  std::vector<const RecordedCall*> out;
  for (const auto& c : calls)
    if (c.op == op) out.push_back(&c);
  return out;
}
// An ArcArrow field whose value for the arc holds one fixed-size arrow at its start.
void SetStartArrow(KvtLayer& layer, int id, int32_t type, uint32_t colour, float mm) {
  KvtDb* table = layer.GetDb(KIND_ARC);
  ASSERT_TRUE(table->AddFieldNamed(kFtArcArrow, u"Arrow", 0, 0));
  const int field = table->GetFieldCount() - 1;
  table->GetField(field)->DispKeyF = table->GetField(field)->DispKeyB = 1;
  std::vector<uint8_t> v(kArcArrowSize, 0);
  const int32_t size = kArcArrowSize;
  std::memcpy(v.data(), &size, 4);
  std::memcpy(v.data() + 4, &type, 4);  // the start's part
  std::memcpy(v.data() + 8, &colour, 4);
  std::memcpy(v.data() + 12, &mm, 4);
  v[4 + 16] = 1;  // fixed size
  ASSERT_NE(table->GetField(field)->GetSlot(id), nullptr);
  std::memcpy(table->GetField(field)->GetSlot(id), v.data(), v.size());
}
}  // namespace

TEST(AuxArcMarks, ArrowShapesInMillimetres) {
  const double grid = 2 * 25.4 / 2540;
  const struct {
    int type;
    double offset;
    const char* op;
    size_t parts;
  } cases[] = {{1, 0, "polyline", 2}, {2, 0, "fill", 1}, {2, 2, "fill", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    RecordingDev dev;
    ArcArrow(c.type, 0x0000FF, 0.3).DrawAux(&dev, 3, 0, 0, 10, 0, 0, c.offset);
    const auto parts = Of(dev.calls, c.op);
    ASSERT_EQ(parts.size(), c.parts);
    double maxX = -1e9, minX = 1e9, maxAbsY = 0;
    for (const auto* p : parts)
      for (const auto& q : p->pts) maxX = std::max(maxX, q.x), minX = std::min(minX, q.x), maxAbsY = std::max(maxAbsY, std::abs(q.y));
    EXPECT_NEAR(maxX, 10 - c.offset, grid);  // the tip, pulled back by the offset
    EXPECT_NEAR(minX, 10 - c.offset - 3 * 0.9396, 0.02);  // wings of the size at 20 degrees
    EXPECT_NEAR(maxAbsY, 3 * 0.342, 0.02);
  }
  RecordingDev none;
  ArcArrow(0, 0, 1).DrawAux(&none, 3, 0, 0, 10, 0, 0, 0);
  EXPECT_TRUE(none.calls.empty());
}

TEST(AuxArcMarks, VertexCrossesDefaultHeadAndArrowValues) {
  HxConfSetTarget(u"@None");
  for (int withValue : {0, 1}) {
    SCOPED_TRACE(withValue ? "arrow value" : "default head");
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Roads");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    const int id = build.Arc({{10, 50}, {50, 50}, {90, 50}});
    if (withValue) SetStartArrow(*layer, id, 2, 0x0000FF, 4);
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
      d->LDShape[0] = 0;  // no lines
      d->LDShape[1] = 1;  // vertex marks
      d->LDShape[2] = 1;  // arrows
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Marks", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcVertex = 1, f.ArcArrow = 1; });
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    const auto lines = Of(calls, "polyline");
    // A cross of two strokes 2.5 mm long each way at each of the three vertices.
    int crosses = 0;
    for (const auto* l : lines)
      if (l->pts.size() == 2 && std::abs(std::abs(l->pts[1].x - l->pts[0].x) - 2.5) < 1e-9 &&
          std::abs(std::abs(l->pts[1].y - l->pts[0].y) - 2.5) < 1e-9)
        ++crosses;
    EXPECT_EQ(crosses, 6);
    if (!withValue) {
      // Two wings back from (90, 50) by 2.5 x 1.3 mm at 20 degrees.
      int wings = 0;
      for (const auto* l : lines)
        if (l->pts.size() == 2 && std::abs(l->pts[0].x - 90) < 1e-9 && std::abs(l->pts[1].x - (90 - 3.25 * 0.9396)) < 1e-9)
          ++wings;
      EXPECT_EQ(wings, 2);
      EXPECT_TRUE(Of(calls, "fill").empty());
    } else {
      const auto fills = Of(calls, "fill");
      ASSERT_EQ(fills.size(), 1u);  // the start's filled head, tip on the first vertex
      double minX = 1e9;
      for (const auto& p : fills[0]->pts) minX = std::min(minX, p.x);
      EXPECT_NEAR(minX, 10, 0.03);
    }
  }
}

// A device out of its size mode (flag 0 with a factor) takes arrow sizes as
// millimetres on paper: the default head grows by its current layer's scale
// (1:25,000, so 25 times), an arrow value of no fixed size by the view's
// (1:2,000, twice), where a device in its size mode takes the layer's scale
// over the view's (12.5 times).
TEST(AuxArcMarks, ADeviceOutOfItsSizeModeSizesArrowsOnPaper) {
  HxConfSetTarget(u"@None");
  const struct {
    int sizeMode, withValue;
    double want;  // the default head's wing run along x, or the value head's length
  } cases[] = {{1, 0, 3.25 * 0.9396}, {0, 0, 25 * 3.25 * 0.9396}, {1, 1, 12.5 * 4 * 0.9396}, {0, 1, 2 * 4 * 0.9396}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size mode " << c.sizeMode << (c.withValue ? ", arrow value" : ", default head"));
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Roads");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    const int id = build.Arc({{10, 50}, {50, 50}, {90, 50}});
    if (c.withValue) {
      SetStartArrow(*layer, id, 2, 0x0000FF, 4);
      KvtDb* table = layer->GetDb(KIND_ARC);
      static_cast<uint8_t*>(table->GetField(table->GetFieldCount() - 1)->GetSlot(id))[4 + 16] = 0;  // not of fixed size
    }
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
      d->LDShape[0] = d->LDShape[1] = 0;
      d->LDShape[2] = 1;  // arrows only
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Marks", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcArrow = 1; });
    RecordingDev dev;
    dev.SetScaleFlag(c.sizeMode, c.sizeMode ? 0.0 : 1.0);
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    KvtAuxPaint paint;
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 2000, 0.0));
    ASSERT_EQ(paint.Paint(), 1);
    if (!c.withValue) {
      int wings = 0;
      for (const auto* l : Of(dev.calls, "polyline"))
        if (l->pts.size() == 2 && std::abs(l->pts[0].x - 90) < 1e-9 && std::abs(90 - l->pts[1].x - c.want) < 1e-6) ++wings;
      EXPECT_EQ(wings, 2);
    } else {
      const auto fills = Of(dev.calls, "fill");
      ASSERT_EQ(fills.size(), 1u);
      double minX = 1e9, maxX = -1e9;
      for (const auto& p : fills[0]->pts) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      EXPECT_NEAR(maxX - minX, c.want, 0.05);
    }
  }
}

// With label discs on, each arc whose label point is in view gets a filled,
// unoutlined disc there of half the arrow size in whole millimetres (2.5 / 2
// gives 1); an arc whose label point lies off the page gets none.
TEST(AuxArcMarks, LabelDiscsAtTheLabelPointsInView) {
  HxConfSetTarget(u"@None");
  KvtMgr project{1};
  auto owned = TestPlaneLayer(u"Roads");
  KvtLayer* layer = owned.get();
  LayerBuilder build(*layer);
  build.Arc({{10, 50}, {50, 50}, {90, 50}});
  build.Arc({{95, 20}, {150, 20}});
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
    d->LDShape[0] = d->LDShape[1] = d->LDShape[2] = 0;
    d->LDShape[3] = 1;  // label discs
    LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
  }
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Discs", [](_DISPFLAGS& f) { f.ArcLine = 1; });
  const std::vector<RecordedCall> calls = PaintOnTestPage(project);
  const auto discs = Of(calls, "circle-fill");
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_NEAR(discs[0]->pts[0].x, 50, 1e-9);
  EXPECT_NEAR(discs[0]->pts[0].y, 50, 1e-9);
  EXPECT_NEAR(discs[0]->radius, 1, 1e-9);
  EXPECT_TRUE(Of(calls, "circle-edge").empty());
}

TEST(AuxArcMarks, ArrowTypesThatAreEntriesOfTheRenderParameters) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int32_t type;
    bool drawn;
  } cases[] = {{"entry 200", 200, true}, {"type without an entry", 201, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Roads");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    const int id = build.Arc({{10, 50}, {50, 50}, {90, 50}});
    // A 2 x 2 mm red square whose hot spot is its right edge's middle: the tip.
    VSymbolBuilder sb = TestSymbol(0, 0, 2, 2);
    AddTestPolygon(sb, TestPartBrush(0x0000FF), {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    _PNTPAT entry = TestSymbolEntry(sb, 2, 1);
    entry.Range0 = entry.Range1 = 200;
    auto* rp = new RenderParams;
    rp->SetTitle(u"Road styles");
    rp->AddArcArrows(&entry, 1, 0);
    project.AddRenderParams(rp);
    layer->SetRenderName(KIND_ARC, u"Road styles");
    SetStartArrow(*layer, id, c.type, 0, 4);
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
      d->LDShape[0] = 0, d->LDShape[1] = 0, d->LDShape[2] = 1;
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Arrows", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcArrow = 1; });
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    const auto fills = Of(calls, "fill");
    if (!c.drawn) {
      EXPECT_TRUE(fills.empty());
      continue;
    }
    ASSERT_EQ(fills.size(), 1u);
    // At the start the tip is the first vertex and the symbol points away
    // from the second: the square lies left of x = 10, 4 mm wide.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : fills[0]->pts)
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    EXPECT_NEAR(x0, 6, 0.05);
    EXPECT_NEAR(x1, 10, 0.05);
    EXPECT_NEAR((y0 + y1) / 2, 50, 0.05);
  }
}

namespace {
// Lines, vertex crosses and default heads of two layers: the current one
// ("Near", arc at y 30) and another ("Far", arc at y 70), each arc through
// (10, y), (50, y), (90, y) unless given.
struct TwoArcLayers {
  explicit TwoArcLayers(std::vector<_FPOINT> nearArc = {}) {
    for (int i = 0; i < 2; ++i) {
      auto owned = TestPlaneLayer(i ? u"Far" : u"Near");
      LayerBuilder build(*owned);
      const double y = i ? 70 : 30;
      layerArc[i] = build.Arc(!i && !nearArc.empty() ? nearArc : std::vector<_FPOINT>{{10, y}, {50, y}, {90, y}});
      for (int bk = 0; bk < 2; ++bk) {
        LayerDisp* d = owned->GetLayerDisp(KIND_ARC, bk);
        d->LDShape[0] = d->LDShape[1] = d->LDShape[2] = 1;
        LayerDisp* nodes = owned->GetLayerDisp(KIND_NODE, bk);
        nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
      }
      layer[i] = owned.get();
      project.AddLayer(owned.release());
    }
    project.SetBaseLayer(0, 1);
  }
  KvtMgr project{1};
  KvtLayer* layer[2] = {};
  int layerArc[2] = {};
};
bool IsCross(const RecordedCall& l) {
  return l.pts.size() == 2 && std::abs(std::abs(l.pts[1].x - l.pts[0].x) - 2.5) < 1e-9 &&
         std::abs(std::abs(l.pts[1].y - l.pts[0].y) - 2.5) < 1e-9;
}
bool IsWingAt(const RecordedCall& l, double x, double y) {
  return l.pts.size() == 2 && std::abs(l.pts[0].x - x) < 1e-9 && std::abs(l.pts[0].y - y) < 1e-9 &&
         std::abs(l.pts[1].x - (x - 3.25 * 0.9396)) < 1e-9;
}
}  // namespace

// Another layer than the current one takes pens 113, 114 and 115 for its
// lines, crosses and heads, where the current layer takes 100, 111 and 112,
// and the display mode's Background switches (here crosses on for it alone).
TEST(AuxArcMarks, OtherLayersTakeTheirOwnPensAndSwitches) {
  HxConfSetTarget(u"@None");
  TwoArcLayers t;
  std::vector<_ARCPEN> pens;
  for (int key : {100, 111, 112, 113, 114, 115}) {
    _ARCPEN p;
    p.Range0 = p.Range1 = key;
    p.Color = static_cast<COLORREF>(key);
    p.Width = 0.2f;
    pens.push_back(p);
  }
  t.project.GetRenderParams()->AddArcPens(pens.data(), static_cast<int>(pens.size()), 0);
  UseTestModeRecord(t.project, u"Marks", [](_DISPMODE& m) {
    m.Foreground.ArcLine = 1, m.Foreground.ArcVertex = 0, m.Foreground.ArcArrow = 1;
    m.Background.ArcLine = 1, m.Background.ArcVertex = 1, m.Background.ArcArrow = 1;
  });
  const std::vector<RecordedCall> calls = PaintOnTestPage(t.project);
  for (int far = 0; far < 2; ++far) {
    SCOPED_TRACE(far ? "the other layer" : "the current layer");
    const double y = far ? 70 : 30;
    int lines = 0, crosses = 0, wings = 0;
    for (const auto* l : Of(calls, "polyline")) {
      if (std::abs(l->pts[0].y - y) > 3) continue;
      if (l->pts.size() == 3) {
        ++lines;
        EXPECT_EQ(l->color, far ? 113u : 100u);
      } else if (IsCross(*l)) {
        ++crosses;
        EXPECT_EQ(l->color, 114u);
      } else if (IsWingAt(*l, 90, y)) {
        ++wings;
        EXPECT_EQ(l->color, far ? 115u : 112u);
      }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(crosses, far ? 6 : 0);
    EXPECT_EQ(wings, 2);
  }
}

// Unless the layer's texts and lines keep their size, a pen's width and
// dashes follow the layer's reference scale over the view's (1:10,000 drawn
// at 1:5,000 doubles them) on a device that scales sizes, and only there.
TEST(AuxArcMarks, PenWidthsAndDashesFollowTheLayersScale) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int sizeFix, deviceScales;
    double width, dash0, dash1;
  } cases[] = {{"scaled", 0, 1, 1, 4, 2}, {"SizeFix", 1, 1, 0.5, 2, 1}, {"a device keeping sizes", 0, 0, 0.5, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoArcLayers t;
    t.layer[0]->SetScaleDenomi(10000);
    for (int bk = 0; bk < 2; ++bk) t.layer[0]->GetLayerDisp(KIND_ARC, bk)->SizeFix = static_cast<uint8_t>(c.sizeFix);
    _ARCPEN dashed;
    dashed.Range0 = dashed.Range1 = 100;
    dashed.Width = 0.5f;
    dashed.DashCount = 2;
    dashed.DashStyle[0] = 2, dashed.DashStyle[1] = 1;
    t.project.GetRenderParams()->AddArcPens(&dashed, 1, 0);
    UseTestDispMode(t.project, u"Lines", [](_DISPFLAGS& f) { f.ArcLine = 1; });
    RecordingDev dev;
    dev.SetScaleFlag(c.deviceScales, 1.0);
    KvtAuxPaint paint;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    ASSERT_TRUE(paint.Attach(&dev, &t.project, &view, &page, &page, 0.0, 72, 5000, 0.0));
    ASSERT_EQ(paint.Paint(), 1);
    const RecordedCall* line = nullptr;
    for (const auto* l : Of(dev.calls, "polyline"))
      if (l->pts.size() == 3 && std::abs(l->pts[0].y - 30) < 1e-9) line = l;
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->penWidth, c.width, 1e-6);
    ASSERT_EQ(line->dashes.size(), 2u);
    EXPECT_NEAR(line->dashes[0], c.dash0, 1e-6);
    EXPECT_NEAR(line->dashes[1], c.dash1, 1e-6);
  }
}

// No default head where the arc's last two vertices coincide, and none for
// an ArcArrow value whose three arrows all have size 0 (which draws none).
TEST(AuxArcMarks, NoHeadForACoincidentEndOrAValueOfEmptyArrows) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    std::vector<_FPOINT> arc;
    bool emptyValue;
  } cases[] = {{"the last two vertices coincide", {{10, 30}, {90, 30}, {90, 30}}, false},
               {"three arrows of size 0", {{10, 30}, {50, 30}, {90, 30}}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoArcLayers t(c.arc);
    if (c.emptyValue) SetStartArrow(*t.layer[0], t.layerArc[0], 2, 0x0000FF, 0);
    UseTestDispMode(t.project, u"Heads", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcArrow = 1; });
    const std::vector<RecordedCall> calls = PaintOnTestPage(t.project);
    int nearWings = 0, farWings = 0;
    for (const auto* l : Of(calls, "polyline")) nearWings += IsWingAt(*l, 90, 30), farWings += IsWingAt(*l, 90, 70);
    EXPECT_EQ(nearWings, 0);
    EXPECT_EQ(farWings, 2);  // the other layer's arc keeps its head
    for (const auto* f : Of(calls, "fill")) EXPECT_GT(std::abs(f->pts[0].y - 30), 3) << "no arrow of the value";
  }
}

namespace {
// A device that takes curves and records them.
class CurveDev : public RecordingDev {
public:
  int CanOutCurve(const std::vector<_FPOINT>&) override { return 1; }
  void OutCurve(const std::vector<_FPOINT>& curve, const _FPOINT* pts, int n, const _AUXPEN&,
                const _FPOINT& ref) override {
    RecordedCall c{"curve", std::vector<_FPOINT>(pts, pts + n)};
    c.radius = static_cast<double>(curve.size());
    c.pts.push_back(ref);  // the reference point last
    calls.push_back(c);
  }
};
}  // namespace

// An arc of five vertices with curve data goes to a device that takes curves
// as its curve, with the middle vertex as reference, when every vertex lies
// in the clip; with one outside, or with four vertices, as its polyline.
TEST(AuxArcMarks, CurveDataOnlyWhenTheWholeArcIsInside) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    std::vector<_FPOINT> arc;
    bool curve;
  } cases[] = {{"five vertices inside", {{10, 30}, {30, 40}, {50, 30}, {70, 40}, {90, 30}}, true},
               {"one vertex outside", {{10, 30}, {30, 40}, {50, 30}, {70, 40}, {120, 30}}, false},
               {"four vertices", {{10, 30}, {30, 40}, {50, 30}, {90, 30}}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoArcLayers t(c.arc);
    std::vector<_FPOINT> controls(c.arc.begin(), c.arc.begin() + 4);
    ASSERT_TRUE(t.layer[0]->GetSplineFits()->SetShape(t.layerArc[0], controls, 1, 0));
    UseTestDispMode(t.project, u"Lines", [](_DISPFLAGS& f) { f.ArcLine = 1; });
    CurveDev dev;
    PaintCodesOnTestPage(t.project, dev, {1101});
    const auto curves = Of(dev.calls, "curve");
    int lines = 0;
    for (const auto* l : Of(dev.calls, "polyline")) lines += l->pts.size() >= 4;
    if (!c.curve) {
      EXPECT_TRUE(curves.empty());
      EXPECT_EQ(lines, 1);
      continue;
    }
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(curves[0]->radius, 4);  // the curve data's points
    EXPECT_NEAR(curves[0]->pts.back().x, 50, 1e-9);  // vertex 5 / 2 = 2
    EXPECT_NEAR(curves[0]->pts.back().y, 30, 1e-9);
  }
}
