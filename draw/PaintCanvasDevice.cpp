// What every canvas keeps on the device context it draws on (the background
// and text state), the device's own drawing of metafile pictures and chart
// leader lines, which the anti-aliased canvas falls back to, translucent
// rectangles, and the device's own figures and the shapes of line symbols
// composed as paths.
#include <algorithm>

#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintMetafile.h"
#include "draw/PlainFigures.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "platform/emf/EmfPlay.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "util/HxRecords.h"

// Returns the device canvas that GdiCanvasOf finds, or this canvas itself when there is none, so a
// caller has a reference it can draw on either way.
PaintCanvas& PaintCanvas::Aliased() {
  GdiCanvas* gdi = GdiCanvasOf(*this);
  return gdi ? static_cast<PaintCanvas&>(*gdi) : *this;
}

int PaintCanvas::BackgroundMode() const { return GetBkMode(m_dc); }
int PaintCanvas::SetBackgroundMode(int mode) { return SetBkMode(m_dc, mode); }
int PaintCanvas::SetStretchMode(int mode) { return SetStretchBltMode(m_dc, mode); }
COLORREF PaintCanvas::SetBackgroundColour(COLORREF colour) { return SetBkColor(m_dc, colour); }
COLORREF PaintCanvas::TextColour() const { return GetTextColor(m_dc); }
COLORREF PaintCanvas::SetTextColour(COLORREF colour) { return SetTextColor(m_dc, colour); }
// A null font is never selected. The call then leaves the context's font alone and returns null,
// which PaintTextFont relies on when its font could not be created.
HGDIOBJ PaintCanvas::UseTextFont(HGDIOBJ font) { return font ? SelectObject(m_dc, font) : nullptr; }

RECT PaintCanvas::ClipBounds() const {
  // Zeroed first, so that a failing GetClipBox yields an empty box and not stray values.
  RECT box{0, 0, 0, 0};
  GetClipBox(m_dc, &box);
  return box;
}

LOGFONTW PaintCanvas::TextFont() const {
  LOGFONTW lf{};
  GetObjectW(GetCurrentObject(m_dc, OBJ_FONT), sizeof lf, &lf);
  return lf;
}

LOGFONTW PaintCanvas::GuiFont() {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  return lf;
}

// m_old is the result of selecting m_font, so the class must declare m_font before m_old: members
// are initialised in order of declaration, not in the order written here.
PaintTextFont::PaintTextFont(PaintCanvas& canvas, const LOGFONTW& font)
    : m_canvas(canvas), m_font(CreateFontIndirectW(&font)), m_old(canvas.UseTextFont(m_font)) {}

// Puts the earlier font back before deleting its own, since a GDI object must not be deleted while
// a context has it selected. If creation failed, nothing was selected and there is nothing to
// undo. Nested fonts on one canvas must end in reverse order, or a wrong font is left selected.
PaintTextFont::~PaintTextFont() {
  if (!m_font) return;
  m_canvas.UseTextFont(m_old);
  DeleteObject(m_font);
}

namespace {

// Plays the picture under the world transform of m, between SaveDC and RestoreDC, so the caller's
// transform, clip and brush come back at the end. The counts from an earlier play are cleared
// first.
void PlayOnDevice(HDC dc, const MetafilePlay& m, EmfPlayStats& stats) {
  stats = EmfPlayStats{};
  const int saved = SaveDC(dc);
  // SetWorldTransform fails unless the context is in advanced graphics mode, so this has to come
  // first.
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM xf{float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.dx), float(m.dy)};
  SetWorldTransform(dc, &xf);
  const RECT& q = m.dest;
  // Clips after the transform is set, so the box is in the same transformed units as dest. One
  // unit of margin is left on each side: a dest of 10, 10, 50, 50 gives a clip box of 9, 9, 51,
  // 51.
  IntersectClipRect(dc, q.left - 1, q.top - 1, q.right + 1, q.bottom + 1);
  if (const PaintGdiBrush ground(m.background ? GdiPaintBrush(*m.background) : nullptr); ground) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, ground.get());
    Rectangle(dc, q.left, q.top, q.right, q.bottom);
    // Takes the ground brush out of the context before its owner goes out of scope at the end of
    // this block. The brush selected before it is not kept here; RestoreDC brings it back.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, oldPen);
  }
  PlayEnhMetaFileStats(dc, m.metafile, &q, &stats);
  SelectClipRgn(dc, nullptr);
  RestoreDC(dc, saved);
}

