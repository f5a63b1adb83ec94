/*
 * Works out the main colour, covered area, circle geometry and bounds of point-pattern symbols.
 * The colour, area and bounds functions first load the symbol with PntPatSymbol and give back a
 * default, an empty area or 0 when that fails, then walk its parts. PntPatSymbolArea places line
 * and polygon parts in device pixels and gathers the figures in one CanvasArea, going through
 * CircleBox for circles and AddPolygonFigure for the rest. The bounds stay in symbol units,
 * gathered by BoundsAdd after BoundsInit.
 */
#include "draw/StyleOutline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/PaintCanvas.h"
#include "draw/StyleSymbolParts.h"
#include "geom/ClipPolygon.h"
#include "geom/PolylineOffset.h"
#include "platform/gdi/GdiTypes.h"
#include "style/StyleRecords.h"

namespace {

// Rounds the centre and the radii separately, so the box has odd sides with the centre pixel in
// the middle: radius 10 about (50, 50) gives x = 40 and w = 21. The aspect applies to the vertical
// radius alone.
void CircleBox(double cx, double cy, double r, double aspect, int* x, int* y, int* w, int* h,
               std::vector<POINT>* list) {
  // A symbol circle never needs a radius past kMaxSymbolRadius pixels: a
  // damaged entry's giant circle is drawn at that size, not flattened for minutes.
  int rx = std::min(HxDevicePixels(std::trunc(r + 0.5)), kMaxSymbolRadius);
  int ry = std::min(HxDevicePixels(std::trunc(r * aspect + 0.5)), kMaxSymbolRadius);
  if (rx < 1) rx = 1;
  if (ry < 1) ry = 1;
  const int icx = HxDevicePixels(cx);
  const int icy = HxDevicePixels(cy);
  *x = icx - rx;
  *y = icy - ry;
  *w = 2 * rx + 1;
  *h = 2 * ry + 1;
  if (!list) return;
  list->clear();
  // The outline has 16 to 180 steps depending on the horizontal radius: 10 gives 16, 40 gives 40
  // and 500 gives 180. Step n returns to the start, which closes the ring.
  int n = std::min(rx, 180);
  if (n <= 15) n = 16;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const POINT pt{HxDevicePixels(icx + rx * std::cos(a)), HxDevicePixels(icy + ry * std::sin(a))};
    if (list->empty() || list->back().x != pt.x || list->back().y != pt.y) list->push_back(pt);
  }
}

// How far a symbol region reaches from the symbol's centre, in pixels; as
// far as a symbol circle can (a damaged symbol's polygon of millions of
// pixels would otherwise make a region of millions of rows).
constexpr int kRegionReach = 32768;

void AddPolygonFigure(CanvasArea& area, const std::vector<POINT>& pts, const _FPOINT& centre) {
  if (pts.size() < 3) return;
  const auto [minX, maxX] = std::minmax_element(pts.begin(), pts.end(), [](const POINT& a, const POINT& b) { return a.x < b.x; });
  const auto [minY, maxY] = std::minmax_element(pts.begin(), pts.end(), [](const POINT& a, const POINT& b) { return a.y < b.y; });
  // Clamped before the casts so that the centre fits a LONG and adding kRegionReach cannot
  // overflow it.
  const double cx = std::clamp(centre.x, -1.0e9, 1.0e9), cy = std::clamp(centre.y, -1.0e9, 1.0e9);
  const RECT reach{static_cast<LONG>(cx) - kRegionReach, static_cast<LONG>(cy) - kRegionReach,
                   static_cast<LONG>(cx) + kRegionReach, static_cast<LONG>(cy) + kRegionReach};
  if (minX->x >= reach.left && maxX->x <= reach.right && minY->y >= reach.top && maxY->y <= reach.bottom)
    return area.AddPolygon(pts.data(), static_cast<int>(pts.size()), false);
  std::vector<_LPOINT> ring, clipped;
  ring.reserve(pts.size());
  for (const POINT& p : pts) ring.emplace_back(p.x, p.y);
  if (ClipLPolygonToIntRect(ring.data(), static_cast<int>(ring.size()), reach, clipped) < 3 || clipped.size() < 3)
    return;
  std::vector<POINT> inside;
  inside.reserve(clipped.size());
  for (const _LPOINT& p : clipped) inside.push_back(POINT{p.x, p.y});
  area.AddPolygon(inside.data(), static_cast<int>(inside.size()), false);
}

}  // namespace

