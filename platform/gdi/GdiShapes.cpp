/*
 * Draws lines, polygons, rectangles, ellipses, pies, region fills and single pixels on a device
 * context, and builds paths from the line and shape calls. Such a call maps its logical points to
 * device space, then either appends them to the path while one is being recorded or paints at
 * once, brush first and pen on top. Painting tries a cheap way for plain cases and falls back to
 * general figures that are filled as polygons and stroked. The context's state carries the current
 * position, pen, brush and path between calls. A path has to be begun and ended before a call can
 * consume it, and consuming it empties it.
 */
#include "platform/gdi/GdiShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

#include "platform/gdi/GdiColor.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiEllipseBand.h"
#include "platform/gdi/GdiLine.h"
#include "platform/gdi/GdiRaster.h"

namespace {

using std::numbers::pi;

bool Recording(HDC hdc) { return hdc->Path().recording; }

// Device position of a logical point, rounded to whole pixels when there is a transform. Path
// figures are stored through this, so a later change of transform doesn't move what is already
// recorded.
GdiPointF MapPoint(HDC hdc, int x, int y) {
  if (!hdc->HasTransform()) return GdiPointF{double(x), double(y)};
  const POINT p = hdc->MapRounded(x, y);
  return GdiPointF{double(p.x), double(p.y)};
}

GdiPathData::Figure MapFigure(HDC hdc, const POINT* p, size_t n, bool closed) {
  GdiPathData::Figure f;
  f.closed = closed;
  f.pts.reserve(n);
  for (size_t i = 0; i < n; ++i) f.pts.push_back(MapPoint(hdc, p[i].x, p[i].y));
  return f;
}

// Appends a complete figure to the path. Clearing open makes a following LineTo start a figure of
// its own at the current position instead of extending this one.
void AddToPath(HDC hdc, GdiPathData::Figure f) {
  GdiPathData& path = hdc->Path();
  path.figures.push_back(std::move(f));
  path.open = false;
}

// Fills the figures (as closed polygons) with the brush, then strokes them with the pen.
void DrawFigures(HDC hdc, const GdiFigures& figs, bool fill) {
  // The closed flag isn't looked at here, so an open figure is filled as if its ends were joined.
  // All figures go into one set, which lets the fill mode decide about overlaps and holes between
  // them.
  if (fill) {
    GdiPolygonSet set;
    size_t total = 0;
    for (const auto& f : figs) total += f.pts.size();
    set.Reserve(total);
    for (const auto& f : figs) set.AddContour(f.pts.data(), f.pts.size());
    GdiFillPolygons(*hdc, set, hdc->State().polyFillMode == WINDING, hdc->State().brush.get());
  }
  GdiStrokeFigures(*hdc, figs);
}

bool PenIsNull(HDC hdc) { return !hdc->State().pen.get() || hdc->State().pen->IsNull(); }

// True for a pen that is present, visible and not cosmetic. PenIsNull has to be asked first, as it
// guards the use of the pen pointer.
bool WidePen(HDC hdc) { return !PenIsNull(hdc) && !hdc->State().pen->IsCosmetic(); }

// The inset of a wide pen's stroke line from a box edge: inside-frame pens
// keep the whole stroke within the box.
double StrokeInset(HDC hdc) {
  // Half the width beyond the centre pixel: a width of 5 gives 2, a width of 4 gives 1.5, and
  // widths of 0 and 1 give 0. The pen must not be null here; callers have ruled that out with
  // PenIsNull.
  const GdiPen* pen = hdc->State().pen.get();
  if ((pen->GetDashKind()) != PS_INSIDEFRAME) return 0;
  return std::max(0.0, (pen->GetWidth() - 1) / 2.0);
}

// A shape under a rotating transform: its logical outline mapped point by point.
GdiPathData::Figure MappedOutline(HDC hdc, const std::vector<GdiPointF>& logical) {
  GdiPathData::Figure f;
  f.closed = true;
  for (const GdiPointF& p : logical) f.pts.push_back(hdc->Map(p.x, p.y));
  return f;
}

// Device box of a logical one, put in order again after mapping because a transform can mirror an
// axis and so swap left with right or top with bottom. It only describes the shape when the
// transform is axis aligned.
RECT DeviceBox(HDC hdc, int l, int t, int r, int b) {
  const POINT a = hdc->MapRounded(l, t), c = hdc->MapRounded(r, b);
  const int ax = a.x, ay = a.y, cx = c.x, cy = c.y;
  return RECT{std::min(ax, cx), std::min(ay, cy), std::max(ax, cx), std::max(ay, cy)};
}

// Maps an area rectangle by rectangle, each as a four-cornered polygon, so that rotation and shear
// work too. The exclusive right and bottom go in as corners unchanged, since scan conversion
// leaves those edges out itself.
GdiArea LogicalArea(HDC hdc, const GdiArea& logical) {
  if (!hdc->HasTransform()) return logical;
  GdiArea out;
  for (const RECT& r : logical.RectList()) {
    GdiPolygonSet set;
    const GdiPointF q[4] = {hdc->Map(r.left, r.top), hdc->Map(r.right, r.top), hdc->Map(r.right, r.bottom),
                            hdc->Map(r.left, r.bottom)};
    set.AddContour(q, 4);
    GdiArea a;
    a.FromSpans(set.Spans(false));
    out.Unite(a);
  }
  return out;
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt) {
  if (!hdc) return FALSE;
  // The old position is handed out before it is overwritten.
  if (lppt) *lppt = hdc->State().cur;
  hdc->State().cur = POINT{x, y};
  // A move ends the figure being extended, but adds nothing to the path: a figure only comes into
  // being with the next LineTo.
  if (Recording(hdc)) hdc->Path().open = false;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  if (!hdc) return FALSE;
  // The start has to be read before the current position moves to the end point.
  const POINT from = hdc->State().cur;
  hdc->State().cur = POINT{x, y};
  if (Recording(hdc)) {
    GdiPathData& path = hdc->Path();
    // The first line after a move or a complete shape starts a figure with two points, its start
    // and its end. Lines that follow add one point each, so a chain of them is one figure with
    // joins rather than loose segments.
    if (!path.open) {
      path.figures.push_back(GdiPathData::Figure{{MapPoint(hdc, from.x, from.y)}, false});
      path.open = true;
    }
    path.figures.back().pts.push_back(MapPoint(hdc, x, y));
    return TRUE;
  }
  const POINT seg[2] = {from, POINT{x, y}};
  // The quick way reports whether it drew the line. Only if it didn't is a figure built and
  // stroked the general way.
  if (GdiQuickPolyline(*hdc, seg, 2, false)) return TRUE;
  GdiStrokeFigures(*hdc, {MapFigure(hdc, seg, 2, false)});
  return TRUE;
}

// Neither reads nor moves the current position, unlike PolylineTo.
BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
  if (!hdc || !apt || cpt < 2) return FALSE;
  if (GdiQuickPolyline(*hdc, apt, size_t(cpt), false)) return TRUE;
  GdiPathData::Figure f = MapFigure(hdc, apt, size_t(cpt), false);
  if (Recording(hdc)) {
    AddToPath(hdc, std::move(f));
    return TRUE;
  }
  GdiStrokeFigures(*hdc, {std::move(f)});
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) {
  if (!hdc || !apt || cpt == 0) return FALSE;
  // The current position becomes the first point of the line, so a single given point is enough
  // here while Polyline needs two.
  std::vector<POINT> pts{hdc->State().cur};
  pts.insert(pts.end(), apt, apt + cpt);
  hdc->State().cur = apt[cpt - 1];
  if (Recording(hdc)) {
    for (DWORD i = 0; i < cpt; ++i) LineTo(hdc, apt[i].x, apt[i].y);
    return TRUE;
  }
  GdiStrokeFigures(*hdc, {MapFigure(hdc, pts.data(), pts.size(), false)});
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
  if (!hdc || !apt || !asz || csz == 0) return FALSE;
  GdiFigures figs;
  size_t at = 0;
  for (DWORD i = 0; i < csz; ++i) {
    // The counts are checked while the figures are collected, before anything is drawn or
    // recorded, so a bad count leaves picture and path as they were.
    if (asz[i] < 2) return FALSE;
    figs.push_back(MapFigure(hdc, apt + at, asz[i], false));
    at += asz[i];
  }
  if (Recording(hdc)) {
    for (auto& f : figs) AddToPath(hdc, std::move(f));
    return TRUE;
  }
  GdiStrokeFigures(*hdc, figs);
  return TRUE;
}

