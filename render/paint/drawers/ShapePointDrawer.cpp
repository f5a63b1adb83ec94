// A shape's text, pattern or marker at its point.
#include "render/paint/drawers/ShapePointDrawer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/FeatureShapeStyle.h"
#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"

namespace {

// A style not marked scaled keeps its device size whatever the map ratio is.
double RatioOf(const FeatureShapeStyle& s, const ShapeDrawing& how) { return s.scaled ? how.ratio : 1.0; }

// The feature's point on the device, when it is inside the view's map clip.
bool PointInView(KvtPaint& p, const FeatureView& f, POINT& at) {
  // A true result also vouches for the pointers: callers dereference f.shape and the first point
  // without testing them again. Only the point itself is tested against the clip, so a text or
  // figure whose point lies just outside is left out whole, even where its box would reach into
  // the view.
  if (!f.shape || !f.points || f.pointCount < 1 || PointOutcode(f.points[0], p.View().MapClip()) != 0) return false;
  p.View().MapToView(f.points[0], &at.x, &at.y);
  return true;
}

// A text's font height in device pixels (negative: the character height),
// kept within the project's limits; 0 when the text is left out: too
// small, or outside a limit that does not hold it at its edge.
double TextHeight(KvtPaint& p, const FeatureShapeStyle& t, const ShapeDrawing& how, const PaintSysSettings* env) {
  // Millimetres to pixels, negated for the font: 3.5 mm at 96 dpi gives -13.2, and -17.6 with the
  // point adjustment. The map ratio comes in before the limits are tested, so the limits bound the
  // height as drawn.
  double h = -t.textHeight / 25.4 * how.dpi;
  if (p.m_nLogPointAdj) h *= 4.0 / 3.0;
  h *= RatioOf(t, how);
  const double minPx = env ? env->minTextSize / 25.4 * how.dpi : 0;
  const double maxPx = env ? env->maxTextSize / 25.4 * how.dpi : 0;
  const double sign = h < 0 ? -1 : 1;
  // The holding cases must come first, since a text that may be held at a limit would otherwise be
  // dropped by the last case. A maximum of 0 counts as no maximum.
  if (env && env->minTextFix && std::fabs(h) < minPx) {
    h = sign * minPx;
  } else if (env && env->maxTextFix && maxPx > 0 && std::fabs(h) > maxPx) {
    h = sign * maxPx;
  } else if (std::fabs(h) <= 2 || (env && std::fabs(h) < minPx) || (maxPx > 0 && std::fabs(h) > maxPx)) {
    return 0;
  }
  // Tested again because a height held at a limit can itself come to 2 pixels or less.
  return std::fabs(h) <= 2 ? 0 : h;
}

}  // namespace

