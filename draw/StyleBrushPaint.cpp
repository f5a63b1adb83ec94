/*
 * Resolves a brush entry into a paint that holds two descriptions side by side: the aliased fill
 * in the paint itself and the smoothed fill in its smooth part. PolBrushPaint works out the two
 * independently from the same entry and fit. PolBrushEllipsePaint first builds the figure a
 * gradient is to span and then goes the same way. The two drawing functions resolve brush and pen
 * into local objects and pass their addresses to the canvas for one call, with null for a missing
 * part.
 */
#include "draw/StyleBrushPaint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

// The device's brush of the entry: CreatePolBrushObject's description.
void ResolveAliasedPaint(const _POLBRUSH& b, const BrushPaintFit& fit, CanvasPaint& p) {
  const int hatch = StylePatternHatch(b.Pattern);
  p.colour = b.Color;
  // An entry that meets none of these cases keeps the paint's default kind, with the entry's first
  // colour.
  if (b.Pattern == kPatternBitmap && StyleBlockUsableDib(b.Image)) {
    p.kind = CanvasPaint::kImage;
    p.image = b.Image.Data();
    p.imageBytes = b.Image.Size();
  } else if (hatch >= 0) {
    p.kind = CanvasPaint::kHatch;
    p.hatch = hatch;
  } else if (b.Pattern == kPatternHollow) {
    p.kind = CanvasPaint::kHollow;
  }
  if ((fit.gdiFlags & kPolBrushTransparent) && p.kind == CanvasPaint::kSolid) p.dithered = true;
  const bool tiled = p.kind == CanvasPaint::kHatch || p.kind == CanvasPaint::kImage;
  // Ratio 3.4 gives tiles magnified 3 times, and 200 is held at 128. Dithered paints and entries
  // with a mode other than 0 keep their size.
  if (!p.dithered && (fit.gdiFlags & kPolBrushScaled) && fit.gdiRatio >= 2.0 && b.Mode == 0 && tiled) {
    const int k = fit.gdiRatio > 128.0 ? 128 : HxRound(fit.gdiRatio);  // a 1024 x 1024 tile at most
    if (k > 1) p.magnify = k;
  }
  p.seeThrough = b.Mode == kBrushModeTransparent;
  p.background = b.ColorTP;
  p.alpha = b.Alpha;
}

// The hatches and the hollow brush of the drawing object; false for other entries.
bool ResolveSmoothHatch(const _POLBRUSH& b, uint8_t alpha, double scale, CanvasPaint::Smooth& s) {
  const int p = b.Pattern;
  const bool clear = b.Mode == kBrushModeTransparent;
  const bool basic = p >= kPatternBDiagonal && p <= kPatternVertical;
  if (p == kPatternHollow) {
    // A colour with zero opacity, so the smoothed fill leaves what is beneath it unchanged.
    s.kind = CanvasPaint::Smooth::kSolid;
    s.fore = 0;
    return true;
  }
  // Patterns 10 to 62 become hatch styles 0 to 52, the full range of GDI+.
  if (!basic && !(p >= 10 && p <= 62)) return false;
  s.kind = CanvasPaint::Smooth::kHatch;
  s.hatch = basic ? HxGdiBasicHatch(p) : p - 10;
  const int t = HxRound(scale);
  // A magnified hatch is the opaque hatch tiled larger at the entry's opacity.
  const uint8_t drawn = t > 1 ? 255 : alpha;
  // Opacity moves from the colours to the finished tile, so that it acts once: alpha 128 at scale
  // 2 gives opaque colours here and 128 in s.alpha below.
  const uint8_t second = t > 1 ? 255 : b.Alpha2;
  s.fore = HxColorRefToArgb(b.Color, drawn);
  // The ground is empty for a see-through entry, opaque white for a basic hatch whatever the
  // entry's opacity, and otherwise the second colour.
  s.back = clear ? 0 : basic ? HxColorRefToArgb(0xFFFFFF, 255) : HxColorRefToArgb(b.ColorTP, second);
  if (t > 1) {
    s.magnify = t;
    s.alpha = alpha;
    s.keyWhite = clear;
  }
  return true;
}

