/*
 * Draws paths, symbol bitmaps and tiles on a GDI+ drawing object, and gives to m_gdi, a GDI canvas
 * on the same device context, what isn't to be smoothed and much of what GDI+ fails to draw.
 * FillPath first lets FillPart claim the parts of style figures. StrokePath sorts strokes by their
 * source and part kind, and sends ordinary ones to DrawPath, which tries OutlineSmoothly, then
 * StrokeSmoothly, then GDI. StrokePen keeps its last pen across calls, and m_graphicsClips holds
 * the clips still to be popped. The functions at the end choose between this canvas and the plain
 * GDI one.
 */
#include "draw/GdipCanvas.h"

#include <cstring>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleLineDraw.h"
#include "draw/StyleRectFill.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipPen.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

// COLORREF keeps red in its low byte and ARGB keeps blue there, so the channels are taken apart
// and repacked: alpha 0x80 with colour 0x00332211 gives 0x80112233. Alpha is widened before the
// shift, because as a plain int a value of 0x80 or more would reach the sign bit.
Gdiplus::ARGB Argb(BYTE alpha, COLORREF color) {
  return (static_cast<Gdiplus::ARGB>(alpha) << 24) | (GetRValue(color) << 16) | (GetGValue(color) << 8) |
         GetBValue(color);
}

// All four edges count as inside, right and bottom too, unlike the usual RECT rule. With n of 0
// the answer is true.
bool Within(const POINT* pts, int n, const RECT& box) {
  for (int i = 0; i < n; ++i)
    if (pts[i].x < box.left || pts[i].x > box.right || pts[i].y < box.top || pts[i].y > box.bottom) return false;
  return true;
}

// A bitmap symbol through the graphics object: true when it drew.
// A recoloured 1-bit bitmap takes the replacement as its foreground.
bool BitmapThroughGdip(HxGdiGraphics& graphics, const PaintCanvas::SymbolBitmap& s) {
  const auto* dib = static_cast<const BITMAPINFOHEADER*>(s.dib);
  const int* box = s.box;
  const double angle = s.angle;
  // The turn is about (s.x, s.y), not about the box, and takes the angle with its sign reversed.
  // It stays on the drawing object until the reset after the drawing.
  if (angle != 0) graphics.RotateAt(static_cast<float>(-angle), static_cast<float>(s.x), static_cast<float>(s.y), 0);
  // The alpha byte is set so that a black key becomes 0xFF000000 and stays distinct from 0, which
  // is what goes out when keyMode is off.
  const uint32_t key =
      s.keyMode != 0 ? 0xFF000000u | (GetRValue(s.key) << 16) | (GetGValue(s.key) << 8) | GetBValue(s.key) : 0;
  // Alpha 0 means opaque only on the foreground road, where it becomes 255; the other road passes
  // it on unchanged.
  const int drawn = s.foreground
                        ? graphics.StretchDib(dib, box[0], box[1], box[2], box[3], 0, 0, dib->biWidth, dib->biHeight,
                                              s.alpha == 0 ? 255 : s.alpha, key, s.replacement & 0xFFFFFF, s.bytes)
                        : graphics.StretchDibAlpha(dib, box[0], box[1], box[2], box[3], s.alpha, key);
  if (angle != 0) graphics.ResetTransform();
  return drawn != 0;
}

// Symbol part figures: the polyline (at least 2 points) or the ellipse of
// box (x, y, w, h) grown by grow on every side, drawn with a pen or filled
// (a polygon of at least 3 points) with a brush.
void GdipStrokeFigure(HxGdiGraphics& graphics, Gdiplus::Pen* pen, const POINT* points, int count, const int* box,
                      int grow) {
  // A box wins over the points. Growing moves the corner out by grow and widens by twice that,
  // which keeps the centre: (10, 10, 20, 20) grown by 3 becomes (7, 7, 26, 26).
  if (box)
    graphics.DrawEllipseWith(pen, box[0] - grow, box[1] - grow, box[2] + 2 * grow, box[3] + 2 * grow);
  else if (count >= 2)
    graphics.DrawPolyline(pen, points, count);
}

