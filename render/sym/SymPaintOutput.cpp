// The items of a symbol drawn on the map painter's canvas, and the masks
// under point and polygon symbols.
#include <algorithm>
#include <cmath>

#include "draw/HxGdiGraphics.h"
#include "draw/OutlineFigures.h"
#include "draw/PaintCanvas.h"
#include "draw/StylePenStroke.h"
#include "geom/Outcode.h"
#include "coord/CoordInfo.h"
#include "draw/FeatureSource.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/sym/SymPaintServices.h"
#include "style/StyleRecords.h"

namespace {

// Symbols are drawn through the drawing object when the painter draws its
// lines with one and the library's own switch (LineSymbolGDIP) allows it.
bool SymThroughDrawingObject(const PaintDrawContext& c) {
  return c.canvas.IsAntiAliased() && HxGdiGraphics::IsLineDraw() && SymGetPaintServices().LineSymbolGdiPlus();
}

// Made once per SymFlushItems or SymDrawMask call. The canvas and gdip are settled by the same
// test, so a branch on gdip matches the canvas that is drawn on. The offset is in map units and is
// added before the conversion to device points, so items built at the origin can be drawn at many
// positions without being changed.
struct Output {
  const PaintDrawContext& ctx;
  PaintCanvas& canvas;
  bool gdip;
  _FPOINT off;

  Output(const PaintDrawContext& c, const _FPOINT* offset)
      : ctx(c),
        canvas(SymThroughDrawingObject(c) ? c.canvas : c.canvas.Aliased()),
        gdip(SymThroughDrawingObject(c)),
        off(offset ? *offset : _FPOINT()) {}

  // The fallback keeps the division in Pen away from zero when the view reports no resolution.
  int Dpi() const { return ctx.view.Dpi() > 0 ? ctx.view.Dpi() : 96; }
  // Device pixels of a millimetre width, at least 1.
  int PenWidth(double mm) const {
    const int px = ctx.view.SymbolScaleFactor(mm, ctx.session.Source().Frame(), ctx.settings.m_bSymFixWidth,
                                              ctx.settings.m_fSymWidthFactor);
    return std::max(px, 1);
  }
  bool Outside(const _FRECT& box) const {
    const _FRECT& clip = ctx.view.MapClip();
    // Two corners that share an outcode bit lie beyond the same side of the clip box, so the whole
    // box can be skipped. Corners on opposite sides, one left and one right of it, share no bit
    // and the box is kept.
    return (PointOutcodeXY(box.x1 + off.x, box.y1 + off.y, clip) & PointOutcodeXY(box.x2 + off.x, box.y2 + off.y, clip)) != 0;
  }
  POINT Device(const _FPOINT& p) const {
    int x = 0, y = 0;
    ctx.view.MapToView(_FPOINT{p.x + off.x, p.y + off.y, 0}, &x, &y);
    return POINT{x, y};
  }
  std::vector<POINT> Devices(const std::vector<_FPOINT>& pts) const {
    std::vector<POINT> out;
    out.reserve(pts.size());
    for (const _FPOINT& p : pts) {
      const POINT d = Device(p);
      // Neighbouring points that fall on one pixel are merged. A shape smaller than a pixel can
      // shrink to a single point here, and then FillPolygon (fewer than 3 points) and Stroke
      // (fewer than 2) draw nothing.
      if (!out.empty() && out.back().x == d.x && out.back().y == d.y) continue;
      out.push_back(d);
    }
    return out;
  }
  // A pen entry of a pixel width.
  _ARCPEN Pen(COLORREF colour, int px, unsigned style) const {
    _ARCPEN pen;
    pen.Color = colour;
    // The pen width is kept in millimetres: 2 pixels at 96 dpi become 2 * 25.4 / 96 = 0.53 mm.
    // ArcPenStroke is handed the same Dpi(), so both sides must go on using one value.
    pen.Width = static_cast<float>(px * 25.4 / Dpi());
    pen.Style = style ? style : kPenSolid;
    return pen;
  }
  // An outline pen as the outline figures take it.
  CanvasStroke Outline(const _ARCPEN& pen) const { return ArcPenStroke(pen, Dpi(), CanvasStroke::kAlways, true); }
  _ARCPEN NullPen() const {
    _ARCPEN pen;
    pen.Style = kPenNull;
    return pen;
  }
  void FillPolygon(const std::vector<POINT>& d, COLORREF colour) {
    if (d.size() < 3) return;
    const _ARCPEN none = NullPen();
    OutlineFigures(canvas, Outline(none), static_cast<int>(colour & 0xFFFFFF), 255)
        .Polygon(d.data(), static_cast<int>(d.size()), true);
  }
  void Stroke(const std::vector<POINT>& d, COLORREF colour, int px, unsigned style) {
    if (d.size() < 2) return;
    const _ARCPEN pen = Pen(colour, px, style);
    const CanvasStroke stroke = ArcPenStroke(pen, Dpi(), CanvasStroke::kWithLineSwitch, pen.Alpha > 0);
    canvas.DrawPath(CanvasPath::Polyline(d.data(), static_cast<int>(d.size())), nullptr, &stroke);
  }
  // The device radii of a circle of radii in millimetres at a centre.
  void Radii(const _FPOINT& c, double rxMm, double ryMm, double& rx, double& ry) const {
    double wx = rxMm, wy = ryMm;
    // Without a frame the radii are taken as map units just as they are.
    if (const CoordInfo* frame = ctx.session.Source().Frame()) {
      frame->MmToWorldLength(rxMm, 1, wx);
      frame->MmToWorldLength(ryMm, 0, wy);
    }
    // Measured in unrounded device points, so that equal circles keep one size wherever they fall.
    _FPOINT d, a, b;
    ctx.view.MapToViewF(_FPOINT{c.x + off.x, c.y + off.y, 0}, d);
    ctx.view.MapToViewF(_FPOINT{c.x + off.x - wx, c.y + off.y, 0}, a);
    ctx.view.MapToViewF(_FPOINT{c.x + off.x, c.y + off.y + wy, 0}, b);
    // The full distance is measured, not the difference in one coordinate, so the radius stays
    // right if the view turns the map axes.
    rx = std::hypot(a.x - d.x, a.y - d.y);
    ry = std::hypot(b.x - d.x, b.y - d.y);
  }
  void Ellipse(const _FPOINT& c, double rx, double ry, COLORREF colour, int outlinePx) {
    const POINT d = Device(c);
    const int x = HxDevicePixels(d.x - rx), y = HxDevicePixels(d.y - ry), w = HxDevicePixels(2 * rx),
              h = HxDevicePixels(2 * ry);
    // Outlined in the colour, or filled in it without a line.
    const _ARCPEN pen = outlinePx > 0 ? Pen(colour, outlinePx, 0) : NullPen();
    // A fill of -1 leaves the circle open. The at-least-1 size keeps a circle smaller than a pixel
    // visible.
    OutlineFigures(canvas, Outline(pen), outlinePx > 0 ? -1 : static_cast<int>(colour & 0xFFFFFF), 255)
        .Ellipse(x, y, std::max(w, 1), std::max(h, 1));
  }
};

}  // namespace

