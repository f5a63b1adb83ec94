#include "render/sym/SymDcOutput.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "render/sym/SymMonitor.h"
#include "render/sym/SymPaintServices.h"
#include "render/sym/SymModel.h"

POINT SymDcBinding::SymbolToDevice(const _FPOINT& p, const _FPOINT* offset) const {
  const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
  const double x0 = cell[0] - cell[2] / 2, y0 = cell[1] - cell[3] / 2;
  POINT d;
  d.x = static_cast<LONG>(HxRound((p.x + dx - x0) * scale.x * zoom) + left);
  d.y = static_cast<LONG>(bottom - HxRound((p.y + dy - y0) * scale.y * zoom));
  return d;
}

_FPOINT SymDcBinding::DeviceToSymbol(const _FPOINT& p, const _FPOINT* offset) const {
  const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
  _FPOINT s;
  s.x = (p.x + dx - left) / (scale.x * zoom) + cell[0] - cell[2] / 2;
  s.y = cell[1] - (p.y + dy - bottom) / (scale.y * zoom) - cell[3] / 2;
  s.z = p.z;
  return s;
}

_FRECT SymDcBinding::CellBox() const {
  return _FRECT(cell[0] - cell[2] / 2, cell[1] - cell[3] / 2, cell[0] + cell[2] / 2, cell[1] + cell[3] / 2);
}

bool SymDcBinding::BoxOutside(const _FRECT& box, const _FPOINT* offset) const {
  const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
  const _FRECT c = CellBox();
  const double x1 = std::min(box.x1, box.x2) + dx, x2 = std::max(box.x1, box.x2) + dx;
  const double y1 = std::min(box.y1, box.y2) + dy, y2 = std::max(box.y1, box.y2) + dy;
  return x2 < c.x1 || x1 > c.x2 || y2 < c.y1 || y1 > c.y2;
}

int SymDcBinding::UseGdiPlus() const { return gdiPlus && HxGdiContext::Get()->IsEnabled() ? 1 : 0; }

_FPOINT SymDeviceScale(const PaintCanvas& canvas) {
  const int dx = canvas.HasDevice() ? canvas.Dpi() : 0, dy = canvas.HasDevice() ? canvas.DpiY() : 0;
  return _FPOINT((dx > 0 ? dx : 96) / 25.4, (dy > 0 ? dy : 96) / 25.4);
}

SymDcBinding SymBindDc(PaintCanvas& canvas, const RECT& rect, double zoom, const _FRECT* symbolRect, const _FPOINT* monitor) {
  SymDcBinding b;
  b.canvas = &canvas;
  b.scale = monitor ? _FPOINT(monitor->x, monitor->y) : SymDeviceScale(canvas);
  b.zoom = zoom > 0 ? zoom : 1;
  b.left = rect.left, b.top = rect.top, b.right = rect.right, b.bottom = rect.bottom;
  if (symbolRect) {
    b.cell[2] = symbolRect->x2 - symbolRect->x1;
    b.cell[3] = symbolRect->y2 - symbolRect->y1;
  } else {
    b.cell[2] = (b.right - b.left) / (b.scale.x * b.zoom);
    b.cell[3] = (b.bottom - b.top) / (b.scale.y * b.zoom);
  }
  return b;
}

SymDcBinding SymBindLegendDc(PaintCanvas& canvas, const RECT& rect) {
  double x = 0, y = 0;
  if (GetMonitorPixelsPerMm(x, y) != 1) return SymBindDc(canvas, rect, 1.0, nullptr, nullptr);
  const _FPOINT measured(x, y);
  return SymBindDc(canvas, rect, 1.0, nullptr, &measured);
}

namespace {

bool Selected(const SymDcSelection* sel, int part, int line) {
  return !sel || sel->part < 0 || (sel->part == part && (sel->line < 0 || sel->line == line));
}

// The device box of a circle and whether a filled one covers the whole device rectangle.
struct CircleBox {
  int x1, y1, x2, y2;
  bool covers;
};
CircleBox CircleAt(const SymDcBinding& b, const _FPOINT& centre, const _FPOINT* off, double rx, double ry) {
  const POINT d = b.SymbolToDevice(centre, off);
  CircleBox c{HxDevicePixels(d.x - rx), HxDevicePixels(d.y - ry), HxDevicePixels(d.x + rx), HxDevicePixels(d.y + ry),
              false};
  c.covers = c.x1 < b.left && c.y1 < b.top && c.x2 > b.right && c.y2 > b.bottom;
  return c;
}

std::vector<POINT> DevicePoints(const SymDcBinding& b, const std::vector<_FPOINT>& pts, const _FPOINT* off) {
  std::vector<POINT> out;
  out.reserve(pts.size());
  for (const _FPOINT& p : pts) out.push_back(b.SymbolToDevice(p, off));
  return out;
}

}  // namespace

