// The fill of the accumulated polygon rings by the kind of brush entry.
#include "render/paint/drawers/PolygonFill.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "draw/StyleGdiPen.h"
#include "platform/gdi/Gdi.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintView.h"
#include "style/StyleRecords.h"

namespace {

struct Rings {
  const POINT* points;
  const INT* counts;
  int rings;
  int Total() const {
    int n = 0;
    for (int i = 0; i < rings; ++i) n += counts[i];
    return n;
  }
  RECT Bounds() const {
    RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int i = 0, n = Total(); i < n; ++i) {
      r.left = std::min<LONG>(r.left, points[i].x), r.top = std::min<LONG>(r.top, points[i].y);
      r.right = std::max<LONG>(r.right, points[i].x), r.bottom = std::max<LONG>(r.bottom, points[i].y);
    }
    return r;
  }
};

// The rings with the brush selected in the DC (even-odd) and the selected pen.
void PolyPolygonSelected(HDC dc, const Rings& g) {
  const int mode = SetPolyFillMode(dc, ALTERNATE);
  PolyPolygon(dc, g.points, g.counts, g.rings);
  SetPolyFillMode(dc, mode);
}

// The rings' outlines with the selected pen only.
void OutlineRings(HDC dc, const Rings& g) {
  HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
  PolyPolygonSelected(dc, g);
  SelectObject(dc, old);
}

double MapSizeRatio(const PaintDrawContext& p) {
  return (p.view.ScaleDenomiView() > 0 && p.view.LayerScaleDenomi() > 0) ? p.view.LayerScaleDenomi() / p.view.ScaleDenomiView()
                                                                  : 1.0;
}

void FillAurora(const PaintDrawContext& p, const _POLBRUSH& b, const Rings& g) {
  const int dpi = p.view.Dpi() > 0 ? p.view.Dpi() : 96;
  const int width = PolAuroraWidth(b.AuroraWidth, b.SizeFix, dpi, MapSizeRatio(p));
  const POINT* ring = g.points;
  for (int i = 0; i < g.rings; ring += g.counts[i], ++i)
    DrawBrushAuroraAlong(p.canvas, &b, ring, g.counts[i], width);
}

// A symbol tiling over the rings' box, clipped to the rings.
void FillSymbols(const PaintDrawContext& p, const _POLBRUSH& b, const Rings& g) {
  HDC dc = p.canvas.Dc();
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  const bool hadClip = GetClipRgn(dc, saved) == 1;
  HRGN shape = CreatePolyPolygonRgn(g.points, g.counts, g.rings, ALTERNATE);
  ExtSelectClipRgn(dc, shape, RGN_AND);
  const RECT box = g.Bounds();
  KvtPaintGetServices().FillRectWithPolBrush(p.canvas.Aliased(), &b, RECT{box.left, box.top, box.right + 1, box.bottom + 1});
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  DeleteObject(shape);
  DeleteObject(saved);
}

double HatchScale(const PaintDrawContext& p) { return p.settings.m_bHatchMagOff ? 1.0 : p.view.LogPixelsRate(); }

// The rings as one closed figure each of an even-odd path (null when none is made).
Gdiplus::GraphicsPath* RingsPath(const Rings& g) {
  Gdiplus::GraphicsPath* path = HxGdiCreatePath(Gdiplus::FillModeAlternate);
  const POINT* ring = g.points;
  for (int i = 0; path && i < g.rings; ring += g.counts[i], ++i) {
    HxGdiPathStartFigure(path);
    HxGdiPathAddLines(path, ring, g.counts[i]);
    HxGdiPathClose(path);
  }
  return path;
}

// The drawing object's brush for the rings, filled along one path; false
// when the drawing object makes no brush of the entry.
bool FillThroughGraphics(const PaintDrawContext& p, const _POLBRUSH& b, const Rings& g) {
  Gdiplus::Brush* brush = HxGdiCreateBrush(&b, g.points, g.counts[0], nullptr, HatchScale(p));
  if (!brush) return false;
  Gdiplus::GraphicsPath* path = RingsPath(g);
  if (path) p.canvas.DrawingObject()->FillPath(brush, path);
  HxGdiDeletePath(path);
  HxGdiDeleteBrush(brush);
  return path != nullptr;
}

