#include "draw/StyleRectFill.h"

#include <algorithm>
#include <cmath>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleSymbolDraw.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdiplus/GdipTypes.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

constexpr double kMaxTiles = 4000000;

// The symbol grid from (x0, y0): rows and columns stop once the symbol just
// drawn lies past the limits.
void DrawSymbolGrid(PaintCanvas& canvas, const _PNTPAT& pattern, double x0, double y0, double sx, double sy, double mx,
                    double my, double rowLimit, double columnLimit, int dpi) {
  const bool exact = canvas.PlacesSymbolsExactly();
  for (double y = y0;; y += sy) {
    for (double x = x0;; x += sx) {
      if (exact)
        DrawPntPatVector(canvas, &pattern, _FPOINT(x, y), mx, 0, nullptr, nullptr, dpi, my, 0, 1.0);
      else
        DrawPntPatSymbol(canvas.Aliased(), &pattern, HxRound(x), HxRound(y), 1.0, dpi, 0, 1.0, kNoRecolor, 0);
      if (x > rowLimit) break;
    }
    if (y > columnLimit) break;
  }
}

void FillSymbolTiles(PaintCanvas& canvas, const _POLBRUSH& brush, const RECT& r) {
  if ((PolBrushImageKind(&brush) & kStyleImageKindMask) != kStyleImageSymbol) return;
  const int dpi = canvas.Dpi();
  double size[3] = {0, 0, 0};
  PolBrushBitmapSize(&brush, dpi, size);
  const double f = brush.Factor == 0 ? 1.0 : brush.Factor;
  const double sx = size[0] * f, sy = size[1] * f;
  if (sx <= 0.1 || sy <= 0.1) return;
  // A grid of millions of specks is no picture, nor is one denser than the
  // pixels it covers (its symbols only repaint the same pixels): both are left
  // out, so a damaged entry can't keep a fill busy for minutes.
  const double width = r.right - r.left, height = r.bottom - r.top;
  const double cells = (width / sx + 2) * (height / sy + 2);
  if (!(cells <= kMaxTiles) || !(cells <= (width + 2) * (height + 2))) return;
  const double mx = sx * 25.4 / dpi, my = sy * 25.4 / dpi;
  _PNTPAT pattern;
  pattern.Image = brush.Image;
  pattern.ImageSize = brush.ImageSize;
  // The grid steps by f: the symbols take the same factor.
  pattern.Factor = static_cast<float>(f);

  // A canvas without a GDI backend (the vector export's) draws a picture's
  // symbols on its own device, not into the picture's pixels: the tiling goes
  // on it in place, with no picture of the box's pixels.
  if (brush.Alpha == 0 || brush.Alpha == 255 || !GdiCanvasOf(canvas)) {
    canvas.PushClip(CanvasPath::Rect(RECT{r.left, r.top, r.right - 1, r.bottom - 1}));
    DrawSymbolGrid(canvas, pattern, r.left, r.top, sx, sy, mx, my, r.right, r.bottom, dpi);
    canvas.PopClip();
    return;
  }
  // Translucent: the tiling drawn on white in a picture of its own, blended on.
  const int w = r.right - r.left + 1 > 0 ? r.right - r.left + 1 : 1;
  const int h = r.bottom - r.top + 1 > 0 ? r.bottom - r.top + 1 : 1;
  const std::unique_ptr<PaintCanvas::Picture> tile = PaintCanvas::Picture::MakeExact(canvas, w, h);
  if (!tile) return;
  tile->FillWhite();
  DrawSymbolGrid(*canvas.OnPicture(*tile), pattern, 0, 0, sx, sy, mx, my, w, h, dpi);
  PaintCanvas::PictureTransfer blend;
  blend.x = r.left, blend.y = r.top, blend.w = blend.sw = w, blend.h = blend.sh = h;
  blend.alpha = brush.Alpha;
  canvas.PutPicture(*tile, blend);
}

