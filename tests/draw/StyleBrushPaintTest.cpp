/*
 * Checks how a brush entry becomes a paint and what that paint puts on the device. PolBrushPaint
 * takes a _POLBRUSH and a BrushPaintFit and gives one CanvasPaint, whose outer fields serve the
 * aliased road and whose nested smooth fields serve the smoothed one. A table drives the first
 * test over patterns and modes, and the second looks at opacity and at an ellipse's gradient. The
 * last draws through a GdiCanvas and counts pixels, as the choice of paint alone does not show
 * what reaches the ground.
 */
#include "draw/StyleBrushPaint.h"

#include <gtest/gtest.h>

#include "draw/GdiCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleGdiPen.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "style/StyleRecords.h"

namespace {

using Smooth = CanvasPaint::Smooth;

// What an entry resolves to on both roads, for one way of fitting it.
struct PaintCase {
  const char* name;
  uint8_t pattern;
  uint8_t mode;
  // Given apart from the mode: the see-through rows set both, as the fit carries its own flags
  // beside the entry.
  int gdiFlags;
  double ratio;  // the aliased ratio and the smoothed hatch scale
  bool withFigure;
  CanvasPaint::Kind kind;
  bool dithered;
  int magnify;
  Smooth::Kind smooth;
  int smoothMagnify;
  CanvasPaint::Smoothing when;
};

// The two roads may differ within a row. The cross hatch at ratio 3 is magnified 3 times on both,
// but once see-through it stays at 1 aliased and is still 3 smoothed. Pattern 20 is a plain solid
// aliased and a hatch smoothed.
const PaintCase kCases[] = {
    {"solid", kPatternSolid, kBrushModeNone, 0, 1, false, CanvasPaint::kSolid, false, 1, Smooth::kSolid, 1,
     CanvasPaint::kAlways},
    {"solid, see-through", kPatternSolid, kBrushModeTransparent, kPolBrushTransparent, 1, false, CanvasPaint::kSolid,
     true, 1, Smooth::kScreen, 1, CanvasPaint::kAlways},
    {"basic hatch at ratio 3", kPatternCross, kBrushModeNone, kPolBrushScaled, 3, false, CanvasPaint::kHatch, false, 3,
     Smooth::kHatch, 3, CanvasPaint::kAlways},
    {"see-through hatch at ratio 3: not scaled aliased", kPatternCross, kBrushModeTransparent,
     kPolBrushTransparent | kPolBrushScaled, 3, false, CanvasPaint::kHatch, false, 1, Smooth::kHatch, 3,
     CanvasPaint::kAlways},
    {"extended hatch", 20, kBrushModeNone, 0, 1, false, CanvasPaint::kSolid, false, 1, Smooth::kHatch, 1,
     CanvasPaint::kAlways},
    {"hollow", kPatternHollow, kBrushModeNone, kPolBrushScaled, 4, false, CanvasPaint::kHollow, false, 1,
     Smooth::kSolid, 1, CanvasPaint::kAlways},
    {"linear gradient over a figure", kPatternSolid, kBrushModeLinearGradient0 + 2, 0, 1, true, CanvasPaint::kSolid,
     false, 1, Smooth::kLinearGradient, 1, CanvasPaint::kAlways},
    {"linear gradient without one: its colour", kPatternSolid, kBrushModeLinearGradient0 + 2, 0, 1, false,
     CanvasPaint::kSolid, false, 1, Smooth::kSolid, 1, CanvasPaint::kAlways},
    {"ellipse gradient", kPatternSolid, kBrushModePathGradientEc, 0, 1, true, CanvasPaint::kSolid, false, 1,
     Smooth::kEllipseGradient, 1, CanvasPaint::kAlways},
    {"surface gradient", kPatternSolid, kBrushModePathGradientSurf, 0, 1, true, CanvasPaint::kSolid, false, 1,
     Smooth::kPathGradient, 1, CanvasPaint::kAlways},
    {"bitmap without a picture: aliased only", kPatternBitmap, kBrushModeNone, 0, 1, false, CanvasPaint::kSolid, false,
     1, Smooth::kSolid, 1, CanvasPaint::kNever},
    {"symbol: aliased only", kPatternSymbol, kBrushModeNone, 0, 1, false, CanvasPaint::kSolid, false, 1,
     Smooth::kSolid, 1, CanvasPaint::kNever},
};

TEST(StyleBrushPaint, EntriesResolveToTheDevicesBrushAndTheDrawingObjectsBrush) {
  // A square closed on its first point.
  const POINT figure[5] = {{10, 10}, {10, 50}, {50, 50}, {50, 10}, {10, 10}};
  for (const PaintCase& c : kCases) {
    SCOPED_TRACE(c.name);
    _POLBRUSH brush;
    brush.Pattern = c.pattern;
    brush.Mode = c.mode;
    brush.Color = RGB(200, 0, 0);
    brush.ColorTP = RGB(0, 0, 200);
    brush.Alpha = 128;
    BrushPaintFit fit;
    fit.gdiFlags = c.gdiFlags;
    // One ratio goes into both fields, so a row whose two magnifications differ shows a choice
    // made by the paint, not by its input.
    fit.gdiRatio = c.ratio;
    fit.scale = c.ratio;
    // Without a figure the fit keeps its defaults, and the linear gradient row then expects a
    // solid smoothed fill.
    if (c.withFigure) fit.figure = figure, fit.count = 5;
    const CanvasPaint p = PolBrushPaint(brush, fit);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.dithered, c.dithered);
    EXPECT_EQ(p.magnify, c.magnify);
    EXPECT_EQ(p.smooth.kind, c.smooth);
    EXPECT_EQ(p.smooth.magnify, c.smoothMagnify);
    EXPECT_EQ(p.smooth.when, c.when);
    EXPECT_EQ(p.seeThrough, c.mode == kBrushModeTransparent);
    EXPECT_EQ(p.background, brush.ColorTP);
    // The paint points at the entry instead of copying it, so the entry has to outlive the paint.
    EXPECT_EQ(p.entry, &brush);
  }
}

