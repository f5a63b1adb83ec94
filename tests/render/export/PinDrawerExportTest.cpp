// The pin drawer of the painter tests (tests/render/paint/PinDrawer.h) drawn
// unchanged through the export canvas: the same canvas operations become the
// SVG device's figures and texts, which rsvg draws back.
#include <gtest/gtest.h>

#include <string>

#include "render/export/SvgCanvas.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "tests/render/paint/PinDrawer.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"

TEST(PinDrawerExport, TheSameDrawerDrawsTheSvgDevice) {
  HxConfSetTarget(u"@None");
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, 100, 100);
  dev.SetPageSize(1, 100, 100);
  dev.BeginDocument(&page, &page, nullptr);
  {
    SvgCanvas canvas(dev);
    // Page millimetres (30, 40): the dot 4 mm above, so at (30, 44).
    DrawPins(canvas, {canvas.ToPixel(_FPOINT(30, 40))}, {u"Well"}, canvas.GridDpi());
  }
  dev.EndDocument();
  const std::string svg(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
  EXPECT_NE(svg.find(">Well<"), std::string::npos) << svg;
  EXPECT_NE(svg.find("#e00000"), std::string::npos) << svg;
  HxTestDir dir;
  dir.Write("pin.svg", svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/rsvg-convert"));
  ASSERT_EQ(svgtest::Rasterise(dir.Path("pin.svg"), dir.Path("pin.png"), 400, 400, dir.Path("rsvg.log")), 0)
      << dir.Read("rsvg.log");
  const svgtest::Picture picture = svgtest::ReadPng(dir.Path("pin.png"));
  ASSERT_EQ(picture.w, 400);
  // Four pixels a millimetre, y down: the dot's centre at (30, 100 - 44) mm.
  const uint32_t dot = picture.At(120, 224);
  EXPECT_GT(svgtest::Channel(dot, 2), 180) << std::hex << dot;  // red
  EXPECT_LT(svgtest::Channel(dot, 1), 60) << std::hex << dot;
}