int SymFlushShapesDc(const SymDcBinding& b, const SymItemList& items, int pass, COLORREF colour,
                     const _FPOINT* offset, const SymDcSelection* sel) {
  if (!b.canvas) return 1;
  // Through the drawing object when the library and the process ask for it, else aliased.
  std::unique_ptr<PaintCanvas> own;
  PaintCanvas* canvas = &b.canvas->Aliased();
  if (b.UseGdiPlus()) {
    if (b.canvas->IsAntiAliased())
      canvas = b.canvas;
    else if ((own = b.canvas->OwnAntiAliased()))
      canvas = own.get();
  }
  colour &= 0xFFFFFF;
  const COLORREF second = sel && sel->part >= 0 ? (sel->colour & 0xFFFFFF) : colour;
  const RECT device{HxRound(b.left), HxRound(b.top), HxRound(b.right), HxRound(b.bottom)};
  PaintCanvas::SymbolShape s;

  for (const _SYMPOL& p : items.pols) {
    if (p.nKind != pass || p.points.size() <= 2 || b.BoxOutside(p.rcBox, offset)) continue;
    const std::vector<POINT> d = DevicePoints(b, p.points, offset);
    s = PaintCanvas::SymbolShape{};
    s.kind = PaintCanvas::SymbolShape::kArea;
    s.points = d.data(), s.count = static_cast<int>(d.size());
    s.colour = Selected(sel, p.nPart, p.nTag) ? colour : second;
    canvas->DrawSymbolShape(s);
  }
  for (const _SYMPNT& c : items.pnts) {
    if (c.nKind != pass || b.BoxOutside(c.rcBox, offset)) continue;
    const double rx = b.MmToPixels(c.fHalfX), ry = b.MmToPixels(c.fHalfY);
    s = PaintCanvas::SymbolShape{};
    s.colour = Selected(sel, c.nPart, c.nTag) ? colour : second;
    s.outlined = c.fWidth > 0;
    s.width = b.MmToPixels(c.fWidth);
    for (const _FPOINT& centre : c.points) {
      const CircleBox e = CircleAt(b, centre, offset, rx, ry);
      if (!s.outlined && e.covers) {
        s.kind = PaintCanvas::SymbolShape::kCover;
        s.box = device;
      } else {
        s.kind = PaintCanvas::SymbolShape::kEllipse;
        s.box = RECT{e.x1, e.y1, e.x2, e.y2};
      }
      canvas->DrawSymbolShape(s);
    }
  }
  for (const _SYMARC& a : items.arcs) {
    if (a.nKind != pass || a.Count() < 2 || b.BoxOutside(a.rcBox, offset)) continue;
    const double w = b.MmToPixels(a.fWidth);
    if (!(w > 0)) continue;
    s = PaintCanvas::SymbolShape{};
    s.colour = Selected(sel, a.nPart, a.nTag) ? colour : second;
    s.width = w;
    s.penStyle = a.nPenStyle && b.penSquare ? static_cast<int>(a.nPenStyle) : 0;
    // A user mask covers its area; square ends are cut back by half the width.
    const bool mask = pass == kSymKindMask;
    const std::vector<_FPOINT> cut =
        !mask && b.penSquare == 1 ? TrimPolyline(a.points.data(), a.Count(), a.fWidth) : a.points;
    if (cut.size() < 2) continue;
    const std::vector<POINT> d = DevicePoints(b, cut, offset);
    s.kind = mask ? PaintCanvas::SymbolShape::kMaskArea : PaintCanvas::SymbolShape::kLine;
    s.fill = colour;
    s.points = d.data(), s.count = static_cast<int>(d.size());
    canvas->DrawSymbolShape(s);
  }
  canvas->Flush();
  return 1;
}