void GdipFillFigure(HxGdiGraphics& graphics, Gdiplus::Brush* brush, const POINT* points, int count, const int* box,
                    int grow) {
  if (box)
    graphics.FillEllipseWith(brush, box[0] - grow, box[1] - grow, box[2] + 2 * grow, box[3] + 2 * grow);
  else if (count >= 3)
    graphics.FillPolygon(brush, points, count);
}

}  // namespace

// The base class gets the address of m_gdi before m_gdi is constructed, so it may store the
// pointer but must not use it while constructing.
GdipCanvas::GdipCanvas(HxGdiGraphics& graphics, HDC dc) : PaintCanvas(dc, &m_gdi), m_graphics(&graphics), m_gdi(dc) {}

// m_graphics is read from m_owned, so m_owned must stay declared before it in the class. The
// pointer must not be null: the callers here test it first and choose another canvas.
GdipCanvas::GdipCanvas(std::unique_ptr<HxGdiGraphics> graphics, HDC dc)
    : PaintCanvas(dc, &m_gdi), m_owned(std::move(graphics)), m_graphics(m_owned.get()), m_gdi(dc) {}

GdipCanvas::~GdipCanvas() {
  // A borrowed drawing object outlives the canvas, so the held line pen and the clips still pushed
  // are taken off it here, while m_gdi and the pens still exist. The loop relies on PopClip
  // removing one entry each time.
  ReleasePen();
  while (!m_graphicsClips.empty()) PopClip();
}

// The smart pointers free pens and brushes through the same wrappers as the code that deletes them
// by hand, not with a plain delete.
void GdipCanvas::PenDeleter::operator()(Gdiplus::Pen* pen) const { HxGdiDeletePen(pen); }

void GdipCanvas::BrushDeleter::operator()(Gdiplus::Brush* brush) const { HxGdiDeleteBrush(brush); }

std::unique_ptr<PaintCanvas> GdipCanvas::OnPicture(const Picture& picture) const {
  HDC dc = picture.Dc();
  std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(dc));
  // The result is never null: without a drawing object the picture is painted by GDI alone.
  if (!graphics) return std::make_unique<GdiCanvas>(dc);
  return std::make_unique<GdipCanvas>(std::move(graphics), dc);
}

PaintCanvas::SmoothingState GdipCanvas::SwapSmoothing(int mode) {
  // The old state is read before the mode changes, so the caller can put it back. With
  // kKeepSmoothingMode the call only reads.
  const SmoothingState was{m_graphics->GetSmoothingMode(), HxGdiGraphics::IsLineDraw() || HxGdiGraphics::IsPolFill()};
  if (mode != kKeepSmoothingMode) m_graphics->SetSmoothingMode(mode);
  return was;
}

