/*
 * Turns symbol geometry in millimetres into device pixels and draws it on a canvas. SymBindDc
 * fixes scale, zoom, device rectangle and cell in a SymDcBinding, which the drawing functions read
 * and never change. The item drawing calls drop items whose stored box misses the cell, map the
 * remaining points with SymbolToDevice and hand the canvas one SymbolShape at a time. Those boxes
 * are taken as stored, so SymItemList::UpdateBoxes has to run after items change and before they
 * are drawn.
 */
#include "render/sym/SymDcOutput.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw/HxGdiContext.h"
#include "draw/PaintCanvas.h"
#include "render/sym/SymMonitor.h"
#include "render/sym/SymPaintServices.h"
#include "render/sym/SymModel.h"

// The offset is in millimetres and is added before scaling. The distance from the cell's lower
// left corner is rounded first and the rectangle's edge added after, so with whole-number edges a
// symbol keeps its pixel pattern wherever the cell stands. With 4 pixels per mm, zoom 1, left 10
// and a 20 mm wide cell centred on 0, x = 0 gives round(10 * 4) + 10 = 50.
POINT SymDcBinding::SymbolToDevice(const _FPOINT& p, const _FPOINT* offset) const {
  const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
  const double x0 = cell[0] - cell[2] / 2, y0 = cell[1] - cell[3] / 2;
  POINT d;
  d.x = static_cast<LONG>(HxRound((p.x + dx - x0) * scale.x * zoom) + left);
  d.y = static_cast<LONG>(bottom - HxRound((p.y + dy - y0) * scale.y * zoom));
  return d;
}

// Undoes SymbolToDevice, up to its rounding, when no offset is given. The offset here is in
// pixels, as it is added before the division, so one value can't serve both directions. Scale and
// zoom must not be zero.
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

// The corners may come in either order, since they are sorted first. The comparisons are strict,
// so a box that just touches an edge still counts as inside.
bool SymDcBinding::BoxOutside(const _FRECT& box, const _FPOINT* offset) const {
  const double dx = offset ? offset->x : 0, dy = offset ? offset->y : 0;
  const _FRECT c = CellBox();
  const double x1 = std::min(box.x1, box.x2) + dx, x2 = std::max(box.x1, box.x2) + dx;
  const double y1 = std::min(box.y1, box.y2) + dy, y2 = std::max(box.y1, box.y2) + dy;
  return x2 < c.x1 || x1 > c.x2 || y2 < c.y1 || y1 > c.y2;
}

int SymDcBinding::UseGdiPlus() const { return gdiPlus && HxGdiContext::Get()->IsEnabled() ? 1 : 0; }

// Each axis falls back to 96 dpi on its own when there is no device or its value is not positive:
// 96 / 25.4 is about 3.78 pixels per millimetre.
_FPOINT SymDeviceScale(const PaintCanvas& canvas) {
  const int dx = canvas.HasDevice() ? canvas.Dpi() : 0, dy = canvas.HasDevice() ? canvas.DpiY() : 0;
  return _FPOINT((dx > 0 ? dx : 96) / 25.4, (dy > 0 ? dy : 96) / 25.4);
}

// Scale and zoom are set before the cell because its size may be worked out from them: 192 pixels
// at 96 dpi and zoom 1 make a cell 50.8 mm wide. The binding keeps a bare pointer, so the canvas
// must outlive it.
SymDcBinding SymBindDc(PaintCanvas& canvas, const RECT& rect, double zoom, const _FRECT* symbolRect, const _FPOINT* monitor) {
  SymDcBinding b;
  b.canvas = &canvas;
  b.scale = monitor ? _FPOINT(monitor->x, monitor->y) : SymDeviceScale(canvas);
  b.zoom = zoom > 0 ? zoom : 1;
  b.left = rect.left, b.top = rect.top, b.right = rect.right, b.bottom = rect.bottom;
  // Only the width and height of the rectangle are used; the cell's centre stays at symbol (0, 0)
  // in both branches.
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
  // The measured value is used only when the query reports 1; otherwise the null pointer sends
  // SymBindDc to SymDeviceScale.
  if (GetMonitorPixelsPerMm(x, y) != 1) return SymBindDc(canvas, rect, 1.0, nullptr, nullptr);
  const _FPOINT measured(x, y);
  return SymBindDc(canvas, rect, 1.0, nullptr, &measured);
}

