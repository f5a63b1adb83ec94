// The export painter over a project: its draw order, scale bounds, cancel,
// that it leaves the project as it was, and the SVG it writes of the world
// sample against the map painter's picture of the same view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "layer/KvtLayer.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiBlit.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "render/export/SvgViews.h"
#include "render/paint/KvtPaint.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtSysEnv.h"
#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "style/RenderParams.h"
#include "style/ScaleDispControl.h"
#include "layer/LayerBuilder.h"
#include "render/export/PlaneLayer.h"
#include "render/export/ExportProject.h"
#include "layer/LayerDisp.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

std::string WorldPath() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/project/world-110m-plain/world.kvt";
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint16_t> Codes(const std::vector<_KvtPaintDrawOrder>& order) {
  std::vector<uint16_t> out;
  for (const _KvtPaintDrawOrder& e : order) out.push_back(e.ID);
  return out;
}

}  // namespace

TEST(KvtAuxPaint, DefaultDrawOrderAndItsCompletion) {
  std::vector<_KvtPaintDrawOrder> order;
  KvtAuxPaint::MakeDefaultAuxDrawOrder(order);
  ASSERT_EQ(order.size(), 70u);
  EXPECT_EQ(order.front().ID, 31);
  EXPECT_EQ(order[47].ID, 9001);
  EXPECT_EQ(order.back().ID, 8102);
  for (const _KvtPaintDrawOrder& e : order) EXPECT_EQ(e.Skip, 0);

  std::vector<_KvtPaintDrawOrder> only{{0, 0, 8001}};
  KvtPaint::CompleteDrawOrder(only, KvtAuxPaint::kDefaultDrawOrder, KvtAuxPaint::kDefaultDrawOrderCount,
                              KvtAuxPaint::kCompletionCount);
  ASSERT_EQ(only.size(), 36u);
  const std::vector<uint16_t> codes = Codes(only);
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 35),
            std::vector<uint16_t>(KvtAuxPaint::kDefaultDrawOrder, KvtAuxPaint::kDefaultDrawOrder + 35));
  EXPECT_EQ(codes.back(), 8001) << "8001 stays last";

  std::vector<_KvtPaintDrawOrder> full(35, _KvtPaintDrawOrder{0, 0, 101});
  KvtPaint::CompleteDrawOrder(full, KvtAuxPaint::kDefaultDrawOrder, KvtAuxPaint::kDefaultDrawOrderCount,
                              KvtAuxPaint::kCompletionCount);
  EXPECT_EQ(full.size(), 35u) << "35 entries or more are used unchanged";
}

class KvtAuxPaintWorld : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    path = WorldPath();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(path)));
  }
  std::string path;
  KvtMgr project{1};
  const HxRotRect view{0, 0, 360, 180};
};

TEST_F(KvtAuxPaintWorld, ScaleBoundsAreRoundedOnce) {
  struct Case {
    double scale, lo;
  } cases[] = {{12345.4, 12345}, {2.34, 2.3}, {0.25, 0.25}};
  for (const Case& c : cases) {
    RecordingDev dev;
    KvtAuxPaint paint;
    const _FRECT page(0, 0, 200, 100);
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, c.scale, 0.0));
    EXPECT_NEAR(paint.ScaleLo(), c.lo - 1e-6, 1e-9) << c.scale;
    EXPECT_NEAR(paint.ScaleHi(), c.lo + 1e-6, 1e-9) << c.scale;
  }
}

TEST_F(KvtAuxPaintWorld, CancelBeforeThePaintDrawsNothing) {
  RecordingDev dev;
  KvtAuxPaint paint;
  const _FRECT page(0, 0, 200, 100);
  ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 1e8, 0.0));
  paint.Cancel();
  EXPECT_EQ(paint.Paint(), 0);
  EXPECT_TRUE(dev.calls.empty());
}