bool DrawShapeText(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how, const ShapePointDrawing& with) {
  POINT at{};
  if (!PointInView(p, f, at)) return false;
  const FeatureShapeStyle& t = *f.shape;
  if (t.shape != FeatureShape::kText || !t.text || t.text->empty()) return false;
  const double h = TextHeight(p, t, how, with.limits);
  if (h == 0) return false;
  LOGFONTW lf = with.font;
  lf.lfHeight = HxRound(h);
  // LOGFONT angles are tenths of a degree, so a view turned by 12.3 degrees gives 123.
  const int turn = with.turnText ? HxRound(10 * p.View().RotationDeg()) : 0;
  lf.lfEscapement = lf.lfOrientation = turn;
  PaintCanvas& canvas = p.Canvas();
  const std::u16string& text = *t.text;
  const SIZE extent = canvas.TextBlockExtent(FaceOf(lf), text);
  const int w = extent.cx, hh = extent.cy;
  int x = at.x, y = at.y;
  // Without any bits the point is the top left corner of the text box. Bits 1 and 2 centre it or
  // end it at the point across, 4 and 8 do the same down; where both bits of a pair are set,
  // centring wins.
  if (t.textAlign & 1) x -= w / 2;
  else if (t.textAlign & 2) x -= w;
  if (t.textAlign & 4) y -= hh / 2;
  else if (t.textAlign & 8) y -= hh;
  const COLORREF background = t.textBack & 0xFFFFFF;
  auto drawAt = [&](int dx, int dy, COLORREF colour, bool opaque = false) {
    const RECT r{x + dx, y + dy, x + dx + w, y + dy + hh};
    canvas.DrawTextInBox(FaceOf(lf), colour, r, text, {.asWritten = true, .opaque = opaque, .background = background});
  };
  // A background colour with anything set above its low 24 bits means no background. This first
  // pass lays the background down, so the effects below have to come after it.
  drawAt(0, 0, t.textColour, t.textBack < 0x1000000u);
  if (t.textEffects & 3) {
    const int height = std::abs(lf.lfHeight);
    if (t.textEffects & 2) {
      // The shadow's depth grows with the font: a height of 20 gives trunc(1.0 + 1.5) = 2 copies.
      // The farthest is drawn first, at offset 2 in grey 192, then offset 1 in grey 128 over it,
      // so the shadow darkens towards the text.
      const int n = static_cast<int>(std::trunc(height * 2.5 / 50 + 1.5));
      for (int k = n; k >= 1; --k) {
        const int grey = 64 + 128 * k / n;
        drawAt(k, k, RGB(grey, grey, grey));
      }
    }
    if (t.textEffects & 1) {
      // The halo is the text repeated at each offset of a square around it: height 20 gives g = 1
      // and 9 copies, height 100 gives g = 3 and 49, so the cost rises with the square of g.
      const int g = static_cast<int>(std::trunc(height / 50.0 + 1));
      const COLORREF halo = ContrastColor(t.textColour);
      for (int i = -g; i <= g; ++i)
        for (int j = -g; j <= g; ++j) drawAt(i, j, halo);
    }
    // The shadow and halo copies have covered the first pass, so the text goes on top once more.
    drawAt(0, 0, t.textColour);
  }
  return true;
}

bool DrawShapePattern(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how, const ShapePointDrawing& with) {
  POINT at{};
  if (!with.patterns || !f.style.given || !PointInView(p, f, at)) return false;
  const FeatureShapeStyle& s = *f.shape;
  if (s.mark != FeatureMark::kPattern) return false;
  const _PNTPAT* entry = RenderParams::FindPntPat(with.patterns, f.style.key, 1);
  if (!entry) return false;
  // The size is set through Factor on a copy; the entry belongs to the render parameters and must
  // keep its own factor for other drawing.
  _PNTPAT copy = *entry;
  PaintCanvas& canvas = (copy.GdiplusFlag & 1) ? p.Canvas().Aliased() : p.Canvas();
  const int kind = PntPatImageKind(entry);
  if (kind & kStyleImageExtended) return false;
  const double size = s.markSize;
  if ((kind & kStyleImageKindMask) == kStyleImageSymbol) {
    const double angle = with.turnSymbols ? p.View().RotationDeg() : 0.0;
    // A size asked for is the mean of the symbol's sides.
    if (size > 0 && copy.Image.Size() >= sizeof(_VSYMBOL)) {
      // Copied out rather than cast, as the image is plain bytes with no promise of alignment; the
      // size test before it keeps the read within the data.
      _VSYMBOL head;
      std::memcpy(&head, copy.Image.Data(), sizeof head);
      const double mean = (std::fabs(head.Rect.x2 - head.Rect.x1) + std::fabs(head.Rect.y2 - head.Rect.y1)) / 2;
      // A symbol 10 by 20 has a mean of 15, so a size of 30 sets the factor to 2. An empty or
      // non-finite rectangle leaves the entry's factor in place.
      if (mean > 0 && std::isfinite(mean)) copy.Factor = static_cast<float>(size / mean);
    }
    if (s.scaled && p.View().ScaleDenomi() > 0) copy.Factor = static_cast<float>(copy.Factor * RatioOf(s, how));
    DrawPntPatSymbol(canvas, &copy, at.x, at.y, 1.0, how.dpi, 0, 1.0, kNoRecolor, angle);
    return true;
  }
  if ((kind & kStyleImageKindMask) != kStyleImageDib) return false;
  // A size asked for is the mean of the bitmap's sides, in millimetres.
  double scale = how.dpi / 96.0;
  // Width and height are the two 32-bit values after the header's leading size field, hence at
  // least 12 bytes. A DIB stored top-down has a negative height, so its absolute value is taken.
  if (size > 0 && copy.Image.Size() >= 12) {
    int32_t wh[2];
    std::memcpy(wh, copy.Image.Data() + 4, sizeof wh);
    const int mean = (wh[0] + std::abs(wh[1])) / 2;
    // For a mean of 32 pixels, 8 mm at 96 dpi is 30.2 pixels and the scale 0.94. Unlike the symbol
    // case, the size goes in as the scale argument and Factor stays as the entry has it.
    if (mean > 0) scale = size * how.dpi / 25.4 / mean;
  }
  DrawPntPatSymbol(canvas, &copy, at.x, at.y, scale, how.dpi, 0, 1.0, kNoRecolor, 0.0);
  return true;
}

