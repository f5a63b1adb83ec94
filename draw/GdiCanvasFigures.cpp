// The aliased canvas's text runs, plain figures, entry ellipses and the
// device pen and brush of the painter's own polylines and polygons.
#include <algorithm>

#include "draw/GdiCanvas.h"
#include "draw/OffsetPolyline.h"
#include "draw/StyleAurora.h"
#include "draw/StyleGdiPen.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

// WCHAR and char16_t are both 16 bits wide on Windows, so the text passes unchanged. A view need
// not end in a zero, so the calls below hand over its length beside the pointer.
const WCHAR* Wide(std::u16string_view text) { return reinterpret_cast<const WCHAR*>(text.data()); }

// A font made for one run, selected while it lives.
class RunFont {
 public:
  // If the font can't be made, nothing is selected and the device keeps its own; callers ask Ok()
  // before they draw or measure.
  RunFont(HDC dc, const LOGFONTW& font) : m_dc(dc), m_font(CreateFontIndirectW(&font)) {
    if (m_font) m_old = SelectObject(dc, m_font);
  }
  RunFont(HDC dc, const CanvasFace& face) : RunFont(dc, LogFontOf(face)) {}
  // The former font goes back first, because a GDI object must not be deleted while a device
  // context has it selected.
  ~RunFont() {
    if (!m_font) return;
    SelectObject(m_dc, m_old);
    DeleteObject(m_font);
  }
  // A copy would delete the same font twice.
  RunFont(const RunFont&) = delete;
  RunFont& operator=(const RunFont&) = delete;
  bool Ok() const { return m_font != nullptr; }

 private:
  HDC m_dc;
  HFONT m_font;
  HGDIOBJ m_old = nullptr;
};

// The ellipse's outline with a pen entry, unfilled.
void OutlinePaintedEllipse(HDC dc, const CanvasStroke* pen, int x1, int y1, int x2, int y2) {
  if (!pen) return;
  HPEN h = GdiStrokePen(*pen);
  if (!h) return;
  // Afterwards the device is left with the stock black pen and hollow brush, not with what it had
  // before the call.
  SelectObject(dc, h);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, x1, y1, x2 + 1, y2 + 1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(h);
}

}  // namespace

// The extent stays 0 by 0 when the font can't be made.
SIZE GdiCanvas::RunExtent(const CanvasFace& font, std::u16string_view text) {
  SIZE e{};
  RunFont f(Dc(), font);
  if (f.Ok()) GetTextExtentPoint32W(Dc(), Wide(text), static_cast<int>(text.size()), &e);
  return e;
}

// A font that can't be made gives four zeros, since tm starts cleared.
CanvasFaceMetrics PaintCanvas::TextRunMetrics(const CanvasFace& font) {
  TEXTMETRICW tm{};
  RunFont f(Dc(), font);
  if (f.Ok()) GetTextMetricsW(Dc(), &tm);
  return {tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmAveCharWidth};
}

// The anchor says which point of the run lies on (x, y). Colour, alignment and background mode are
// put back afterwards, so a run leaves the device's text state as it found it.
void GdiCanvas::AnchoredRun(const CanvasFace& font, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                            std::u16string_view text) {
  HDC dc = Dc();
  RunFont f(dc, font);
  if (!f.Ok()) return;
  const COLORREF oldColor = SetTextColor(dc, color);
  const UINT oldAlign = SetTextAlign(dc, DeviceTextAlign(anchor));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, x, y, Wide(text), static_cast<int>(text.size()));
  SetBkMode(dc, oldMode);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColor);
}

// WHITENESS ignores the selected brush. The right and bottom edges are left out: a box from 10 to
// 30 clears the 20 pixels 10 to 29.
void GdiCanvas::ClearDeviceRect(const RECT& b) { PatBlt(Dc(), b.left, b.top, b.right - b.left, b.bottom - b.top, WHITENESS); }

void GdiCanvas::StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset, int sides) {
  HDC dc = Dc();
  HPEN gdiPen = GdiStrokePen(pen);
  // When the pen can't be made, the line is still drawn, in whatever pen the device has;
  // StrokeClippedLine draws nothing in that case.
  HGDIOBJ old = gdiPen ? SelectObject(dc, gdiPen) : nullptr;
  if (sides) DrawOffsetPolylineSides(dc, points, count, offset, sides);
  else DrawOffsetPolyline(dc, points, count, offset);
  if (gdiPen) {
    SelectObject(dc, old);
    DeleteObject(gdiPen);
  }
}

