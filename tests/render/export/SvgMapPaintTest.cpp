// The export's drawing of a project (the map painter on the SVG canvas):
// cancel, that it leaves the project as it was, and the SVG it writes of the
// world sample against the map painter's picture of the same view.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "layer/KvtLayer.h"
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