// The gradients fitted to a figure; false when the figure gives none.
bool ResolveSmoothGradient(const _POLBRUSH& b, const BrushPaintFit& fit, CanvasPaint::Smooth& s) {
  const int mode = b.Mode, n = fit.count;
  const POINT* points = fit.figure;
  if (!points) return false;
  // Gamma and centre are set before a gradient is certain; ResolveSmoothPaint clears the centre
  // again when this returns false.
  s.gamma = b.Gamma != 0;
  if (fit.centre) s.hasCentre = true, s.centre = *fit.centre;
  if ((mode == kBrushModePathGradient || mode == kBrushModePathGradientEc) && n >= 2) {
    if (!HxGdiEllipseGradientRect(points, n, s.box)) return false;
    s.kind = CanvasPaint::Smooth::kEllipseGradient;
    return true;
  }
  if ((mode == kBrushModePathGradientSurf || mode == kBrushModePathGradientSurfEc) && n >= 4) {
    // The outline stops before the first point comes round again: of (0,0) (9,0) (9,9) (0,0) (5,5)
    // the first three are kept. A figure that never closes is taken whole.
    int k = 1;
    while (k < n && !(points[k].x == points[0].x && points[k].y == points[0].y)) ++k;
    s.kind = CanvasPaint::Smooth::kPathGradient;
    s.outline.assign(points, points + k);
    return true;
  }
  if (mode >= kBrushModeLinearGradient0 && mode <= kBrushModeLinearGradient315 && n >= 2) {
    HxGdiLinearGradientRect(points, n, s.box);
    s.kind = CanvasPaint::Smooth::kLinearGradient;
    // Relies on the linear modes being numbered in a row, 45 degrees apart: the fourth gives 135.
    s.angle = static_cast<float>((mode - kBrushModeLinearGradient0) * 45);
    return true;
  }
  return false;
}

// The drawing object's brush of the entry: HxGdiCreateBrush's description.
void ResolveSmoothPaint(const _POLBRUSH& b, const BrushPaintFit& fit, CanvasPaint::Smooth& s) {
  // 0 is a real opacity here; only a negative value falls back to the entry's own.
  const uint8_t alpha = fit.alpha >= 0 ? static_cast<uint8_t>(fit.alpha) : b.Alpha;
  s.when = PolBrushNeedsGdip(&b) ? CanvasPaint::kAlways : CanvasPaint::kNever;
  s.fore = HxColorRefToArgb(b.Color, alpha);
  s.back = HxColorRefToArgb(b.ColorTP, b.Alpha2);
  if (b.Pattern == kPatternBitmap && b.Image.IsDib()) {
    s.kind = CanvasPaint::Smooth::kTexture;
    s.image = b.Image.Data();
    s.imageBytes = b.Image.Size();
    s.key = b.Mode == kBrushModeTransparent ? ColorToArgb(b.ColorTP) : 0;
    s.alpha = alpha;
    return;
  }
  // The order decides: a bitmap goes before hatches, hatches before gradients, and the rest become
  // a plain colour or, when see-through, a screen.
  if (ResolveSmoothHatch(b, alpha, fit.scale, s)) return;
  if (ResolveSmoothGradient(b, fit, s)) return;
  s.hasCentre = false;
  s.kind = CanvasPaint::Smooth::kSolid;
  if (b.Mode == kBrushModeTransparent) {
    s.kind = CanvasPaint::Smooth::kScreen;
    s.key = ColorToArgb(b.ColorTP);
    s.alpha = alpha;
  }
}

// The outline of the box's ellipse, 360 steps reversed, the first point
// repeated: the figure of a gradient that follows the ellipse.
std::vector<POINT> EllipseGradientOutline(POINT c1, POINT c2, POINT c) {
  // The radii reach one pixel past the box: for (0,0)-(100,60) with centre (50,30) they are 51 and
  // 31.
  const double rx = c2.x + 1 - c.x, ry = c.y - (c1.y - 1);
  std::vector<POINT> out;
  out.reserve(361);
  for (int i = 0; i < 360; ++i) {
    const double t = -2.0 * std::numbers::pi * i / 360;
    out.push_back(POINT{HxRound(c.x + rx * std::cos(t)), HxRound(c.y + ry * std::sin(t))});
  }
  out.push_back(out.front());
  return out;
}

}  // namespace

CanvasPaint PolBrushPaint(const _POLBRUSH& brush, const BrushPaintFit& fit) {
  CanvasPaint p;
  ResolveAliasedPaint(brush, fit, p);
  ResolveSmoothPaint(brush, fit, p.smooth);
  // The paint keeps the address, so the brush must outlive it.
  p.entry = &brush;
  return p;
}

