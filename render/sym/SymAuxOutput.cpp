// The line-symbol library on the export painter: the item list of a symbol
// drawn by the export painter's own primitives (its polygon accumulator, its
// polyline buffer and the device's circles) onto the vector device. Pen
// widths are the items' millimetres as they stand; waves are drawn with
// the export's own number of segments.
#include <algorithm>
#include <cmath>

#include "geom/Outcode.h"
#include "coord/CoordInfo.h"
#include "draw/FeatureSource.h"
#include "render/paint/PaintSession.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "render/sym/SymPaintServices.h"
#include "style/StyleRecords.h"

namespace {

// Straight segments of one wave on the export.
constexpr int kAuxSinDev = 5;

// Binds one drawing job to the painter, its device, a map shift and one height. It keeps
// references, so it must not outlive the context or the painter. A null offset means no shift.
struct AuxOutput {
  const PaintDrawContext& ctx;
  KvtAuxPaint& aux;
  KvtAuxDev& dev;
  _FPOINT off;
  double z;

  AuxOutput(const PaintDrawContext& c, KvtAuxPaint& a, const _FPOINT* offset, double height)
      : ctx(c), aux(a), dev(*a.GetDevice()), off(offset ? *offset : _FPOINT()), z(height) {}

  // Cheap rejection: a bit set in the outcodes of both corners means the whole box lies beyond one
  // clip edge. With a clip of 0 to 100 in x, a box from 110 to 120 is skipped, while one from -10
  // to 110 gives left and right, which share no bit, and is drawn.
  bool Outside(const _FRECT& box) const {
    const _FRECT& clip = aux.MapClip();
    return (PointOutcodeXY(box.x1 + off.x, box.y1 + off.y, clip) & PointOutcodeXY(box.x2 + off.x, box.y2 + off.y, clip)) != 0;
  }
  // The item's own z is dropped; every point drawn through here gets the common height.
  _FPOINT At(const _FPOINT& p) const { return _FPOINT(p.x + off.x, p.y + off.y, z); }
  void Pen(COLORREF colour, double widthMm, unsigned style) {
    _ARCPEN pen;
    pen.Color = colour;
    // A negative width counts as 0, and a style of 0 below falls back to a solid pen.
    pen.Width = static_cast<float>(HxPixelRange(std::max(widthMm, 0.0)));
    pen.Style = style ? style : kPenSolid;
    dev.SetArcPen(&pen, nullptr);
  }
  void Fill(const std::vector<_FPOINT>& pts, COLORREF colour) {
    if (pts.size() < 3) return;
    _POLBRUSH brush;
    brush.Color = colour;
    brush.Pattern = kPatternSolid;
    PolFillState& st = aux.PolFill();
    // The fill state belongs to the painter and is shared with its other drawing. It is copied
    // here and put back after the fill, since pBrush would otherwise go on pointing at the local
    // brush once this method has returned.
    const PolFillState keep = st;
    dev.SelectStockObject(NULL_PEN);
    aux.BeginPolygon();
    for (const _FPOINT& p : pts) aux.AddPolygonPoint(At(p));
    st.pBrush = &brush;
    st.bFillOff = 0;
    st.bLabel = 0;
    st.dwCmyk = 0;
    aux.FillPolygon();
    st = keep;
  }
  // The pen is set before any point goes in and the buffer is flushed at the end, so the line
  // leaves with its own pen before the next item changes it.
  void Stroke(const std::vector<_FPOINT>& pts, COLORREF colour, double widthMm, unsigned style) {
    if (pts.size() < 2) return;
    Pen(colour, widthMm, style);
    aux.ClearPolyline();
    aux.ResetPenPos();
    aux.MoveTo(At(pts.front()));
    // Only inner points take the conditional call. The last point goes through LineTo, so the end
    // of the line is passed on even if it falls on the point before; with two points the loop does
    // not run.
    for (size_t i = 1; i + 1 < pts.size(); ++i) aux.LineToIfMoved(At(pts[i]));
    aux.LineTo(At(pts.back()));
    aux.FlushPolyline();
  }
  // An ellipse of radii in millimetres about a map centre: outlined with a
  // width above 0, filled without an outline otherwise.
  void Ellipse(const _FPOINT& c, double rxMm, double ryMm, COLORREF colour, double outlineMm) {
    // Without a coordinate frame the millimetre radii are used directly as map lengths.
    double wx = rxMm, wy = ryMm;
    if (const CoordInfo* frame = ctx.session.Source().Frame()) {
      frame->MmToWorldLength(rxMm, 1, wx);
      frame->MmToWorldLength(ryMm, 0, wy);
    }
    _FPOINT d, a, b;
    aux.MapToDevice(At(c), d);
    aux.MapToDevice(At(_FPOINT(c.x - wx, c.y, 0)), a);
    aux.MapToDevice(At(_FPOINT(c.x, c.y + wy, 0)), b);
    // Radii are measured between mapped points, so a turned or mirrored map still gives positive
    // lengths. A centre at (200, 300) with its left point at (192, 294) differs by 8 and 6, so rx
    // is 10 and the box runs from 190 to 210 in x.
    const double rx = std::hypot(a.x - d.x, a.y - d.y), ry = std::hypot(b.x - d.x, b.y - d.y);
    // Each branch sets both pen and brush, so nothing selected for an earlier item shows in this
    // one.
    if (outlineMm > 0) {
      Pen(colour, outlineMm, 0);
      dev.SelectStockObject(NULL_BRUSH);
    } else {
      _POLBRUSH brush;
      brush.Color = colour;
      brush.Pattern = kPatternSolid;
      dev.SetPolBrush(&brush, nullptr);
      dev.SelectStockObject(NULL_PEN);
    }
    dev.Ellipse(d.x - rx, d.y - ry, d.x + rx, d.y + ry);
  }
};

// Copies the points up to and including the first return to the start: A B C A D E D gives A B C
// A. The test begins at index 2, so a doubled first point does not count as closing; a ring that
// never closes is copied whole.
std::vector<_FPOINT> FirstRing(const std::vector<_FPOINT>& pts) {
  std::vector<_FPOINT> ring;
  for (size_t i = 0; i < pts.size(); ++i) {
    ring.push_back(pts[i]);
    if (i >= 2 && pts[i].x == pts[0].x && pts[i].y == pts[0].y) break;
  }
  return ring;
}

// The items of a pass: polygons, then circles, then polylines (pass 3 lines filled).
void AuxFlushItems(AuxOutput& o, const SymItemList& items, int pass, COLORREF colour, int penSquare) {
  // Drops the top byte, leaving the three colour bytes.
  colour &= 0xFFFFFF;
  for (const _SYMPOL& p : items.pols)
    if (p.nKind == pass && !o.Outside(p.rcBox)) o.Fill(p.points, colour);
  for (const _SYMPNT& c : items.pnts) {
    if (c.nKind != pass || o.Outside(c.rcBox)) continue;
    for (const _FPOINT& centre : c.points) o.Ellipse(centre, c.fHalfX, c.fHalfY, colour, c.fWidth);
  }
  for (const _SYMARC& a : items.arcs) {
    if (a.nKind != pass || o.Outside(a.rcBox)) continue;
    if (pass == kSymKindMask) {
      o.Fill(a.points, colour);
      continue;
    }
    // Item pen styles count only when penSquare is non-zero; otherwise the 0 makes Pen choose a
    // solid line.
    const unsigned style = penSquare && a.nPenStyle ? a.nPenStyle : 0;
    // Only the value 1 trims the line, with its own width as the measure, and a line trimmed to
    // nothing is skipped. Other non-zero values keep the style but draw the full line.
    if (penSquare == 1) {
      const std::vector<_FPOINT> cut = TrimPolyline(a.points.data(), a.Count(), a.fWidth);
      if (!cut.empty()) o.Stroke(cut, colour, a.fWidth, style);
      continue;
    }
    o.Stroke(a.points, colour, a.fWidth, style);
  }
  o.aux.FlushPolyline();
}

// The mask under a point symbol: its box filled and/or outlined, its shapes
// thickened, its own mask items.
void AuxDrawMask(AuxOutput& o, const SymItemList& items, const SYMDEF& def,
                 const KvtPaintServices::AuxOutline* outline, const std::vector<_FPOINT>& ring, int penSquare) {
  // An outline from the caller replaces the symbol's own mask mode, so just the box is stroked, in
  // the caller's colour and width.
  const int mode = outline ? kSymMaskLine : def.MASKMODE;
  const COLORREF colour = (outline ? outline->colour : def.MASKCOLOR) & 0xFFFFFF;
  const double grow = def.MASKWIDTH[1];
  if ((mode & (kSymMaskRct | kSymMaskLine)) && ring.size() >= 2) {
    if (mode & kSymMaskRct) o.Fill(ring, colour);
    if (mode & kSymMaskLine) o.Stroke(ring, colour, outline ? outline->width : 0.0, 0);
  }
  if (mode & kSymMaskOrg) {
    for (const _SYMPOL& p : items.pols) {
      if (p.nKind != kSymKindShape || p.points.size() <= 2 || o.Outside(p.rcBox)) continue;
      const std::vector<_FPOINT> r = FirstRing(p.points);
      o.Fill(r, colour);
      // The stroke is centred on the edge, so half of it falls outside: a grow of 0.5 needs a pen
      // of 1.0 to widen the shape by 0.5 all round.
      o.Stroke(r, colour, 2 * grow, 0);
    }
    for (const _SYMPNT& c : items.pnts) {
      if (c.nKind != kSymKindShape || o.Outside(c.rcBox)) continue;
      // An outlined circle already reaches half its pen width past its radius. With radius 3,
      // width 0.4 and grow 0.5 the mask radius is 3.7, and the 0 passed as outline fills it.
      const double g = grow + (c.fWidth > 0 ? c.fWidth / 2 : 0);
      for (const _FPOINT& centre : c.points) o.Ellipse(centre, c.fHalfX + g, c.fHalfY + g, colour, 0);
    }
    for (const _SYMARC& a : items.arcs) {
      if (a.nKind != kSymKindShape || a.Count() < 2 || o.Outside(a.rcBox)) continue;
      o.Stroke(a.points, colour, a.fWidth + 2 * grow, 0);
      // A closed line is also filled, so that the mask covers its inside and not just a band along
      // it.
      if (a.points.front().x == a.points.back().x && a.points.front().y == a.points.back().y) o.Fill(a.points, colour);
    }
  }
  if (mode & kSymMaskUsr) AuxFlushItems(o, items, kSymKindMask, colour, penSquare);
}

// Averages the heights, 0 for no points; heights 10 and 20 give 15, which a line symbol then uses
// throughout.
double MeanZ(const _FPOINT* points, int count) {
  if (count <= 0) return 0;
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += points[i].z;
  return sum / count;
}

}  // namespace