namespace {

// The rings of an untransformed call drawn straight from the caller's
// points: edges are made from them once and a cosmetic outline runs along
// them, with no copy of a ring. False when the general way is needed.
bool QuickPolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  // Every return of false comes before the first pixel is drawn. One after the fill would make the
  // caller fill the rings a second time, which shows with raster operations that depend on the
  // destination.
  if (Recording(hdc) || hdc->HasTransform()) return false;
  const GdiDcState& s = hdc->State();
  const GdiPen* pen = s.pen.get();
  const bool stroke = !PenIsNull(hdc);
  if (stroke && !pen->IsCosmetic()) return false;
  size_t total = 0;
  for (int i = 0; i < csz; ++i) total += size_t(asz[i]);
  // Device points far out of any picture are drawn as the general way
  // clamps them.
  constexpr LONG kFar = 1000000000;
  if (stroke)
    for (size_t i = 0; i < total; ++i)
      if (apt[i].x < -kFar || apt[i].x > kFar || apt[i].y < -kFar || apt[i].y > kFar) return false;
  const GdiBrush* brush = s.brush.get();
  if (brush && !brush->IsNull() && hdc->Bitmap()) {
    // All rings share one set, so under the alternate rule a ring inside another cuts a hole.
    // Filling them one by one would paint over it.
    GdiPolygonSet set;
    set.Reserve(total);
    size_t at = 0;
    for (int i = 0; i < csz; ++i) {
      set.AddContour(apt + at, size_t(asz[i]));
      at += size_t(asz[i]);
    }
    GdiFillPolygons(*hdc, set, s.polyFillMode == WINDING, brush);
  }
  if (!stroke) return true;
  size_t at = 0;
  for (int i = 0; i < csz; ++i) {  // each ring's dashes start afresh
    GdiQuickPolyline(*hdc, apt + at, size_t(asz[i]), true);
    at += size_t(asz[i]);
  }
  return true;
}

}  // namespace

BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  if (!hdc || !apt || !asz || csz <= 0) return FALSE;
  // All counts are checked before the quick way may draw. It also converts them to size_t, where a
  // negative count would turn into a huge one.
  for (int i = 0; i < csz; ++i)
    if (asz[i] < 2) return FALSE;
  if (QuickPolyPolygon(hdc, apt, asz, csz)) return TRUE;
  GdiFigures figs;
  size_t at = 0;
  for (int i = 0; i < csz; ++i) {
    if (asz[i] < 2) return FALSE;
    figs.push_back(MapFigure(hdc, apt + at, size_t(asz[i]), true));
    at += size_t(asz[i]);
  }
  if (Recording(hdc)) {
    for (auto& f : figs) AddToPath(hdc, std::move(f));
    return TRUE;
  }
  DrawFigures(hdc, figs, true);
  return TRUE;
}

// One polygon is a list of one ring, with the address of cpt serving as the array of counts. Fewer
// than two points give FALSE.
BOOL Polygon(HDC hdc, const POINT* apt, int cpt) { return PolyPolygon(hdc, apt, &cpt, 1); }

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // A device box can't describe a rotated rectangle, and a path needs corners rather than pixels,
  // so both cases work with the four corners.
  if (Recording(hdc) || !hdc->IsAxisAligned()) {
    const POINT q[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (Recording(hdc)) {
      AddToPath(hdc, MapFigure(hdc, q, 4, true));
      return TRUE;
    }
    std::vector<GdiPointF> lq{{double(left), double(top)}, {double(right), double(top)},
                              {double(right), double(bottom)}, {double(left), double(bottom)}};
    DrawFigures(hdc, {MappedOutline(hdc, lq)}, true);
    return TRUE;
  }
  const RECT d = DeviceBox(hdc, left, top, right, bottom);
  const GdiBrush* brush = hdc->State().brush.get();
  // A box that maps to less than one pixel in either direction draws nothing, yet the call counts
  // as a success.
  if (d.right - d.left < 1 || d.bottom - d.top < 1) return TRUE;
  if (PenIsNull(hdc)) {
    // Without a pen the filled area loses its right column and bottom row.
    GdiFillArea(*hdc, GdiArea(d.left, d.top, d.right - 1, d.bottom - 1), brush);
    return TRUE;
  }
  double in = 0;
  if (WidePen(hdc)) {
    in = StrokeInset(hdc);
    // Rounded up so that the fill starts on a whole pixel: an inside-frame pen of width 4 has an
    // inset of 1.5, and the fill then begins 2 pixels in. The stroke drawn afterwards covers the
    // rim between.
    const int k = static_cast<int>(std::ceil(in));
    GdiFillArea(*hdc, GdiArea(d.left + k, d.top + k, d.right - k, d.bottom - k), brush);
  } else {
    // A one-pixel outline takes the outermost ring of pixels, so the brush gets what lies inside
    // it.
    GdiFillArea(*hdc, GdiArea(d.left + 1, d.top + 1, d.right - 1, d.bottom - 1), brush);
  }
  GdiPathData::Figure f;
  f.closed = true;
  // The last column is right - 1, as a pixel is the point at its coordinates. For a box from 0 to
  // 10 and an inside-frame pen of width 5, the inset is 2 and the line runs from 2 to 7. Half the
  // width on each side reaches from -0.5 to 9.5, which is exactly pixels 0 to 9.
  const double l = d.left + in, t = d.top + in, r = d.right - 1 - in, b = d.bottom - 1 - in;
  f.pts = {{l, t}, {r, t}, {r, b}, {l, b}};
  GdiStrokeFigures(*hdc, {f});
  return TRUE;
}