bool DrawShapeMarker(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how) {
  POINT c{};
  if (!PointInView(p, f, c)) return false;
  const FeatureShapeStyle& s = *f.shape;
  if (s.mark == FeatureMark::kNone || s.mark == FeatureMark::kPattern) return false;
  const double ratio = RatioOf(s, how);
  // The size multiplied in single precision, as the marker stores it.
  const int d = HxRound(static_cast<float>(s.markSize) * how.dpi / 25.4 * ratio);
  // Halved in whole pixels, so the outlines built from h are symmetrical about the point; d = 9
  // gives h = 4.
  const int h = d / 2;
  const int width = s.penCount ? HxRound(s.widths[0] * how.dpi / 25.4 * ratio) : 0;
  std::vector<POINT> figure;
  switch (s.mark) {
    case FeatureMark::kDiamond:
      figure = {{c.x - h, c.y}, {c.x, c.y - h}, {c.x + h, c.y}, {c.x, c.y + h}, {c.x - h, c.y}};
      break;
    case FeatureMark::kTriangleUp:
      // Device y grows downwards: for d = 12 the apex is 6 above the point and the base 3 below
      // it. Each outline repeats its first point to close itself.
      figure = {{c.x - h, c.y + d / 4}, {c.x, c.y - h}, {c.x + h, c.y + d / 4}, {c.x - h, c.y + d / 4}};
      break;
    case FeatureMark::kTriangleDown:
      figure = {{c.x - h, c.y - d / 4}, {c.x, c.y + h}, {c.x + h, c.y - d / 4}, {c.x - h, c.y - d / 4}};
      break;
    default: break;
  }
  PaintCanvas::Figure shape;
  // The figure only borrows the points, so the vector must live until the draw call. For a square
  // or circle it is empty and the box below describes the shape.
  shape.points = figure.data();
  shape.count = static_cast<int>(figure.size());
  if (s.mark == FeatureMark::kSquare || s.mark == FeatureMark::kCircle) {
    shape.kind = s.mark == FeatureMark::kSquare ? PaintCanvas::Figure::kRect : PaintCanvas::Figure::kEllipse;
    shape.x = c.x - h, shape.y = c.y - h, shape.w = d, shape.h = d;
    // GDI leaves out a box's right and bottom edges; the added 1 keeps the box centred on the
    // point, from -4 to +4 for d = 8.
    shape.gdiBox = RECT{c.x - h, c.y - h, c.x + h + 1, c.y + h + 1};
  }
  PaintCanvas::SolidFigureStyle style;
  // The pen's colour serves outline and filling alike; the brush's colour counts only for a style
  // without pens.
  style.colour = s.penCount ? s.pens[0].Color & 0xFFFFFF : s.brush.Color & 0xFFFFFF;
  style.filled = s.filled;
  style.width = width;
  p.Canvas().DrawSolidFigure(shape, style);
  return true;
}