// The rings' outlines through the drawing object with the selected pen, when
// that is a plain pen (solid, cosmetic or one pixel wide, or the null pen):
// a smoothed fill then meets a smoothed border on the same pixels, and the
// background cannot show through the fill's edge beside an aliased line.
// False for other pens, which the caller draws through GDI.
bool OutlineThroughGraphics(const PaintDrawContext& p, const Rings& g) {
  LOGPEN pen{};
  HGDIOBJ selected = GetCurrentObject(p.canvas.Dc(), OBJ_PEN);
  if (!selected || GetObject(selected, sizeof pen, &pen) != static_cast<int>(sizeof pen)) return false;
  if ((pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return true;
  if ((pen.lopnStyle & PS_STYLE_MASK) != PS_SOLID || pen.lopnWidth.x > 1) return false;
  Gdiplus::Pen* smooth = HxGdiCreatePen(ColorToArgb(pen.lopnColor), 1.0f, PS_SOLID);
  Gdiplus::GraphicsPath* path = smooth ? RingsPath(g) : nullptr;
  if (path) p.canvas.DrawingObject()->DrawPath(smooth, path);
  HxGdiDeletePath(path);
  HxGdiDeletePen(smooth);
  return path != nullptr;
}

HBRUSH MakeGdiBrush(const PaintDrawContext& p, const _POLBRUSH& b) {
  int flags = p.settings.m_bHatchMagOff ? 0 : kPolBrushScaled;
  if (b.Mode == kBrushModeTransparent) flags |= kPolBrushTransparent;
  return CreatePolBrushObject(&b, flags, p.view.LogPixelsRate());
}

void FillWithGdiBrush(HDC dc, HBRUSH brush, int transparent, const Rings& g) {
  const int bkMode = transparent ? SetBkMode(dc, TRANSPARENT) : 0;
  HGDIOBJ old = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  PolyPolygonSelected(dc, g);
  SelectObject(dc, oldPen);
  SelectObject(dc, old);
  if (transparent) SetBkMode(dc, bkMode);
}

// A translucent GDI fill: the rings filled on a copy of the pixels below in
// a memory DC, blended back through the canvas.
bool FillBlended(const PaintDrawContext& p, HBRUSH brush, const _POLBRUSH& b, const Rings& g) {
  const RECT box = g.Bounds();
  const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  if (w <= 0 || h <= 0) return false;
  HDC mem = CreateCompatibleDC(p.canvas.Dc());
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(p.canvas.Dc(), w, h) : nullptr;
  bool done = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, p.canvas.Dc(), box.left, box.top, SRCCOPY);
    std::vector<POINT> moved(g.points, g.points + g.Total());
    for (POINT& q : moved) q.x -= box.left, q.y -= box.top;
    FillWithGdiBrush(mem, brush, b.Mode == kBrushModeTransparent, Rings{moved.data(), g.counts, g.rings});
    p.canvas.BlendTile(box.left, box.top, w, h, mem, 0, 0, static_cast<BYTE>(b.Alpha));
    SelectObject(mem, old);
    done = true;
  }
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
  return done;
}

}  // namespace

int PolAuroraWidth(float auroraWidthMm, int sizeFix, int dpi, double ratio) {
  double w = std::floor(auroraWidthMm * dpi / 25.4 + 0.5);
  if (!sizeFix && ratio > 0) w = std::floor(w * ratio + 0.5);
  if (!(w >= 1)) return 1;
  return w > 100000 ? 100000 : static_cast<int>(w);
}

int FillPolygonRings(const PaintDrawContext& p, const PolFillState& s, const POINT* points, const INT* counts, int rings) {
  HDC dc = p.canvas.Dc();
  if (!dc || rings <= 0) return 0;
  const Rings g{points, counts, rings};
  const _POLBRUSH* b = s.pBrush;
  if (PolBrushIsPlain(b)) {
    PolyPolygonSelected(dc, g);
    return 1;
  }
  if (b->Pattern == kPatternHollow || !p.view.IsScaleVisible(&b->ScaleDispControl)) return 0;
  bool smoothed = false;  // filled through the drawing object
  if (b->Pattern == kPatternAurora) {
    FillAurora(p, *b, g);
  } else if (b->Pattern == kPatternSymbol) {
    FillSymbols(p, *b, g);
  } else {
    // Smoothed fills only where the lines are smoothed too: beside aliased
    // borders (the GDI road of lines) a smoothed edge lets the ground show
    // between two neighbours, so GDI fills them, aliased like the borders.
    const bool graphics = p.canvas.DrawingObject() && s.bGdip && HxGdiGraphics::IsPolFill() && HxGdiGraphics::IsLineDraw() &&
                          !(b->GdiplusFlag & 1);
    smoothed = graphics && PolBrushNeedsGdip(b) && FillThroughGraphics(p, *b, g);
    if (!smoothed) {
      HBRUSH brush = MakeGdiBrush(p, *b);
      if (brush) {
        const bool translucent = b->Alpha >= 1 && b->Alpha <= 254 && p.canvas.DrawingObject();
        if (!(translucent && FillBlended(p, brush, *b, g)))
          FillWithGdiBrush(dc, brush, b->Mode == kBrushModeTransparent, g);
        DeleteObject(brush);
      }
    }
  }
  if (!(smoothed && OutlineThroughGraphics(p, g))) OutlineRings(dc, g);
  return 1;
}