// The two cut points lie half a width in from either end, and the vertices i to j between them are
// kept. If i is past j no vertex is copied and the cut points alone form the line. A straight line
// from 0 to 10 with width 2 comes out as 1 to 9.
std::vector<_FPOINT> TrimPolyline(const _FPOINT* points, int count, double width) {
  std::vector<_FPOINT> out;
  if (!points || count < 2 || PolylinePlaneLength(count, points) <= width) return out;
  _FPOINT a, b;
  const int i = PolylineCutPoint(a, points, count, width / 2, 1);
  const int j = PolylineCutPoint(b, points, count, width / 2, 2);
  out.push_back(a);
  for (int k = i; k <= j; ++k) out.push_back(points[k]);
  out.push_back(b);
  return out;
}

// Polygons are painted first, then circles, then lines, so lines end up on top where they overlap.
// The list is read without being changed, which lets a polygon symbol flush it once per position.
void SymFlushItems(const PaintDrawContext& ctx, const SymItemList& items, int pass, COLORREF colour,
                   const _FPOINT* offset, int penSquare) {
  Output o(ctx, offset);
  colour &= 0xFFFFFF;
  for (const _SYMPOL& p : items.pols) {
    if (p.nKind != pass || o.Outside(p.rcBox)) continue;
    o.FillPolygon(o.Devices(p.points), colour);
  }
  for (const _SYMPNT& c : items.pnts) {
    if (c.nKind != pass || o.Outside(c.rcBox)) continue;
    // A zero line width means a filled circle; a positive one means an open circle of at least one
    // pixel's line.
    const int px = c.fWidth > 0 ? o.PenWidth(c.fWidth) : 0;
    for (const _FPOINT& centre : c.points) {
      double rx, ry;
      o.Radii(centre, c.fHalfX, c.fHalfY, rx, ry);
      o.Ellipse(centre, rx, ry, colour, px);
    }
  }
  for (const _SYMARC& a : items.arcs) {
    if (a.nKind != pass || o.Outside(a.rcBox)) continue;
    // In the mask pass a line stands for the area it encloses, so it is filled and its width and
    // pen style are not used.
    if (pass == kSymKindMask) {
      o.FillPolygon(o.Devices(a.points), colour);
      continue;
    }
    const unsigned style = penSquare && a.nPenStyle ? a.nPenStyle : 0;
    // A penSquare of 1 shortens the line before stroking, since square ends reach half a width
    // past the end points; a line too short for that is left out. Other nonzero values keep the
    // item's pen style on the full line, and 0 falls back to the solid pen.
    if (penSquare == 1) {
      const std::vector<_FPOINT> cut = TrimPolyline(a.points.data(), a.Count(), a.fWidth);
      if (cut.empty()) continue;
      o.Stroke(o.Devices(cut), colour, o.PenWidth(a.fWidth), style);
      continue;
    }
    o.Stroke(o.Devices(a.points), colour, o.PenWidth(a.fWidth), style);
  }
}

