// The export's drawing of a project (the map painter on the SVG canvas):
// cancel, that it leaves the project as it was, and the SVG it writes of the
// world sample against the map painter's picture of the same view.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ExportProject.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "render/export/RecordingDev.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgMapPaint.h"
#include "render/export/SvgToolKit.h"
#include "render/export/SvgViews.h"
#include "util/HxConf.h"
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

}  // namespace

class SvgMapPaintWorld : public ::testing::Test {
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

TEST_F(SvgMapPaintWorld, ASetCancelTokenStopsThePaintBeforeItDraws) {
  RecordingDev dev;
  std::atomic<bool> token{true};
  EXPECT_EQ(PaintSvgMapView(dev, project, view, _FRECT(0, 0, 200, 100), 0.0, 72, 1e8, &token), 0);
  EXPECT_TRUE(dev.calls.empty());
  std::atomic<bool> clear{false};
  EXPECT_EQ(PaintSvgMapView(dev, project, view, _FRECT(0, 0, 200, 100), 0.0, 72, 1e8, &clear), 1);
  EXPECT_FALSE(dev.calls.empty());
}

TEST_F(SvgMapPaintWorld, AnEmptyPageDrawsNothing) {
  RecordingDev dev;
  for (const _FRECT& page : {_FRECT(0, 0, 0, 100), _FRECT(0, 0, 200, 0), _FRECT(0, 0, NAN, 100)})
    EXPECT_EQ(PaintSvgMapView(dev, project, view, page, 0.0, 72, 1e8), 0);
  EXPECT_TRUE(dev.calls.empty());
}

TEST_F(SvgMapPaintWorld, ExportLeavesTheProjectAsItWas) {
  const std::string before = FileBytes(path);
  const BOOL modifiedBefore = project.IsModified();
  std::vector<BOOL> layersBefore;
  for (int i = 0; i < project.GetLayerCount(); ++i) layersBefore.push_back(project.GetLayer(i, 1)->IsModified());
  const std::string svg = svgtest::SvgPageOfView(project, 756, 378, [&](SvgAuxDev& dev, const _FRECT& page) {
    return PaintSvgMapView(dev, project, view, page, 0.3, 72, 1e8) == 1;
  });
  EXPECT_GT(svg.size(), 10000u);
  EXPECT_EQ(project.IsModified(), modifiedBefore);
  for (int i = 0; i < project.GetLayerCount(); ++i) EXPECT_EQ(project.GetLayer(i, 1)->IsModified(), layersBefore[i]);
  EXPECT_EQ(FileBytes(path), before);
}

// rsvg-convert's picture of the world SVG against the map painter's picture:
// the sea where the map has it, land against the sea (brush 200) and the
// colours wherever they lie.
TEST_F(SvgMapPaintWorld, SvgOfTheWorldMatchesTheMapPainter) {
  const int w = 1024, h = 512;
  const double scale = 1.2e8;
  const svgtest::Picture raster = svgtest::RasterOf(project, view, w, h, scale);
  const std::string svg = svgtest::SvgOfView(project, view, w, h, scale);
  ASSERT_FALSE(svg.empty());
  const svgtest::Picture vector = svgtest::RenderedAligned(svg, raster.w, raster.h);
  ASSERT_EQ(vector.w, raster.w);
  ASSERT_EQ(vector.h, raster.h);
  const uint32_t sea = raster.At(raster.w / 2, 2);
  EXPECT_TRUE(svgtest::Near(vector.At(raster.w / 2, 2), sea, 4)) << std::hex << " " << sea;
  const svgtest::Compare c = svgtest::ComparePictures(raster, vector, sea, 24);
  EXPECT_GE(c.iou, 0.95);
  EXPECT_LT(c.meanDiff, 6.0);
  std::printf("world: IoU %.4f, mean channel difference %.2f\n", c.iou, c.meanDiff);
}

namespace {

// The numbers of every points="..." and d="..." attribute inside the arcs'
// element groups of the SVG, taken in pairs as the page points they write.
std::vector<_FPOINT> WrittenArcPoints(const std::string& svg) {
  std::vector<_FPOINT> out;
  const std::regex attribute(R"re(\b(points|d)="([^"]*)")re");
  const std::regex number(R"re(-?[0-9]*\.?[0-9]+(e[-+]?[0-9]+)?)re");
  for (size_t open = svg.find("data-kind=\"arc\""); open != std::string::npos;
       open = svg.find("data-kind=\"arc\"", open + 1)) {
    const std::string group = svg.substr(open, svg.find("</g>", open) - open);
    for (std::sregex_iterator a(group.begin(), group.end(), attribute), end; a != end; ++a) {
      const std::string data = (*a)[2];
      std::vector<double> v;
      for (std::sregex_iterator n(data.begin(), data.end(), number); n != end; ++n) v.push_back(std::stod(n->str()));
      for (size_t i = 0; i + 1 < v.size(); i += 2) out.emplace_back(v[i], v[i + 1]);
    }
  }
  return out;
}

struct FineCase {
  const char* name;
  int coordType;  // 1 plane (metres), 2 degrees
  _FRECT bounds;
  double scale;
};

}  // namespace

// A vertex off the grid of the request's dpi lies in the SVG where the view
// puts it on the page, within a hundredth of a millimetre: the export keeps
// the map's coordinates, not the device pixels of its dpi.
TEST(SvgMapPaintGrid, AVertexComesOutWithinAHundredthOfAMillimetre) {
  HxConfSetTarget(u"@None");
  const FineCase cases[] = {
      {"plane", 1, _FRECT(0, 0, 100, 100), 25000},
      {"degrees", 2, _FRECT(100, 0, 170, 60), 2e7},
  };
  for (const FineCase& c : cases) {
    for (const int dpi : {72, 300}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpi) + " dpi");
      KvtMgr project{1};
      auto layer = std::make_unique<KvtLayer>();
      layer->SetTitle(u"Fine");
      layer->SetCoordType(c.coordType);
      layer->SetBounds(c.bounds);
      layer->SetScaleDenomi(25000);
      const double w = c.bounds.x2 - c.bounds.x1, h = c.bounds.y2 - c.bounds.y1;
      // Vertices a third and two sevenths of the way across, off any grid of whole device pixels.
      const std::vector<_FPOINT> line = {{c.bounds.x1 + w / 3, c.bounds.y1 + h * 2 / 7},
                                         {c.bounds.x1 + w * 0.61803, c.bounds.y1 + h * 0.7071},
                                         {c.bounds.x1 + w * 0.9123, c.bounds.y1 + h / 9}};
      LayerBuilder b(*layer);
      b.Arc(line);
      for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 1;
      project.AddLayer(layer.release());
      project.SetBaseLayer(0, 1);
      UseTestDispMode(project, u"Lines", [](_DISPFLAGS& f) { f.ArcLine = 1; });
      // Two millimetres of page a unit of the view.
      const double mmPerUnit = 2, pageW = w * mmPerUnit, pageH = h * mmPerUnit;
      const HxRotRect view((c.bounds.x1 + c.bounds.x2) / 2, (c.bounds.y1 + c.bounds.y2) / 2, w, h);
      const std::string svg = svgtest::SvgPageOfMm(project, pageW, pageH, [&](SvgAuxDev& dev, const _FRECT& page) {
        return PaintSvgMapView(dev, project, view, page, 0.0, dpi, c.scale) == 1;
      });
      ASSERT_FALSE(svg.empty());
      const std::vector<_FPOINT> written = WrittenArcPoints(svg);
      ASSERT_FALSE(written.empty()) << svg;
      for (const _FPOINT& p : line) {
        // The page's millimetres from its top left corner, y down as the SVG's.
        const _FPOINT want((p.x - c.bounds.x1) * mmPerUnit, (c.bounds.y2 - p.y) * mmPerUnit);
        double nearest = 1e9;
        for (const _FPOINT& q : written) nearest = std::min(nearest, std::hypot(q.x - want.x, q.y - want.y));
        EXPECT_LE(nearest, 0.01) << "vertex (" << p.x << ", " << p.y << ") wanted at (" << want.x << ", " << want.y
                                 << ") mm";
      }
    }
  }
}