// Returns true only if the image could be made and was drawn. On false, stats is untouched and
// PlayMetafile goes on to the device context.
bool PlayOnDrawingObject(HxGdiGraphics& g, const MetafilePlay& m, EmfPlayStats& stats) {
  if (Gdiplus::Image* image = HxGdiCreateMetafile(m.metafile)) {
    if (m.background)
      if (Gdiplus::Brush* brush = HxGdiCreatePaintBrush(*m.background)) {
        // Filled before the transform is set, so the four points of figure do not pass through m11
        // to dy. PlayOnDevice differs here: it fills dest under the transform.
        g.FillPolygon(brush, m.figure, 4);
        HxGdiDeleteBrush(brush);
      }
    g.SetTransform(float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.dx), float(m.dy));
    const int drawn =
        g.DrawImageRectF(image, float(m.x1), float(m.y1), float(m.x2 - m.x1), float(m.y2 - m.y1));
    HxGdiDeleteMetafile(image);
    // The drawing object outlives this call, so the transform is reset whether or not the image
    // was drawn.
    g.ResetTransform();
    if (drawn) {
      stats = EmfPlayStats{};
      return true;
    }
  }
  return false;
}

}  // namespace

void PlayMetafile(PaintCanvas& canvas, const MetafilePlay& m, EmfPlayStats& stats) {
  // The anti-aliased canvas plays it on its drawing object when asked and it
  // can, else (as the aliased canvas) on the device context.
  if (m.onDrawingObject)
    if (const auto* smooth = dynamic_cast<const GdipCanvas*>(&canvas))
      if (PlayOnDrawingObject(smooth->Graphics(), m, stats)) return;
  if (GdiCanvas* gdi = GdiCanvasOf(canvas)) return PlayOnDevice(gdi->Dc(), m, stats);
  // With no canvas to play on, nothing is drawn, but stats is still cleared, so the caller never
  // reads old counts.
  stats = EmfPlayStats{};
}

void GdiCanvas::StrokeLeaderOnDevice(const LeaderLine& line) {
  HDC dc = Dc();
  LOGBRUSH lb{BS_SOLID, line.colour, 0};
  HPEN pen = ExtCreatePen(line.style, static_cast<DWORD>(line.width), &lb, 0, nullptr);
  // If the extended pen cannot be created, the line is still drawn, with the stock black pen.
  HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(BLACK_PEN));
  const PaintGdiRegion outside(line.outside ? GdiAreaRegion(*line.outside) : nullptr);
  HRGN saved = outside ? CreateRectRgn(0, 0, 0, 0) : nullptr;
  // GetClipRgn returns 1 only if the context has a clip region, which it then copies into saved.
  // With 0 there was none, and saved stays an empty region that must not be selected, as it would
  // clip everything away.
  const int hadClip = saved ? GetClipRgn(dc, saved) : 0;
  if (outside) ExtSelectClipRgn(dc, outside.get(), RGN_DIFF);
  Polyline(dc, line.points, line.count);
  // A null region removes clipping, which restores a context that had none. SelectClipRgn works on
  // a copy, so saved can be deleted straight afterwards.
  if (outside) SelectClipRgn(dc, hadClip == 1 ? saved : nullptr);
  if (saved) DeleteObject(saved);
  SelectObject(dc, oldPen);
  if (pen) DeleteObject(pen);
}

void PaintCanvas::StrokeLeaderLine(const LeaderLine& line) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) return gdi->StrokeLeaderOnDevice(line);
  // Without a device canvas only the width, colour and points carry over; the line's style word
  // and its outside area are not used on this path.
  PlainStyle style;
  style.penWidth = line.width;
  style.pen = line.colour;
  PlainPolyline(*this, style, line.points, line.count);
}

void PaintCanvas::ClipOutside(const CanvasArea& area) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->ClipOutside(area.Empty() ? nullptr : GdiAreaRegion(area));
}

// BeginChartPen and EndChartPen make the same two tests in the same order, so on one canvas both
// act or both do nothing. Change them together.
void PaintCanvas::BeginChartPen(const LOGPEN* pen) {
  if (IsAntiAliased()) return;
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->BeginChartOutline(pen);
}

void PaintCanvas::EndChartPen(bool black) {
  if (IsAntiAliased()) return;
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->EndChartOutline(black);
}

void PaintCanvas::UnclipOutside() {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->UnclipOutside();
}

