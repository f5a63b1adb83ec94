// A small fixture project exported to SVG and judged by outside tools:
// polygons with a hole and a hatched brush, arcs, a line symbol of the
// sample library, point marks; xmllint reads the SVG, rsvg-convert's picture
// of it matches the map painter's picture of the same view, and the SVG is
// the reviewed golden one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "SvgPage.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "render/export/SvgToolKit.h"
#include "render/export/SvgViews.h"
#include "render/sym/CLineSymbol.h"
#include "render/sym/SymPaintServices.h"
#include "style/RenderParams.h"
#include "tests/util/HxTestDir.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/GoldenImage.h"
#include "util/HxWideText.h"
#include "support/TestDataPath.h"

namespace {

constexpr int kW = 400, kH = 400;
constexpr int kRail = 0x10100001;

std::vector<_FPOINT> Square(double x, double y, double side) {
  return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

// The fixture: 100 x 100 map units on a page of 400 x 400 pixels' worth, the
// layer's own scale the view's, so that a symbol millimetre is a page millimetre.
struct Fixture {
  KvtMgr project{1};
  double scale = 0;
  Fixture() {
    HxConfSetTarget(u"@None");
    scale = 100.0 / (kW / 96.0 * 25.4 / 1000);
    auto owned = TestPlaneLayer(u"Fixture");
    KvtLayer* layer = owned.get();
    layer->SetScaleDenomi(scale);
    LayerBuilder b(*layer);
    KvtDb* pols = layer->GetDb(KIND_POL);
    pols->AddFieldNamed(kFtInteger, u"Kind", 0, 16);
    pols->GetField(0)->RenderMainKey = 1;
    const int holed = b.Pol({b.Arc(Square(10, 10, 40))});
    const int hole = b.Pol({b.Arc(Square(20, 20, 15))}, holed);  // the hole: a child filled white
    const int hatched = b.Pol({b.Arc(Square(60, 60, 30))});
    pols->SetInt(0, holed, 1);
    pols->SetInt(0, hatched, 2);
    pols->SetInt(0, hole, 3);
    KvtDb* arcs = layer->GetDb(KIND_ARC);
    arcs->AddFieldNamed(kFtInteger, u"Pen", 0, 16);
    const int pen = arcs->GetFieldCount() - 1;
    arcs->GetField(pen)->RenderMainKey = 1;
    const int road = b.Arc({{5, 90}, {50, 70}, {95, 95}});
    const int rail = b.Arc({{60, 10}, {95, 45}});
    arcs->SetInt(pen, road, 7);
    arcs->SetInt(pen, rail, 8);
    b.Pnt(75, 20);
    b.Pnt(30, 70);
    auto* rp = new RenderParams;
    rp->SetTitle(u"Fixture styles");
    _POLBRUSH brushes[3];
    brushes[0].Range0 = brushes[0].Range1 = 1, brushes[0].Color = RGB(60, 170, 60);
    brushes[1].Range0 = brushes[1].Range1 = 2, brushes[1].Color = RGB(40, 40, 200), brushes[1].Pattern = kPatternCross;
    brushes[2].Range0 = brushes[2].Range1 = 3, brushes[2].Color = RGB(255, 255, 255);
    rp->AddPolBrushes(brushes, 3, 1);
    _ARCPEN pens[2];
    pens[0].Range0 = pens[0].Range1 = 7, pens[0].Color = RGB(200, 40, 40), pens[0].Width = 0.8f;
    pens[1].Range0 = pens[1].Range1 = 8, pens[1].Color = RGB(40, 40, 40), pens[1].Width = 0.3f, pens[1].Line2D = kRail;
    rp->AddArcPens(pens, 2, 1);
    project.AddRenderParams(rp);
    layer->SetRenderName(KIND_POL, u"Fixture styles");
    layer->SetRenderName(KIND_ARC, u"Fixture styles");
    for (int bk = 0; bk < 2; ++bk) {
      layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
      layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 1;
      layer->GetLayerDisp(KIND_ARC, bk)->LDAttrib[3] = 1;  // line symbols
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Fixture", [](_DISPFLAGS& f) {
      f.ArcLine = f.Pnt = f.PolFill = 1;
      f.ArcAttrib = f.NodeAttrib = f.PntAttrib = f.PolAttrib = 0;  // no labels
      f.Frame = 0;
    });
  }
  HxRotRect View() const { return HxRotRect(50, 50, 100, 100); }
};

class WithSampleSymbols {
public:
  WithSampleSymbols() {
    auto lib = std::make_shared<CLineSymbol>();
    EXPECT_EQ(lib->Load(KvtTestDataPath("../../samples/symbols/kvt.sym").u16string()), 1);
    SymGetPaintServices().SetLibrary(std::move(lib));
    m_scope.Set(&EngineServices::Paint, &SymGetPaintServices());
  }
  ~WithSampleSymbols() { SymGetPaintServices().SetLibrary(nullptr); }

private:
  EngineServicesScope m_scope;
};

}  // namespace

TEST(SvgFixture, JudgedByXmllintAndRsvgAgainstTheMapPainter) {
  WithSampleSymbols symbols;
  Fixture f;
  const std::string svg = svgtest::SvgOfView(f.project, f.View(), kW, kH, f.scale);
  ASSERT_FALSE(svg.empty());
  EXPECT_NE(svg.find("<pattern"), std::string::npos) << "the hatched brush";
  EXPECT_NE(svg.find("fill-rule=\"evenodd\""), std::string::npos) << "the polygon with its hole";

  // rsvg-convert's picture (xmllint reads the SVG on the way) against the map painter's picture.
  const svgtest::Picture vector = svgtest::RenderedAligned(svg, kW, kH);
  const svgtest::Picture raster = svgtest::RasterOf(f.project, f.View(), kW, kH, f.scale);
  ASSERT_EQ(vector.w, kW);
  // With KVT_UPDATE_GOLDEN both pictures are kept beside the golden SVG for review.
  if (std::getenv("KVT_UPDATE_GOLDEN")) {
    svgtest::WritePng(raster, GoldenPath("render/export", "fixture-map.png"));
    svgtest::WritePng(vector, GoldenPath("render/export", "fixture-svg.png"));
  }
  const uint32_t ground = raster.At(2, 2);
  const svgtest::Compare c = svgtest::ComparePictures(raster, vector, ground, 24);
  const double matched = svgtest::MatchedShare(raster, vector, ground, 24, 1);
  char line[160];
  std::snprintf(line, sizeof line,
                "fixture against the map painter's PNG of the view: IoU %.4f, within a pixel %.4f, mean channel "
                "difference %.2f\n",
                c.iou, matched, c.meanDiff);
  std::printf("%s", line);
  EXPECT_GE(matched, 0.95);
  EXPECT_LT(c.meanDiff, 8.0);

  // The reviewed golden drawing, as a picture and its groups.
  ExpectReviewedSvg("fixture.svg", svg, kW, kH, line);
  if (HasFailure()) {
    const std::string kept = testing::TempDir() + "svg-fixture";
    svgtest::WritePng(vector, kept + "-svg.png");
    svgtest::WritePng(raster, kept + "-map.png");
    std::ofstream(kept + ".svg", std::ios::binary) << svg;
  }
}