// The rectangle isn't used here, the device clips to its own region. LineTo leaves out the end
// point: a thin line from x = 0 to x = 5 sets pixels 0 to 4.
void GdiCanvas::StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT&) {
  HPEN h = GdiStrokePen(pen);
  if (!h) return;
  HDC dc = Dc();
  HGDIOBJ old = SelectObject(dc, h);
  // With a transparent background the gaps of a dashed pen keep what lies beneath them.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, from.x, from.y, nullptr);
  LineTo(dc, to.x, to.y);
  SetBkMode(dc, oldMode);
  SelectObject(dc, old);
  DeleteObject(h);
}

// No paint gives the outline alone, a see-through paint goes through an off-screen tile, and other
// paints are drawn directly or blended by their alpha.
void GdiCanvas::DrawPaintedEllipse(const PaintedEllipse& e) {
  HDC dc = Dc();
  const CanvasPaint* brush = e.fill;
  const int x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2;
  // The corners are inclusive: x1 = 10 and x2 = 19 make w = 10. GDI's boxes leave out their right
  // and bottom edges, hence the x2 + 1 and y2 + 1 in the Ellipse calls.
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w < 1 || h < 1) return;
  if (!brush) {
    OutlinePaintedEllipse(dc, e.pen, x1, y1, x2, y2);
    return;
  }
  if (brush->seeThrough) {
    // The hatch drawn off-screen on its background colour, copied with that
    // colour left out, so that the gaps show the map.
    const bool small = w < e.viewWidth && h < e.viewHeight;
    // The tile is never larger than needed: a 10 x 10 ellipse in an 800 x 600 view gets a 12 x 12
    // tile copied to (x1, y1). One as wide or as high as the view gets a view-sized tile, is drawn
    // at its own coordinates and copied to the origin.
    const int tw = small ? w + 2 : e.viewWidth, th = small ? h + 2 : e.viewHeight;
    GdiMemoryTile tile(dc, tw, th);
    HBRUSH back = CreateSolidBrush(brush->background);
    HBRUSH hatch = GdiPaintBrush(*brush);
    // If the tile or a brush can't be made, the fill is left out and the outline is still drawn.
    if (tile.Ok() && back && hatch) {
      SelectObject(tile.mem, back);
      PatBlt(tile.mem, 0, 0, tw, th, PATCOPY);
      SelectObject(tile.mem, hatch);
      SelectObject(tile.mem, GetStockObject(NULL_PEN));
      if (small) Ellipse(tile.mem, 0, 0, w + 1, h + 1);
      else Ellipse(tile.mem, x1, y1, x2 + 1, y2 + 1);
      // Stock objects push the hatch out of the tile, so that it can be deleted below while the
      // tile still lives.
      SelectObject(tile.mem, GetStockObject(NULL_BRUSH));
      SelectObject(tile.mem, GetStockObject(BLACK_PEN));
      TransparentBlt(dc, small ? x1 : 0, small ? y1 : 0, tw, th, tile.mem, 0, 0, tw, th, brush->background);
    }
    if (back) DeleteObject(back);
    if (hatch) DeleteObject(hatch);
    OutlinePaintedEllipse(dc, e.pen, x1, y1, x2, y2);
    return;
  }
  HPEN hp = e.pen ? GdiStrokePen(*e.pen) : nullptr;
  HBRUSH hb = GdiPaintBrush(*brush);
  const int alpha = brush->alpha;
  // A missing pen or brush becomes the stock null one, so Ellipse can be called the same way with
  // either part left out.
  HGDIOBJ penObj = hp ? static_cast<HGDIOBJ>(hp) : GetStockObject(NULL_PEN);
  HGDIOBJ brushObj = hb ? static_cast<HGDIOBJ>(hb) : GetStockObject(NULL_BRUSH);
  // An alpha of 0 or less, or of 255 and more, takes the direct road; 128, for one, goes through
  // the tile.
  if (alpha < 1 || alpha > 254) {
    SelectObject(dc, penObj);
    SelectObject(dc, brushObj);
    Ellipse(dc, x1, y1, x2 + 1, y2 + 1);
  } else {
    GdiMemoryTile tile(dc, w, h);
    if (tile.Ok()) {
      PatBlt(tile.mem, 0, 0, w, h, WHITENESS);
      // The brush leaves the tile before the tile dies, since it is deleted at the end of the
      // method.
      HGDIOBJ oldBrush = SelectObject(tile.mem, brushObj);
      Ellipse(tile.mem, 0, 0, w, h);
      SelectObject(tile.mem, oldBrush);
      AlphaBlend(dc, x1, y1, w, h, tile.mem, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0});
    }
    // The outline is drawn on the device after the blend, with no fill, so it keeps its full
    // colour whatever the alpha is.
    SelectObject(dc, penObj);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, x1, y1, x2 + 1, y2 + 1);
  }
  // The made pen and brush must be out of the device before they are deleted.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  if (hp) DeleteObject(hp);
  if (hb) DeleteObject(hb);
}

