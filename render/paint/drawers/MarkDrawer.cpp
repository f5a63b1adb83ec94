// Layer frames, selection and item marks, flag marks with their balloons,
// highlights, filled ellipses and circle fields.
#include "render/paint/drawers/MarkDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleFileRecords.h"
#include "style/StyleRecords.h"
#include "util/HxFormat.h"

namespace {
// Render keys of the furniture.
constexpr int kPenCurrentFrame = 141, kPenOtherFrame = 142, kPenHiliteLine = 103;
constexpr int kBrushHilite = 201;
constexpr int kPatSelect = 301, kPatFlag = 302;

constexpr COLORREF kBalloonFill = 0xDCFFFF;  // light yellow
// COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is full red and 0x400000 is a dark blue with
// only 64 in the blue byte.
constexpr COLORREF kMarkRed = 0x0000FF, kMarkBlue = 0x400000;

RenderParams* MarkProjectRp(const PaintDrawArgs& a) { return a.session.ProjectRenderParams(); }

// ---- layer frames ------------------------------------------------------------------------
void FurnDrawLayerFrame(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  if (p.IsCancelled() || !a.group || !a.group[0] || !MarkProjectRp(a)) return;
  const _ARCPEN* pen = RenderParams::FindArcPen(MarkProjectRp(a), a.other ? kPenOtherFrame : kPenCurrentFrame, 1);
  const CoordInfo* frame = a.session.Source().Frame();
  _FPOINT c[4];
  if (!pen || !frame || !frame->GetCorners(c)) return;
  p.ClearPolyline();
  p.ResetPenPos();
  // The modulo closes the ring: i = 3 joins c[3] back to c[0]. The flush belongs to the ring
  // because the collected segments have to go out while the line pen is still held.
  auto ring = [&] {
    for (int i = 0; i < 4; ++i) p.DrawClippedSegment(c[i], c[(i + 1) % 4]);
    p.FlushPolyline();
  };
  const int lines = a.session.GdipLines();
  // The session's line mode follows what HoldLinePen answers, so it must be set before the ring is
  // drawn. The earlier mode comes back afterwards, or the drawers that run next would inherit this
  // one.
  a.session.SetGdipLines(a.canvas.HoldLinePen(ArcPenHeldStroke(*pen, a.view.Dpi(), false), true) ? 1 : 0);
  ring();
  a.canvas.ReleaseLinePen();
  a.session.SetGdipLines(lines);
}

// ---- item marks and flag marks -------------------------------------------------------------
void FurnDrawItemMarks(const PaintDrawArgs& a) {
  if (a.painter.IsCancelled() || !a.points || a.points->empty() || !MarkProjectRp(a)) return;
  const _PNTPAT* entry = RenderParams::FindPntPat(MarkProjectRp(a), kPatSelect, 1);
  if (!entry) return;
  const PaintDrawContext ctx = a.painter.DrawContext();
  // DrawMarkSymbol fails only because of the entry, never because of the position, and the entry
  // is the same for all points. One false therefore holds for the rest and ends the loop.
  for (const POINT& pt : *a.points)
    if (!DrawMarkSymbol(ctx, entry, pt.x, pt.y, 1.0, 0)) return;
}

// Works in two passes: the first draws the symbols of marks with number 0 and notes whether
// numbered ones exist, the second draws the balloons. Balloons thus lie over the symbols, and they
// still appear when the project has no render parameters, since only symbols need an entry.
void FurnDrawMarkers(const PaintDrawArgs& a) {
  const std::vector<_FLAGMARK>& marks = a.session.FlagMarks();
  if (a.painter.IsCancelled() || marks.empty()) return;
  const PaintDrawContext ctx = a.painter.DrawContext();
  const _FRECT& clip = a.view.MapClip();
  RenderParams* rp = MarkProjectRp(a);
  bool numbered = false;
  for (const _FLAGMARK& m : marks) {
    if (m.number != 0) {
      numbered = true;
      continue;
    }
    // The clip test looks at the mark's point alone, so a mark just outside the clip is left out
    // even where its symbol would reach into it.
    if (PointOutcode(m.pt, clip) || !rp) continue;
    const _PNTPAT* entry = RenderParams::FindPntPat(rp, m.type == 1 ? kPatFlag : kPatSelect, 1);
    if (!entry) continue;
    int x, y;
    a.view.MapToView(m.pt, &x, &y);
    DrawMarkSymbol(ctx, entry, x, y, 1.0, 0);
  }
  if (!numbered) return;
  const int dpi = a.view.Dpi();
  LOGFONTW lf = PaintCanvas::GuiFont();
  // A negative lfHeight asks GDI for the character height rather than the cell height, and a width
  // of 0 lets the font keep its own proportions.
  lf.lfHeight = -16, lf.lfWidth = 0, lf.lfWeight = 900;
  PlainStyle balloon;
  // 0.15 mm in pixels: 0.57 at 96 dpi, which rounds to 1, and 1.77 at 300 dpi, which rounds to 2.
  balloon.penWidth = HxRound(0.15 * dpi / 25.4);
  balloon.filled = true;
  balloon.fill = kBalloonFill;
  for (const _FLAGMARK& m : marks) {
    if (m.number == 0 || PointOutcode(m.pt, clip)) continue;
    int x, y;
    a.view.MapToView(m.pt, &x, &y);
    // Any type other than 0 gives red text here, while the symbol pass picks kPatFlag for type 1
    // only. A mark of type 2 would be red with a number and a kPatSelect symbol without one.
    DrawMarkerBalloon(a.canvas, POINT{x, y}, FlagMarkText(m.number), lf, m.type ? kMarkRed : kMarkBlue, balloon, dpi);
  }
}

// ---- highlights ----------------------------------------------------------------------------
void FurnDrawHiliteLine(const PaintDrawArgs& a) {
  const std::vector<_FPOINT>* line = a.session.HiliteLine();
  if (a.painter.IsCancelled() || !line || line->size() < 2) return;
  KvtPaint& p = a.painter;
  const int pen = PaintHoldPenForKey(p.DrawContext(), kPenHiliteLine);
  const int lines = a.session.GdipLines();
  a.session.SetGdipLines(0);  // the pen is the device context's
  p.ClearPolyline();
  p.ResetPenPos();
  for (size_t i = 1; i < line->size(); ++i) p.DrawClippedSegment((*line)[i - 1], (*line)[i]);
  p.FlushPolyline();
  a.session.SetGdipLines(lines);
  // Dropped only after the flush, which still draws with this pen.
  a.canvas.DropDevicePen(pen);
}

// Mode 1 fills the session's polygon through the painter, mode 2 fills the ellipse inside the
// session's rectangle, and any other mode draws nothing.
void FurnDrawHiliteArea(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  if (p.IsCancelled()) return;
  const _FRECT& clip = a.view.MapClip();
  if (a.session.HiliteMode() == 1) {
    const std::vector<_FPOINT>* area = a.session.HiliteArea();
    KvtLayer* layer = a.session.Mgr() ? KvtPaint::BaseLayerOf(a.session.Mgr()) : nullptr;
    if (!area || area->empty() || !layer) return;
    KvtLayer* before = a.session.Layer();
    // The polygon is filled in the context of the base layer, so the brush and the clip test below
    // are taken from the painter after this call. The layer that was current before is begun again
    // at the end if it was a different one.
    p.BeginLayer(layer);
    PolFillState& st = a.session.PolFill();
    st.bGdip = 1, st.bMaskFill = 0, st.bMaskPath = 0;
    st.pBrush = PaintFindPolBrush(p.DrawContext(), kBrushHilite);
    p.BeginPolygon();
    // The box starts from the first point, which exists because an empty area has already
    // returned.
    _FPOINT lo = area->front(), hi = area->front();
    for (const _FPOINT& q : *area) {
      p.AddPolygonPoint(q);
      lo.x = std::min(lo.x, q.x), lo.y = std::min(lo.y, q.y);
      hi.x = std::max(hi.x, q.x), hi.y = std::max(hi.y, q.y);
    }
    // A shared outcode bit means both corners lie beyond the same side, so the whole box is out of
    // view. A box that surrounds the view has corners beyond opposite sides, shares no bit and is
    // still filled.
    if (!(PointOutcode(lo, p.View().MapClip()) & PointOutcode(hi, p.View().MapClip()))) {
      a.canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
      p.FillPolygon();
    }
    if (before && before != layer) p.BeginLayer(before);
    return;
  }
  if (a.session.HiliteMode() != 2) return;
  const _FRECT& r = a.session.HiliteRect();
  const _FPOINT A{r.x1, r.y1, 0}, B{r.x2, r.y2, 0};
  if (PointOutcode(A, clip) & PointOutcode(B, clip)) return;
  POINT da, db;
  a.view.MapToView(A, &da.x, &da.y);
  a.view.MapToView(B, &db.x, &db.y);
  const PaintDrawContext ctx = p.DrawContext();
  // Mapping to the device can swap the order of the corners, and DrawFilledEllipse draws nothing
  // when corner 2 is smaller than corner 1, hence the sorting.
  DrawFilledEllipse(ctx, POINT{std::min(da.x, db.x), std::min(da.y, db.y)},
                    POINT{std::max(da.x, db.x), std::max(da.y, db.y)}, PaintFindPolBrush(ctx, kBrushHilite), nullptr);
}

// ---- circle fields -------------------------------------------------------------------------
void FurnDrawCircleField(const PaintDrawArgs& a) {
  const CoordInfo* frame = a.session.Source().Frame();
  FeatureFieldValue value;
  if (!frame || !a.row.Value(a.arg, FeatureFieldForm::kShown, value) || value.size < kCircleFieldSize) return;
  _ARCPEN pen;
  _POLBRUSH brush;
  double radius = 0, dx = 0, dy = 0;
  // The order of the tests matters: CircleFieldValue fills the radius that MetersToDegLength then
  // converts around the element's own position.
  if (!CircleFieldValue(static_cast<const uint8_t*>(value.stored), static_cast<size_t>(value.size), pen, brush,
                        radius) ||
      !frame->MetersToDegLength(radius, &dx, &dy, &a.world) || !std::isfinite(dx) || !std::isfinite(dy))
    return;
  const _FPOINT A{a.world.x - dx, a.world.y + dy, 0}, B{a.world.x + dx, a.world.y - dy, 0};
  const _FRECT& clip = a.view.MapClip();
  if (PointOutcode(A, clip) & PointOutcode(B, clip)) return;
  POINT c1, c2;
  // In a turned view the sorted corners no longer give the box. Turned by 45 degrees, two opposite
  // corners of a square come to lie on one vertical or horizontal line, and the box would collapse
  // to no width or height. The distance from centre to corner survives the turn, so the box is
  // built from that.
  if (a.view.Rotation() != 0.0) {
    POINT c, k;
    a.view.MapToView(a.world, &c.x, &c.y);
    a.view.MapToView(B, &k.x, &k.y);
    CircleFieldDeviceBox(c, k, c1, c2);
  } else {
    POINT da, db;
    a.view.MapToView(A, &da.x, &da.y);
    a.view.MapToView(B, &db.x, &db.y);
    c1 = POINT{std::min(da.x, db.x), std::min(da.y, db.y)};
    c2 = POINT{std::max(da.x, db.x), std::max(da.y, db.y)};
  }
  DrawFilledEllipse(a.painter.DrawContext(), c1, c2, &brush, &pen);
}

// ---- filled ellipses -----------------------------------------------------------------------
int MarkAuroraBand(const PaintDrawContext& ctx, const _POLBRUSH& brush) {
  double f = 1.0;
  const CoordInfo* frame = ctx.session.Source().Frame();
  if (!brush.SizeFix && ctx.view.ScaleDenomi() > 0 && frame)
    f = frame->GetScaleDenomi() / ctx.view.ScaleDenomi();
  return HxRound(brush.AuroraWidth / 25.4 * ctx.view.Dpi() * f);
}

}  // namespace