void GdipCanvas::FillPath(const CanvasPath& path, const CanvasPaint& paint) {
  // Parts of style figures come first because they follow smoothing rules of their own; a true
  // answer means that nothing is left to fill.
  if (FillPart(path, paint)) return;
  if (path.kind == CanvasPath::kEllipses && SmoothsFill(paint)) {
    std::unique_ptr<Gdiplus::Brush, BrushDeleter> brush(HxGdiCreatePaintBrush(paint));
    // Without a brush nothing has been drawn yet, so GDI can take the whole path.
    if (!brush) return m_gdi.FillPath(path, paint);
    for (int i = 0; i < path.figures; ++i) {
      const RECT& b = path.Box(i);
      m_graphics->FillEllipseWith(brush.get(), b.left, b.top, b.right - b.left, b.bottom - b.top);
    }
    return;
  }
  const bool rect = path.kind == CanvasPath::kRect;
  if (!SmoothsFill(paint) || !(rect || path.kind == CanvasPath::kRings)) return m_gdi.FillPath(path, paint);
  // Only rings that come with a list of counts go this way. A single ring without one carries on
  // below as a plain polygon of path.count points.
  if (path.kind == CanvasPath::kRings && path.counts) {
    if (!FillRingsOnDrawingObject(Rings{path.points, path.counts, path.figures}, paint)) m_gdi.FillPath(path, paint);
    return;
  }
  Gdiplus::Brush* brush = HxGdiCreatePaintBrush(paint);
  int drawn = 0;
  if (brush && rect) {
    const RECT& r = path.box;
    drawn = m_graphics->FillRect(brush, r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else if (brush) {
    drawn = m_graphics->FillPolygonWith(brush, path.points, path.count, Gdiplus::FillModeAlternate);
  }
  HxGdiDeleteBrush(brush);
  // The brush is already deleted here and only tested for null. GDI steps in when no brush could
  // be made or the polygon was refused; a rectangle that had a brush is not tried again.
  if (!drawn && !(rect && brush)) m_gdi.FillPath(path, paint);
}

// The frame is one unit wide: for (0, 0)-(10, 10) the outer ring runs along 0 and 10, the inner
// one along 1 and 9. The step from outer to inner ring is retraced by the last point, so the seam
// encloses no area.
void GdipCanvas::FillSolidFrame(int l, int tp, int rt, int bt, COLORREF color, BYTE alpha) {
  // The outer ring, then the inner one backwards: even-odd leaves the frame.
  const POINT frame[11] = {{l, tp},         {l, bt},         {rt, bt},         {rt, tp},
                           {l, tp},         {l + 1, tp + 1}, {rt - 1, tp + 1}, {rt - 1, bt - 1},
                           {l + 1, bt - 1}, {l + 1, tp + 1}, {l, tp}};
  Gdiplus::SolidBrush* solid = HxGdiCreateSolidBrush(Argb(alpha, color));
  if (solid) m_graphics->FillPolygonWith(solid, frame, 11, Gdiplus::FillModeAlternate);
  HxGdiDeleteBrush(solid);
}

void GdipCanvas::DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) {
  // Both attempts answer false only when they have drawn nothing, so going on to the next road
  // never paints a figure twice.
  if (OutlineSmoothly(path, fill, stroke)) return;
  if (!fill && stroke && (path.kind == CanvasPath::kPolyline || path.kind == CanvasPath::kEllipses) &&
      StrokeSmoothly(path, *stroke))
    return;
  m_gdi.DrawPath(path, fill, stroke);
}

bool GdipCanvas::OutlineSmoothly(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) {
  const bool rings = path.kind == CanvasPath::kRings;
  // Ellipses without a fill are turned away here and left to StrokeSmoothly; rings are taken with
  // or without one.
  if (!stroke || !(rings || (fill && path.kind == CanvasPath::kEllipses)) || !Smooths(*stroke)) return false;
  // A real fill that isn't to be smoothed refuses the whole path, so that fill and outline are not
  // split between GDI+ and GDI. An aliased-only fill doesn't refuse: it leaves the brush null and
  // the outline is drawn alone.
  if (fill && !fill->aliasedOnly && !SmoothsFill(*fill)) return false;
  std::unique_ptr<Gdiplus::Brush, BrushDeleter> brush(fill && !fill->aliasedOnly ? HxGdiCreatePaintBrush(*fill) : nullptr);
  Gdiplus::Pen* pen = StrokePen(*stroke);
  if (!rings) {
    for (int i = 0; i < path.figures; ++i) {
      const RECT& b = path.Box(i);
      const int w = b.right - b.left, h = b.bottom - b.top;
      if (brush) m_graphics->FillEllipseWith(brush.get(), b.left, b.top, w, h);
      m_graphics->DrawEllipseWith(pen, b.left, b.top, w, h);
    }
    return true;
  }
  std::vector<POINT> ring;
  // The step adds the count of the figure just drawn before i moves on: with counts of 4 and 3,
  // first runs 0, 4, 7.
  for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
    const POINT* points = path.points + first;
    const int count = path.FigureCount(i);
    // Each ring is filled by itself, so a ring lying inside another cuts no hole in it.
    if (brush) m_graphics->FillPolygonWith(brush.get(), points, count, Gdiplus::FillModeAlternate);
    // The ring closed (the first point again when the last differs).
    ring.assign(points, points + count);
    // The polyline is not closed by itself, so a square given as 4 points is drawn with 5. The
    // count is tested first because front and back must not be called on an empty vector.
    if (count > 0 && (ring.back().x != ring.front().x || ring.back().y != ring.front().y)) ring.push_back(ring.front());
    m_graphics->DrawPolyline(pen, ring.data(), static_cast<int>(ring.size()));
  }
  return true;
}

// The switch is read at each call, so the answer can change while a canvas lives. Any value of
// when other than these two means not smoothed.
bool GdipCanvas::Smooths(const CanvasStroke& stroke) {
  const CanvasStroke::Smoothing when = stroke.smooth.when;
  return when == CanvasStroke::kAlways || (when == CanvasStroke::kWithLineSwitch && HxGdiGraphics::IsLineDraw());
}

