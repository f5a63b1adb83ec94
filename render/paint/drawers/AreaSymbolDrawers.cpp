// The area drawer and the point-symbol drawer every document draws through.
#include "render/paint/drawers/AreaSymbolDrawers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "doc/StyleBlock.h"
#include "draw/FeatureShapeStyle.h"
#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"

namespace {

using Rings = PaintCanvas::Rings;

// The brush fitted to the area: a gradient spans its first ring or its
// box's corners.
BrushPaintFit FitOf(const DeviceArea& a, const AreaStyle& s) {
  // An unfitted style leaves the figure unset, so a gradient has no points to span.
  BrushPaintFit fit;
  if (!s.unfitted) {
    fit.figure = a.ellipse ? a.corners : a.rings.points;
    // An ellipse offers its two box corners. Rings offer the first ring alone, so counts must be
    // non-null here, which DrawArea checks before calling.
    fit.count = a.ellipse ? 2 : a.rings.counts[0];
  }
  fit.scale = s.hatchScale;
  fit.gdiFlags = s.scaledHatches ? kPolBrushScaled : 0;
  if (s.ditherSeeThrough && s.brush && s.brush->Mode == kBrushModeTransparent) fit.gdiFlags |= kPolBrushTransparent;
  fit.gdiRatio = s.gdiRate;
  return fit;
}

// The aliased fill: the fit's device brush, the entry's own colour where a
// canvas fills the paint itself.
CanvasPaint AliasedPaint(const _POLBRUSH& b, BrushPaintFit fit) {
  // The fit comes by value, so clearing it leaves the caller's copy intact for other uses. The
  // hatch flags and the device ratio stay set; they are what sizes the aliased hatches.
  fit.figure = nullptr, fit.count = 0, fit.scale = 1.0;
  return PolBrushPaint(b, fit);
}

// A symbol tiling over the rings' box, clipped to the rings.
void FillSymbols(const PaintDrawContext& p, const _POLBRUSH& b, const Rings& g) {
  // The clip lasts until the function returns and has to be in place before the tiling, which
  // fills the whole box and would otherwise spill outside the rings and into their holes.
  CanvasClipScope clip(p.canvas, CanvasPath::Rings(g.points, g.counts, g.rings));
  const RECT box = g.Bounds();
  // GDI rectangles leave out their right and bottom edges, so bounds of 10 to 20 are passed as 10
  // to 21 to cover the last column and row.
  KvtPaintGetServices().FillRectWithPolBrush(p.canvas.Aliased(), &b,
                                             RECT{box.left, box.top, box.right + 1, box.bottom + 1});
}

// The rings in the pen the caller holds, the brush by its kind.
int DrawInDevicePen(const PaintDrawContext& p, const Rings& g, const AreaStyle& s, const BrushPaintFit& fit) {
  PaintCanvas& canvas = p.canvas;
  const _POLBRUSH* b = s.brush;
  if (PolBrushIsPlain(b)) {
    canvas.DeviceRings(g, PaintCanvas::RingsWith::kPenAndBrush);
    return 1;
  }
  // This returns before the outline step below, so such a brush suppresses the border as well as
  // the fill.
  if (b->Pattern == kPatternHollow || !p.view.IsScaleVisible(&b->ScaleDispControl)) return 0;
  bool smoothed = false;  // filled through the drawing object
  if (b->Pattern == kPatternAurora) {
    // The rings lie end to end in one point array. The loop step advances by the current ring's
    // count before i moves on: with counts 4 and 5 the second ring starts at point 4.
    const POINT* ring = g.points;
    for (int i = 0; i < g.rings; ring += g.counts[i], ++i)
      DrawBrushAuroraAlong(canvas, b, ring, g.counts[i], s.auroraBand);
  } else if (b->Pattern == kPatternSymbol) {
    FillSymbols(p, *b, g);
  } else {
    // Smoothed fills only where the lines are smoothed too: beside aliased
    // borders (the GDI road of lines) a smoothed edge lets the ground show
    // between two neighbours, so GDI fills them, aliased like the borders.
    const bool antiAliased = canvas.IsAntiAliased();
    const bool graphics = antiAliased && s.smoothedLines && HxGdiGraphics::IsPolFill() &&
                          HxGdiGraphics::IsLineDraw() && !(b->GdiplusFlag & 1);
    if (graphics && PolBrushNeedsGdip(b)) {
      // The smoothed fill takes just the span and the hatch scale; the flags and ratio meant for
      // aliased device brushes are left at their defaults.
      BrushPaintFit smooth;
      smooth.figure = fit.figure, smooth.count = fit.count, smooth.scale = fit.scale;
      smoothed = canvas.FillRingsSmoothly(g, PolBrushPaint(*b, smooth));
    }
    // This also catches a smoothed fill that failed. The last argument is true for alpha 1 to 254
    // on an antialiased canvas; 0 and 255 both pass false.
    if (!smoothed) canvas.FillRingsAliased(g, AliasedPaint(*b, fit), b->Alpha >= 1 && b->Alpha <= 254 && antiAliased);
  }
  // The smoothed outline is tried only after a smoothed fill, so border and fill share the same
  // kind of edge. If it fails, the pen held in the device draws the border.
  if (!(smoothed && canvas.OutlineRingsSmoothly(g))) canvas.DeviceRings(g, PaintCanvas::RingsWith::kPen);
  return 1;
}

// The area as one figure in its own pen and brush.
int DrawFigure(const PaintDrawContext& p, const DeviceArea& a, const AreaStyle& s, const BrushPaintFit& fit) {
  PaintCanvas::Figure figure;
  if (a.ellipse) {
    figure.kind = PaintCanvas::Figure::kEllipse;
    figure.x = a.box.left, figure.y = a.box.top;
    figure.w = a.box.right - a.box.left, figure.h = a.box.bottom - a.box.top;
    // A GDI ellipse stops short of its box's right and bottom, so one pixel is added unless the
    // edges are to stay open: a box of 0 to 10 becomes 0 to 11, while the figure's own width stays
    // 10.
    const int edge = a.openEdges ? 0 : 1;
    figure.gdiBox = RECT{a.box.left, a.box.top, a.box.right + edge, a.box.bottom + edge};
  } else {
    figure.points = a.rings.points;
    figure.count = a.rings.counts[0];
  }
  // The style below receives the addresses of fill and pen, so both must live until DrawFigure
  // returns. An absent brush or pen is told by a null pointer, not by the empty object.
  const CanvasPaint fill = s.brush ? PolBrushPaint(*s.brush, fit) : CanvasPaint{};
  const CanvasStroke pen = s.pen ? ArcPenStroke(*s.pen, s.dpi, CanvasStroke::kAlways, true) : CanvasStroke{};
  p.canvas.DrawFigure(figure, PaintCanvas::FigureStyle{s.brush ? &fill : nullptr, s.pen ? &pen : nullptr,
                                                   s.figureAlways, s.figureTransparent, s.outlineOnly});
  return 1;
}

POINT Device(KvtPaint& p, const _FPOINT& w) {
  POINT d{};
  p.View().MapToView(w, &d.x, &d.y);
  return d;
}

// The width and height of a vector symbol's frame in its units.
bool VectorFrame(const _PNTPAT& pat, double& w, double& h) {
  if (pat.Image.Size() < sizeof(_VSYMBOL)) return false;
  // The header is copied out after the size check, so the block's bytes need no particular
  // alignment.
  _VSYMBOL head;
  std::memcpy(&head, pat.Image.Data(), sizeof head);
  // The frame's corners may come in either order, hence the absolute values.
  w = std::fabs(head.Rect.x2 - head.Rect.x1), h = std::fabs(head.Rect.y2 - head.Rect.y1);
  return true;
}

bool DibHeaderOf(const _PNTPAT& pat, BITMAPINFOHEADER& h) {
  if (pat.Image.Size() < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(&h, pat.Image.Data(), sizeof h);
  return true;
}

// A copy of a vector symbol entry whose symbol is turned by degrees more.
_PNTPAT TurnedVectorEntry(const _PNTPAT& pat, double degrees) {
  if (degrees == 0) return pat;
  // fmod keeps the sum within one turn and preserves its sign: 350 plus 20 gives 10, while 0 minus
  // 30 stays -30.
  return VectorEntryWithRotation(pat, std::fmod(VectorEntryRotation(pat) + degrees, 360.0));
}

// The device size px a symbol of scale would take, held within the limits
// (the scale following it); false when the limits hide it.
bool BoundSize(const SymbolSizing& how, double& scale, double& px) {
  // The limits rewrite px, so the wanted size is kept to carry the same change over to the scale:
  // 40 pixels held to 20 turn a scale of 2 into 1. A wanted size of 0 leaves the scale alone and
  // avoids dividing by it.
  const double want = px;
  if (!PaintBoundSymbolSize(how.limits, how.dpi, &px)) return false;
  if (want > 0) scale *= px / want;
  return true;
}

bool DrawVectorSymbol(PaintCanvas& canvas, const _PNTPAT& entry, POINT at, const SymbolSizing& how, int box[4]) {
  double w = 0, h = 0;
  // The width divides below, so a frame without width is refused first.
  if (!VectorFrame(entry, w, h) || w <= 0) return false;
  const double factor = entry.Factor > 0 ? entry.Factor : 1.0;
  // The entry's factor is divided out here because it multiplies the size again below. With 5 mm
  // wanted, a frame of 10 and a factor of 2, the scale is 0.25, and px comes back to 5 mm, which
  // is 50 pixels at 254 dpi.
  double scale = (how.sizeMm > 0 ? how.sizeMm / (w * factor) : 1.0) * how.ratio;
  const double mm = how.dpi / 25.4;
  double px = w * factor * scale * mm;
  if (!BoundSize(how, scale, px)) return false;
  // A vector symbol carries its extra turn in a copied entry, so the draw call gets 0 for it; a
  // bitmap passes the turn to the call instead.
  const _PNTPAT drawn = TurnedVectorEntry(entry, how.turn);
  DrawPntPatSymbol(canvas, &drawn, at.x, at.y, scale, how.dpi, 0, 1.0, how.recolor, 0);
  // The reported box is a square built from the width and centred on the point. Its side is even
  // because the rounded half is doubled: 25.4 pixels give a half of 13 and a side of 26.
  const int half = HxRound(px / 2);
  if (box) box[0] = at.x - half, box[1] = at.y - half, box[2] = 2 * half, box[3] = 2 * half;
  return true;
}

bool DrawBitmapSymbol(PaintCanvas& canvas, const _PNTPAT& entry, POINT at, const SymbolSizing& how, int box[4]) {
  BITMAPINFOHEADER h;
  if (!DibHeaderOf(entry, h) || h.biWidth <= 0) return false;
  const int bw = h.biWidth;
  const double mm = how.dpi / 25.4;
  // Without a size in millimetres the bitmap's pixels count as 96 to the inch: 32 pixels at 192
  // dpi get a scale of 2 and cover 64.
  double scale = (how.sizeMm > 0 ? how.sizeMm * mm / bw : how.dpi / 96.0) * how.ratio;
  if (how.maxSide > 0) {
    // A top-down DIB has a negative height. It becomes a double before abs, so even the smallest
    // integer cannot overflow.
    const double side = std::max<double>(bw, std::abs(static_cast<double>(h.biHeight))) * entry.Factor * scale;
    // Both tests are written as negations so that a NaN factor or side is refused too.
    if (!(entry.Factor > 0) || !(side <= how.maxSide)) return false;
  }
  double px = bw * scale;
  if (!BoundSize(how, scale, px)) return false;
  DrawPntPatSymbol(canvas, &entry, at.x, at.y, scale, how.dpi, 0, 1.0, how.recolor, how.turn);
  // When the box cannot be worked out its size is reported as 0, yet the symbol still counts as
  // drawn.
  if (box && !PntPatBitmapBox(&entry, at.x, at.y, scale, 1.0, box)) box[2] = box[3] = 0;
  return true;
}

}  // namespace

DeviceArea DeviceArea::Rings(const POINT* points, const INT* counts, int count) {
  DeviceArea a;
  // Only the pointers are kept, so the points and counts must outlive the area.
  a.rings = PaintCanvas::Rings{points, counts, count};
  return a;
}

DeviceArea DeviceArea::Ellipse(int left, int top, int right, int bottom) {
  DeviceArea a;
  a.ellipse = true;
  a.box = RECT{left, top, right, bottom};
  a.corners[0] = POINT{left, top}, a.corners[1] = POINT{right, bottom};
  return a;
}

int DrawArea(const PaintDrawContext& ctx, const DeviceArea& area, const AreaStyle& style) {
  // This guard has to precede FitOf, which reads the first count. An ellipse has no rings and
  // passes.
  if (!area.ellipse && (area.rings.rings <= 0 || !area.rings.counts)) return 0;
  const BrushPaintFit fit = FitOf(area, style);
  if (!style.devicePen || area.ellipse) return DrawFigure(ctx, area, style, fit);
  return ctx.canvas.HasDevice() ? DrawInDevicePen(ctx, area.rings, style, fit) : 0;
}

bool ShapeDeviceArea(KvtPaint& p, const FeatureView& f, bool polygonBuffer, ShapeArea& out) {
  const FeatureShapeStyle& s = *f.shape;
  std::vector<POINT>& ring = out.points;
  ring.clear();
  if (s.shape == FeatureShape::kCircle) {
    if (f.pointCount < 2) return false;
    const POINT c = Device(p, f.points[0]), r = Device(p, f.points[1]);
    // The radius is measured between device points and rounded to the nearest pixel: offsets of 3
    // and 2 give 3.61, hence 4.
    const int rad = static_cast<int>(std::trunc(std::hypot(double(r.x - c.x), double(r.y - c.y)) + 0.5));
    out.area = DeviceArea::Ellipse(c.x - rad, c.y - rad, c.x + rad, c.y + rad);
    return true;
  }
  if (polygonBuffer) {
    if (f.pointCount < 2) return false;
    p.BeginPolygon();
    for (int i = 0; i < f.pointCount; ++i) p.AddPolygonPoint(f.points[i]);
    // The ring is closed by hand, and the count is tested only afterwards because the buffer may
    // have thinned points away.
    p.AddPolygonPoint(f.points[0]);
    const PolFillState& state = p.Session().PolFill();
    if (state.nPts < 3) return false;
    out.count = state.nPts;
    // The area names the session's polygon points, not out.points, so it must be drawn before the
    // buffer is filled again.
    out.area = DeviceArea::Rings(state.aPts.data(), &out.count, 1);
    return true;
  }
  if (f.pointCount < 1 || (s.shape == FeatureShape::kRect && f.pointCount < 2)) return false;
  if (s.shape == FeatureShape::kRect) {
    const _FPOINT& a = f.points[0];
    const _FPOINT& b = f.points[1];
    // Each corner is mapped separately, so the rectangle follows a turned view. Points (0,0) and
    // (4,2) give (0,0), (0,2), (4,2), (4,0) and (0,0) again.
    for (const _FPOINT& w : {a, _FPOINT(a.x, b.y), b, _FPOINT(b.x, a.y), a}) ring.push_back(Device(p, w));
  } else {
    for (int i = 0; i < f.pointCount; ++i) ring.push_back(Device(p, f.points[i]));
    ring.push_back(Device(p, f.points[0]));
  }
  // Count and pointer are taken after the last push_back, since growth could move the points. The
  // area refers to out's own members, so a copied ShapeArea still names the original's count and
  // points.
  out.count = static_cast<INT>(ring.size());
  out.area = DeviceArea::Rings(ring.data(), &out.count, 1);
  return true;
}

bool DrawPointSymbol(PaintCanvas& canvas, const _PNTPAT& entry, POINT at, const SymbolSizing& how, int box[4]) {
  // The box starts empty at the point, so a symbol that is refused leaves a defined result.
  if (box) box[0] = at.x, box[1] = at.y, box[2] = box[3] = 0;
  if ((PntPatImageKind(&entry) & kStyleImageKindMask) == kStyleImageSymbol)
    return DrawVectorSymbol(canvas, entry, at, how, box);
  return DrawBitmapSymbol(canvas, entry, at, how, box);
}

bool IconPointEntry(const StyleBlock& icon, double scale, int alpha, _PNTPAT& pat) {
  if (!icon || icon.Size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, icon.Data(), sizeof h);
  pat.tpMode = 1;
  pat.ColorTP = 0xFFFFFF;
  // Integer halves put the hot spot at the middle, so a width of 33 gives 16. The height may be
  // negative in a top-down DIB, hence abs below.
  pat.Spot[0] = h.biWidth / 2;
  pat.Spot[1] = std::abs(h.biHeight) / 2;
  pat.Factor = static_cast<float>(scale);
  pat.Image = icon;
  pat.ImageSize = static_cast<int32_t>(icon.Size());
  // A negative alpha leaves the opacity already in pat, so the caller must hand in an initialised
  // entry.
  if (alpha >= 0) pat.Alpha = static_cast<uint8_t>(alpha);
  return true;
}
