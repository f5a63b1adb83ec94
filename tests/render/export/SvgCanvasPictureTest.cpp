// The SVG canvas judged by an outside renderer: each kind of canvas operation
// drawn once on the map painter's pixel canvas and once on the SVG canvas of
// a page of the same size, the SVG turned into pixels by rsvg-convert, and
// the two pictures compared.
//
// Tolerance: the pixel canvas draws aliased on whole pixels, rsvg-convert
// smooths every edge over the pixels it crosses, so the pictures differ along
// each edge by up to a pixel and by the shades between. A pixel counts as
// drawn when it is more than 60 per channel off white (a half-covered edge
// pixel of a dark shape is about 128 off, one a quarter covered about 64), a
// drawn pixel matches when the other picture draws within one pixel of it,
// and at least 97 % of the drawn pixels of both must match; a pixel well
// inside each shape is the shape's colour in both within 8 per channel (the
// renderer's colour rounding).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "SvgPage.h"
#include "draw/HxScaleBar.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDc.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgCanvas.h"
#include "render/export/SvgToolKit.h"
#include "render/export/SvgViews.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kW = 240, kH = 180;
constexpr int kDrawnTolerance = 60;
constexpr double kMatched = 0.97;

using Draw = std::function<void(PaintCanvas&)>;

// The map painter's canvas on a white w x h picture at 96 dpi.
svgtest::Picture PixelsOf(const Draw& draw, bool smoothed) {
  return svgtest::PixelsDrawnOn(kW, kH, [&](HDC dc) {
    std::unique_ptr<PaintCanvas> canvas = smoothed ? MakeOwnAntiAliasedCanvas(dc, true) : nullptr;
    if (!canvas) canvas = MakePaintCanvas(nullptr, dc);
    EXPECT_EQ(canvas->IsAntiAliased(), smoothed);
    draw(*canvas);
  });
}

// The same drawing on the SVG canvas of a page of kW x kH pixels at 96 dpi.
std::string SvgOf(const Draw& draw) {
  const double mmW = kW / 96.0 * 25.4, mmH = kH / 96.0 * 25.4;
  return DrawSvgPage(mmW, mmH, [&](SvgAuxDev& dev, const _FRECT&) {
    dev.SetState(96);
    SvgCanvas canvas(dev, 96, _FPOINT(0, mmH));
    draw(canvas);
  });
}

struct Case {
  const char* name;
  Draw draw;
  POINT inside;     // a pixel well inside the drawing
  COLORREF colour;  // its colour there
  // The pixel canvas to compare with: the anti-aliased one where only it
  // draws the operation (a turned bitmap), else the aliased one.
  bool smoothed = false;
  // The share of drawn pixels that must match: lower where texts are drawn,
  // since the device's glyphs and rsvg-convert's (its own font of the same
  // face) differ in their shapes, not only along their edges.
  double matched = kMatched;
};

CanvasStroke Pen(COLORREF colour, int width) {
  CanvasStroke s;
  s.colour = colour, s.width = width;
  s.form.wide = width > 1;
  return s;
}

CanvasPaint Paint(COLORREF colour) {
  CanvasPaint p;
  p.colour = colour;
  return p;
}