bool GdipCanvas::SmoothsFill(const CanvasPaint& paint) {
  const CanvasPaint::Smoothing when = paint.smooth.when;
  return when == CanvasPaint::kAlways || (when == CanvasPaint::kWithFillSwitch && HxGdiGraphics::IsPolFill());
}

// False is returned only before the first figure is drawn. After that, each refused figure is
// redrawn alone by GDI and the answer stays true, or DrawPath would draw the accepted ones again.
bool GdipCanvas::StrokeSmoothly(const CanvasPath& path, const CanvasStroke& stroke) {
  if (!Smooths(stroke)) return false;
  Gdiplus::Pen* pen = StrokePen(stroke);
  if (!pen) return false;
  // A figure the drawing object refuses goes to GDI.
  if (path.kind == CanvasPath::kEllipses) {
    for (int i = 0; i < path.figures; ++i) {
      const RECT& b = path.Box(i);
      if (!m_graphics->DrawEllipseWith(pen, b.left, b.top, b.right - b.left, b.bottom - b.top))
        m_gdi.DrawPath(CanvasPath::Ellipse(b), nullptr, &stroke);
    }
    return true;
  }
  for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
    const CanvasPath figure = CanvasPath::Polyline(path.points + first, path.FigureCount(i));
    if (!m_graphics->DrawPolyline(pen, figure.points, figure.count)) m_gdi.DrawPath(figure, nullptr, &stroke);
  }
  return true;
}

namespace {

// Whether two strokes make the same smoothed pen: every value it is made of
// equal, the floats compared as bytes (so that NaN widths match what made them).
bool SameSmoothPen(const CanvasStroke& a, const CanvasStroke& b) {
  const CanvasStroke::Smooth &p = a.smooth, &q = b.smooth;
  // This list must cover whatever HxGdiCreateStrokePen reads, or StrokePen would hand out an
  // outdated pen. The dashes are compared over the full array, so a difference beyond dashCount
  // merely causes a new pen.
  return a.colour == b.colour && a.hatch == b.hatch && a.image == b.image && a.imageBytes == b.imageBytes &&
         std::memcmp(&p.width, &q.width, sizeof p.width) == 0 && p.alpha == q.alpha && p.dash == q.dash &&
         p.form.wide == q.form.wide && p.form.cap == q.form.cap &&
         p.form.join == q.form.join && p.dashCount == q.dashCount &&
         std::memcmp(p.dashes, q.dashes, sizeof p.dashes) == 0;
}

}  // namespace

// The canvas owns the pen: callers must not delete it, and it lasts until a call that makes
// another. If making one fails, null is returned and the next call tries again.
Gdiplus::Pen* GdipCanvas::StrokePen(const CanvasStroke& stroke) {
  // A pen painting with an image is made anew: the image stays the caller's.
  if (stroke.image || !m_strokePen || !SameSmoothPen(m_strokePenOf, stroke)) {
    m_strokePen.reset(HxGdiCreateStrokePen(stroke));
    // Image strokes are recorded too. A plain stroke that follows has a null image, so it doesn't
    // match and gets a pen of its own.
    m_strokePenOf = stroke;
  }
  return m_strokePen.get();
}