namespace {

// No selection, or a negative part, matches every item; a negative line matches the whole part.
// SymFlushShapesDc paints matching items in the main colour and the others in the selection's
// colour.
bool Selected(const SymDcSelection* sel, int part, int line) {
  return !sel || sel->part < 0 || (sel->part == part && (sel->line < 0 || sel->line == line));
}

// The device box of a circle and whether a filled one covers the whole device rectangle.
struct CircleBox {
  int x1, y1, x2, y2;
  bool covers;
};
// The centre is rounded to a pixel first and the radii, already in pixels, are applied around it,
// so circles stay aligned with lines drawn through the same point.
CircleBox CircleAt(const SymDcBinding& b, const _FPOINT& centre, const _FPOINT* off, double rx, double ry) {
  const POINT d = b.SymbolToDevice(centre, off);
  CircleBox c{HxDevicePixels(d.x - rx), HxDevicePixels(d.y - ry), HxDevicePixels(d.x + rx), HxDevicePixels(d.y + ry),
              false};
  c.covers = c.x1 < b.left && c.y1 < b.top && c.x2 > b.right && c.y2 > b.bottom;
  return c;
}

// Keeps count and order, so points that round to the same pixel stay in the list. A SymbolShape
// holds a bare pointer to the result, which has to live until DrawSymbolShape returns.
std::vector<POINT> DevicePoints(const SymDcBinding& b, const std::vector<_FPOINT>& pts, const _FPOINT* off) {
  std::vector<POINT> out;
  out.reserve(pts.size());
  for (const _FPOINT& p : pts) out.push_back(b.SymbolToDevice(p, off));
  return out;
}

}  // namespace

// Draws polygons, then circles, then lines, so within a pass the lines end up on top. A missing
// canvas also gives 1, so the result does not tell whether anything was drawn.
int SymFlushShapesDc(const SymDcBinding& b, const SymItemList& items, int pass, COLORREF colour,
                     const _FPOINT* offset, const SymDcSelection* sel) {
  if (!b.canvas) return 1;
  // Through the drawing object when the library and the process ask for it, else aliased.
  std::unique_ptr<PaintCanvas> own;
  // Aliased drawing is the fallback: if no drawing object can be made, the pointer stays as set
  // here. own is declared outside the branch so that a canvas made for this call lives until the
  // last shape.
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
    // s is shared by the three loops and reset for each item, otherwise a width, outline flag or
    // pen style from an earlier item would carry over.
    s = PaintCanvas::SymbolShape{};
    s.kind = PaintCanvas::SymbolShape::kArea;
    s.points = d.data(), s.count = static_cast<int>(d.size());
    s.colour = Selected(sel, p.nPart, p.nTag) ? colour : second;
    canvas->DrawSymbolShape(s);
  }
  for (const _SYMPNT& c : items.pnts) {
    if (c.nKind != pass || b.BoxOutside(c.rcBox, offset)) continue;
    // Both radii go through the horizontal scale, so equal half axes stay equal in pixels even
    // when the two resolutions differ.
    const double rx = b.MmToPixels(c.fHalfX), ry = b.MmToPixels(c.fHalfY);
    s = PaintCanvas::SymbolShape{};
    s.colour = Selected(sel, c.nPart, c.nTag) ? colour : second;
    s.outlined = c.fWidth > 0;
    s.width = b.MmToPixels(c.fWidth);
    for (const _FPOINT& centre : c.points) {
      const CircleBox e = CircleAt(b, centre, offset, rx, ry);
      // A filled circle whose box passes the device rectangle on all four sides is replaced by a
      // shape of that rectangle's size, which keeps huge coordinates away from the canvas. An
      // outlined one keeps its ellipse.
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
    // Written as a negation so that a NaN width is skipped along with zero and negative ones.
    if (!(w > 0)) continue;
    s = PaintCanvas::SymbolShape{};
    s.colour = Selected(sel, a.nPart, a.nTag) ? colour : second;
    s.width = w;
    s.penStyle = a.nPenStyle && b.penSquare ? static_cast<int>(a.nPenStyle) : 0;
    // A user mask covers its area; square ends are cut back by half the width.
    const bool mask = pass == kSymKindMask;
    const std::vector<_FPOINT> cut =
        !mask && b.penSquare == 1 ? TrimPolyline(a.points.data(), a.Count(), a.fWidth) : a.points;
    // The earlier count was taken before trimming, so the points that will be drawn are counted
    // again.
    if (cut.size() < 2) continue;
    const std::vector<POINT> d = DevicePoints(b, cut, offset);
    s.kind = mask ? PaintCanvas::SymbolShape::kMaskArea : PaintCanvas::SymbolShape::kLine;
    // The fill stays in the main colour even when the line itself takes the selection's colour.
    s.fill = colour;
    s.points = d.data(), s.count = static_cast<int>(d.size());
    canvas->DrawSymbolShape(s);
  }
  return 1;
}