uint32_t Rgb(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ring-with-hole",
       [](PaintCanvas& c) {
         static const POINT pts[] = {{20, 20}, {200, 20}, {200, 160}, {20, 160}, {60, 60}, {140, 60}, {140, 120}, {60, 120}};
         static const int counts[] = {4, 4};
         const CanvasPaint fill = Paint(RGB(0, 110, 200));
         c.DrawPath(CanvasPath::Rings(pts, counts, 2), &fill, nullptr);
       },
       {40, 40}, RGB(0, 110, 200)},
      {"wide-line-round-joins",
       [](PaintCanvas& c) {
         static const POINT pts[] = {{30, 150}, {90, 30}, {150, 150}, {210, 30}};
         const CanvasStroke pen = Pen(RGB(180, 20, 20), 9);
         c.DrawPath(CanvasPath::Polyline(pts, 4), nullptr, &pen);
       },
       {60, 90}, RGB(180, 20, 20)},
      {"rounded-rectangle",
       [](PaintCanvas& c) {
         const CanvasPaint fill = Paint(RGB(20, 140, 60));
         c.DrawPath(CanvasPath::RoundRect(RECT{30, 30, 210, 150}, 60), &fill, nullptr);
       },
       {120, 90}, RGB(20, 140, 60)},
      {"ellipse-filled-and-outlined",
       [](PaintCanvas& c) {
         const CanvasPaint fill = Paint(RGB(240, 200, 40));
         const CanvasStroke pen = Pen(RGB(0, 0, 0), 1);
         c.DrawPath(CanvasPath::Ellipse(RECT{20, 40, 220, 140}), &fill, &pen);
       },
       {120, 90}, RGB(240, 200, 40)},
      {"turned-rectangle",
       [](PaintCanvas& c) {
         const double a = 30 * std::numbers::pi / 180;
         const CanvasTransform t{float(std::cos(a)), float(std::sin(a)), float(-std::sin(a)), float(std::cos(a)), 120, 90};
         c.PushTransform(t);
         const CanvasPaint fill = Paint(RGB(120, 40, 160));
         c.DrawPath(CanvasPath::Rect(RECT{-70, -30, 70, 30}), &fill, nullptr);
         c.PopTransform();
       },
       {120, 90}, RGB(120, 40, 160)},
      {"clipped-to-a-triangle",
       [](PaintCanvas& c) {
         static const POINT tri[] = {{120, 10}, {230, 170}, {10, 170}};
         {
           const CanvasClipScope clip(c, CanvasPath::Ring(tri, 3));
           const CanvasPaint fill = Paint(RGB(200, 80, 0));
           c.DrawPath(CanvasPath::Rect(RECT{0, 0, kW, kH}), &fill, nullptr);
         }
       },
       {120, 120}, RGB(200, 80, 0)},
      {"pixels",
       [](PaintCanvas& c) {
         static std::vector<COLORREF> px = [] {
           std::vector<COLORREF> v(80 * 60);
           for (int y = 0; y < 60; ++y)
             for (int x = 0; x < 80; ++x) v[y * 80 + x] = ((x / 20 + y / 20) % 2) ? RGB(0, 0, 160) : RGB(160, 0, 0);
           return v;
         }();
         c.DrawImage(CanvasImage{80, 60, px.data(), 80}, 60, 50);
       },
       {70, 60}, RGB(160, 0, 0)},
      {"offset-sides",
       [](PaintCanvas& c) {
         static const POINT pts[] = {{30, 90}, {120, 40}, {210, 90}};
         const CanvasStroke pen = Pen(RGB(0, 90, 90), 3);
         c.StrokeOffsetPolyline(pen, pts, 3, 12, 3);
       },
       {0, 0}, RGB(255, 255, 255)},
      {"block-scale-bar",
       [](PaintCanvas& c) {
         // The map painter's own bar: blocks, lines and texts, on a background.
         HxScaleBar bar;
         bar.Mode = 1;
         bar.BkColor = RGB(255, 240, 200);
         bar.SetValid(TRUE);
         RECT r{10, 50, 230, 130};
         bar.Draw(c, r, 10.0, 96, nullptr);
       },
       {30, 60}, RGB(255, 240, 200), false, 0.8},
      {"keyed-bitmap-symbol-turned",
       [](PaintCanvas& c) {
         // A 24-bit symbol: a red cross on white, the white left out, turned 30 degrees.
         static const std::vector<uint8_t> dib = [] {
           constexpr int n = 16;
           std::vector<uint8_t> v(sizeof(BITMAPINFOHEADER) + n * n * 3);
           auto* h = reinterpret_cast<BITMAPINFOHEADER*>(v.data());
           *h = BITMAPINFOHEADER{40, n, n, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
           uint8_t* px = v.data() + sizeof(BITMAPINFOHEADER);
           for (int y = 0; y < n; ++y)
             for (int x = 0; x < n; ++x) {
               const bool cross = (x >= 6 && x < 10) || (y >= 6 && y < 10);
               uint8_t* p = px + (y * n + x) * 3;
               p[0] = cross ? 0 : 255, p[1] = cross ? 0 : 255, p[2] = 255;
             }
           return v;
         }();
         PaintCanvas::SymbolBitmap s;
         s.dib = dib.data(), s.bytes = s.counted = dib.size();
         s.box[0] = 60, s.box[1] = 30, s.box[2] = 120, s.box[3] = 120;
         s.x = 120, s.y = 90, s.angle = 30;
         s.keyMode = 1, s.key = RGB(255, 255, 255);
         c.DrawSymbolBitmap(s);
       },
       {120, 90}, RGB(255, 0, 0), true},
      {"chart-slice",
       [](PaintCanvas& c) {
         PaintCanvas::ChartFace face;
         face.kind = PaintCanvas::ChartFace::kSlice;
         face.box = RECT{40, 10, 200, 170};
         face.start = 0, face.sweep = 120;
         face.radialFrom = POINT{200, 90};
         face.radialTo = POINT{80, 159};
         PaintCanvas::ChartFill fill;
         fill.solid = RGB(60, 60, 200);
         c.DrawChartFace(face, &fill, nullptr);
       },
       {130, 120}, RGB(60, 60, 200)},
  };
  return cases;
}