// Does not stop at the first match, because a later visible part overrides an earlier one. If
// nothing qualifies, the default stays.
COLORREF PntPatMainColor(const _PNTPAT* entry, COLORREF defaultColor) {
  StyleSymbol symbol;
  if (!PntPatSymbol(entry, symbol)) return defaultColor;
  COLORREF color = defaultColor;
  for (const StyleSymbolPart& part : symbol.parts) {
    if (part.Drawing() == kVPatLine && (part.head.Style.Pen.Style & kPenStyleMask) != kPenNull)
      color = part.head.Style.Pen.Color;
    else if (part.Drawing() == kVPatPolygon && part.head.Style.Brush.Pattern != kPatternHollow)
      color = part.head.Style.Brush.Color;
  }
  return color;
}

// The coordinates become double before the subtraction, which could overflow in LONG.
void CirclePartBoxI(POINT c, POINT p, int* x, int* y, int* w, int* h, std::vector<POINT>* list, double aspect) {
  const double r = std::hypot(static_cast<double>(p.x) - c.x, static_cast<double>(p.y) - c.y);
  CircleBox(c.x, c.y, r, aspect, x, y, w, h, list);
}

// Measures the radius before any rounding. With the centre at 0.4 and the rim at 3.6 the radius is
// 3, where points rounded first to 0 and 4 would give 4.
void CirclePartBoxF(_FPOINT c, _FPOINT p, int* x, int* y, int* w, int* h, std::vector<POINT>* list, double aspect) {
  CircleBox(c.x, c.y, std::hypot(p.x - c.x, p.y - c.y), aspect, x, y, w, h, list);
}

void CirclePartOutlineF(_FPOINT c, _FPOINT p, double* x, double* y, double* w, double* h,
                        std::vector<_FPOINT>* list, double aspect) {
  const double r = std::hypot(p.x - c.x, p.y - c.y);
  *x = c.x;
  *y = c.y;
  *w = 2 * r;
  *h = 2 * r * aspect;
  if (!list) return;
  list->clear();
  for (int i = 0; i <= 180; ++i) {
    const double a = 2 * std::numbers::pi * i / 180;
    list->emplace_back(c.x + r * std::cos(a), c.y + r * aspect * std::sin(a));
  }
}