// The former pen is released before another is held, so one at most is held at a time. A null pen
// just releases. The answer is false either way.
bool GdiCanvas::UseLinePen(const CanvasStroke* pen, bool transparent) {
  ReleasePen();
  if (pen) HoldPen(*pen, transparent);
  return false;
}

void GdiCanvas::HoldPen(const CanvasStroke& pen, bool transparent) {
  m_linePen = GdiStrokePen(pen);
  // The line counts as held even when the pen couldn't be made and black stands in, so ReleasePen
  // still restores the background mode.
  SelectObject(Dc(), m_linePen ? static_cast<HGDIOBJ>(m_linePen) : GetStockObject(BLACK_PEN));
  m_lineHeld = true;
  // SetBkMode answers the former mode, which is not 0 on success. A 0 in m_lineBkMode therefore
  // means that there is nothing to put back.
  if (transparent) m_lineBkMode = SetBkMode(Dc(), TRANSPARENT);
}

void GdiCanvas::ReleasePen() {
  // A second release does nothing, so UseLinePen may call this without knowing whether a pen is
  // held.
  if (!m_lineHeld) return;
  if (m_lineBkMode) SetBkMode(Dc(), m_lineBkMode);
  m_lineBkMode = 0;
  m_lineHeld = false;
  SelectObject(Dc(), GetStockObject(BLACK_PEN));
  if (m_linePen) DeleteObject(m_linePen);
  m_linePen = nullptr;
}

// A polyline is drawn in the pen the device already has, such as the one HoldPen selected, and the
// stroke isn't looked at. Other kinds go to DrawPath with the stroke.
void GdiCanvas::StrokeInDevicePen(const CanvasPath& path, const CanvasStroke& stroke) {
  if (path.kind != CanvasPath::kPolyline) return DrawPath(path, nullptr, &stroke);
  if (!path.counts) {
    Polyline(Dc(), path.points, path.count);
    return;
  }
  // PolyPolyline wants DWORD counts, so the path's are copied. The vector is a member, so its room
  // serves the next call too.
  m_partCounts.assign(path.counts, path.counts + path.figures);
  PolyPolyline(Dc(), path.points, m_partCounts.data(), static_cast<DWORD>(path.figures));
}

namespace {

void GdiFigure(HDC dc, const PaintCanvas::Figure& f) {
  switch (f.kind) {
    case PaintCanvas::Figure::kRing:
      // The rings lie end to end with count points each: with count 4 the third starts at point 8.
      // Each is a polygon of its own, so one ring cuts no hole in another.
      for (int i = 0; i < f.rings; ++i) Polygon(dc, f.points + static_cast<ptrdiff_t>(i) * f.count, f.count);
      break;
    case PaintCanvas::Figure::kEllipse: Ellipse(dc, f.gdiBox.left, f.gdiBox.top, f.gdiBox.right, f.gdiBox.bottom); break;
    case PaintCanvas::Figure::kRect: Rectangle(dc, f.gdiBox.left, f.gdiBox.top, f.gdiBox.right, f.gdiBox.bottom); break;
  }
}

}  // namespace