namespace {

// The device context's pen and brush for the call, put back at the end.
class DcObjects {
public:
  explicit DcObjects(HDC dc) : m_dc(dc) {}
  ~DcObjects() {
    if (m_oldPen) SelectObject(m_dc, m_oldPen);
    if (m_oldBrush) SelectObject(m_dc, m_oldBrush);
    for (HGDIOBJ o : m_made) DeleteObject(o);
  }
  DcObjects(const DcObjects&) = delete;
  DcObjects& operator=(const DcObjects&) = delete;
  void Pen(HPEN pen, bool own = true) {
    if (own) m_made.push_back(pen);
    HGDIOBJ old = SelectObject(m_dc, pen);
    if (!m_oldPen) m_oldPen = old;
  }
  void Brush(HBRUSH brush, bool own = true) {
    if (own) m_made.push_back(brush);
    HGDIOBJ old = SelectObject(m_dc, brush);
    if (!m_oldBrush) m_oldBrush = old;
  }
  HPEN SolidPen(int width, COLORREF colour) { return CreatePen(PS_SOLID, width, colour); }

private:
  HDC m_dc;
  HGDIOBJ m_oldPen = nullptr, m_oldBrush = nullptr;
  std::vector<HGDIOBJ> m_made;
};

// The same for a drawing object made on the device context.
class GdipObjects {
public:
  explicit GdipObjects(HxGdiGraphics* g) : m_g(g) {}
  ~GdipObjects() {
    if (m_selPen) m_g->SelectPen(m_oldPen);
    if (m_selBrush) m_g->SelectBrush(m_oldBrush);
    m_g->Flush();
    for (Gdiplus::Pen* p : m_pens) HxGdiDeletePen(p);
    for (Gdiplus::Brush* b : m_brushes) HxGdiDeleteBrush(b);
  }
  GdipObjects(const GdipObjects&) = delete;
  GdipObjects& operator=(const GdipObjects&) = delete;
  void Pen(COLORREF colour, float width, int style) {
    Gdiplus::Pen* pen = HxGdiCreatePen(ColorToArgb(colour & 0xFFFFFF), std::max(width, 1.0f), style);
    if (!pen) return;
    m_pens.push_back(pen);
    Gdiplus::Pen* old = m_g->SelectPen(pen);
    if (!m_selPen) m_oldPen = old, m_selPen = true;
  }
  void Brush(COLORREF colour) {
    Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(ColorToArgb(colour & 0xFFFFFF));
    if (!brush) return;
    m_brushes.push_back(brush);
    Gdiplus::Brush* old = m_g->SelectBrush(brush);
    if (!m_selBrush) m_oldBrush = old, m_selBrush = true;
  }

private:
  HxGdiGraphics* m_g;
  Gdiplus::Pen* m_oldPen = nullptr;
  Gdiplus::Brush* m_oldBrush = nullptr;
  bool m_selPen = false, m_selBrush = false;
  std::vector<Gdiplus::Pen*> m_pens;
  std::vector<Gdiplus::Brush*> m_brushes;
};

std::unique_ptr<HxGdiGraphics> GraphicsOn(HDC dc) {
  if (!dc) return nullptr;
  return std::unique_ptr<HxGdiGraphics>(HxGdiContext::Get()->CreateGraphics(dc));
}

}  // namespace

int SymDrawMaskBoxDc(const SymDcBinding& b, COLORREF colour, const std::vector<_FPOINT>& ring, const _FPOINT* at,
                     double boxWidth, int mode, double outlineWidth, bool gdip) {
  HDC dc = b.canvas ? b.canvas->Dc() : nullptr;
  if (!dc) return 0;
  colour &= 0xFFFFFF;
  std::vector<_FPOINT> pts = ring;
  if (boxWidth != 0 && pts.size() == 5) {
    // Millimetres are the binding's map unit: the corners move outward by the width itself.
    const double d = boxWidth;
    const double sx[5] = {-1, -1, 1, 1, -1}, sy[5] = {-1, 1, 1, -1, -1};
    for (int i = 0; i < 5; ++i) pts[static_cast<size_t>(i)].x += sx[i] * d, pts[static_cast<size_t>(i)].y += sy[i] * d;
  }
  const std::vector<POINT> dev = DevicePoints(b, pts, at);
  const double linePx = b.MmToPixels(outlineWidth);
  if (gdip) {
    std::unique_ptr<HxGdiGraphics> g = GraphicsOn(dc);
    if (!g) return 0;
    GdipObjects o(g.get());
    o.Pen(colour, static_cast<float>(HxPixelRange(linePx)), 0);
    o.Brush(colour);
    if ((mode & kSymMaskRct) && dev.size() >= 3) g->FillPolygonSel(dev.data(), static_cast<int>(dev.size()));
    if ((mode & kSymMaskLine) && dev.size() > 1) g->Polyline(dev.data(), static_cast<int>(dev.size()));
    return 1;
  }
  DcObjects o(dc);
  o.Pen(o.SolidPen(1, colour));
  o.Brush(CreateSolidBrush(colour));
  if ((mode & kSymMaskRct) && dev.size() >= 3) Polygon(dc, dev.data(), static_cast<int>(dev.size()));
  if ((mode & kSymMaskLine) && dev.size() > 1) {
    // Width 0 is GDI's thinnest pen.
    o.Pen(o.SolidPen(std::max(0, HxDevicePixels(linePx)), colour));
    Polyline(dc, dev.data(), static_cast<int>(dev.size()));
  }
  return 1;
}