namespace {

// The canvas a mask draws on: the binding's drawing object (its own, else
// one made on its device for the call) when the caller asks for GDI+, else
// its aliased canvas. Null when there is no device or no drawing object.
PaintCanvas* MaskCanvas(const SymDcBinding& b, bool gdip, std::unique_ptr<PaintCanvas>& own) {
  // Unlike SymFlushShapesDc, a missing drawing object does not fall back to aliased drawing: a
  // null result makes both mask calls return 0 before anything is drawn.
  if (!b.canvas || !b.canvas->HasDevice()) return nullptr;
  if (!gdip) return &b.canvas->Aliased();
  if (b.canvas->IsAntiAliased()) return b.canvas;
  // Ownership goes to the caller, which must keep own for as long as it uses the returned pointer.
  own = b.canvas->OwnAntiAliased(true);
  return own.get();
}

// A shape in one colour (its fill too), width pixels wide, on device points.
PaintCanvas::SymbolShape Shape(PaintCanvas::SymbolShape::Kind kind, COLORREF colour, double width,
                               const std::vector<POINT>* points = nullptr) {
  PaintCanvas::SymbolShape s;
  s.kind = kind;
  s.colour = s.fill = colour;
  s.width = width;
  if (points) s.points = points->data(), s.count = static_cast<int>(points->size());
  return s;
}

}  // namespace

int SymDrawMaskBoxDc(const SymDcBinding& b, COLORREF colour, const std::vector<_FPOINT>& ring, const _FPOINT* at,
                     double boxWidth, int mode, double outlineWidth, bool gdip) {
  std::unique_ptr<PaintCanvas> own;
  PaintCanvas* canvas = MaskCanvas(b, gdip, own);
  if (!canvas) return 0;
  colour &= 0xFFFFFF;
  std::vector<_FPOINT> pts = ring;
  // The sign tables fit a ring that starts at the lower left, goes up, right and down, and repeats
  // its first corner; another order would be pushed out of shape. With boxWidth 1, corners (0, 0)
  // and (10, 4) become (-1, -1) and (11, 5). Rings with another point count are drawn as they
  // come.
  if (boxWidth != 0 && pts.size() == 5) {
    // Millimetres are the binding's map unit: the corners move outward by the width itself.
    const double d = boxWidth;
    const double sx[5] = {-1, -1, 1, 1, -1}, sy[5] = {-1, 1, 1, -1, -1};
    for (int i = 0; i < 5; ++i) pts[static_cast<size_t>(i)].x += sx[i] * d, pts[static_cast<size_t>(i)].y += sy[i] * d;
  }
  const std::vector<POINT> dev = DevicePoints(b, pts, at);
  using K = PaintCanvas::SymbolShape;
  // Filled with a one-pixel outline on GDI, the box alone on the drawing object.
  if ((mode & kSymMaskRct) && dev.size() >= 3) canvas->DrawSymbolShape(Shape(K::kArea, colour, 1, &dev));
  // The outline comes after the fill and so lies over it. Two points are enough here, while the
  // fill needs three.
  if ((mode & kSymMaskLine) && dev.size() > 1)
    canvas->DrawSymbolShape(Shape(K::kLine, colour, b.MmToPixels(outlineWidth), &dev));
  return 1;
}