TEST(StyleBrushPaint, OpacityAndFiguresOfTheSmoothedFill) {
  _POLBRUSH brush;
  brush.Color = RGB(0, 0, 255);
  brush.Alpha = 40;
  // The fitted opacity stands for the entry's; a magnified hatch is drawn
  // opaque and put on at the entry's opacity.
  BrushPaintFit fit;
  fit.alpha = 200;
  // The top byte of the smoothed colour is its opacity: 200 from the fit, not the entry's 40.
  EXPECT_EQ(PolBrushPaint(brush, fit).smooth.fore >> 24, 200u);
  brush.Pattern = kPatternVertical;
  // Clears the fitted 200, so that the entry's own 40 is what the hatch is put on with.
  fit = {};
  fit.scale = 2;
  const CanvasPaint hatch = PolBrushPaint(brush, fit);
  EXPECT_EQ(hatch.smooth.fore >> 24, 255u);
  EXPECT_EQ(hatch.smooth.alpha, 40);
  // The surface gradient of an ellipse follows its outline (360 steps and
  // the first again, held by the paint); a centred one is about the centre.
  brush.Pattern = kPatternSolid;
  brush.Mode = kBrushModePathGradientSurfEc;
  // The box runs from (10, 20) to (210, 120), so its centre is ((10 + 210) / 2, (20 + 120) / 2) =
  // (110, 70).
  const CanvasPaint round = PolBrushEllipsePaint(brush, 10, 20, 210, 120, 1.0);
  EXPECT_EQ(round.smooth.kind, Smooth::kPathGradient);
  EXPECT_EQ(round.smooth.outline.size(), 360u);
  EXPECT_TRUE(round.smooth.hasCentre);
  const LONG cx = round.smooth.centre.x, cy = round.smooth.centre.y;
  EXPECT_EQ(cx, 110);
  EXPECT_EQ(cy, 70);
}

// A see-through hatch ellipse shows the ground between its lines and none
// of its background colour; an opaque one covers its inside.
TEST(StyleBrushPaint, SeeThroughEntryEllipseKeepsTheGroundBetweenItsLines) {
  for (const uint8_t mode : {kBrushModeNone, kBrushModeTransparent}) {
    // Cast because a uint8_t would be streamed as a character, not as a number.
    SCOPED_TRACE(static_cast<int>(mode));
    GdiTestCanvas target(60, 60);
    GdiCanvas canvas(target.dc);
    _POLBRUSH brush;
    brush.Pattern = kPatternHorizontal;
    brush.Mode = mode;
    brush.Color = RGB(0, 0, 0);
    brush.ColorTP = RGB(0, 200, 0);
    FillEntryEllipse(canvas, EntryEllipse{&brush, nullptr, 5, 5, 54, 54, 96, 1.0, 0, 60, 60});
    int black = 0, white = 0, green = 0;
    // Samples 20 pixels down a column near the middle of the ellipse, well inside its outline.
    // Going down crosses the horizontal lines, where a single row could miss them all.
    for (int y = 20; y < 40; ++y) {
      const COLORREF c = target.At(30, y);
      black += c == RGB(0, 0, 0);
      white += c == RGB(255, 255, 255);
      green += c == RGB(0, 200, 0);
    }
    EXPECT_GT(black, 0);
    EXPECT_EQ(green, 0);
    if (mode == kBrushModeTransparent) EXPECT_GT(white, 0);
    else EXPECT_EQ(black + white, 20);
  }
}

}  // namespace
