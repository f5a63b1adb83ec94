// The device paints of brush entries: what a brush entry fills with on a
// canvas (CanvasPaint), resolved once here above the canvases, and the style
// figures drawn with them (entry figures and entry ellipses).
#pragma once

#include "draw/Canvas.h"
#include "draw/PaintCanvas.h"

struct _ARCPEN;
struct _POLBRUSH;

// How a brush entry is fitted to what it fills. The smoothed fill: a
// gradient spans figure (count points; none: the entry's plain colour),
// about centre when given, and scale above 1.5 magnifies hatches. The
// aliased fill: gdiFlags (kPolBrushTransparent, kPolBrushScaled of
// draw/StyleGdiPen.h) at gdiRatio, the drawing resolution over the device's.
// alpha, from 0 to 255, stands for the entry's own opacity in the smoothed fill.
struct BrushPaintFit {
  const POINT* figure = nullptr;
  int count = 0;
  const POINT* centre = nullptr;
  double scale = 1.0;
  int gdiFlags = 0;
  double gdiRatio = 0.0;
  int alpha = -1;
};

// The paint of a brush entry fitted as fit says. The smoothed fill is taken
// always where the drawing object makes the entry's brush itself (not for
// symbol, aurora and undrawable bitmap entries, kNever); entry is the brush.
CanvasPaint PolBrushPaint(const _POLBRUSH& brush, const BrushPaintFit& fit = {});

// The paint of a brush entry over the ellipse of the box (x1, y1)-(x2, y2),
// ends included: gradients span the box grown by two pixels, or follow the
// ellipse's outline for the surface gradients, hatches magnified by rate
// (and the aliased ones scaled by it, for a see-through entry on the
// transparent screen). The outline points are held by the paint.
CanvasPaint PolBrushEllipsePaint(const _POLBRUSH& brush, int x1, int y1, int x2, int y2, double rate);

// The ellipse of the box (x1, y1)-(x2, y2), ends included, filled with a
// brush entry and outlined with a pen entry (either may be null) at dpi.
// auroraBand is the width of an aurora brush's band in pixels, rate the
// device's pixel rate for hatches, viewWidth and viewHeight the picture's
// device size (a see-through hatch larger than it is drawn over it whole).
struct EntryEllipse {
  const _POLBRUSH* brush;
  const _ARCPEN* pen;
  int x1, y1, x2, y2;
  int dpi;
  double rate;
  int auroraBand;
  int viewWidth, viewHeight;
};
// Aurora entries in their bands (on the drawing object while its fill switch
// is on), the others through the canvas's painted ellipse.
void FillEntryEllipse(PaintCanvas& canvas, const EntryEllipse& e);

// A figure filled with a brush entry and outlined with a pen entry at dpi
// (either null: left out). On the drawing object, when the canvas has one
// and always is set or its fill switch is on, the brush is fitted to fit
// (fitCount points; none: the entry's plain colour) at rate and the pen
// keeps its opacity; else the entries' device objects (the brush made with
// gdiBrushFlags at gdiRate) draw it, on a transparent background when
// asked, and nothing is drawn without a pen when gdiNeedsPen is set (the
// inside was filled by another road).
struct EntryFigureStyle {
  const _POLBRUSH* brush = nullptr;
  const POINT* fit = nullptr;
  int fitCount = 0;
  double rate = 1.0;
  int gdiBrushFlags = 2;
  double gdiRate = 1.0;
  const _ARCPEN* pen = nullptr;
  int dpi = 96;
  bool always = false;
  bool transparent = false;
  bool gdiNeedsPen = false;
};
void DrawEntryFigure(PaintCanvas& canvas, const PaintCanvas::Figure& figure, const EntryFigureStyle& style);