bool CircleFieldValue(const uint8_t* v, size_t n, _ARCPEN& pen, _POLBRUSH& brush, double& radius) {
  if (!v || n < static_cast<size_t>(kCircleFieldSize)) return false;
  int32_t size;
  // Copied byte by byte because a cell's data need not be aligned for an int or a double.
  std::memcpy(&size, v, sizeof size);
  std::memcpy(&radius, v + kCircleRadiusAt, sizeof radius);
  // The value's first four bytes repeat its size and must match exactly, though n itself may be
  // larger. On false the radius may already be overwritten, but pen and brush are untouched.
  if (size != kCircleFieldSize || !std::isfinite(radius)) return false;
  // The pen and brush are stored records; their pictures never follow inside a cell.
  _ARCPENFILE pf;
  _POLBRUSHFILE bf;
  // The pen record starts right after the size, the brush record at 272, and the radius takes
  // bytes 464 to 471, all inside the length checked above.
  std::memcpy(&pf, v + 4, sizeof pf);
  std::memcpy(&bf, v + 272, sizeof bf);
  ArcPenFromFile(pf, pen);
  PolBrushFromFile(bf, brush);
  return true;
}

void CircleFieldDeviceBox(POINT centre, POINT corner, POINT& c1, POINT& c2) {
  // Centre to corner is half the diagonal, and dividing by root 2 gives half the side: a corner 10
  // across and 10 down is 14.14 away and yields 10. Truncation acts on the final coordinates, so
  // centre 100 with half side 10.5 gives 89 and 110.
  const double l = std::hypot(double(centre.x - corner.x), double(centre.y - corner.y)) / std::numbers::sqrt2;
  c1 = POINT{static_cast<LONG>(centre.x - l), static_cast<LONG>(centre.y - l)};
  c2 = POINT{static_cast<LONG>(centre.x + l), static_cast<LONG>(centre.y + l)};
}