void GdipCanvas::BlendTile(int x, int y, int w, int h, HDC source, int sourceX, int sourceY, BYTE alpha) {
  // A 1 x 1 bitmap and the default palette take the source's bitmap and
  // palette out of its device context while GDI+ copies them.
  int drawn = 0;
  // GDI+ must not be given a bitmap that is still selected into a device context, hence the
  // exchange.
  if (HBITMAP stand = CreateCompatibleBitmap(source, 1, 1)) {
    HGDIOBJ bitmap = SelectObject(source, stand);
    HPALETTE palette = SelectPalette(source, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    Gdiplus::Bitmap* image = HxGdiBitmapFromHbitmap(static_cast<HBITMAP>(bitmap), palette);
    if (image) {
      drawn = m_graphics->DrawImageAttr(image, x, y, w, h, sourceX, sourceY, w, h, alpha, 0);
      HxGdiDeleteBitmap(image);
    }
    // The source gets its palette and bitmap back before the 1 x 1 bitmap is deleted, since a
    // bitmap should not be deleted while selected.
    SelectPalette(source, palette, FALSE);
    SelectObject(source, bitmap);
    DeleteObject(stand);
  }
  // Zero covers a failed exchange, a failed image and a refused drawing. The source is whole again
  // by now, so GDI can read the tile from it.
  if (!drawn) m_gdi.BlendTile(x, y, w, h, source, sourceX, sourceY, alpha);
}

// The drawing object is clipped to the copy alone: it draws within the
// device's clip anyway, which stays as it is.
void GdipCanvas::ClipPatternCopy(const POINT rect[5], const CanvasArea& capsArea, const CanvasArea& joinsArea,
                                 const RECT& reach) {
  m_gdi.KeepClip();
  // The entry marks that the drawing object was clipped too, for the PopClip that ends this clip.
  m_graphicsClips.push_back(true);
  // Corners that all lie within reach can go to the drawing object as they are; otherwise the
  // polygon becomes a region made within reach.
  if (Within(rect, 5, reach)) {
    m_graphics->SetClipPolygon(rect, 5, Gdiplus::CombineModeReplace);
  } else {
    HRGN visible = GdiCreatePolygonRgnIn(rect, 5, ALTERNATE, reach);
    if (visible) m_graphics->SetClipRgn(visible, Gdiplus::CombineModeReplace);
    if (visible) DeleteObject(visible);
  }
  // Caps are joined before the joins are applied, and the order matters. Exclusive-or cuts a join
  // out where it overlaps the clip built so far and adds it where it lies outside.
  const PaintGdiRegion caps(GdiAreaRegion(capsArea)), joins(GdiAreaRegion(joinsArea));
  if (caps) m_graphics->SetClipRgn(caps.get(), Gdiplus::CombineModeUnion);
  if (joins) m_graphics->SetClipRgn(joins.get(), Gdiplus::CombineModeXor);
}


namespace {

// The one figure of a part's path: the ellipse of its box (x, y, w, h: box
// is then set) or its polyline or ring.
struct PartFigure {
  // Borrowed from the path, which must outlive this record.
  const POINT* points;
  int count;
  int box[4];
  bool ellipse;
};

// Only the first figure is taken; a part is expected to have just one. An ellipse's edges become a
// size: left 5 and right 25 give x 5 and width 20.
PartFigure PartOf(const CanvasPath& path) {
  PartFigure part{path.points, path.FigureCount(0), {}, path.kind == CanvasPath::kEllipses};
  if (part.ellipse) {
    const RECT& b = path.Box(0);
    part.box[0] = b.left, part.box[1] = b.top, part.box[2] = b.right - b.left, part.box[3] = b.bottom - b.top;
  }
  return part;
}

}  // namespace

void GdipCanvas::StrokePath(const CanvasPath& path, const CanvasStroke& stroke) {
  // The source decides before anything else: these strokes use a pen already selected, on the
  // drawing object or on the device, so no pen is made for them.
  if (stroke.source == CanvasStroke::kDrawingObjectPen) return StrokeInDrawingObjectPen(path, stroke);
  if (stroke.source == CanvasStroke::kDevicePen) return m_gdi.StrokePath(path, stroke);
  const PartFigure part = PartOf(path);
  const int* box = part.ellipse ? part.box : nullptr;
  if (m_gdi.IsPartOf(StyleFigures::kPatternCopies, path)) {
    Gdiplus::Pen* gp = HxGdiCreateStrokePen(stroke);
    m_graphics->SelectPen(gp);
    m_graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    if (box)
      m_graphics->DrawEllipse(box[0], box[1], box[2], box[3]);
    else
      m_graphics->Polyline(part.points, part.count);
    // Deselected before it is deleted, so that the drawing object doesn't keep a dead pen.
    m_graphics->SelectPen(nullptr);
    HxGdiDeletePen(gp);
    return;
  }
  // Fitted parts are stroked in the smoothing they began with (a fill part
  // puts it back); symbol parts smoothed where their pen asks for it.
  if (!m_gdi.IsPartOf(StyleFigures::kFittedParts, path)) {
    // Neither a fitted nor a symbol part: an ordinary path, possibly with several figures, which
    // DrawPath handles in full.
    if (!m_gdi.IsPartOf(StyleFigures::kSymbolParts, path)) return DrawPath(path, nullptr, &stroke);
    if (!Smooths(stroke) || !(box || part.count >= 2)) return m_gdi.StrokePath(path, stroke);
  }
  // Fitted parts arrive here whatever the line switch says; symbol parts only when smoothed and
  // drawable.
  Gdiplus::Pen* gp = HxGdiCreateStrokePen(stroke);
  if (gp) GdipStrokeFigure(*m_graphics, gp, part.points, part.count, box, 0);
  HxGdiDeletePen(gp);
}

// True means the fill was dealt with, even where no brush could be made and nothing appeared, so
// FillPath stops there.
bool GdipCanvas::FillPart(const CanvasPath& path, const CanvasPaint& paint) {
  const PartFigure part = PartOf(path);
  const int* box = part.ellipse ? part.box : nullptr;
  if (m_gdi.IsPartOf(StyleFigures::kPatternCopies, path)) {
    Gdiplus::Brush* gb = HxGdiCreatePaintBrush(paint);
    m_graphics->SelectBrush(gb);
    m_graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    if (box)
      m_graphics->FillEllipseWith(gb, box[0], box[1], box[2], box[3]);
    else
      m_graphics->FillPolygonSel(part.points, part.count);
    m_graphics->SelectBrush(nullptr);
    HxGdiDeleteBrush(gb);
    return true;
  }
  if (m_gdi.IsPartOf(StyleFigures::kFittedParts, path)) {
    // Unsmoothed, the smoothing put back for the parts after.
    const int smoothing = m_graphics->GetSmoothingMode();
    // Set after the old mode was read and put back below, because the strokes of fitted parts rely
    // on the mode they started with.
    m_graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    Gdiplus::Brush* gb = HxGdiCreatePaintBrush(paint);
    if (gb) GdipFillFigure(*m_graphics, gb, part.points, part.count, box, 0);
    HxGdiDeleteBrush(gb);
    m_graphics->SetSmoothingMode(smoothing);
    return true;
  }
  if (!m_gdi.IsPartOf(StyleFigures::kSymbolParts, path)) return false;
  // The knock-out silhouette (a plain colour no entry gave) is aliased.
  if (!paint.entry || !SmoothsFill(paint) || !(box || part.count >= 3)) {
    m_gdi.FillPath(path, paint);
    return true;
  }
  Gdiplus::Brush* gb = HxGdiCreatePaintBrush(paint);
  if (gb) GdipFillFigure(*m_graphics, gb, part.points, part.count, box, 0);
  HxGdiDeleteBrush(gb);
  return true;
}

void GdipCanvas::DrawSymbolBitmap(const SymbolBitmap& symbol) {
  if (!BitmapThroughGdip(*m_graphics, symbol)) m_gdi.DrawSymbolBitmap(symbol);
}

// The drawing object stays the caller's and must outlive the canvas, whose destructor still uses
// it.
std::unique_ptr<PaintCanvas> MakePaintCanvas(HxGdiGraphics* graphics, HDC dc) {
  if (graphics) return std::make_unique<GdipCanvas>(*graphics, dc);
  return std::make_unique<GdiCanvas>(dc);
}

std::unique_ptr<PaintCanvas> MakePaintCanvas(HDC dc) {
  std::unique_ptr<PaintCanvas> canvas = MakeOwnAntiAliasedCanvas(dc);
  // Null from the anti-aliased maker means switched off or not possible, so callers get a GDI
  // canvas and need no null test.
  return canvas ? std::move(canvas) : std::make_unique<GdiCanvas>(dc);
}

std::unique_ptr<PaintCanvas> PaintCanvas::OwnAntiAliased(bool evenWhenOff) const {
  return MakeOwnAntiAliasedCanvas(m_dc, evenWhenOff);
}

std::unique_ptr<PaintCanvas> MakeOwnAntiAliasedCanvas(HDC dc, bool evenWhenOff) {
  // evenWhenOff skips the question whether the context is enabled, but a null device context is
  // refused either way.
  if (!dc || !(evenWhenOff || HxGdiContext::Get()->IsEnabled())) return nullptr;
  std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(dc));
  if (!graphics) return nullptr;
  return std::make_unique<GdipCanvas>(std::move(graphics), dc);
}