TEST_F(KvtAuxPaintWorld, CancelTokenStopsThePaint) {
  RecordingDev dev;
  KvtAuxPaint paint;
  std::atomic<bool> token{true};
  paint.SetCancelToken(&token);
  const _FRECT page(0, 0, 200, 100);
  ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 1e8, 0.0));
  EXPECT_EQ(paint.Paint(), 0);
  EXPECT_EQ(paint.IsCancelled(), 1);
}

TEST_F(KvtAuxPaintWorld, ExportLeavesTheProjectAsItWas) {
  const std::string before = FileBytes(path);
  const BOOL modifiedBefore = project.IsModified();
  std::vector<BOOL> layersBefore;
  for (int i = 0; i < project.GetLayerCount(); ++i) layersBefore.push_back(project.GetLayer(i, 1)->IsModified());
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, 200, 100);
  dev.SetPageSize(1, 200, 100);
  dev.BeginDocument(&page, &page, &project);
  {
    KvtAuxPaint paint;
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.3, 72, 1e8, 0.0));
    EXPECT_EQ(paint.Paint(), 1);
  }
  dev.EndDocument();
  EXPECT_GT(file.GetLength(), 10000u);
  EXPECT_EQ(project.IsModified(), modifiedBefore);
  for (int i = 0; i < project.GetLayerCount(); ++i) EXPECT_EQ(project.GetLayer(i, 1)->IsModified(), layersBefore[i]);
  EXPECT_EQ(FileBytes(path), before);
}

// rsvg-convert's picture of a world SVG against the map painter's picture:
// the sea where the map has it, land against the sea (brush 200) and the
// colours wherever they lie.
void ExpectTheWorldsPicture(const svgtest::Picture& raster, const std::string& svg, const char* what) {
  ASSERT_FALSE(svg.empty()) << what;
  const svgtest::Picture vector = svgtest::RenderedAligned(svg, raster.w, raster.h);
  ASSERT_EQ(vector.w, raster.w) << what;
  ASSERT_EQ(vector.h, raster.h) << what;
  const uint32_t sea = raster.At(raster.w / 2, 2);
  EXPECT_TRUE(svgtest::Near(vector.At(raster.w / 2, 2), sea, 4)) << what << std::hex << " " << sea;
  const svgtest::Compare c = svgtest::ComparePictures(raster, vector, sea, 24);
  EXPECT_GE(c.iou, 0.95) << what;
  EXPECT_LT(c.meanDiff, 6.0) << what;
  std::printf("%s: IoU %.4f, mean channel difference %.2f\n", what, c.iou, c.meanDiff);
}

TEST_F(KvtAuxPaintWorld, SvgOfTheWorldMatchesTheMapPainter) {
  const int w = 1024, h = 512;
  const double scale = 1.2e8;
  const svgtest::Picture raster = svgtest::RasterOf(project, view, w, h, scale);
  ExpectTheWorldsPicture(raster, svgtest::SvgOfView(project, view, w, h, scale), "world");
}

namespace {

// A plane layer 0..100 with a T of three arcs: a junction node at (50, 50)
// and three terminal nodes; its node marks switched on in a display mode.
struct NodeProject {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  // other: the layer is not the project's current one (an empty layer is).
  explicit NodeProject(bool other = false) {
    auto owned = TestPlaneLayer(u"Net");
    layer = owned.get();
    LayerBuilder build(*layer);
    build.Arc({{10, 50}, {50, 50}});
    build.Arc({{50, 50}, {90, 50}});
    build.Arc({{50, 50}, {50, 90}});
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_NODE, bk);
      d->LDShape[0] = d->LDShape[1] = 1, d->LDShape[2] = 0;
      layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
    }
    project.AddLayer(owned.release());
    if (other) project.AddLayer(TestPlaneLayer(u"Current").release());
    project.SetBaseLayer(other ? 1 : 0, 1);
    UseTestDispMode(project, u"Nodes", [](_DISPFLAGS& f) { f.TNode = f.JNode = 1; });
  }
};

}  // namespace