void FillAuroraFrames(PaintCanvas& canvas, const _POLBRUSH& brush, const RECT& r) {
  const int n = AuroraFrameCount(r);
  if (n <= 0) return;
  int a0 = brush.Alpha, a1 = brush.Alpha2;
  if (a0 == 0 && a1 == 0) a0 = a1 = 255;
  auto mix = [](int u, int v, double t) { return static_cast<int>(u * (1 - t) + v * t); };
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const int red = mix(GetRValue(brush.Color), GetRValue(brush.ColorTP), t);
    const int green = mix(GetGValue(brush.Color), GetGValue(brush.ColorTP), t);
    const int blue = mix(GetBValue(brush.Color), GetBValue(brush.ColorTP), t);
    const int alpha = mix(a0, a1, t);
    const int mode = canvas.GetSmoothingMode();
    if (brush.GdiplusFlag & 2) canvas.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    canvas.FillSolidFrame(r.left + i, r.top + i, r.right - i - 1, r.bottom - i - 1, RGB(red, green, blue),
                          static_cast<BYTE>(alpha));
    if (brush.GdiplusFlag & 2) canvas.SetSmoothingMode(mode);
  }
}

}  // namespace

int AuroraFrameCount(const RECT& r) {
  const int n = std::min(r.right - r.left, r.bottom - r.top) / 4 + 1;
  return n > 0 ? n : 0;
}

int PolBrushGradientFigure(const _POLBRUSH& brush, const RECT& r, POINT points[5], POINT* centre,
                           bool* hasCentre) {
  const int mode = brush.Mode;
  *hasCentre = mode == kBrushModePathGradientEc || mode == kBrushModePathGradientSurfEc;
  if (*hasCentre) *centre = POINT{(r.left + r.right) / 4, (r.top + r.bottom) / 2};
  if (mode == kBrushModePathGradientSurf || mode == kBrushModePathGradientSurfEc) {
    points[0] = POINT{r.left, r.top};
    points[1] = POINT{r.left, r.bottom};
    points[2] = POINT{r.right, r.bottom};
    points[3] = POINT{r.right, r.top};
    points[4] = POINT{r.left, r.top};
    return 5;
  }
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const double w = r.right - r.left + 1.0, h = r.bottom - r.top + 1.0;
  const int radius = static_cast<int>(std::sqrt(w * w + h * h) / 2 + 1);
  points[0] = POINT{cx - radius, cy - radius};
  points[1] = POINT{cx + radius, cy + radius};
  return 2;
}

void FillRectWithPolBrush(PaintCanvas& canvas, const _POLBRUSH* brush, const RECT& rect) {
  if (!brush || !canvas.HasDevice()) return;
  if (brush->Pattern == kPatternSymbol) return FillSymbolTiles(canvas, *brush, rect);
  if (brush->Pattern == kPatternAurora) return FillAuroraFrames(canvas, *brush, rect);
  // Gradients span the rectangle's figure.
  POINT points[5];
  POINT centre{0, 0};
  bool hasCentre = false;
  BrushPaintFit fit;
  if (brush->Mode >= kBrushModePathGradient) {
    fit.count = PolBrushGradientFigure(*brush, rect, points, &centre, &hasCentre);
    fit.figure = points;
    fit.centre = hasCentre ? &centre : nullptr;
  }
  canvas.FillPath(CanvasPath::Rect(rect), PolBrushPaint(*brush, fit));
}

void FillRectWithPolBrushNoGdip(HDC dc, const _POLBRUSH* brush, const RECT& rect) {
  GdiCanvas canvas(dc);
  FillRectWithPolBrush(canvas, brush, rect);
}

void FillEllipseWithPolBrush(PaintCanvas& canvas, const _POLBRUSH* brush, const RECT& rect) {
  if (!brush || !canvas.HasDevice() || brush->Pattern == kPatternSymbol) return;
  const int w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
  if (w < 1 || h < 1) return;
  if (brush->Pattern == kPatternAurora) return DrawBrushAuroraEllipse(canvas, brush, rect.left, rect.top, w, h, 0);
  const EntryEllipse e{brush, nullptr, rect.left, rect.top, rect.right, rect.bottom, canvas.Dpi(), 1.0, 0, w + 2, h + 2};
  if (PolBrushNeedsGdip(brush) && canvas.IsAntiAliased()) return FillEntryEllipse(canvas, e);
  // See-through: the pattern's lines alone, the target showing between them.
  if (brush->Mode == kBrushModeTransparent)
    return GdiFillTransparentPattern(canvas.Dc(), PolBrushPaint(*brush),
                                     RECT{rect.left, rect.top, rect.right + 1, rect.bottom + 1}, true);
  FillEntryEllipse(canvas.Aliased(), e);
}

void FillEllipseWithPolBrushNoGdip(HDC dc, const _POLBRUSH* brush, const RECT& rect) {
  GdiCanvas canvas(dc);
  FillEllipseWithPolBrush(canvas, brush, rect);
}