void GdiCanvas::DrawFigure(const Figure& f, const FigureStyle& s) {
  if (s.aliasedNeedsPen && !s.pen) return;
  HDC dc = Dc();
  // Parts that are left out get the stock null pen or brush, so that GdiFigure draws without them.
  GdiPartObject pen(dc, s.pen ? GdiStrokePen(*s.pen) : nullptr, GetStockObject(NULL_PEN));
  GdiPartObject brush(dc, s.fill ? GdiPaintBrush(*s.fill) : nullptr, GetStockObject(NULL_BRUSH));
  // As in HoldPen, 0 stands for a mode that wasn't changed.
  const int oldMode = s.transparent ? SetBkMode(dc, TRANSPARENT) : 0;
  GdiFigure(dc, f);
  if (oldMode) SetBkMode(dc, oldMode);
}

void PaintCanvas::DrawSolidFigure(const Figure& f, const SolidFigureStyle& s) {
  // The pens and brushes of the devices keep no top byte of a colour.
  const COLORREF colour = s.colour & 0xFFFFFF;
  FigureStyle style;
  style.always = true;
  CanvasPaint paint;
  CanvasStroke pen;
  // The style holds pointers to the local paint and pen, which is why both are declared outside
  // the branches and live until DrawFigure returns. The figure is either filled or outlined, not
  // both.
  if (s.filled) {
    paint = SolidPaint(colour, 255);
    style.fill = &paint;
  } else {
    pen.colour = colour;
    // The stroke carries the width twice, as a whole number and as a float; GdiStrokePen reads the
    // whole one, so the two must be kept equal.
    pen.width = s.width;
    pen.smooth.width = static_cast<float>(s.width);
    style.pen = &pen;
  }
  DrawFigure(f, style);
}

SIZE PaintCanvas::TextBlockExtent(const CanvasFace& font, std::u16string_view text) {
  RunFont f(Dc(), font);
  RECT box{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing and grows the empty box to the text. Line breaks in the
  // text start new lines, and DT_NOPREFIX keeps an ampersand as a character.
  if (f.Ok()) DrawTextW(Dc(), Wide(text), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX);
  return SIZE{box.right - box.left, box.bottom - box.top};
}

// Four text settings of the device are changed and then put back in reverse order. The text is
// laid out in a copy of the box.
void GdiCanvas::TextInBox(const CanvasFace& font, COLORREF colour, const RECT& box, std::u16string_view text,
                          const CanvasTextBox& layout) {
  HDC dc = Dc();
  RunFont f(dc, font);
  if (!f.Ok()) return;
  const COLORREF oldColour = SetTextColor(dc, colour);
  const COLORREF oldBackground = SetBkColor(dc, layout.background);
  const int oldMode = SetBkMode(dc, layout.opaque ? OPAQUE : TRANSPARENT);
  // DrawText expects left and top alignment without the current position; TA_LEFT, being 0, sets
  // all three.
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT);
  RECT r = box;
  DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &r, DeviceTextFormat(layout));
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldMode);
  SetBkColor(dc, oldBackground);
  SetTextColor(dc, oldColour);
}

RECT GdiCanvas::MeasureInBox(const CanvasFace& font, const RECT& box, std::u16string_view text,
                             const CanvasTextBox& layout) {
  HDC dc = Dc();
  RECT r = box;
  RunFont f(dc, font);
  // Without a font the answer is an empty rectangle at the box's top left corner.
  if (!f.Ok()) return RECT{box.left, box.top, box.left, box.top};
  // The same format flags as in TextInBox are used, so that the measured box fits what is drawn
  // there.
  DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &r, DeviceTextFormat(layout) | DT_CALCRECT);
  return r;
}

void GdiCanvas::PatternFillDeviceRect(const RECT& b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  PatternFillRectBrush(b, brush);
  DeleteObject(brush);
}

// Must be paired with EndChartOutline: the faces drawn between the two calls take their outline
// from the pen selected here. Without a LOGPEN, or when the pen can't be made, they have none.
void GdiCanvas::BeginChartOutline(const LOGPEN* pen) {
  m_chartPen = pen ? CreatePenIndirect(pen) : nullptr;
  m_chartOldPen = SelectObject(Dc(), m_chartPen ? static_cast<HGDIOBJ>(m_chartPen) : GetStockObject(NULL_PEN));
}

void GdiCanvas::EndChartOutline(bool black) {
  // The chart pen is pushed out by black or by the former pen before it is deleted.
  SelectObject(Dc(), black ? GetStockObject(BLACK_PEN) : m_chartOldPen);
  if (m_chartPen) DeleteObject(m_chartPen);
  m_chartPen = nullptr;
  m_chartOldPen = nullptr;
}