// The alpha is stored three times, in the paint, in its smooth part and in the top byte of
// smooth.fore, and these must agree. COLORREF keeps red in its low byte while fore is 0xAARRGGBB,
// so the channels are repacked: RGB(255, 128, 0) at alpha 128 becomes 0x80FF8000. The alpha is
// widened to unsigned before the shift, because 128 or more would otherwise run into the sign bit
// of an int.
CanvasPaint PaintCanvas::SolidPaint(COLORREF colour, BYTE alpha) {
  CanvasPaint paint;
  paint.colour = colour;
  paint.alpha = alpha;
  paint.smooth.when = CanvasPaint::kAlways;
  paint.smooth.fore = static_cast<uint32_t>(alpha) << 24 | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) |
                      GetBValue(colour);
  paint.smooth.alpha = alpha;
  return paint;
}

namespace {

// A one-pixel solid line, smoothed wherever the canvas smooths.
CanvasStroke ThinSolidStroke(COLORREF colour) {
  CanvasStroke stroke;
  stroke.colour = colour;
  stroke.width = 1;
  stroke.smooth.when = CanvasStroke::kAlways;
  return stroke;
}

}  // namespace

void PaintCanvas::StrokeSolidPolyline(const POINT* points, int count, COLORREF color) {
  const CanvasStroke stroke = ThinSolidStroke(color);
  DrawPath(CanvasPath::Polyline(points, count), nullptr, &stroke);
}

void PaintCanvas::StrokeSolidEllipse(int x, int y, int cx, int cy, COLORREF color) {
  const CanvasStroke stroke = ThinSolidStroke(color);
  // Turns a corner and a size into edges: 10, 20 with size 30 by 40 gives the box 10, 20, 40, 60.
  DrawPath(CanvasPath::Ellipse(RECT{x, y, x + cx, y + cy}), nullptr, &stroke);
}

void PaintCanvas::BeginDeviceFigures(DeviceFigures kind) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->BeginDeviceState(kind);
}

void PaintCanvas::EndDeviceFigures() {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->EndDeviceState();
}

// With a device canvas the result is the hold to pass to UseDevicePen and later DropDevicePen.
// Without one nothing is kept: 1 or 0 only tells whether GdiTakesStroke accepts the stroke, and
// the other two calls do nothing.
int PaintCanvas::HoldDevicePen(const CanvasStroke& stroke) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) return gdi->KeepFigurePen(stroke);
  return GdiTakesStroke(stroke) ? 1 : 0;
}

void PaintCanvas::UseDevicePen(int hold, NoDevicePen none) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->SelectFigurePen(hold, none);
}

void PaintCanvas::DropDevicePen(int hold) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->LetFigurePenGo(hold);
}

// Works for brushes as HoldDevicePen does for pens, with GdiTakesPaint giving the answer when
// there is no device canvas.
int PaintCanvas::HoldDeviceBrush(const CanvasPaint& paint) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) return gdi->KeepFigureBrush(paint);
  return GdiTakesPaint(paint) ? 1 : 0;
}

void PaintCanvas::UseDeviceBrush(int hold) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->SelectFigureBrush(hold);
}

void PaintCanvas::DropDeviceBrush(int hold) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->LetFigureBrushGo(hold);
}

namespace {

// A symbol shape's line px pixels wide, width wide smoothed: the device's
// plain solid pen, or its extended pen of a pen-style word; the smoothed
// line always in the word.
CanvasStroke SymbolLine(COLORREF colour, int px, float width, int word, bool aliasedInWord) {
  CanvasStroke s;
  // The device's line follows the word only if the word is not zero and the caller asks for it.
  // DrawSymbolShape asks for it for lines and mask areas but not for ellipses, whose device line
  // stays plain while the smoothed one is still styled.
  if (word && aliasedInWord) {
    s = PenWordStroke(colour, px, static_cast<uint32_t>(word), CanvasStroke::kAlways);
  } else {
    s.colour = colour;
    s.width = px;
    const CanvasStroke styled = PenWordStroke(colour, px, static_cast<uint32_t>(word), CanvasStroke::kAlways);
    s.smooth = styled.smooth;
  }
  // Set after both branches, since each of them brings in a whole smooth part from PenWordStroke
  // that would overwrite these values.
  s.smooth.when = CanvasStroke::kAlways;
  s.smooth.width = width;
  return s;
}

}  // namespace