// 7 becomes "07", while 123 keeps its three digits.
std::u16string FlagMarkText(int number) { return HxFormat(u"%02d", number); }

// Integer division drops the half pixel: 10 and 15 give 12.
POINT FilledEllipseCentre(POINT c1, POINT c2) { return POINT{(c1.x + c2.x) / 2, (c1.y + c2.y) / 2}; }

int DrawFilledEllipse(const PaintDrawContext& ctx, POINT c1, POINT c2, const _POLBRUSH* brush, const _ARCPEN* pen) {
  // A reversed box is skipped yet still answers 1, so the result doesn't tell whether anything was
  // drawn. A box of zero width or height passes on.
  if (c2.x < c1.x || c2.y < c1.y) return 1;
  const _FRECT& v = ctx.view.DeviceView();
  // The last two values are the view's size counted with both end pixels and rounded: a view from
  // 0 to 799 gives 800.5, cut to 800. The aurora band is worked out only for a brush with that
  // pattern, after the null test.
  FillEntryEllipse(ctx.canvas, EntryEllipse{
      brush, pen, c1.x, c1.y, c2.x, c2.y, ctx.view.Dpi(), ctx.view.LogPixelsRate(),
      brush && brush->Pattern == kPatternAurora ? MarkAuroraBand(ctx, *brush) : 0,
      static_cast<int>(v.x2 - v.x1 + 1.5), static_cast<int>(v.y2 - v.y1 + 1.5)});
  return 1;
}