// Returns 1 when the id gave a definition, otherwise 0. A negative colour leaves the choice to the
// symbol.
int SymPaintServices::DrawLineSymbolAux(const PaintDrawContext& ctx, KvtAuxPaint& aux, int id, const _FPOINT* points,
                                        int count, int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib || !points || count < 2 || !aux.GetDevice()) return 0;
  _SYMARC base;
  base.points = SymBaseLine(points, count);
  if (base.Count() < 2) return 0;
  SymDrawState& st = SymStateOf(ctx);
  st.line.m_rcClip = aux.MapClip();
  base.UpdateBox(st.line.MmToWorld(1));
  AuxOutput o(ctx, aux, nullptr, MeanZ(points, count));
  // Evaluated at each flush rather than once, because the symbol's colour is read from the shared
  // state while DrawLine is at work.
  auto colourOf = [&] { return colour >= 0 ? static_cast<COLORREF>(colour) : st.colours.draw; };
  // Lets a full item list be drawn in the middle of DrawLine; what remains is drawn after it
  // returns. The callback captures locals by reference, so it must be cleared before this method
  // ends.
  st.items.onFlush = [&](SymItemList& full) { AuxFlushItems(o, full, 1, colourOf(), lib->GetPenSquare()); };
  const SYMDEF* def = st.line.DrawLine(*lib->Lists(), base, id, kAuxSinDev);
  if (def) AuxFlushItems(o, st.items, 1, colourOf(), lib->GetPenSquare());
  st.items.onFlush = nullptr;
  st.items.Clear();
  return def ? 1 : 0;
}