class SvgCanvasPicture : public testing::TestWithParam<size_t> {};

TEST_P(SvgCanvasPicture, RsvgConvertDrawsWhatThePixelCanvasDraws) {
  ASSERT_TRUE(svgtest::Have("/usr/bin/rsvg-convert"));
  const Case& c = Cases()[GetParam()];
  HxTestDir dir;
  const std::string svg = SvgOf(c.draw);
  ExpectWellFormedSvg(dir, std::string(c.name) + ".svg", svg);
  dir.Write("centred.svg", svgtest::PixelCentred(svg));
  ASSERT_EQ(svgtest::Rasterise(dir.Path("centred.svg"), dir.Path("svg.png"), kW, kH, dir.Path("rsvg.log")), 0)
      << dir.Read("rsvg.log");
  const svgtest::Picture got = svgtest::ReadPng(dir.Path("svg.png"));
  const svgtest::Picture want = PixelsOf(c.draw, c.smoothed);
  ASSERT_EQ(got.w, kW);
  ASSERT_EQ(got.h, kH);
  const double share = svgtest::MatchedShare(got, want, 0xFFFFFF, kDrawnTolerance, 1);
  EXPECT_GE(share, c.matched) << c.name;
  if (share < c.matched || HasFailure()) {
    // Both pictures kept for review beside the test's other output.
    const std::string kept = testing::TempDir() + "svg-canvas-" + c.name;
    svgtest::WritePng(got, kept + "-svg.png");
    svgtest::WritePng(want, kept + "-pixels.png");
    std::ofstream(kept + ".svg", std::ios::binary) << svg;
    ADD_FAILURE() << "pictures kept as " << kept << "-svg.png and -pixels.png";
  }
  const POINT at = c.inside;
  EXPECT_TRUE(svgtest::Near(got.At(at.x, at.y), Rgb(c.colour), 8)) << c.name << std::hex << " " << got.At(at.x, at.y);
  EXPECT_TRUE(svgtest::Near(want.At(at.x, at.y), Rgb(c.colour), 8)) << c.name << std::hex << " " << want.At(at.x, at.y);
}

INSTANTIATE_TEST_SUITE_P(Operations, SvgCanvasPicture, testing::Range<size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name = Cases()[info.param].name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