namespace {

// The rows of an ellipse that can show on the picture (and one more on each side).
std::map<int, std::pair<int, int>> EllipseRows(HDC hdc, int l, int t, int r, int b) {
  std::map<int, std::pair<int, int>> rows;
  // The extra row above and below matters to EllipseOutline, which looks at both neighbours of a
  // row. Without it, a row at the edge of the picture would pass for the top or bottom of the
  // ellipse and be drawn as solid outline.
  const GdiBox box = hdc->DrawArea().Extents();
  GdiEllipseScan(l, t, r, b, box.top - 1, box.bottom + 1, [](void* ctx, int y, int x0, int x1) {
    (*static_cast<std::map<int, std::pair<int, int>>*>(ctx))[y] = {x0, x1};
  }, &rows);
  return rows;
}

// Turns the visible rows into boxes one pixel high, from the top down as the map is sorted by row.
// Rows outside the picture are left out, so the result is only fit for drawing.
GdiArea EllipseArea(HDC hdc, int l, int t, int r, int b) {
  std::vector<pixman_box32_t> boxes;
  for (const auto& [y, span] : EllipseRows(hdc, l, t, r, b)) boxes.push_back(pixman_box32_t{span.first, y, span.second, y + 1});
  GdiArea a;
  a.FromSpans(boxes);
  return a;
}

// The outline and the inside of an ellipse region, row by row.
void EllipseOutline(HDC hdc, const RECT& d) {
  const auto rows = EllipseRows(hdc, d.left, d.top, d.right, d.bottom);
  std::vector<pixman_box32_t> inner, outer;
  for (const auto& [y, span] : rows) {
    // A pixel is inside when its left, right, upper and lower neighbours all belong to the
    // ellipse. For a span of 10 to 20 between rows of 12 to 18 and 8 to 22, a is 12 and b is 18:
    // the brush gets 12 to 18, the pen 10 to 12 and 18 to 20.
    auto above = rows.find(y - 1), below = rows.find(y + 1);
    int a = span.first + 1, b = span.second - 1;
    if (above == rows.end() || below == rows.end()) {
      // The first and last row have no neighbour on one side, so the whole span is outline.
      b = a;
    } else {
      a = std::max({a, above->second.first, below->second.first});
      b = std::min({b, above->second.second, below->second.second});
    }
    if (a < b) {
      inner.push_back(pixman_box32_t{a, y, b, y + 1});
      if (span.first < a) outer.push_back(pixman_box32_t{span.first, y, a, y + 1});
      if (b < span.second) outer.push_back(pixman_box32_t{b, y, span.second, y + 1});
    } else {
      outer.push_back(pixman_box32_t{span.first, y, span.second, y + 1});
    }
  }
  GdiArea in, out;
  in.FromSpans(inner);
  out.FromSpans(outer);
  // Inside and outline don't share a pixel, so neither is painted twice. The outline is filled as
  // an area with a solid brush in the pen's colour; the stock DC_PEN takes its colour from the
  // context instead.
  GdiFillArea(*hdc, in, hdc->State().brush.get());
  const GdiPen* pen = hdc->State().pen.get();
  const COLORREF clr = pen == GetStockObject(DC_PEN) ? hdc->State().dcPenColor : pen->GetColor();
  GdiBrush solid(BS_SOLID, clr, 0);
  GdiFillArea(*hdc, out, &solid);
}

std::vector<GdiPointF> EllipsePolygon(double l, double t, double r, double b) {
  std::vector<GdiPointF> pts;
  GdiArcPoints((l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2, 0, 2 * pi, pts);
  // A full turn ends on its starting point. The figure is closed anyway, so the repeated point is
  // dropped.
  pts.pop_back();
  return pts;
}

// The pixel centres around an ellipse inscribed in the box, in order, one
// pixel step apart, as a closed figure.
GdiPathData::Figure EllipseRing(const RECT& d) {
  const double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
  const double rx = (d.right - d.left - 1) / 2.0, ry = (d.bottom - d.top - 1) / 2.0;
  // Eight samples per pixel of rx + ry keep neighbouring samples less than a pixel apart until the
  // upper limit cuts in. A circle 101 pixels wide has radii of 50 and gets 800 samples for a
  // circumference of about 314.
  const int n = std::clamp(static_cast<int>(8 * (rx + ry)), 8, 1 << 16);
  GdiPathData::Figure f;
  f.closed = true;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * pi * i / n;
    const GdiPointF p{std::floor(cx + rx * std::cos(a) + 0.5), std::floor(cy - ry * std::sin(a) + 0.5)};
    // Samples that round to the same pixel are merged, as a repeated point would be a step of no
    // length. The loop below does the same where the ring meets its start.
    if (f.pts.empty() || p.x != f.pts.back().x || p.y != f.pts.back().y) f.pts.push_back(p);
  }
  while (f.pts.size() > 1 && f.pts.back().x == f.pts.front().x && f.pts.back().y == f.pts.front().y) f.pts.pop_back();
  return f;
}

// The ring of EllipseRing when it has the most points (radii adding up to
// 8,192 px and more), walked in blocks of 64 points: a block whose arc can't
// reach the picture only moves the dash pattern on, by the steps between its
// ends (exact where the block runs one way along its major axis, within a
// few pixels where it turns), so that a ring of a damaged symbol's size
// costs what shows of it.
void StrokeLargeRing(HDC hdc, const RECT& d) {
  const double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
  const double rx = (d.right - d.left - 1) / 2.0, ry = (d.bottom - d.top - 1) / 2.0;
  constexpr int n = 1 << 16, kBlock = 64;
  GdiBitmap* bm = hdc->Bitmap();
  const GdiPen* pen = hdc->State().pen.get();
  if (!bm || !pen) return;
  const GdiDcState& s = hdc->State();
  const COLORREF clr = pen == GetStockObject(DC_PEN) ? s.dcPenColor : pen->GetColor();
  // One raster object serves the whole ring, because it carries the dash position from segment to
  // segment and across skipped blocks.
  GdiLineRaster r(*bm, hdc->DrawArea(), GdiXrgb(clr), pen->CosmeticDashes(), s.bkMode == OPAQUE, GdiXrgb(s.bkColor));
  const GdiBox box = hdc->DrawArea().Extents();
  auto at = [&](int i) {
    // The remainder makes the end of the last block the very same point as the start, so the ring
    // closes without a gap.
    const double a = 2 * pi * (i % n) / n;
    return POINT{static_cast<LONG>(std::floor(cx + rx * std::cos(a) + 0.5)),
                 static_cast<LONG>(std::floor(cy - ry * std::sin(a) + 0.5))};
  };
  // How far a block's arc strays from the line between its ends.
  const double turn = 2 * pi * kBlock / n;
  // An arc over a small angle strays from its chord by about radius * turn * turn / 8. Twice that,
  // plus 2 pixels for rounding, is a margin that doesn't drop a visible block. With a radius of
  // 8,192 it comes to about 2.1 pixels.
  const double stray = std::max(rx, ry) * turn * turn / 4 + 2;
  POINT prev = at(0);
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    const POINT end = at(i0 + kBlock);
    const bool shows = std::min(prev.x, end.x) - stray < box.right && std::max(prev.x, end.x) + stray >= box.left &&
                       std::min(prev.y, end.y) - stray < box.bottom && std::max(prev.y, end.y) + stray >= box.top;
    if (!shows) {
      // A pixel line takes as many steps as the larger of its two extents. The differences are
      // taken in 64 bits, as they could exceed a LONG for far-off coordinates.
      r.Skip(std::max(std::llabs(int64_t(end.x) - prev.x), std::llabs(int64_t(end.y) - prev.y)));
      prev = end;
      continue;
    }
    for (int i = i0 + 1; i <= i0 + kBlock; ++i) {
      const POINT q = at(i);
      r.Segment(prev, q);
      prev = q;
    }
  }
}