// The ChartPen isn't used; the outline is drawn by the pen of BeginChartOutline. A face without a
// fill is skipped whole, outline included.
void GdiCanvas::DrawChartFace(const ChartFace& f, const ChartFill* fill, const ChartPen*) {
  if (!fill) return;
  HDC dc = Dc();
  HBRUSH brush = CreateSolidBrush(fill->solid & 0xFFFFFF);
  HGDIOBJ old = SelectObject(dc, brush);
  switch (f.kind) {
    case ChartFace::kPolygon: Polygon(dc, f.points, f.count); break;
    case ChartFace::kSlice:
      // Pie runs counter-clockwise from its first radial to its second in the default arc
      // direction. Passing radialTo first makes the slice run clockwise from radialFrom to
      // radialTo.
      Pie(dc, f.box.left, f.box.top, f.box.right, f.box.bottom + 1, f.radialTo.x, f.radialTo.y, f.radialFrom.x,
          f.radialFrom.y);
      break;
    case ChartFace::kEllipse: Ellipse(dc, f.box.left, f.box.top, f.box.right, f.box.bottom); break;
  }
  SelectObject(dc, old);
  DeleteObject(brush);
}

// PATCOPY fills with the brush alone and draws no outline, so the selected pen plays no part. The
// brush stays the caller's to delete.
void GdiCanvas::PatternFillRectBrush(const RECT& b, HBRUSH brush) {
  HGDIOBJ old = SelectObject(Dc(), brush);
  PatBlt(Dc(), b.left, b.top, b.right - b.left, b.bottom - b.top, PATCOPY);
  SelectObject(Dc(), old);
}

void GdiCanvas::PatternFillPaintRect(const RECT& b, const CanvasPaint& paint) {
  HBRUSH brush = GdiPaintBrush(paint);
  if (!brush) return;
  PatternFillRectBrush(b, brush);
  DeleteObject(brush);
}

namespace {

// A made object kept under a hold number (the first free slot's).
int KeepFigureObject(std::vector<HGDIOBJ>& kept, HGDIOBJ object) {
  // Hold numbers are slots counted from 1, which leaves 0 for no object. With {A, null, C} a new
  // object goes to slot index 1 and gets hold 2.
  for (size_t i = 0; i < kept.size(); ++i)
    if (!kept[i]) {
      kept[i] = object;
      return static_cast<int>(i) + 1;
    }
  kept.push_back(object);
  return static_cast<int>(kept.size());
}

HGDIOBJ KeptFigureObject(const std::vector<HGDIOBJ>& kept, int hold) {
  // Numbers out of range, 0 among them, give null, as do slots already emptied.
  return hold >= 1 && hold <= static_cast<int>(kept.size()) ? kept[hold - 1] : nullptr;
}

void DeleteFigureObject(std::vector<HGDIOBJ>& kept, int hold) {
  if (HGDIOBJ object = KeptFigureObject(kept, hold)) {
    DeleteObject(object);
    // The slot is emptied, not erased, so the other holds keep their numbers. The empty tail is
    // then cut: from {A, B, C}, deleting 2 leaves {A, null, C}, and deleting 3 after that leaves
    // {A}.
    kept[hold - 1] = nullptr;
  }
  while (!kept.empty() && !kept.back()) kept.pop_back();
}

}  // namespace

// The new pen is selected at once. If it can't be made, the answer is 0 and the device keeps its
// pen.
int GdiCanvas::KeepFigurePen(const CanvasStroke& stroke) {
  HPEN pen = GdiStrokePen(stroke);
  if (!pen) return 0;
  SelectObject(Dc(), pen);
  return KeepFigureObject(m_figurePens, pen);
}

void GdiCanvas::SelectFigurePen(int hold, NoDevicePen none) {
  HGDIOBJ pen = KeptFigureObject(m_figurePens, hold);
  // An unknown or released hold falls back to a stock pen; the caller chooses between no line and
  // black.
  SelectObject(Dc(), pen ? pen : GetStockObject(none == NoDevicePen::kNone ? NULL_PEN : BLACK_PEN));
}

void GdiCanvas::LetFigurePenGo(int hold) {
  // The black pen comes first, because the pen being let go may be the selected one.
  SelectObject(Dc(), GetStockObject(BLACK_PEN));
  DeleteFigureObject(m_figurePens, hold);
}