int SymDrawMaskShapesDc(const SymDcBinding& b, const SymItemList& items, COLORREF colour, const _FPOINT* at,
                        double y, bool gdip) {
  HDC dc = b.canvas ? b.canvas->Dc() : nullptr;
  if (!dc) return 0;
  colour &= 0xFFFFFF;
  std::unique_ptr<HxGdiGraphics> g;
  if (gdip) {
    g = GraphicsOn(dc);
    if (!g) return 0;
  }
  const int l = HxRound(b.left), t = HxRound(b.top), r = HxRound(b.right), bt = HxRound(b.bottom);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, l, t, r, bt);
  if (g) g->SetClipRect(l, t, r - l, bt - t, 0);
  {
    DcObjects o(dc);
    std::unique_ptr<GdipObjects> go = g ? std::make_unique<GdipObjects>(g.get()) : nullptr;
    const HBRUSH brush = CreateSolidBrush(colour);
    o.Brush(brush);
    o.Pen(o.SolidPen(1, colour));
    if (go) go->Brush(colour);
    for (const _SYMPOL& p : items.pols) {
      if (p.nKind != kSymKindShape || p.points.size() <= 2 || b.BoxOutside(p.rcBox, at)) continue;
      const double w = std::max(1.0, b.MmToPixels(2 * y));
      if (go) go->Pen(colour, static_cast<float>(HxPixelRange(w)), 0);
      else o.Pen(o.SolidPen(HxDevicePixels(w), colour));
      // Each closed ring met on the way is drawn at once.
      std::vector<POINT> all;
      size_t start = 0;
      for (const _FPOINT& v : p.points) {
        all.push_back(b.SymbolToDevice(v, at));
        const size_t n = all.size() - start;
        if (n >= 3 && all.back().x == all[start].x && all.back().y == all[start].y) {
          Polygon(dc, all.data() + start, static_cast<int>(n));
          start = all.size();
        }
      }
      if (go) {
        g->FillPolygonSel(all.data(), static_cast<int>(all.size()));
        g->Polyline(all.data(), static_cast<int>(all.size()));
      } else {
        Polyline(dc, all.data(), static_cast<int>(all.size()));
      }
    }
    for (const _SYMPNT& c : items.pnts) {
      if (c.nKind != kSymKindShape || b.BoxOutside(c.rcBox, at)) continue;
      const double grow = y + (c.fWidth > 0 ? c.fWidth / 2 : 0);
      const double rx = b.MmToPixels(c.fHalfX + grow), ry = b.MmToPixels(c.fHalfY + grow);
      for (const _FPOINT& centre : c.points) {
        const CircleBox e = CircleAt(b, centre, at, rx, ry);
        const bool covers = c.fWidth <= 0 && e.covers;
        if (go) {
          if (covers)
            g->FillRectSel(l - 1, t - 1, r - l + 1, bt - t + 1);
          else
            g->FillEllipse(e.x1, e.y1, e.x2 - e.x1, e.y2 - e.y1);
        } else if (covers) {
          Rectangle(dc, l - 1, t - 1, r, bt);
        } else {
          // The pen last selected stays: the circle keeps an outline.
          Ellipse(dc, e.x1, e.y1, e.x2, e.y2);
        }
      }
    }
    for (const _SYMARC& a : items.arcs) {
      if (a.nKind != kSymKindShape || a.Count() < 2 || b.BoxOutside(a.rcBox, at)) continue;
      const int px = std::max(1, HxDevicePixels(b.MmToPixels(a.fWidth + 2 * y)));
      const std::vector<POINT> d = DevicePoints(b, a.points, at);
      const bool closed = a.points.front().x == a.points.back().x && a.points.front().y == a.points.back().y;
      if (go) {
        go->Pen(colour, static_cast<float>(px), 0);
        g->Polyline(d.data(), static_cast<int>(d.size()));
        if (closed) g->FillPolygonSel(d.data(), static_cast<int>(d.size()));
      } else {
        o.Pen(o.SolidPen(px, colour));
        Polyline(dc, d.data(), static_cast<int>(d.size()));
        if (closed) Polygon(dc, d.data(), static_cast<int>(d.size()));
      }
    }
  }
  g.reset();
  RestoreDC(dc, saved);
  return 1;
}
