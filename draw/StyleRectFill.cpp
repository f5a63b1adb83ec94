#include "draw/StyleRectFill.h"

#include <algorithm>
#include <cmath>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleOutline.h"
#include "draw/StyleSymbolDraw.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

constexpr double kMaxTiles = 4000000;

bool GdipSwitchOn(HxGdiGraphics* graphics) {
  return graphics && (HxGdiGraphics::IsLineDraw() || HxGdiGraphics::IsPolFill());
}

// The symbol grid from (x0, y0): rows and columns stop once the symbol just
// drawn lies past the limits.
void DrawSymbolGrid(HxGdiGraphics* graphics, HDC dc, const _PNTPAT& pattern, double x0, double y0, double sx,
                    double sy, double mx, double my, double rowLimit, double columnLimit, int dpi) {
  const bool gdip = GdipSwitchOn(graphics);
  for (double y = y0;; y += sy) {
    for (double x = x0;; x += sx) {
      if (gdip)
        DrawPntPatVector(graphics, dc, &pattern, _FPOINT(x, y), mx, 0, nullptr, nullptr, dpi, my, 0, 1.0);
      else
        DrawPntPatSymbol(nullptr, dc, &pattern, HxRound(x), HxRound(y), 1.0, dpi, 0, 1.0, kNoRecolor, 0);
      if (x > rowLimit) break;
    }
    if (y > columnLimit) break;
  }
}

void FillSymbolTiles(HxGdiGraphics* graphics, HDC dc, const _POLBRUSH& brush, const RECT& r) {
  if ((PolBrushImageKind(&brush) & kStyleImageKindMask) != kStyleImageSymbol) return;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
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

  if (brush.Alpha == 0 || brush.Alpha == 255) {
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = GetClipRgn(dc, saved) == 1;
    HRGN clip = CreateRectRgn(r.left, r.top, r.right - 1, r.bottom - 1);
    ExtSelectClipRgn(dc, clip, RGN_AND);
    const bool gdip = GdipSwitchOn(graphics);
    if (gdip) graphics->SetClipRgn(clip, Gdiplus::CombineModeReplace);
    DrawSymbolGrid(graphics, dc, pattern, r.left, r.top, sx, sy, mx, my, r.right, r.bottom, dpi);
    if (gdip) graphics->ResetClip();
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(clip);
    DeleteObject(saved);
    return;
  }
  // Translucent: the tiling drawn on white in memory, blended on.
  const int w = r.right - r.left + 1 > 0 ? r.right - r.left + 1 : 1;
  const int h = r.bottom - r.top + 1 > 0 ? r.bottom - r.top + 1 : 1;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  if (mem && bitmap) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    HxGdiGraphics* second = graphics ? HxGdiContext::Get()->CreateGraphics(mem) : nullptr;
    DrawSymbolGrid(second, mem, pattern, 0, 0, sx, sy, mx, my, w, h, dpi);
    delete second;
    AlphaBlendTile(graphics, dc, r.left, r.top, w, h, mem, 0, 0, brush.Alpha);
    SelectObject(mem, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
}

void FillAuroraFrames(HxGdiGraphics* graphics, HDC dc, const _POLBRUSH& brush, const RECT& r) {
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
    const int l = r.left + i, tp = r.top + i, rt = r.right - i - 1, bt = r.bottom - i - 1;
    if (graphics) {
      const POINT frame[11] = {{l, tp},         {l, bt},         {rt, bt},         {rt, tp},
                               {l, tp},         {l + 1, tp + 1}, {rt - 1, tp + 1}, {rt - 1, bt - 1},
                               {l + 1, bt - 1}, {l + 1, tp + 1}, {l, tp}};
      Gdiplus::SolidBrush* solid = HxGdiCreateSolidBrush((static_cast<Gdiplus::ARGB>(alpha) << 24) |
                                                         (red << 16) | (green << 8) | blue);
      const int mode = graphics->GetSmoothingMode();
      if (brush.GdiplusFlag & 2) graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
      if (solid) graphics->FillPolygonWith(solid, frame, 11, Gdiplus::FillModeAlternate);
      if (brush.GdiplusFlag & 2) graphics->SetSmoothingMode(mode);
      HxGdiDeleteBrush(solid);
      continue;
    }
    HBRUSH solid = CreateSolidBrush(RGB(red, green, blue));
    HRGN outer = CreateRectRgn(l, tp, rt, bt);
    HRGN inner = CreateRectRgn(l + 1, tp + 1, rt - 1, bt - 1);
    CombineRgn(outer, outer, inner, RGN_DIFF);
    FillRgn(dc, outer, solid);
    DeleteObject(inner);
    DeleteObject(outer);
    DeleteObject(solid);
  }
}