int GdiCanvas::KeepFigureBrush(const CanvasPaint& paint) {
  HBRUSH brush = GdiPaintBrush(paint);
  if (!brush) return 0;
  SelectObject(Dc(), brush);
  return KeepFigureObject(m_figureBrushes, brush);
}

void GdiCanvas::SelectFigureBrush(int hold) {
  HGDIOBJ brush = KeptFigureObject(m_figureBrushes, hold);
  SelectObject(Dc(), brush ? brush : GetStockObject(NULL_BRUSH));
}

void GdiCanvas::LetFigureBrushGo(int hold) {
  SelectObject(Dc(), GetStockObject(NULL_BRUSH));
  DeleteFigureObject(m_figureBrushes, hold);
}

// A state still open is ended first, so states don't nest. Fills start without a pen, the other
// kinds without a brush.
void GdiCanvas::BeginDeviceState(DeviceFigures kind) {
  EndDeviceState();
  m_figures = true;
  m_figuresOld = SelectObject(Dc(), GetStockObject(kind == DeviceFigures::kFills ? NULL_PEN : NULL_BRUSH));
  if (kind != DeviceFigures::kOutlines) m_figuresBkMode = SetBkMode(Dc(), TRANSPARENT);
}

void GdiCanvas::EndDeviceState() {
  if (!m_figures) return;
  if (m_figuresBkMode) SetBkMode(Dc(), m_figuresBkMode);
  // SelectObject replaces the object of the same type, so one field serves for the former pen or
  // the former brush.
  SelectObject(Dc(), m_figuresOld);
  m_figures = false, m_figuresBkMode = 0, m_figuresOld = nullptr;
}


// The first switch picks pen and brush, the second the shape. The two flags mark stock objects,
// which aren't deleted at the end.
void GdiCanvas::DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* p, int n, COLORREF color, int, int width) {
  using K = MarkShapeKinds;
  HDC dc = Dc();
  HGDIOBJ pen = nullptr, brush = nullptr;
  bool stockBrush = false, stockPen = false;
  switch (kind) {
    case K::kFilled:
    case K::kFilledCircle: pen = CreatePen(PS_NULL, 0, 0), brush = CreateSolidBrush(color); break;
    case K::kDot: pen = GetStockObject(NULL_PEN), stockPen = true, brush = CreateSolidBrush(color); break;
    case K::kWhite:
    case K::kWhiteCircle: pen = CreatePen(PS_SOLID, width, color), brush = CreateSolidBrush(0xFFFFFF); break;
    // Lines, circle outlines and kNone come here: a pen in the mark's colour and no fill.
    default: pen = CreatePen(PS_SOLID, width, color), brush = GetStockObject(NULL_BRUSH), stockBrush = true;
  }
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  switch (kind) {
    case K::kFilled:
    case K::kWhite: Polygon(dc, p, n); break;
    case K::kLine: Polyline(dc, p, n); break;
    case K::kTwoLines: {
      // Four points make two separate lines, p[0] to p[1] and p[2] to p[3].
      const DWORD counts[2] = {2, 2};
      PolyPolyline(dc, p, counts, 2);
      break;
    }
    case K::kCircleOutline:
    case K::kWhiteCircle:
    case K::kFilledCircle:
    // Circles are given by two points, the opposite corners of their box.
    case K::kDot: Ellipse(dc, p[0].x, p[0].y, p[1].x, p[1].y); break;
    case K::kNone: break;
  }
  SelectObject(dc, oldPen);
  // The line primitives leave the hollow brush selected.
  if (!stockBrush) SelectObject(dc, oldBrush);
  if (!stockPen) DeleteObject(pen);
  if (!stockBrush) DeleteObject(brush);
}

// The bitmap is made to match dc, not the new memory context, which starts with a one-bit bitmap
// and would give a monochrome tile.
GdiMemoryTile::GdiMemoryTile(HDC dc, int w, int h) : mem(CreateCompatibleDC(dc)), bm(CreateCompatibleBitmap(dc, w, h)) {
  if (mem && bm) old = SelectObject(mem, bm);
}

GdiMemoryTile::~GdiMemoryTile() {
  // The first bitmap goes back before bm is deleted, since a bitmap can't be deleted while it is
  // selected.
  if (mem && old) SelectObject(mem, old);
  if (bm) DeleteObject(bm);
  if (mem) DeleteDC(mem);
}