TEST(KvtAuxPaintNodes, TerminalNodesAsSquaresJunctionsAsCircles) {
  HxConfSetTarget(u"@None");
  NodeProject p;
  ASSERT_EQ(p.layer->GetTableCount(KIND_NODE), 4);
  RecordingDev dev;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);  // 1 map unit = 1 mm
  KvtAuxPaint paint;
  ASSERT_TRUE(paint.Attach(&dev, &p.project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  ASSERT_EQ(paint.Paint(), 1);
  int squares = 0, circles = 0;
  const double metric = p.project.GetSysEnv() ? p.project.GetSysEnv()->SymbolMetric[2] : 2.5;
  for (const RecordedCall& c : dev.calls) {
    if (c.op == "edge" && c.pts.size() == 5) {
      ++squares;
      const double t = metric / 2 * 2.5 / 3 + 0.5;
      EXPECT_NEAR(c.pts[2].x - c.pts[0].x, 2 * t, 1e-9);
    }
    if (c.op == "circle-edge") {
      ++circles;
      EXPECT_NEAR(c.pts[0].x, 50, 1e-9);
      EXPECT_NEAR(c.pts[0].y, 50, 1e-9);
      // Ellipse of d -+ h: the circle inscribed in the square of side 2h, radius h.
      EXPECT_NEAR(c.radius, metric / 2, 1e-9);
    }
  }
  EXPECT_EQ(squares, 3);
  EXPECT_EQ(circles, 1);
}

// Marks are taken up for nodes in the map clip grown a tenth about its
// centre: a node 1 mm beside the page's edge gets its circle, which reaches
// into the page; one 8 mm beside it none.
TEST(KvtAuxPaintNodes, NodesBesideThePageWithinATenthKeepTheirMarks) {
  HxConfSetTarget(u"@None");
  NodeProject p;
  const _FPOINT beside(101, 50, 0), far(108, 50, 0);
  p.layer->NewNode(1, 0, &beside, 0);
  p.layer->NewNode(1, 0, &far, 0);
  p.layer->UpdateAllBounds();
  RecordingDev dev;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);
  KvtAuxPaint paint;
  ASSERT_TRUE(paint.Attach(&dev, &p.project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  ASSERT_EQ(paint.Paint(), 1);
  std::vector<double> xs;
  for (const RecordedCall& c : dev.calls)
    if (c.op == "circle-edge") xs.push_back(c.pts[0].x);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_NEAR(xs[0], 50, 1e-9);
  EXPECT_NEAR(xs[1], 101, 1e-9);
}

// The mark pens of nodes: a selected node of the current layer takes pen
// 101, of another layer its kind's pen (123 junction, 124 terminal); flag
// bit 2 gives pen 102 on the current layer alone; flag bit 28 the background
// pen: 101's style, the node pen's width, brush 200's colour.
TEST(KvtAuxPaintNodes, MarkPensBySelectionLayerAndFlags) {
  HxConfSetTarget(u"@None");
  constexpr uint32_t kBk = 0x10000000;
  const struct {
    const char* name;
    bool other;
    uint32_t flags;       // of every node
    COLORREF terminal, junction;
    double width;         // of the junction's pen
  } cases[] = {{"unselected", false, 0, 122, 121, 1.21},
               {"selected", false, 0x1, 101, 101, 1.01},
               {"selected, another layer", true, 0x1, 124, 123, 1.23},
               {"flag bit 2", false, 0x4, 102, 102, 1.02},
               {"flag bit 2, another layer", true, 0x4, 124, 123, 1.23},
               {"background colour", false, kBk, 0x00FF00, 0x00FF00, 1.21},
               {"background colour, another layer", true, kBk, 0x00FF00, 0x00FF00, 1.23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeProject p(c.other);
    RenderParams* rp = p.project.GetRenderParams();
    rp->RemoveAllArcPens();
    for (int key : {101, 102, 121, 122, 123, 124}) {
      _ARCPEN pen;
      pen.Range0 = pen.Range1 = key;
      pen.Color = static_cast<COLORREF>(key);
      pen.Width = static_cast<float>(key / 100.0);
      pen.Style = key == 101 ? 2 : 0;  // 101 dotted
      rp->AddArcPens(&pen, 1, 0);
    }
    _POLBRUSH background;
    background.Range0 = background.Range1 = 200;
    background.Color = 0x00FF00;
    rp->AddPolBrushes(&background, 1, 0);
    for (int id = 1; id <= p.layer->GetTableCount(KIND_NODE); ++id) p.layer->GetNode(id, 1)->Flag = c.flags;
    const std::vector<RecordedCall> calls = PaintOnTestPage(p.project);
    int squares = 0, circles = 0;
    for (const RecordedCall& call : calls) {
      if (call.op == "edge" && call.pts.size() == 5) {
        ++squares;
        EXPECT_EQ(call.color, c.terminal);
      }
      if (call.op != "circle-edge") continue;
      ++circles;
      EXPECT_EQ(call.color, c.junction);
      EXPECT_NEAR(call.penWidth, c.width, 1e-6);
      if (c.flags == kBk) EXPECT_EQ(call.penStyle & 0xF, 2);
    }
    EXPECT_EQ(squares, 3);
    EXPECT_EQ(circles, 1);
  }
}

// The brush of a polygon: 202 for a selected one of the current layer, its
// render key's on another layer; 200 for flag bit 28 without a key field,
// its key's with one; a Color value colouring a copy (a CMYK one reaching
// the device as that CMYK form). With the fill off, the selected, bit-17 and
// bit-28 polygons are filled in row order; bit 29 alone fills nothing. Each
// fill tells the device its brush's background mode.
TEST(KvtAuxPaintPolygons, BrushesBySelectionFlagsAndColorValues) {
  HxConfSetTarget(u"@None");
  constexpr uint32_t kCmykValue = 0x00FF0000;
  const struct {
    const char* name;
    bool other, keyField, fillOn;
    int colourField;  // 0 none, 1 RGB, 2 CMYK
    uint32_t flags1, flags2;
    std::vector<COLORREF> fills;  // in output order
    int cmyk;                     // of the first fill (-1: not checked)
  } cases[] = {
      // A level is walked from its last polygon: the second is filled first.
      {"selected, current layer", false, true, true, 0, 0x1, 0, {0x000001, 0x0000FF}, -1},
      {"selected, another layer", true, true, true, 0, 0x1, 0, {0x000001, 0x000001}, -1},
      {"bit 28 without a key field", false, false, true, 0, 0x10000000, 0, {0x00FF00}, -1},
      {"bit 28 with a key field", false, true, true, 0, 0x10000000, 0, {0x000001, 0x000001}, -1},
      {"an RGB Color value", false, true, true, 1, 0, 0, {0x000123, 0x000123}, KvtAuxDev::RgbToCmyk(0x123)},
      {"a CMYK Color value", false, true, true, 2, 0, 0, {CmykToRgb(kCmykValue), CmykToRgb(kCmykValue)},
       static_cast<int>(kCmykValue)},
      {"fill off: bit 17 and selected, in row order", false, true, false, 0, 0x20000, 0x1, {0x000001, 0x0000FF}, -1},
      {"fill off: bit 29 alone", false, true, false, 0, 0x20000000, 0, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project(1);
    auto owned = TestPlaneLayer(u"Areas");
    KvtLayer* layer = owned.get();
    KvtDb* table = layer->GetDb(KIND_POL);
    LayerBuilder build(*layer);
    const int first = build.Pol({build.Arc(SquareRing(10, 10, 20))});
    const int second = build.Pol({build.Arc(SquareRing(50, 50, 20))});
    layer->GetPol(first, 1)->Flag = c.flags1;
    layer->GetPol(second, 1)->Flag = c.flags2;
    if (c.keyField) {
      ASSERT_TRUE(table->AddFieldNamed(kFtInteger, u"Kind", 0, 16));
      const int key = table->GetFieldCount() - 1;
      table->GetField(key)->RenderMainKey = 1;
      for (int row : {first, second}) table->SetInt(key, row, 1);
    }
    if (c.colourField) {
      ASSERT_TRUE(table->AddFieldNamed(kFtColor, u"Tint", 0, 0));
      const int tint = table->GetFieldCount() - 1;
      table->GetField(tint)->RenderSubKey = 1;
      table->GetField(tint)->Cmyk = c.colourField == 2 ? 1 : 0;
      for (int row : {first, second}) table->SetInt(tint, row, c.colourField == 2 ? kCmykValue : 0x123);
    }
    auto* rp = new RenderParams;
    rp->SetTitle(u"Area styles");
    _POLBRUSH one;
    one.Range0 = one.Range1 = 1;
    one.Color = 0x000001;
    one.Mode = kBrushModeTransparent;  // the marks' brushes are opaque
    rp->AddPolBrushes(&one, 1, 0);
    project.AddRenderParams(rp);
    layer->SetRenderName(KIND_POL, u"Area styles");
    _POLBRUSH marks[2];
    marks[0].Range0 = marks[0].Range1 = 200, marks[0].Color = 0x00FF00;
    marks[1].Range0 = marks[1].Range1 = 202, marks[1].Color = 0x0000FF;
    project.GetRenderParams()->AddPolBrushes(marks, 2, 0);
    for (int bk = 0; bk < 2; ++bk) {
      layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = c.fillOn ? 1 : 0;
      layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    if (c.other) project.AddLayer(TestPlaneLayer(u"Current").release());
    project.SetBaseLayer(c.other ? 1 : 0, 1);
    UseTestDispMode(project, u"Fills", [](_DISPFLAGS& f) { f.PolFill = 1; });
    std::vector<COLORREF> fills;
    int firstCmyk = -1;
    for (const RecordedCall& call : PaintOnTestPage(project)) {
      if (call.op != "fill") continue;
      if (fills.empty()) firstCmyk = call.cmyk;
      fills.push_back(call.color);
      // The device is told each brush's background: transparent, or opaque.
      EXPECT_EQ(call.bkMode, call.color == 0x00FF00 || call.color == 0x0000FF ? 2 : 1) << call.color;
    }
    EXPECT_EQ(fills, c.fills);
    if (c.cmyk >= 0) EXPECT_EQ(firstCmyk, c.cmyk);
  }
}

// Codes 302, 303 and 304 fill as 301 does, each the layers of its fill
// level; a polygon's child is filled at level 2, after and over its parent
// (filled at level 1 without a hole).
TEST(KvtAuxPaintPolygons, FillLevelsAndAChildOverItsParent) {
  HxConfSetTarget(u"@None");
  for (int level = 0; level < 4; ++level)
    for (uint16_t code = 301; code <= 304; ++code) {
      SCOPED_TRACE(testing::Message() << "fill level " << level << ", code " << code);
      KvtMgr project(1);
      auto owned = TestPlaneLayer(u"Areas");
      KvtLayer* layer = owned.get();
      layer->SetPolFillLevel(level);
      KvtDb* table = layer->GetDb(KIND_POL);
      ASSERT_TRUE(table->AddFieldNamed(kFtInteger, u"Kind", 0, 16));
      table->GetField(0)->RenderMainKey = 1;
      LayerBuilder build(*layer);
      const int parent = build.Pol({build.Arc(SquareRing(10, 10, 80))});
      const int child = build.Pol({build.Arc(SquareRing(40, 40, 20))}, parent);
      table->SetInt(0, parent, 1);
      table->SetInt(0, child, 2);
      auto* rp = new RenderParams;
      rp->SetTitle(u"Area styles");
      _POLBRUSH brushes[2];
      brushes[0].Range0 = brushes[0].Range1 = 1, brushes[0].Color = 0x000001;
      brushes[1].Range0 = brushes[1].Range1 = 2, brushes[1].Color = 0x000002;
      rp->AddPolBrushes(brushes, 2, 0);
      project.AddRenderParams(rp);
      layer->SetRenderName(KIND_POL, u"Area styles");
      for (int bk = 0; bk < 2; ++bk) {
        layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
        layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
        LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
        nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
      }
      project.AddLayer(owned.release());
      project.AddLayer(TestPlaneLayer(u"Current").release());
      project.SetBaseLayer(1, 1);  // the areas are drawn as another layer, at the code itself
      UseTestDispMode(project, u"Fills", [](_DISPFLAGS& f) { f.PolFill = 1; });
      RecordingDev dev;
      PaintCodesOnTestPage(project, dev, {code});
      std::vector<const RecordedCall*> fills;
      for (const RecordedCall& call : dev.calls)
        if (call.op == "fill") fills.push_back(&call);
      if (code - 301 != level) {
        EXPECT_TRUE(fills.empty());
        continue;
      }
      ASSERT_EQ(fills.size(), 2u);
      EXPECT_EQ(fills[0]->color, 0x000001u);  // the parent first,
      EXPECT_EQ(fills[0]->pts.size(), 5u);    // its outer ring alone
      EXPECT_EQ(fills[1]->color, 0x000002u);  // the child over it
    }
}

TEST(KvtAuxPaintPolygons, APolygonNamingAGoneArcIsPassedOverAndKept) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  auto owned = TestPlaneLayer(u"Areas");
  KvtLayer* layer = owned.get();
  KvtDb* table = layer->GetDb(KIND_POL);
  ASSERT_TRUE(table->AddFieldNamed(kFtInteger, u"Kind", 0, 16));
  table->GetField(0)->RenderMainKey = 1;
  LayerBuilder build(*layer);
  const int kept = build.Pol({build.Arc(SquareRing(10, 10, 20))});
  const int arc = build.Arc(SquareRing(50, 50, 20));
  const int broken = build.Pol({arc});
  table->SetInt(0, kept, 1);
  table->SetInt(0, broken, 1);
  build.Delete(KIND_ARC, arc);
  for (int bk = 0; bk < 2; ++bk) {
    layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
    layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
    LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
  }
  auto styles = std::make_unique<RenderParams>();
  styles->SetTitle(u"Areas styles");
  _POLBRUSH brush;
  brush.Range0 = brush.Range1 = 1;
  brush.Color = RGB(0, 128, 0);
  styles->AddPolBrushes(&brush, 1, 1);
  project.AddRenderParams(styles.release());
  layer->SetRenderName(KIND_POL, u"Areas styles");
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  project.ClearModified();
  layer->ClearModified();
  const int pols = layer->GetTableCount(KIND_POL);

  RecordingDev dev;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);
  KvtAuxPaint paint;
  ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  ASSERT_EQ(paint.Paint(), 1);
  int fills = 0;
  for (const RecordedCall& c : dev.calls)
    if (c.op == "fill") {
      ++fills;
      EXPECT_NEAR(c.pts[0].x, 10, 1e-9) << "the polygon whose arcs are there";
    }
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(layer->GetTableCount(KIND_POL), pols);
  ASSERT_NE(layer->GetPol(broken, 1), nullptr);
  EXPECT_EQ(layer->GetPol(broken, 1)->Status, 1) << "not deleted";
  EXPECT_FALSE(layer->IsModified());
  EXPECT_FALSE(project.IsModified());
}

// Attach leaves the scale checks off: until a draw code turns them on, every
// scale control shows, also one whose range leaves the scale out.
TEST_F(KvtAuxPaintWorld, ScaleControlsShowUntilADrawCodeChecksThem) {
  const struct {
    int ctrl;
    float minDenomi, maxDenomi;
  } cases[] = {{0, 100, 50}, {1, 0, 0}, {1, 25000, 5000}, {1, 12344, 0}, {1, 0, 12346}, {1, 10000, 5000}};
  RecordingDev dev;
  KvtAuxPaint paint;
  const _FRECT page(0, 0, 200, 100);
  ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 12345.4, 0.0));
  for (const auto& c : cases) {
    ScaleDispControl rec;
    rec.Ctrl = c.ctrl, rec.MinDenomi = c.minDenomi, rec.MaxDenomi = c.maxDenomi;
    EXPECT_EQ(paint.IsScaleVisible(&rec), 1) << c.ctrl << " " << c.minDenomi << " " << c.maxDenomi;
  }
}