int SymPaintServices::GetPntSymbolExtentAux(const PaintDrawContext& ctx, int id, const _FPOINT& at, _FRECT& out) {
  out = _FRECT();
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib) return 0;
  SymDrawState& st = SymStateOf(ctx);
  const int r = st.point.GetPointExtent(*lib->Lists(), id, at, kAuxSinDev, out);
  // The item list is shared by the calls on this state, so it is emptied to keep leftovers out of
  // the next symbol.
  st.items.Clear();
  return r;
}

int SymPaintServices::DrawPntSymbolAux(const PaintDrawContext& ctx, KvtAuxPaint& aux, int id, const _FPOINT& at,
                                       double angle, const AuxOutline* outline, int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib || !aux.GetDevice()) return 0;
  SymDrawState& st = SymStateOf(ctx);
  st.point.m_rcClip = aux.MapClip();
  std::vector<_FPOINT> ring;
  const SYMDEF* def = st.point.DrawPoint(*lib->Lists(), id, at, angle, kAuxSinDev, &ring, nullptr);
  if (!def) {
    st.items.Clear();
    return 0;
  }
  AuxOutput o(ctx, aux, nullptr, at.z);
  // The mask goes first so that the symbol's own items land on top of it.
  AuxDrawMask(o, st.items, *def, outline, ring, lib->GetPenSquare());
  AuxFlushItems(o, st.items, 1, SymPointColour(def->DRAWCOLOR, nullptr, colour), lib->GetPenSquare());
  st.items.Clear();
  return 1;
}

int SymPaintServices::DrawPolSymbolAux(const PaintDrawContext& ctx, KvtAuxPaint& aux, int id, int polygon,
                                       double angle, int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib || !ctx.layer || !aux.GetDevice()) return 0;
  SymDrawState& st = SymStateOf(ctx);
  st.polygon.m_rcClip = aux.MapClip();
  SymPolLayout layout;
  if (!SymLayOutPolSymbol(ctx, *lib, id, polygon, angle, kAuxSinDev, layout)) {
    st.items.Clear();
    return 0;
  }
  if (layout.def) {
    const COLORREF use = colour >= 0 ? static_cast<COLORREF>(colour) : layout.def->DRAWCOLOR;
    // The symbol is laid out once and its items are replayed at each position, which serves as the
    // shift for both drawing and clipping. Mask and items alternate per position, so a later
    // copy's mask can cover an earlier copy.
    for (const _FPOINT& at : layout.positions) {
      AuxOutput o(ctx, aux, &at, 0.0);
      if (!layout.ring.empty()) AuxDrawMask(o, st.items, *layout.def, nullptr, layout.ring, lib->GetPenSquare());
      AuxFlushItems(o, st.items, 1, use, lib->GetPenSquare());
    }
  }
  st.items.Clear();
  return 1;
}