void SymDrawMask(const PaintDrawContext& ctx, const SymItemList& items, const SYMDEF& def,
                 const SymMaskOptions* options, const std::vector<_FPOINT>& ring, const _FPOINT* at, int penSquare) {
  // Zero is a real choice and not a default: a mode of 0 switches the mask off and a maskColour of
  // 0 is black.
  const int mode = options && options->mode >= 0 ? options->mode : def.MASKMODE;
  const COLORREF colour =
      (options && options->maskColour >= 0 ? static_cast<COLORREF>(options->maskColour) : def.MASKCOLOR) & 0xFFFFFF;
  const double x = options && options->boxWidth >= 0 ? options->boxWidth : def.MASKWIDTH[0];
  const double y = options && options->shapeWidth >= 0 ? options->shapeWidth : def.MASKWIDTH[1];
  const double outline = options ? options->outlineWidth : 0;
  Output o(ctx, at);
  if ((mode & (kSymMaskRct | kSymMaskLine)) && ring.size() >= 2) {
    const std::vector<POINT> d = o.Devices(ring);
    if (mode & kSymMaskRct) {
      if (o.gdip) {
        o.FillPolygon(d, colour);
      } else if (d.size() >= 3) {
        // GDI grows the box by its thick outline.
        const _ARCPEN pen = o.Pen(colour, std::max(1, 2 * o.PenWidth(x)), 0);
        OutlineFigures(o.canvas, o.Outline(pen), static_cast<int>(colour), 255)
            .Polygon(d.data(), static_cast<int>(d.size()), true);
      }
    }
    if ((mode & kSymMaskLine) && d.size() > 1) {
      const int px = o.gdip ? std::max(1, HxRound(outline)) : std::max(0, HxRound(outline));
      // The width reaches Stroke as at least 1, so an outlineWidth of 0 still draws a thin line
      // when the mode asks for one.
      o.Stroke(d, colour, std::max(px, 1), 0);
    }
  }
  if (mode & kSymMaskOrg) {
    for (const _SYMPOL& p : items.pols) {
      if (p.nKind != kSymKindShape || p.points.size() <= 2 || o.Outside(p.rcBox)) continue;
      // A closed ring ends the polygon.
      std::vector<_FPOINT> ringPts;
      for (size_t i = 0; i < p.points.size(); ++i) {
        ringPts.push_back(p.points[i]);
        // A ring made by OutlineRing from closed contours is back at its start right after the
        // outer contour. Copying stops there, so the mask covers the hole too. Starting at i = 2
        // keeps a repeated first point from ending the ring early.
        if (i >= 2 && p.points[i].x == p.points[0].x && p.points[i].y == p.points[0].y) break;
      }
      const std::vector<POINT> d = o.Devices(ringPts);
      o.FillPolygon(d, colour);
      // The stroke is centred on the edge, so a width of 2 * y thickens the shape by y on the
      // outside.
      o.Stroke(d, colour, std::max(1, o.PenWidth(2 * y)), 0);
    }
    for (const _SYMPNT& c : items.pnts) {
      if (c.nKind != kSymKindShape || o.Outside(c.rcBox)) continue;
      const double grow = y + (c.fWidth > 0 ? c.fWidth / 2 : 0);
      for (const _FPOINT& centre : c.points) {
        double rx, ry;
        o.Radii(centre, c.fHalfX + grow, c.fHalfY + grow, rx, ry);
        o.Ellipse(centre, rx, ry, colour, 0);
      }
    }
    for (const _SYMARC& a : items.arcs) {
      if (a.nKind != kSymKindShape || a.Count() < 2 || o.Outside(a.rcBox)) continue;
      const std::vector<POINT> d = o.Devices(a.points);
      o.Stroke(d, colour, std::max(1, o.PenWidth(a.fWidth + 2 * y)), 0);
      // A closed line is masked with its inside, not just along its stroke.
      if (a.points.front().x == a.points.back().x && a.points.front().y == a.points.back().y) o.FillPolygon(d, colour);
    }
  }
  // The user mask comes from the items of mask kind in the same list and is painted last, over the
  // other mask parts.
  if (mode & kSymMaskUsr) SymFlushItems(ctx, items, kSymKindMask, colour, at, penSquare);
}