// A large ellipse under a wide pen: its band (GdiEllipseBand.h), cut to the
// picture, filled with the pen after the brush.
bool WideEllipseStrokeAsArea(HDC hdc, const RECT& d, double in, int k) {
  const GdiPen* pen = hdc->State().pen.get();
  const double half = std::min(pen->GetWidth() * GdiTransformScale(*hdc), kGdiMaxStrokeWidth) / 2;
  const double l = d.left + in, t = d.top + in, r = d.right - 1 - in, b = d.bottom - 1 - in;
  const double rx = (r - l) / 2, ry = (b - t) / 2, cx = (l + r) / 2, cy = (t + b) / 2;
  // This is decided before anything is painted, so on false the caller can still draw fill and
  // stroke the usual way.
  if (!GdiEllipseBandWanted(rx, ry, half)) return false;
  // No point inside an ellipse is farther from its outline than the smaller radius. A stroke
  // reaching that far in covers the whole inside, and the brush would not show.
  if (half < std::min(rx, ry))
    GdiFillArea(*hdc, EllipseArea(hdc, d.left + k, d.top + k, d.right - k, d.bottom - k), hdc->State().brush.get());
  GdiEllipseBand band;
  GdiEllipseBandIn(cx, cy, rx, ry, half, hdc->DrawArea().Extents(), band);
  // With no band left to draw, the work is done, as the brush part is already painted.
  if (band.outer.empty()) return true;
  GdiPolygonSet set;
  set.AddContour(band.outer.data(), band.outer.size());
  if (!band.inner.empty()) set.AddContour(band.inner.data(), band.inner.size());
  const GdiBrush* brush = pen->GetBrush();
  const COLORREF clr = pen == GetStockObject(DC_PEN) ? hdc->State().dcPenColor : pen->GetColor();
  GdiBrush solid(BS_SOLID, clr, 0);
  // Under the alternate rule the inner ring cuts the hole whichever way round the two rings run. A
  // pen with a brush of its own paints with that, others with their plain colour.
  GdiFillPolygons(*hdc, set, false, brush ? brush : &solid);
  return true;
}

}  // namespace

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (Recording(hdc) || !hdc->IsAxisAligned()) {
    GdiPathData::Figure f = MappedOutline(hdc, EllipsePolygon(left, top, right, bottom));
    if (Recording(hdc)) {
      AddToPath(hdc, std::move(f));
      return TRUE;
    }
    DrawFigures(hdc, {std::move(f)}, true);
    return TRUE;
  }
  const RECT d = DeviceBox(hdc, left, top, right, bottom);
  if (d.right - d.left < 1 || d.bottom - d.top < 1) return TRUE;
  if (PenIsNull(hdc)) {
    // Without a pen the ellipse is fitted into a box one column and one row smaller, as Rectangle
    // does.
    GdiFillArea(*hdc, EllipseArea(hdc, d.left, d.top, d.right - 1, d.bottom - 1), hdc->State().brush.get());
    return TRUE;
  }
  if (!WidePen(hdc)) {
    // A solid thin outline has no pattern to follow, so it can be painted by rows. Dashes need the
    // boundary pixels in order around the ring.
    if (hdc->State().pen->CosmeticDashes().empty()) {
      EllipseOutline(hdc, d);
      return TRUE;
    }
    // A styled outline runs its dashes along the ring of boundary pixels.
    GdiArea inside = EllipseArea(hdc, d.left + 1, d.top + 1, d.right - 1, d.bottom - 1);
    GdiFillArea(*hdc, inside, hdc->State().brush.get());
    // The same sum as the sample count in EllipseRing: from radii adding up to 8,192 on, that
    // count would hit its limit of 65,536. It is worked out in floating point so that a huge box
    // doesn't overflow.
    if (8.0 * ((d.right - d.left - 1) / 2.0 + (d.bottom - d.top - 1) / 2.0) >= 1 << 16)
      StrokeLargeRing(hdc, d);
    else
      GdiStrokeFigures(*hdc, {EllipseRing(d)});
    return TRUE;
  }
  const double in = StrokeInset(hdc);
  const int k = static_cast<int>(std::ceil(in));
  if (WideEllipseStrokeAsArea(hdc, d, in, k)) return TRUE;
  GdiFillArea(*hdc, EllipseArea(hdc, d.left + k, d.top + k, d.right - k, d.bottom - k), hdc->State().brush.get());
  GdiPathData::Figure f;
  f.closed = true;
  // The outline runs through pixel centres, inset for inside-frame pens just as in Rectangle.
  f.pts = EllipsePolygon(d.left + in, d.top + in, d.right - 1 - in, d.bottom - 1 - in);
  GdiStrokeFigures(*hdc, {f});
  return TRUE;
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
  if (!hdc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // A side of one pixel would make a radius zero, and the angles below divide by both radii. Such
  // a pie draws and records nothing.
  if (right - left < 2 || bottom - top < 2) return TRUE;
  // Logical outline through pixel centres: the centre, then the arc drawn
  // counter-clockwise from the first radial to the second.
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
  // Dividing by the radii turns the direction of a radial into the ellipse's own parameter, and
  // the minus sign makes angles grow counter-clockwise although y grows downwards. In a box of 0
  // to 101 both ways, the radial point (100, 50) gives 0 and (50, 0) gives pi / 2, so the arc is
  // the top right quarter.
  const double a0 = std::atan2(-(yr1 - cy) / ry, (xr1 - cx) / rx);
  double a1 = std::atan2(-(yr2 - cy) / ry, (xr2 - cx) / rx);
  // The end has to lie after the start for a counter-clockwise sweep. Exchanging the two radials
  // of that quarter gives the other 3 * pi / 2, and equal radials give the full ellipse.
  if (a1 <= a0) a1 += 2 * pi;
  std::vector<GdiPointF> pts{{cx, cy}};
  GdiArcPoints(cx, cy, rx, ry, a0, a1 - a0, pts);
  GdiPathData::Figure f = MappedOutline(hdc, pts);
  if (Recording(hdc)) {
    AddToPath(hdc, std::move(f));
    return TRUE;
  }
  DrawFigures(hdc, {std::move(f)}, true);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  if (!hdc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 2 || bottom - top < 2) return TRUE;
  // Corner quarter-ellipses of the given size through pixel centres, counter-clockwise from the top right.
  const double rx = std::min(std::abs(width), right - left) / 2.0, ry = std::min(std::abs(height), bottom - top) / 2.0;
  // These are the centres of the corner arcs, not the box edges. For a box from 0 to 100 and
  // corners 20 wide, rx is 10, l is 10 and r is 89, so the arcs reach columns 0 and 99.
  const double l = left + rx, t = top + ry, r = right - 1 - rx, b = bottom - 1 - ry;
  std::vector<GdiPointF> pts;
  // The straight sides aren't added: they arise as the polygon joins the end of one arc to the
  // start of the next. The order of the four corners therefore matters.
  GdiArcPoints(r, t, rx, ry, 0, pi / 2, pts);
  GdiArcPoints(l, t, rx, ry, pi / 2, pi / 2, pts);
  GdiArcPoints(l, b, rx, ry, pi, pi / 2, pts);
  GdiArcPoints(r, b, rx, ry, 3 * pi / 2, pi / 2, pts);
  GdiPathData::Figure f = MappedOutline(hdc, pts);
  if (Recording(hdc)) {
    AddToPath(hdc, std::move(f));
    return TRUE;
  }
  DrawFigures(hdc, {std::move(f)}, true);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  if (!hdc || !lprc || !hbr) return 0;
  GdiFillArea(*hdc, LogicalArea(hdc, GdiArea(lprc->left, lprc->top, lprc->right, lprc->bottom)), hbr);
  return 1;
}

int FrameRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  if (!hdc || !lprc || !hbr) return 0;
  GdiArea frame(lprc->left, lprc->top, lprc->right, lprc->bottom);
  // What remains is a frame one logical unit thick. It is mapped only afterwards, so its thickness
  // scales with the transform.
  frame.Subtract(GdiArea(lprc->left + 1, lprc->top + 1, lprc->right - 1, lprc->bottom - 1));
  GdiFillArea(*hdc, LogicalArea(hdc, frame), hbr);
  return 1;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  if (!hdc || !hrgn || !hbr) return FALSE;
  GdiFillArea(*hdc, LogicalArea(hdc, hrgn->Area()), hbr);
  return TRUE;
}

// Uses the brush selected in the context. A missing region or brush gives FALSE by way of FillRgn.
BOOL PaintRgn(HDC hdc, HRGN hrgn) { return hdc && FillRgn(hdc, hrgn, hdc->State().brush.get()); }

COLORREF GetPixel(HDC hdc, int x, int y) {
  if (!hdc || !hdc->Bitmap()) return CLR_INVALID;
  const POINT p = hdc->MapRounded(x, y);
  // A point outside the drawable area can't be read, even if the bitmap has a pixel there.
  if (!hdc->DrawArea().Contains(p.x, p.y)) return CLR_INVALID;
  const GdiBitmap* bm = hdc->Bitmap();
  return GdiColorRef(bm->Decode(bm->GetPixel(p.x, p.y)));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  if (!hdc || !hdc->Bitmap()) return CLR_INVALID;
  const POINT p = hdc->MapRounded(x, y);
  if (!hdc->DrawArea().Contains(p.x, p.y)) return CLR_INVALID;
  GdiBitmap* bm = hdc->Bitmap();
  const uint32_t v = bm->Encode(GdiXrgb(color));
  bm->PutPixel(p.x, p.y, v);
  // Returns the colour as stored, which can differ from the one asked for when the bitmap's format
  // can't hold it exactly.
  return GdiColorRef(bm->Decode(v));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

// ---- paths -------------------------------------------------------------

BOOL BeginPath(HDC hdc) {
  if (!hdc) return FALSE;
  // Any earlier path is dropped, finished or not. The current position isn't added here; the first
  // LineTo brings it in.
  hdc->Path() = GdiPathData();
  hdc->Path().recording = true;
  return TRUE;
}

BOOL EndPath(HDC hdc) {
  // Only a path being recorded can be ended. The figures stay in the context until TakePath
  // collects them.
  if (!hdc || !hdc->Path().recording) return FALSE;
  hdc->Path().recording = false;
  hdc->Path().done = true;
  hdc->Path().open = false;
  return TRUE;
}

BOOL AbortPath(HDC hdc) {
  if (!hdc) return FALSE;
  hdc->Path() = GdiPathData();
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  if (!hdc || !hdc->Path().recording || hdc->Path().figures.empty()) return FALSE;
  hdc->Path().figures.back().closed = true;
  // A following LineTo starts a new figure, so the closed one gets no more points.
  hdc->Path().open = false;
  return TRUE;
}

namespace {

// Takes the finished path out of the context; false when there is none.
bool TakePath(HDC hdc, GdiFigures& figs) {
  // A path still being recorded isn't done and so can't be taken. The reset below means each path
  // can be used once: a second call finds nothing and fails.
  if (!hdc || !hdc->Path().done) return false;
  figs = std::move(hdc->Path().figures);
  hdc->Path() = GdiPathData();
  return true;
}

// The area is in device pixels, since the figures were mapped when recorded. The fill mode is the
// one in force now, not at the time of recording.
GdiArea PathArea(HDC hdc, const GdiFigures& figs) {
  GdiPolygonSet set;
  for (const auto& f : figs) set.AddContour(f.pts.data(), f.pts.size());
  GdiArea a;
  a.FromSpans(set.Spans(hdc->State().polyFillMode == WINDING));
  return a;
}

}  // namespace

BOOL SelectClipPath(HDC hdc, int mode) {
  GdiFigures figs;
  if (!TakePath(hdc, figs)) return FALSE;
  GdiRegion rgn(PathArea(hdc, figs));
  return ExtSelectClipRgn(hdc, &rgn, mode) != ERROR;
}

HRGN PathToRegion(HDC hdc) {
  GdiFigures figs;
  if (!TakePath(hdc, figs)) return nullptr;
  // The new region belongs to the caller.
  return new GdiRegion(PathArea(hdc, figs));
}

BOOL FillPath(HDC hdc) {
  GdiFigures figs;
  if (!TakePath(hdc, figs)) return FALSE;
  GdiFillArea(*hdc, PathArea(hdc, figs), hdc->State().brush.get());
  return TRUE;
}

BOOL StrokePath(HDC hdc) {
  GdiFigures figs;
  if (!TakePath(hdc, figs)) return FALSE;
  GdiStrokeFigures(*hdc, figs);
  return TRUE;
}

BOOL StrokeAndFillPath(HDC hdc) {
  GdiFigures figs;
  if (!TakePath(hdc, figs)) return FALSE;
  // The path is taken once for both steps, as FillPath followed by StrokePath would find it gone.
  // The fill comes first so that the outline stays on top.
  GdiFillArea(*hdc, PathArea(hdc, figs), hdc->State().brush.get());
  GdiStrokeFigures(*hdc, figs);
  return TRUE;
}
