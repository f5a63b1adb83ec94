// Two neighbouring polygons sharing a border, each filled and outlined as the
// polygon drawing does it: no background shows between them on either road
// (GDI, and the drawing object while lines go through GDI: aliased fills
// under aliased borders; the drawing object with smoothed lines: smoothed
// fills under a smoothed border on the same path, which covers the seam of
// the two fills).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/drawers/PolygonAccumulator.h"
#include "style/StyleRecords.h"

namespace {

constexpr COLORREF kSeamBackground = RGB(0xAA, 0xD3, 0xDF);
constexpr COLORREF kSeamBorder = RGB(40, 40, 40);

// The two squares [x0, x1] and [x1, x2] over rows [10, 90] of a picture on the
// sea colour, at a map unit per pixel offset by a fraction, so that their
// shared border falls between pixel centres.
struct SeamPicture {
  explicit SeamPicture(bool graphics, double offset) {
    const HxRotRect view(50 + offset, 50 + offset, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    HBRUSH sea = CreateSolidBrush(kSeamBackground);
    RECT all{0, 0, 100, 100};
    FillRect(picture.dc, &all, sea);
    DeleteObject(sea);
    painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000);
    painter.BeginLayer(data.layers[0]);
    g = graphics ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr;
    if (g) {
      canvas = MakePaintCanvas(g, picture.dc);
      painter.PushCanvas(*canvas);
    }
    painter.GetPolFill()->bGdip = graphics ? 1 : 0;
    pen = CreatePen(PS_SOLID, 1, kSeamBorder);
    oldPen = SelectObject(picture.dc, pen);
  }
  ~SeamPicture() {
    SelectObject(picture.dc, oldPen);
    DeleteObject(pen);
    if (canvas) painter.PopCanvas();
    canvas.reset();
    delete g;
  }
  void Square(double x0, double x1, COLORREF colour) { Quad(x0, x0, x1, x1, colour); }
  // The four-sided ring with the left side from (top0, 10.3) to (bottom0,
  // 89.7) and the right side from (top1, 10.3) to (bottom1, 89.7).
  void Quad(double top0, double bottom0, double top1, double bottom1, COLORREF colour) {
    _POLBRUSH& b = brushes.emplace_back();
    b.Color = colour;
    b.Pattern = kPatternSolid;
    painter.BeginPolygon();
    const _FPOINT ring[] = {{top0, 10.3}, {bottom0, 89.7}, {bottom1, 89.7}, {top1, 10.3}};
    for (const _FPOINT& q : ring) painter.AddPolygonPoint(q);
    painter.AddPolygonPoint(ring[0], 1);
    painter.GetPolFill()->pBrush = &b;
    painter.FillPolygon();
  }
  // The most of the background colour found in a pixel of rows 20..80 between
  // columns from and to: each pixel is split into the two fills, the border
  // and the background (a mix of the four colours, solved exactly).
  double SeaShareBetween(int from, int to) const {
    const COLORREF colours[3] = {brushes[0].Color, brushes[1].Color, kSeamBorder};
    double m[3][3];
    for (int k = 0; k < 3; ++k) {
      const COLORREF c = k < 2 ? colours[k] : kSeamBackground;
      m[0][k] = GetRValue(c) - GetRValue(kSeamBorder);
      m[1][k] = GetGValue(c) - GetGValue(kSeamBorder);
      m[2][k] = GetBValue(c) - GetBValue(kSeamBorder);
    }
    auto det = [](const double a[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double most = 0;
    for (int y = 20; y <= 80; ++y)
      for (int x = from; x <= to; ++x) {
        const COLORREF c = picture.Pixel(x, y);
        const double v[3] = {double(GetRValue(c)) - GetRValue(kSeamBorder), double(GetGValue(c)) - GetGValue(kSeamBorder),
                             double(GetBValue(c)) - GetBValue(kSeamBorder)};
        double a[3][3];
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) a[r][k] = k == 2 ? v[r] : m[r][k];
        most = std::max(most, det(a) / d);  // Cramer's rule: the background's share
      }
    return most;
  }
  PaintPicture picture{100, 100};
  PaintProject data{1};
  KvtPaint painter;
  HxGdiGraphics* g = nullptr;
  std::unique_ptr<PaintCanvas> canvas;  // on g
  HPEN pen = nullptr;
  HGDIOBJ oldPen = nullptr;
  std::vector<_POLBRUSH> brushes;
};

}  // namespace

// The roads: GDI; the drawing object with smoothed lines; the drawing object
// with lines through GDI (the server's default, "LineDraw" 0), where the
// fills are aliased like the borders.
enum SeamRoad { kGdiRoad, kSmoothRoad, kSmoothFillAliasedLines };

struct LineDrawSwitch {
  explicit LineDrawSwitch(SeamRoad road) : saved(HxGdiContext::Get()->LineDraw) {
    HxGdiContext::Get()->LineDraw = road == kSmoothRoad ? 1 : 0;
  }
  ~LineDrawSwitch() { HxGdiContext::Get()->LineDraw = saved; }
  int saved;
};

const char* RoadName(SeamRoad road) {
  return road == kGdiRoad ? "GDI" : road == kSmoothRoad ? "drawing object" : "drawing object, GDI lines";
}

TEST(PolygonSeam, NeighbouringSquaresLeaveNoBackgroundBetweenThemOnBothRoads) {
  for (SeamRoad road : {kGdiRoad, kSmoothRoad, kSmoothFillAliasedLines})
    for (double offset : {0.0, 0.25, 0.5, 0.75}) {
      LineDrawSwitch lines(road);
      SeamPicture p(road != kGdiRoad, offset);
      p.brushes.reserve(2);
      p.Square(20.4, 50.5, RGB(231, 204, 158));
      p.Square(50.5, 80.6, RGB(240, 190, 170));
      // Without its borders the drawing object's fills would leave a quarter of the sea on the seam.
      EXPECT_EQ(p.SeaShareBetween(30, 70), 0.0) << RoadName(road) << ", offset " << offset;
      // The squares themselves are drawn.
      EXPECT_EQ(p.picture.Pixel(35, 50), RGB(231, 204, 158));
      EXPECT_EQ(p.picture.Pixel(65, 50), RGB(240, 190, 170));
    }
}

TEST(PolygonSeam, NeighboursAlongASlantedBorderLeaveNoBackgroundBetweenThemOnBothRoads) {
  for (SeamRoad road : {kGdiRoad, kSmoothRoad, kSmoothFillAliasedLines})
    for (double offset : {0.0, 0.25, 0.5}) {
      LineDrawSwitch lines(road);
      SeamPicture p(road != kGdiRoad, offset);
      p.brushes.reserve(2);
      p.Quad(20.4, 20.4, 40.2, 61.7, RGB(231, 204, 158));
      p.Quad(40.2, 61.7, 80.6, 80.6, RGB(240, 190, 170));
      // Aliased fills: none; smoothed fills and lines: a trace where the two
      // smoothed edges reach past the border's pixels.
      const double most = p.SeaShareBetween(30, 70);
      if (road == kSmoothRoad) EXPECT_LT(most, 0.03) << "offset " << offset;
      else EXPECT_EQ(most, 0.0) << RoadName(road) << ", offset " << offset;
    }
}

// Two polygons sharing one arc whose vertices lie closer than the thinning
// step, the arc run forward by one ring and backward by the other, as a layer's
// polygons run through a shared border: both keep the same vertices, so no
// background shows between their fills even without a border pen.
TEST(PolygonSeam, AnArcRunBothWaysIsThinnedAlikeAndLeavesNoGap) {
  std::vector<_FPOINT> border;
  for (int k = 0; k <= 400; ++k)
    border.push_back(_FPOINT(50.3 + 0.45 * std::sin(k * 0.7) + 0.3 * std::sin(k * 0.13), 10.3 + k * 0.1985));
  const int n = static_cast<int>(border.size());
  for (SeamRoad road : {kGdiRoad, kSmoothFillAliasedLines})
    for (double offset : {0.0, 0.25, 0.5}) {
      LineDrawSwitch lines(road);
      SeamPicture p(road != kGdiRoad, offset);
      SelectObject(p.picture.dc, GetStockObject(NULL_PEN));
      p.brushes.reserve(2);
      const PaintDrawContext ctx = p.painter.DrawContext();
      auto fill = [&](COLORREF colour, double side, bool forward) {
        _POLBRUSH& b = p.brushes.emplace_back();
        b.Color = colour;
        b.Pattern = kPatternSolid;
        PolygonAccumulator ring(ctx);
        ring.Begin();
        // The shared arc from its first vertex (forward) or its last (backward),
        // without the vertex the next part starts with, as a ring adds an arc.
        ring.AddRun(forward ? border.data() : border.data() + (n - 1), n - 1, forward ? 1 : -1, 0);
        const _FPOINT far0(side, forward ? 89.7 : 10.3), far1(side, forward ? 10.3 : 89.7);
        ring.Add(forward ? border.back() : border.front());
        ring.Add(far0);
        ring.Add(far1);
        ring.Add(forward ? border.front() : border.back(), 1);
        p.painter.GetPolFill()->pBrush = &b;
        ring.Fill();
      };
      fill(RGB(231, 204, 158), 20.4, false);  // the left polygon runs the arc upwards
      fill(RGB(240, 190, 170), 80.6, true);   // the right one downwards
      EXPECT_EQ(p.SeaShareBetween(30, 70), 0.0) << RoadName(road) << ", offset " << offset;
    }
}
