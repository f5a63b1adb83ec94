// The two pictures the SVG comparisons set side by side: the map painter's
// picture of a view, and the export's SVG of the same view (the map painter
// on the SVG canvas) on a page of the picture's size in millimetres at 96 dpi.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "project/KvtMgr.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgMapPaint.h"
#include "render/export/SvgToolKit.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/MapLinkDrawer.h"
#include "render/paint/drawers/WaiLevelDrawer.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"

namespace svgtest {

// The w x h pixels at 96 dpi, on white, that draw drew on the picture's device context.
inline Picture PixelsDrawnOn(int w, int h, const std::function<void(HDC)>& draw) {
  BITMAPINFO bmi{};
  bmi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  GdiSetDeviceDpi(dc, 96, 96);
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bm);
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  draw(dc);
  Picture p;
  p.w = w, p.h = h;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  const auto* b = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b + stride * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) p.px.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
  }
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  return p;
}

// The drawers the programs register at start-up (marks, the grid, the scale
// bar, pictures, image levels, layer images...), once for the whole test program: the
// painter draws the pictures of a view as the server's and the export
// tool's do.
inline void UseProgramDrawers() {
  static const bool registered = [] {
    RegisterFurnitureDefaults();
    RegisterWaiLevelDefaults();
    RegisterMapLinkDefaults();
    return true;
  }();
  (void)registered;
}

// The map painter's picture of the view at w x h pixels and 96 dpi.
inline Picture RasterOf(KvtMgr& project, const HxRotRect& view, int w, int h, double scale) {
  UseProgramDrawers();
  return PixelsDrawnOn(w, h, [&](HDC dc) {
    const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(nullptr, dc);
    KvtPaint painter;
    const _FRECT device(0, 0, w, h);
    if (painter.Attach(*canvas, &project, &view, &device, &device, 0.0, 96, scale)) painter.Paint(1);
  });
}

// The SVG of a page of mmW x mmH millimetres that draw drew on the SVG
// device; empty when draw answers false.
inline std::string SvgPageOfMm(KvtMgr& project, double mmW, double mmH,
                               const std::function<bool(SvgAuxDev&, const _FRECT&)>& draw) {
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, mmW, mmH);
  dev.SetPageSize(1, mmW, mmH);
  dev.BeginDocument(&page, &page, &project);
  if (!draw(dev, page)) return {};
  dev.SetClipRect(nullptr, 0);
  dev.EndDocument();
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

// The SVG of a page of w x h pixels' worth at 96 dpi that draw drew on the
// SVG device (page millimetres); empty when draw answers false.
inline std::string SvgPageOfView(KvtMgr& project, int w, int h,
                                 const std::function<bool(SvgAuxDev&, const _FRECT&)>& draw) {
  return SvgPageOfMm(project, w / 96.0 * 25.4, h / 96.0 * 25.4, draw);
}

// The export's SVG of the view: the map painter on the SVG canvas of the
// page (PaintSvgMapView, as the export road draws it); empty when the paint fails.
inline std::string SvgOfView(KvtMgr& project, const HxRotRect& view, int w, int h, double scale) {
  UseProgramDrawers();
  return SvgPageOfView(project, w, h, [&](SvgAuxDev& dev, const _FRECT& page) {
    return PaintSvgMapView(dev, project, view, page, 0.0, 96, scale) == 1;
  });
}

// The map painter's pixel (x, y) covers x..x + 1: its centre lies half a
// pixel right of and below the point the SVG draws at. The drawing moved by
// that half pixel, for the comparison only.
inline std::string PixelCentred(std::string svg) {
  const size_t body = svg.find('>', svg.find("<svg")) + 1;
  const std::string half = std::to_string(0.5 / 96 * 25.4);
  svg.insert(svg.rfind("</svg>"), "</g>");
  svg.insert(body, "<g transform=\"translate(" + half + " " + half + ")\">");
  return svg;
}

// rsvg-convert's w x h picture of the SVG lined up with a pixel canvas's
// (PixelCentred); the SVG is judged well-formed on the way. Empty when
// rsvg-convert makes none.
inline Picture RenderedAligned(const std::string& svg, int w, int h) {
  HxTestDir dir;
  dir.Write("page.svg", svg);
  EXPECT_EQ(XmlLint(dir.Path("page.svg"), dir.Path("lint.log")), 0) << dir.Read("lint.log");
  dir.Write("aligned.svg", PixelCentred(svg));
  EXPECT_TRUE(Have("/usr/bin/rsvg-convert"));
  if (Rasterise(dir.Path("aligned.svg"), dir.Path("page.png"), w, h, dir.Path("rsvg.log")) != 0) {
    ADD_FAILURE() << dir.Read("rsvg.log");
    return {};
  }
  return ReadPng(dir.Path("page.png"));
}

}  // namespace svgtest