// The GDI+ method: true when the graphics object filled the rectangle.
bool FillThroughGdip(HxGdiGraphics* graphics, const _POLBRUSH& brush, const RECT& r) {
  if (!graphics || !PolBrushNeedsGdip(&brush)) return false;
  Gdiplus::Brush* fill = nullptr;
  if (brush.Mode < 2) {
    fill = HxGdiCreateBrush(&brush, nullptr, 0, nullptr, 1.0);
  } else {
    POINT points[5];
    POINT centre{0, 0};
    bool hasCentre = false;
    const int n = PolBrushGradientFigure(brush, r, points, &centre, &hasCentre);
    fill = HxGdiCreateBrush(&brush, points, n, hasCentre ? &centre : nullptr, 1.0);
  }
  if (!fill) return false;
  graphics->FillRect(fill, r.left, r.top, r.right - r.left, r.bottom - r.top);
  HxGdiDeleteBrush(fill);
  return true;
}

void FillTransparentPattern(HDC dc, const _POLBRUSH& brush, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  HBRUSH pattern = CreatePolBrushObject(&brush, kPolBrushTransparent, 0);
  if (!pattern || w <= 0 || h <= 0) {
    if (pattern) DeleteObject(pattern);
    return;
  }
  const int bkMode = SetBkMode(dc, TRANSPARENT);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HBRUSH ground = CreateSolidBrush(brush.ColorTP);
  if (mem && bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    SetBkColor(mem, brush.ColorTP);
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ oldBrush = SelectObject(mem, ground);
    PatBlt(mem, 0, 0, w, h, PATCOPY);
    SelectObject(mem, pattern);
    PatBlt(mem, 0, 0, w, h, PATCOPY);
    SelectObject(mem, oldBrush);
    SelectObject(mem, oldBitmap);
    DrawBitmapTiled(dc, bitmap, r.left, r.top, w, h, static_cast<int>((brush.ColorTP & 0xFFFFFF) | 0x80000000u));
  }
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
  DeleteObject(ground);
  DeleteObject(pattern);
  SetBkMode(dc, bkMode);
}

void FillPlainPattern(HDC dc, const _POLBRUSH& brush, const RECT& r) {
  HBRUSH pattern = CreatePolBrushObject(&brush, 0, 0);
  if (!pattern) return;
  HGDIOBJ old = SelectObject(dc, pattern);
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(pattern);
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

void FillRectWithPolBrush(HxGdiGraphics* graphics, HDC dc, const _POLBRUSH* brush, const RECT& rect) {
  if (!brush || !dc) return;
  if (brush->Pattern == kPatternSymbol) return FillSymbolTiles(graphics, dc, *brush, rect);
  if (brush->Pattern == kPatternAurora) return FillAuroraFrames(graphics, dc, *brush, rect);
  if (FillThroughGdip(graphics, *brush, rect)) return;
  if (brush->Mode == kBrushModeTransparent) return FillTransparentPattern(dc, *brush, rect);
  FillPlainPattern(dc, *brush, rect);
}

void FillRectWithPolBrushNoGdip(HDC dc, const _POLBRUSH* brush, const RECT& rect) {
  FillRectWithPolBrush(nullptr, dc, brush, rect);
}