void PaintCanvas::DrawSymbolShape(const SymbolShape& s) {
  // Keeps the three colour bytes and drops the top one: 0x02112233 becomes 0x00112233.
  const COLORREF colour = s.colour & 0xFFFFFF;
  // Both widths are held to at least 1, so a symbol with a tiny or zero width still gets a visible
  // line.
  const int px = std::max(1, HxDevicePixels(s.width));
  const float width = std::max(static_cast<float>(HxPixelRange(s.width)), 1.0f);
  const CanvasPaint fill = SolidPaint(colour, 255);
  const CanvasPaint mask = SolidPaint(s.fill & 0xFFFFFF, 255);
  const RECT& b = s.box;
  // One larger on the right and bottom than the symbol's box: edges 10 and 18 become 10 and 19,
  // making the ellipse 9 wide instead of 8.
  const RECT ellipse{b.left, b.top, b.right + 1, b.bottom + 1};
  switch (s.kind) {
    case SymbolShape::kArea: {
      // The device's one-pixel outline in the colour; none smoothed.
      CanvasStroke edge;
      edge.colour = colour;
      edge.width = 1;
      edge.smooth.when = CanvasStroke::kAlways;
      edge.smooth.dash = CanvasStroke::kNull;
      DrawPath(CanvasPath::Ring(s.points, s.count), &fill, &edge);
      break;
    }
    case SymbolShape::kLine:
    case SymbolShape::kMaskArea: {
      const CanvasStroke line = SymbolLine(colour, px, width, s.penStyle, true);
      if (s.kind == SymbolShape::kLine) DrawPath(CanvasPath::Polyline(s.points, s.count), nullptr, &line);
      else DrawPath(CanvasPath::Ring(s.points, s.count), &mask, &line);
      break;
    }
    case SymbolShape::kEllipse:
    case SymbolShape::kMaskEllipse: {
      const CanvasStroke line = SymbolLine(colour, px, width, s.penStyle, false);
      // The mask kind is tested first, so outlined matters only for a plain ellipse: set, it gives
      // a line without fill; clear, a fill without line.
      if (s.kind == SymbolShape::kMaskEllipse) DrawPath(CanvasPath::Ellipse(ellipse), &mask, &line);
      else if (s.outlined) DrawPath(CanvasPath::Ellipse(ellipse), nullptr, &line);
      else FillPath(CanvasPath::Ellipse(ellipse), fill);
      break;
    }
    // Grows the box by one on the left and top only: 10, 10, 20, 20 is filled as 9, 9, 20, 20.
    case SymbolShape::kCover: FillPath(CanvasPath::Rect(RECT{b.left - 1, b.top - 1, b.right, b.bottom}), fill); break;
  }
}

void PaintCanvas::DeviceEllipse(const RECT& box) {
  const CanvasPaint brush = CanvasPaint::DeviceBrush();
  const CanvasStroke pen = CanvasStroke::DevicePen(false);
  DrawPath(CanvasPath::Ellipse(box), &brush, &pen);
}

void PaintCanvas::DeviceRect(const RECT& box) {
  const CanvasPaint brush = CanvasPaint::DeviceBrush();
  const CanvasStroke pen = CanvasStroke::DevicePen(false);
  DrawPath(CanvasPath::Rect(box), &brush, &pen);
}

// The kind is pushed on every canvas, with or without a device canvas, so calls can nest and each
// needs its EndStyleFigures.
void PaintCanvas::BeginStyleFigures(StyleFigures kind) {
  m_styleFigures.push_back(kind);
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->BeginStyleState(kind);
}

void PaintCanvas::EndStyleFigures() {
  // pop_back on an empty container is undefined, so an End without a Begin leaves the stack as it
  // is; the device canvas is still told.
  if (!m_styleFigures.empty()) m_styleFigures.pop_back();
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->EndStyleState();
}

void PaintCanvas::ClearRect(const RECT& box) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) return gdi->ClearDeviceRect(box);
  PlainStyle white;
  white.stroked = false;
  white.filled = true;
  white.fill = 0xFFFFFF;
  PlainRect(*this, white, box);
}

void PaintCanvas::PatternFillRect(const RECT& box, COLORREF colour) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) return gdi->PatternFillDeviceRect(box, colour);
  // Without a device canvas the pattern fill becomes an opaque solid fill in the same colour.
  FillPath(CanvasPath::Rect(box), SolidPaint(colour, 255));
}

// Unlike the overload that takes a colour, this one has no fallback and draws nothing when there
// is no device canvas.
void PaintCanvas::PatternFillRect(const RECT& box, const CanvasPaint& paint) {
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->PatternFillPaintRect(box, paint);
}