CanvasPaint PolBrushEllipsePaint(const _POLBRUSH& brush, int x1, int y1, int x2, int y2, double rate) {
  const int mode = brush.Mode;
  const POINT centre{(x1 + x2) / 2, (y1 + y2) / 2};
  BrushPaintFit fit;
  fit.scale = rate;
  fit.gdiRatio = rate;
  fit.gdiFlags = kPolBrushScaled;
  if (mode == kBrushModeTransparent) fit.gdiFlags |= kPolBrushTransparent;
  std::vector<POINT> figure;
  // Modes below this one get no figure, and without a figure ResolveSmoothGradient gives no
  // gradient.
  if (mode >= kBrushModePathGradient) {
    if (mode == kBrushModePathGradientEc || mode == kBrushModePathGradientSurfEc) fit.centre = &centre;
    // The surface modes need at least four points, which the outline supplies. The others take two
    // corners: the box (10,10)-(30,20) becomes (8,8)-(32,22).
    if (mode == kBrushModePathGradientSurf || mode == kBrushModePathGradientSurfEc)
      figure = EllipseGradientOutline(POINT{x1, y1}, POINT{x2, y2}, centre);
    else
      figure = {POINT{x1 - 2, y1 - 2}, POINT{x2 + 2, y2 + 2}};
  }
  fit.figure = figure.empty() ? nullptr : figure.data();
  fit.count = static_cast<int>(figure.size());
  // The centre and the figure are local to this function. That works because ResolveSmoothGradient
  // copies the centre and the outline into the paint before the return.
  return PolBrushPaint(brush, fit);
}

void FillEntryEllipse(PaintCanvas& canvas, const EntryEllipse& e) {
  // Both ends count, so x1 equal to x2 is one pixel wide; a reversed box draws nothing.
  const int w = e.x2 - e.x1 + 1, h = e.y2 - e.y1 + 1;
  if (w < 1 || h < 1) return;
  const CanvasStroke pen = e.pen ? ArcPenStroke(*e.pen, e.dpi, CanvasStroke::kAlways, true) : CanvasStroke{};
  PaintCanvas::PaintedEllipse ellipse{nullptr, e.pen ? &pen : nullptr, e.x1, e.y1, e.x2, e.y2, e.viewWidth,
                                      e.viewHeight};
  // A canvas without a device of its own (the export's) writes the aurora entry as it is.
  if (e.brush && e.brush->Pattern == kPatternAurora && canvas.DrawsPixels()) {
    // An anti-aliased canvas hands the bands to its aliased one while the fill switch is off; the
    // outline below still goes to the canvas itself.
    PaintCanvas& bands = canvas.IsAntiAliased() && !HxGdiGraphics::IsPolFill() ? canvas.Aliased() : canvas;
    DrawBrushAuroraEllipse(bands, e.brush, e.x1, e.y1, w, h, e.auroraBand);
    // The fill is still null here, so this call adds just the outline, on top of the bands.
    return canvas.DrawPaintedEllipse(ellipse);
  }
  const CanvasPaint fill = e.brush ? PolBrushEllipsePaint(*e.brush, e.x1, e.y1, e.x2, e.y2, e.rate) : CanvasPaint{};
  if (e.brush) ellipse.fill = &fill;
  canvas.DrawPaintedEllipse(ellipse);
}

void DrawEntryFigure(PaintCanvas& canvas, const PaintCanvas::Figure& figure, const EntryFigureStyle& s) {
  BrushPaintFit fit;
  fit.figure = s.fit;
  fit.count = s.fitCount;
  fit.scale = s.rate;
  fit.gdiFlags = s.gdiBrushFlags;
  fit.gdiRatio = s.gdiRate;
  // The empty paint and stroke only fill the variables: the style below passes null for a missing
  // entry. Both must live until DrawFigure returns.
  const CanvasPaint fill = s.brush ? PolBrushPaint(*s.brush, fit) : CanvasPaint{};
  const CanvasStroke pen = s.pen ? ArcPenStroke(*s.pen, s.dpi, CanvasStroke::kAlways, true) : CanvasStroke{};
  const PaintCanvas::FigureStyle style{s.brush ? &fill : nullptr, s.pen ? &pen : nullptr, s.always, s.transparent,
                                       s.gdiNeedsPen};
  canvas.DrawFigure(figure, style);
}