CanvasArea PntPatSymbolArea(const _PNTPAT* entry, _FPOINT centre, double width, double angle, int dpi, double height,
                            double grow) {
  CanvasArea area;
  StyleSymbol symbol;
  if (!PntPatSymbol(entry, symbol)) return area;
  if (dpi <= 0) dpi = 96;
  const double g = dpi / 25.4;
  const _FRECT& rect = symbol.header.Rect;
  // The entry's Factor sets the scale unless a width is asked for; a height then changes the
  // vertical scale alone. At 96 dpi, 10 mm for a symbol 20 units wide gives about 1.89 pixels per
  // unit.
  double kx = g * entry->Factor;
  double ky = kx;
  if (width > 0 && rect.x2 != rect.x1) kx = ky = g * width / (rect.x2 - rect.x1);
  if (height > 0 && rect.y2 != rect.y1) ky = g * height / (rect.y2 - rect.y1);
  // Device y points down, so the sign is turned: a positive angle rotates counterclockwise on the
  // screen.
  const double a = -angle;
  const double ca = std::cos(a), sa = std::sin(a);
  const double aspect = height > 0 && width > 0 ? height / width : 1.0;
  const int d = static_cast<int>(-grow / 25.4 * dpi);
  std::vector<POINT> pts;
  std::vector<POINT> shifted;
  for (const StyleSymbolPart& part : symbol.parts) {
    if (part.Drawing() != kVPatLine && part.Drawing() != kVPatPolygon) continue;
    pts.clear();
    _FPOINT exact[2];
    int nExact = 0;
    for (const _FPOINT& p : part.points) {
      // The hot spot moves to the origin before scaling and turning, so it lands on centre. Symbol
      // y points up, hence the minus in v.
      const double u = (p.x - entry->Spot[0]) * kx;
      const double v = -(p.y - entry->Spot[1]) * ky;
      const _FPOINT t = angle != 0 ? _FPOINT(u * ca - v * sa + centre.x, u * sa + v * ca + centre.y)
                                   : _FPOINT(u + centre.x, v + centre.y);
      // The first two points are kept unrounded for the circle's radius; pts may have merged them
      // into one pixel.
      if (nExact < 2) exact[nExact++] = t;
      const POINT q{HxDevicePixels(t.x), HxDevicePixels(t.y)};
      if (pts.empty() || pts.back().x != q.x || pts.back().y != q.y) pts.push_back(q);
    }
    if (pts.empty()) continue;
    const bool circle = part.IsCircle() && nExact == 2;
    if (grow > 0 && ShiftLPolylineInSteps(pts.data(), static_cast<int>(pts.size()), d, d, shifted, 0) > 0) {
      if (circle) {
        int x, y, w, h;
        CirclePartBoxI(pts[0], pts.size() > 1 ? pts[1] : pts[0], &x, &y, &w, &h, nullptr, aspect);
        area.AddEllipse(RECT{x - d, y - d, x + w + d + 1, y + h + d + 1});
      } else {
        AddPolygonFigure(area, shifted, centre);
      }
    }
    if (circle) {
      int x, y, w, h;
      CirclePartBoxF(exact[0], exact[1], &x, &y, &w, &h, nullptr, aspect);
      const int w1 = w >= 1 && w <= 0x7FFFFFFE ? w + 1 : 2;
      const int h1 = h >= 1 && h <= 0x7FFFFFFE ? h + 1 : 2;
      area.AddEllipse(RECT{x, y, x + w1, y + h1});
    } else {
      AddPolygonFigure(area, pts, centre);
    }
  }
  return area;
}

void BoundsInit(StyleBounds* bounds) {
  if (bounds) *bounds = StyleBounds();
}

void BoundsAdd(StyleBounds* bounds, const _FPOINT& p) {
  if (!bounds) return;
  // The first point sets both ends; otherwise the initial zeros would count as a point, and (5, 5)
  // alone would give 0 to 5.
  if (bounds->empty) {
    bounds->minX = bounds->maxX = p.x;
    bounds->minY = bounds->maxY = p.y;
    bounds->empty = 0;
    return;
  }
  bounds->minX = std::min(bounds->minX, p.x);
  bounds->maxX = std::max(bounds->maxX, p.x);
  bounds->minY = std::min(bounds->minY, p.y);
  bounds->maxY = std::max(bounds->maxY, p.y);
}

int PntPatSymbolBounds(const _PNTPAT* entry, StyleBounds* bounds) {
  StyleSymbol symbol;
  if (!bounds || !PntPatSymbol(entry, symbol)) return 0;
  BoundsInit(bounds);
  for (const StyleSymbolPart& part : symbol.parts) {
    // A circle's two points are centre and rim, so its box comes from the radius: centre (10, 10)
    // and rim (13, 14) give 5 to 15 on both axes.
    if (part.IsCircle()) {
      const _FPOINT& c = part.points[0];
      const double r = std::hypot(part.points[1].x - c.x, part.points[1].y - c.y);
      BoundsAdd(bounds, _FPOINT(c.x - r, c.y - r));
      BoundsAdd(bounds, _FPOINT(c.x + r, c.y + r));
    } else {
      for (const _FPOINT& p : part.points) BoundsAdd(bounds, p);
    }
  }
  // A symbol without points still returns 1, but empty stays 1 and the values are then just the
  // negated spot.
  bounds->minX -= entry->Spot[0];
  bounds->maxX -= entry->Spot[0];
  bounds->minY -= entry->Spot[1];
  bounds->maxY -= entry->Spot[1];
  return 1;
}

// Compares the whole value, so white with a nonzero high byte is replaced.
COLORREF KeepWhite(COLORREF color, COLORREF replacement) { return color == 0xFFFFFF ? color : replacement; }