bool DrawMarkSymbol(const PaintDrawContext& ctx, const _PNTPAT* entry, int x, int y, double factor, int blank) {
  const int kind = PntPatImageKind(entry);
  // The extended flag is tested before the mask, which would strip it and let such an entry pass
  // as a plain bitmap or symbol.
  if (kind & kStyleImageExtended) return false;
  const int dpi = ctx.view.Dpi();
  switch (kind & kStyleImageKindMask) {
    case kStyleImageDib:
      DrawPntPatSymbol(ctx.canvas, entry, x, y, dpi / 96.0 * factor, dpi, blank, 1.0, kNoRecolor, 0.0);
      return true;
    case kStyleImageSymbol:
      DrawPntPatSymbol(ctx.canvas, entry, x, y, factor, dpi, blank, 1.0, kNoRecolor, 0.0);
      return true;
    default: return false;
  }
}

// Example at 96 dpi for a 20 x 16 text at (100, 100): stem 11, margin 4, L = 100 - 24 / 2 = 88, T
// = 100 - 11 - 2 - 16 = 71. The box is (86, 69, 116, 91), the text starts at (90, 71), and the
// stem runs from y 91, the box's bottom, to 101, just past the point.
MarkerBalloon MarkerBalloonAt(POINT at, SIZE text, int dpi) {
  MarkerBalloon b;
  b.stem = HxRound(3 * dpi / 25.4);
  b.margin = HxRound(1 * dpi / 25.4);
  const int cx = text.cx, cy = text.cy, m = b.margin;
  const int L = at.x - (m + cx) / 2, T = at.y - b.stem - 2 - cy;
  b.box = RECT{L - 2, T - 2, L + cx + m + 4, T + cy + 4};
  b.corner = 3 * m;
  b.stemTop = POINT{at.x, T + cy + 4};
  b.stemEnd = POINT{at.x, at.y + 1};
  b.dot = RECT{at.x - 1, at.y - 1, at.x + 2, at.y + 2};
  b.text = POINT{L + m / 2, T};
  return b;
}

void DrawMarkerBalloon(PaintCanvas& canvas, POINT at, const std::u16string& text, const LOGFONTW& font,
                       COLORREF color, const PlainStyle& style, int dpi) {
  // Measured with the same face that draws the text below, otherwise the box wouldn't fit it. The
  // text comes last because the box is filled and would cover it.
  const MarkerBalloon b = MarkerBalloonAt(at, canvas.TextRunExtent(FaceOf(font), text), dpi);
  PlainRoundRect(canvas, style, b.box, b.corner);
  const POINT stem[2] = {b.stemTop, b.stemEnd};
  PlainLines(canvas, style, stem, 1);
  PlainRect(canvas, style, b.dot);
  canvas.DrawTextRun(FaceOf(font), color, b.text.x, b.text.y, text);
}

// The drawers have internal linkage, so other files reach them only through the table filled here.
void RegisterMarkDrawers(PaintDrawers& table) {
  table.Register(PaintOp::kLayerFrame, FurnDrawLayerFrame);
  table.Register(PaintOp::kItemMarks, FurnDrawItemMarks);
  table.Register(PaintOp::kMarkers, FurnDrawMarkers);
  table.Register(PaintOp::kHiliteLine, FurnDrawHiliteLine);
  table.Register(PaintOp::kHiliteArea, FurnDrawHiliteArea);
  table.Register(PaintOp::kCircleField, FurnDrawCircleField);
}