// Polygons have to go first, because they set ringPen, which the circles use. y is the extra width
// in millimetres on each side. After PushClip the loops leave an item only by continue, so PopClip
// is reached and the clip stays balanced.
int SymDrawMaskShapesDc(const SymDcBinding& b, const SymItemList& items, COLORREF colour, const _FPOINT* at,
                        double y, bool gdip) {
  std::unique_ptr<PaintCanvas> own;
  PaintCanvas* canvas = MaskCanvas(b, gdip, own);
  if (!canvas) return 0;
  colour &= 0xFFFFFF;
  using K = PaintCanvas::SymbolShape;
  const RECT cell{HxRound(b.left), HxRound(b.top), HxRound(b.right), HxRound(b.bottom)};
  canvas->PushClip(CanvasPath::Rect(cell));
  // GDI outlines a circle in the pen the last polygon was drawn in (one pixel before any).
  int ringPen = 1;
  for (const _SYMPOL& p : items.pols) {
    if (p.nKind != kSymKindShape || p.points.size() <= 2 || b.BoxOutside(p.rcBox, at)) continue;
    // The pen is centred on the outline, so a width of 2 * y reaches y beyond it: at 4 pixels per
    // mm, zoom 1 and y = 0.5 the pen is 4 pixels wide, 2 on each side.
    const double w = std::max(1.0, b.MmToPixels(2 * y));
    ringPen = HxDevicePixels(w);
    // Each closed ring met on the way is drawn at once on GDI: in the
    // polygon's pen, on the GDI+ road one pixel wide.
    std::vector<POINT> all;
    size_t start = 0;
    for (const _FPOINT& v : p.points) {
      all.push_back(b.SymbolToDevice(v, at));
      const size_t n = all.size() - start;
      // Closing is tested on rounded pixels, so a ring ends as soon as it is back on its starting
      // pixel. Asking for three points stops two neighbours on one pixel from counting as a ring.
      if (n >= 3 && all.back().x == all[start].x && all.back().y == all[start].y) {
        const std::vector<POINT> closed(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        canvas->Aliased().DrawSymbolShape(Shape(gdip ? K::kArea : K::kMaskArea, colour, gdip ? 1 : w, &closed));
        // The next point opens a new ring; the earlier points stay in the list because the outline
        // below runs over all of them.
        start = all.size();
      }
    }
    // The drawing object fills the whole list; both outline it.
    if (gdip) canvas->DrawSymbolShape(Shape(K::kArea, colour, 1, &all));
    canvas->DrawSymbolShape(Shape(K::kLine, colour, w, &all));
  }
  for (const _SYMPNT& c : items.pnts) {
    if (c.nKind != kSymKindShape || b.BoxOutside(c.rcBox, at)) continue;
    // An outlined circle already reaches half its line width past its radius, so that half is
    // added too: radius 2, width 0.4 and y = 0.5 give 2.7.
    const double grow = y + (c.fWidth > 0 ? c.fWidth / 2 : 0);
    const double rx = b.MmToPixels(c.fHalfX + grow), ry = b.MmToPixels(c.fHalfY + grow);
    for (const _FPOINT& centre : c.points) {
      const CircleBox e = CircleAt(b, centre, at, rx, ry);
      // The drawing object fills a circle alone.
      K s = Shape(gdip ? K::kEllipse : K::kMaskEllipse, colour, ringPen);
      if (c.fWidth <= 0 && e.covers) {
        s.kind = K::kCover;
        s.box = cell;
      } else {
        s.box = RECT{e.x1, e.y1, e.x2 - 1, e.y2 - 1};
      }
      canvas->DrawSymbolShape(s);
    }
  }
  for (const _SYMARC& a : items.arcs) {
    if (a.nKind != kSymKindShape || a.Count() < 2 || b.BoxOutside(a.rcBox, at)) continue;
    // A 0.2 mm line with y = 0.5 becomes 1.2 mm wide, 4.8 pixels at 4 pixels per mm before
    // HxDevicePixels. The points are used untrimmed here, unlike in SymFlushShapesDc.
    const int px = std::max(1, HxDevicePixels(b.MmToPixels(a.fWidth + 2 * y)));
    const std::vector<POINT> d = DevicePoints(b, a.points, at);
    canvas->DrawSymbolShape(Shape(K::kLine, colour, px, &d));
    // A closed line is filled too (on GDI in its own pen).
    if (a.points.front().x == a.points.back().x && a.points.front().y == a.points.back().y)
      canvas->DrawSymbolShape(Shape(gdip ? K::kArea : K::kMaskArea, colour, px, &d));
  }
  canvas->PopClip();
  return 1;
}
