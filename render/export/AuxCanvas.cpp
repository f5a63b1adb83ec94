// The style drawers' canvas over the export device.
#include "render/export/AuxCanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "draw/GdiCanvas.h"
#include "platform/emf/EmfPlay.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextShape.h"
#include "render/export/KvtAuxDev.h"

namespace {
// Pen styles from this value upward draw no line, whatever their low bits hold.
constexpr uint32_t kNoLine = 0x1000000;

// The pen kind is compared in the low four bits alone, so further style bits beside PS_NULL do not
// turn the pen visible.
bool IsNullPen(const _ARCPEN& pen) { return pen.Style >= kNoLine || (pen.Style & 0xF) == PS_NULL; }
}  // namespace

// The state DC is a memory DC holding a one-pixel bitmap: the base canvas needs a DC to work on,
// while the drawing itself goes to m_dev. Each step runs only when the one before it succeeded.
AuxCanvas::StateDc::StateDc() {
  dc = CreateCompatibleDC(nullptr);
  bitmap = dc ? CreateCompatibleBitmap(dc, 1, 1) : nullptr;
  if (bitmap) old = SelectObject(dc, bitmap);
}

// The earlier bitmap is selected back first, because GDI does not delete a bitmap properly while
// it is still selected into a DC.
AuxCanvas::StateDc::~StateDc() {
  if (old) SelectObject(dc, old);
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
}

AuxCanvas::AuxCanvas(KvtAuxDev& dev, int dpi, _FPOINT origin) : AuxCanvas(dev, dpi, origin, std::make_unique<StateDc>()) {}

// The state arrives ready made because the base is constructed before the members: PaintCanvas
// takes state->dc while the parameter still owns it, and only then does m_state take over. A dpi
// of zero or less is replaced, since the conversions divide by m_dpi.
AuxCanvas::AuxCanvas(KvtAuxDev& dev, int dpi, _FPOINT origin, std::unique_ptr<StateDc> state)
    : PaintCanvas(state->dc), m_state(std::move(state)), m_dev(dev), m_dpi(dpi > 0 ? dpi : kDefaultDpi),
      m_origin(origin) {}

AuxCanvas::~AuxCanvas() = default;

// Page lengths are millimetres with y growing upward, grid pixels grow downward from m_origin, so
// y is subtracted the other way round. At 254 dpi (k = 10) with origin (0, 100), the point (5.26,
// 90) becomes pixel (53, 100).
POINT AuxCanvas::ToPixel(const _FPOINT& p) const {
  const double k = m_dpi / 25.4;
  return {static_cast<LONG>(std::lround((p.x - m_origin.x) * k)), static_cast<LONG>(std::lround((m_origin.y - p.y) * k))};
}

// The inverse of ToPixel except for its rounding. It takes doubles so that half pixels, such as
// the centre of an ellipse box, keep their place.
_FPOINT AuxCanvas::ToDevice(double x, double y) const {
  const double k = 25.4 / m_dpi;
  return _FPOINT(m_origin.x + x * k, m_origin.y - y * k);
}

void AuxCanvas::UsePen(const _ARCPEN* pen) {
  if (!pen || IsNullPen(*pen)) {
    m_dev.SelectStockObject(NULL_PEN);
    return;
  }
  // The entry is copied so that the caller's pen keeps its own width. The negated test below also
  // catches negative and NaN widths; at 254 dpi the substitute is 0.1 mm.
  _ARCPEN e = *pen;
  // A zero width is the thinnest line the grid holds, as a cosmetic pen is one pixel.
  if (!(e.Width > 0)) e.Width = static_cast<float>(25.4 / m_dpi);
  m_dev.SetArcPen(&e, nullptr);
}

void AuxCanvas::UseSolidPen(COLORREF color) {
  _ARCPEN e;
  e.Style = PS_SOLID;
  e.Color = color;
  UsePen(&e);
}

void AuxCanvas::UseBrush(const _POLBRUSH* brush) {
  if (!brush || brush->Pattern == kPatternHollow) {
    m_dev.SelectStockObject(NULL_BRUSH);
    return;
  }
  m_dev.SetPolBrush(brush, nullptr);
}

// A pattern entry takes precedence over the paint's colour, and a null paint selects the hollow
// brush.
void AuxCanvas::UsePaint(const CanvasPaint* paint) {
  if (!paint || paint->entry) return UseBrush(paint ? paint->entry : nullptr);
  UseSolidBrush(paint->colour);
}

void AuxCanvas::UseSolidBrush(COLORREF color) {
  _POLBRUSH b;
  // Only the three colour bytes go on; a value in the top byte is dropped, so 0xFF112233 becomes
  // 0x112233.
  b.Color = color & 0xFFFFFF;
  b.Pattern = kPatternSolid;
  UseBrush(&b);
}

// Uses whatever pen the device has at the moment, so the pen must be chosen before the call. Fewer
// than two points draw nothing.
void AuxCanvas::Line(const POINT* points, int count) {
  if (!points || count < 2) return;
  std::vector<_FPOINT> pts;
  pts.reserve(count);
  for (int i = 0; i < count; ++i) pts.push_back(ToDevice(points[i].x, points[i].y));
  m_dev.Polyline(pts.data(), count);
}

// Fills and outlines with the device's current brush and pen. Callers may pass a ring without
// repeating its first point, as the four-corner rectangles do. The device also wants one type byte
// per point, all zero here.
void AuxCanvas::Shape(const POINT* points, int count) {
  if (!points || count < 3) return;
  std::vector<_FPOINT> pts;
  pts.reserve(count);
  for (int i = 0; i < count; ++i) pts.push_back(ToDevice(points[i].x, points[i].y));
  const std::vector<BYTE> types(count, 0);
  m_dev.Polygon(pts.data(), count, types.data());
}

void AuxCanvas::EllipseBox(int x, int y, int w, int h) {
  // The device draws circles: the ellipse of a box becomes the circle of its mean diameter.
  const _FPOINT centre = ToDevice(x + w / 2.0, y + h / 2.0);
  // A quarter of the summed sides is half their mean, which is the radius. A 40 by 20 pixel box at
  // 254 dpi gives 60 / 4 * 0.1 = 1.5 mm. Negative sides count by their length.
  const double r = (std::abs(w) + std::abs(h)) / 4.0 * 25.4 / m_dpi;
  if (r > 0) m_dev.Circle(centre, r);
}

void AuxCanvas::FillPath(const CanvasPath& path, const CanvasPaint& paint) {
  if (path.kind == CanvasPath::kPolyline || path.kind == CanvasPath::kLines) return DrawPath(path, &paint, nullptr);
  m_dev.SelectStockObject(NULL_PEN);
  UsePaint(&paint);
  // A pattern entry fills a box up to its right and bottom edges, a plain colour stops one pixel
  // short: for a box from 0 to 10 the far corners lie at 10 or at 9.
  PathFigures(path, paint.entry ? 0 : 1);
}

void AuxCanvas::FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE) {
  // Right and bottom are exclusive, so a frame of 0, 0, 10, 5 has its far corner at (9, 4). The
  // fifth point repeats the first because a polyline does not close itself.
  const POINT ring[5] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}};
  StrokeSolidPolyline(ring, 5, color);
}

void AuxCanvas::EntryLine(const _ARCPEN& pen, const POINT* points, int count) {
  UsePen(&pen);
  Line(points, count);
}

void AuxCanvas::StrokePath(const CanvasPath& path, const CanvasStroke& stroke) {
  // A stroke that is not the canvas's own pen keeps the pen already selected on the device, so no
  // style is set here.
  if (stroke.source != CanvasStroke::kOwnPen && path.kind == CanvasPath::kPolyline) {
    // The figures lie back to back in one point array. The step adds the current figure's count
    // before moving i on: counts of 3 and 2 make first run 0, 3, 5.
    for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
      Line(path.points + first, path.FigureCount(i));
    return;
  }
  if (path.kind != CanvasPath::kPolyline) return DrawPath(path, nullptr, &stroke);
  const _ARCPEN e = EntryOf(stroke);
  UsePen(&e);
  m_dev.SelectStockObject(NULL_BRUSH);
  // A fitted symbol's line part goes out as it is, however few its points.
  const bool fitted = InStyleFigures(StyleFigures::kFittedParts);
  for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
    const POINT* points = path.points + first;
    if (path.FigureCount(i) == 1 && points && !fitted) {
      // Line ignores a single point, so a one-point figure is drawn as a line one pixel long to
      // the right.
      const POINT two[2] = {points[0], {points[0].x + 1, points[0].y}};
      Line(two, 2);
    } else {
      Line(points, path.FigureCount(i));
    }
  }
}

void AuxCanvas::DrawSymbolBitmap(const SymbolBitmap&) {}

void AuxCanvas::DrawText(const TextRun& r) {
  switch (r.layout) {
    case TextRun::kAnchored: return AnchoredRun(r.font, r.colour, r.anchor, r.x, r.y, r.text);
    case TextRun::kInBox: return TextInBox(r.font, r.colour, r.box, r.text, r.boxLayout);
    case TextRun::kSelectedFont:
    case TextRun::kSmoothed: return SelectedFontEffects(r.x, r.y, r.text, r.effects);
  }
}

// Boxed text is reported at the box's top left corner whatever its alignment, the other layouts at
// (0, 0); callers can rely on the size, not on the final position.
RECT AuxCanvas::MeasureText(const TextRun& r) {
  if (r.layout == TextRun::kSelectedFont || r.layout == TextRun::kSmoothed) {
    const SIZE e = SelectedFontExtent(r.text);
    return RECT{0, 0, e.cx, e.cy};
  }
  const SIZE e = ::TextRunExtent(LogFontOf(r.font), r.text);
  if (r.layout == TextRun::kInBox) return RECT{r.box.left, r.box.top, r.box.left + e.cx, r.box.top + e.cy};
  return RECT{0, 0, e.cx, e.cy};
}

void AuxCanvas::OutRun(const CanvasFace& face, COLORREF color, int x, int y, std::u16string_view text) {
  const LOGFONTW font = LogFontOf(face);
  if (text.empty()) return;
  // The sign of lfHeight only tells how the font height is measured, so its magnitude is used. At
  // 254 dpi a height of -40 gives 4 mm, and a zero lfWidth then gives a width of 2 mm.
  const double height = std::abs(static_cast<double>(font.lfHeight)) * 25.4 / m_dpi;
  const double width = font.lfWidth ? std::abs(static_cast<double>(font.lfWidth)) * 25.4 / m_dpi : height / 2;
  // The search is bounded by LF_FACESIZE, so a face name that fills its array without a terminator
  // is not read past the end.
  const std::u16string name(font.lfFaceName, std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0'));
  const std::u16string run(text);
  m_dev.OutText(ToDevice(x, y), run, static_cast<int>(run.size()), name.c_str(), height, width, 0.0, 0,
                font.lfEscapement / 10.0, color & 0xFFFFFF, KvtAuxDev::RgbToCmyk(color & 0xFFFFFF));
}

void AuxCanvas::AnchoredRun(const CanvasFace& face, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                            std::u16string_view text) {
  const LOGFONTW font = LogFontOf(face);
  if (text.empty()) return;
  double across = 0, down = 0;  // from the anchor to the top left corner, along and across the run
  // Anchors other than those tested here and below leave the offset at zero, which places the
  // run's top left corner on the anchor.
  if (anchor.down == CanvasTextAnchor::kBaseline) down = -TextRunMetrics(face).ascent;
  else if (anchor.down == CanvasTextAnchor::kBottom) down = -TextRunExtent(face, text).cy;
  if (anchor.across == CanvasTextAnchor::kCentre) across = -TextRunExtent(face, text).cx / 2.0;
  else if (anchor.across == CanvasTextAnchor::kRight) across = -TextRunExtent(face, text).cx;
  // The offset is turned with the text, and lfEscapement counts tenths of a degree. A centred run
  // 60 pixels wide at 900 has across = -30, s = 1 and c = 0, so it starts 30 pixels below the
  // anchor and runs upward through it.
  const double a = font.lfEscapement / 10.0 * std::numbers::pi / 180, s = std::sin(a), c = std::cos(a);
  OutRun(face, color, static_cast<int>(std::lround(x + across * c + down * s)),
              static_cast<int>(std::lround(y - across * s + down * c)), text);
}

void AuxCanvas::FigureShape(const Figure& f) {
  switch (f.kind) {
    case Figure::kRing:
      // The rings share one array with f.count points each; the index is widened before the
      // multiplication so that large figures do not overflow an int.
      for (int i = 0; i < f.rings; ++i) Shape(f.points + static_cast<ptrdiff_t>(i) * f.count, f.count);
      break;
    case Figure::kEllipse: EllipseBox(f.x, f.y, f.w, f.h); break;
    case Figure::kRect: {
      const POINT ring[4] = {{f.x, f.y}, {f.x + f.w, f.y}, {f.x + f.w, f.y + f.h}, {f.x, f.y + f.h}};
      Shape(ring, 4);
      break;
    }
  }
}

void AuxCanvas::DrawFigure(const Figure& f, const FigureStyle& s) {
  // A figure marked as needing a pen is left out altogether without one, even when it has a fill.
  if (s.aliasedNeedsPen && !s.pen) return;
  const _ARCPEN pen = s.pen ? EntryOf(*s.pen) : _ARCPEN();
  UsePen(s.pen ? &pen : nullptr);
  UsePaint(s.fill);
  FigureShape(f);
}

// Each push adds one entry, even for an area that is no rectangle and leaves the device clip
// alone, so that pushes and pops stay paired. A rounded rectangle clips to its full box.
void AuxCanvas::PushClip(const CanvasPath& area) {
  if (area.kind != CanvasPath::kRect && area.kind != CanvasPath::kRoundRect) {
    m_rectClips.push_back(DeviceClip{false, 0, _FRECT()});
    return;
  }
  const RECT& r = area.box;
  // The present clip and its on state are saved before SetClipRect replaces them, for PopClip to
  // put back.
  m_rectClips.push_back(DeviceClip{true, m_dev.IsClipping(), m_dev.ClipRect()});
  const _FPOINT a = ToDevice(r.left, r.top), c = ToDevice(r.right, r.bottom);
  // ToDevice turns y round, so the top edge has the larger page y; the corners are sorted to give
  // x1 <= x2 and y1 <= y2.
  _FRECT box(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
  if (m_dev.IsClipping()) {
    const _FRECT& was = m_dev.ClipRect();
    // The new clip is cut to the one in force, so a nested clip can only shrink. Spans 0 to 50 and
    // 30 to 80 leave 30 to 50; spans 0 to 10 and 30 to 80 give 30 to 10, which the last step
    // collapses to 30 to 30.
    box.x1 = std::max(box.x1, std::min(was.x1, was.x2)), box.x2 = std::min(box.x2, std::max(was.x1, was.x2));
    box.y1 = std::max(box.y1, std::min(was.y1, was.y2)), box.y2 = std::min(box.y2, std::max(was.y1, was.y2));
    // Rectangles apart leave an empty clip, which nothing falls inside.
    box.x2 = std::max(box.x1, box.x2), box.y2 = std::max(box.y1, box.y2);
  }
  m_dev.SetClipRect(&box, 1);
}

void AuxCanvas::PopClip() {
  if (m_rectClips.empty()) return;
  const DeviceClip was = m_rectClips.back();
  m_rectClips.pop_back();
  // An entry that replaced nothing is only taken off the stack; otherwise both the box and the on
  // state return, so a device that was not clipping stops clipping again.
  if (was.replaced) m_dev.SetClipRect(&was.box, was.on);
}

void AuxCanvas::TextBlock(const CanvasFace& face, COLORREF colour, const RECT& box, std::u16string_view text,
                          bool opaque, COLORREF background) {
  if (opaque) {
    // The background covers the extent of the text, not the box, of which only the top left corner
    // is used. It is painted first so that the text lies over it.
    const SIZE e = TextBlockExtent(face, text);
    FillPath(CanvasPath::Rect(RECT{box.left, box.top, box.left + e.cx, box.top + e.cy}), SolidPaint(background, 255));
  }
  const int line = TextRunMetrics(face).height;
  int y = box.top;
  // The bound includes text.size() so that the part after the last newline, even an empty one, is
  // taken too. For "ab\r\ncd" the newline is at 3: the runs are "ab" without its carriage return
  // and "cd", then start becomes 7 and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(u'\n', start), text.size());
    std::u16string_view run = text.substr(start, end - start);
    if (!run.empty() && run.back() == u'\r') run.remove_suffix(1);
    DrawTextRun(face, colour, box.left, y, run);
    y += line;
    start = end + 1;
  }
}

_ARCPEN AuxCanvas::EntryOf(const CanvasStroke& stroke) const {
  // A stroke resolved from a pen entry goes out as that entry, in page lengths.
  if (stroke.entry) return *stroke.entry;
  _ARCPEN e;
  e.Style = PS_SOLID;
  e.Color = stroke.colour;
  // Widths below one pixel are raised to one before the change to millimetres: at 254 dpi a width
  // of 0 gives 0.1 mm and 3 gives 0.3 mm.
  e.Width = static_cast<float>(std::max(stroke.width, 1) * 25.4 / m_dpi);
  return e;
}

// The pen has three cases: an own pen is set, no stroke selects the null pen, and a stroke from
// another source leaves the device's pen as it is. A deviceBrush fill likewise keeps the current
// brush, so that style must be selected beforehand.
void AuxCanvas::UsePathStyle(const CanvasPaint* fill, const CanvasStroke* stroke) {
  if (stroke && stroke->source == CanvasStroke::kOwnPen) {
    const _ARCPEN e = EntryOf(*stroke);
    UsePen(&e);
  } else if (!stroke) {
    m_dev.SelectStockObject(NULL_PEN);
  }
  if (fill && fill->deviceBrush) return;
  // A fill meant for aliased drawing only is treated as no fill here.
  if (fill && !fill->aliasedOnly) UseSolidBrush(fill->colour);
  else m_dev.SelectStockObject(NULL_BRUSH);
}

void AuxCanvas::UsePlainStyle(const PlainStyle& style) {
  const CanvasPaint fill{style.fill};
  const CanvasStroke stroke{style.pen, style.penWidth, style.dash};
  UsePathStyle(style.filled ? &fill : nullptr, style.stroked ? &stroke : nullptr);
}

void AuxCanvas::DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) {
  if (stroke && stroke->source != CanvasStroke::kOwnPen && path.kind == CanvasPath::kRings && (!fill || fill->deviceBrush)) {
    // The rings' outlines as lines, each closed.
    std::vector<POINT> closed;
    for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
      closed.assign(path.points + first, path.points + first + path.FigureCount(i));
      // Line draws an open polyline, so the first point is added unless the ring already ends on
      // it.
      if (!closed.empty() && (closed.front().x != closed.back().x || closed.front().y != closed.back().y))
        closed.push_back(closed.front());
      Line(closed.data(), static_cast<int>(closed.size()));
    }
    return;
  }
  // With both pen and brush taken from the device, ellipses and rectangles are handled here with
  // the right and bottom edges one pixel in; the rectangle is drawn as an outline only. Other
  // kinds go on to the general way below.
  if (fill && fill->deviceBrush && stroke && stroke->source != CanvasStroke::kOwnPen) {
    const RECT& b = path.box;
    if (path.kind == CanvasPath::kEllipses) return EllipseBox(b.left, b.top, b.right - b.left - 1, b.bottom - b.top - 1);
    if (path.kind == CanvasPath::kRect) {
      const POINT ring[5] = {{b.left, b.top}, {b.right - 1, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1},
                             {b.left, b.top}};
      return Line(ring, 5);
    }
  }
  UsePathStyle(fill, stroke);
  PathFigures(path, 1);
}

// Draws with the pen and brush already selected. The inset moves only the right and bottom edges
// of boxes, and rounded rectangles go out with square corners.
void AuxCanvas::PathFigures(const CanvasPath& path, int inset) {
  switch (path.kind) {
    case CanvasPath::kPolyline:
    case CanvasPath::kRings:
      for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++)) {
        if (path.kind == CanvasPath::kRings) Shape(path.points + first, path.FigureCount(i));
        else Line(path.points + first, path.FigureCount(i));
      }
      break;
    case CanvasPath::kLines:
      // Here count is the number of segments, not points: segment i takes points 2i and 2i + 1.
      for (int i = 0; i < path.count; ++i) Line(path.points + 2 * i, 2);
      break;
    case CanvasPath::kRect:
    case CanvasPath::kRoundRect: {
      const RECT& b = path.box;
      const POINT ring[4] = {
          {b.left, b.top}, {b.right - inset, b.top}, {b.right - inset, b.bottom - inset}, {b.left, b.bottom - inset}};
      Shape(ring, 4);
      break;
    }
    case CanvasPath::kEllipses:
      for (int i = 0; i < path.figures; ++i) {
        const RECT& b = path.Box(i);
        EllipseBox(b.left, b.top, b.right - b.left, b.bottom - b.top);
      }
      break;
  }
}

void AuxCanvas::DrawPaintedEllipse(const PaintedEllipse& e) {
  const _ARCPEN pen = e.pen ? EntryOf(*e.pen) : _ARCPEN();
  UsePen(e.pen ? &pen : nullptr);
  UsePaint(e.fill);
  // The corners are inclusive, hence the added one: x1 = 10 and x2 = 19 make a width of 10.
  EllipseBox(e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1);
}

void AuxCanvas::DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* p, int n, COLORREF color, int, int width) {
  using K = MarkShapeKinds;
  PlainStyle style;
  style.penWidth = width, style.pen = color;
  // White kinds are filled white and outlined in the mark's colour; filled kinds and dots take
  // that colour as fill without an outline; the remaining kinds are stroked only.
  style.filled = kind == K::kFilled || kind == K::kWhite || kind == K::kWhiteCircle || kind == K::kFilledCircle ||
                 kind == K::kDot;
  style.fill = kind == K::kWhite || kind == K::kWhiteCircle ? 0xFFFFFF : color;
  style.stroked = !(kind == K::kFilled || kind == K::kFilledCircle || kind == K::kDot);
  switch (kind) {
    case K::kFilled:
    case K::kWhite:
      UsePlainStyle(style);
      Shape(p, n);
      break;
    case K::kLine: ::PlainPolyline(*this, style, p, n); break;
    // Two points make one line, so n is halved to give the line count.
    case K::kTwoLines: ::PlainLines(*this, style, p, n / 2); break;
    case K::kCircleOutline:
    case K::kWhiteCircle:
    case K::kFilledCircle:
    case K::kDot: {
      // For the circle kinds p holds two opposite corners of the bounding box, so two points are
      // required.
      const RECT box{p[0].x, p[0].y, p[1].x, p[1].y};
      ::PlainEllipses(*this, style, &box, 1);
      break;
    }
    case K::kNone: break;
  }
}

// False means that nothing was drawn. Only smooth filling with a paint is taken on, and each ring
// is then filled as a path of its own; the pointer moves on by the current ring's count before i
// does.
bool AuxCanvas::DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) {
  if (road != RingsRoad::kFillSmoothly || !paint) return false;
  const POINT* ring = rings.points;
  for (int i = 0; i < rings.rings; ring += rings.counts[i], ++i)
    FillPath(CanvasPath::Ring(ring, rings.counts[i]), *paint);
  return true;
}

void AuxCanvas::TextInBox(const CanvasFace& face, COLORREF colour, const RECT& box, std::u16string_view text,
                          const CanvasTextBox& layout) {
  // Text as written goes out line by line from the box's top left corner, so the alignment below
  // does not apply to it.
  if (layout.asWritten) return TextBlock(face, colour, box, text, layout.opaque, layout.background);
  if (text.empty()) return;
  const SIZE e = TextRunExtent(face, text);
  int x = box.left, y = box.top;
  // Text larger than the box is not cut or shifted back: in a box from 0 to 100 a centred run of
  // 60 starts at 20, one of 140 at -20, hanging over both sides equally.
  if (layout.across == CanvasTextBox::kCentre) x = box.left + (box.right - box.left - e.cx) / 2;
  else if (layout.across == CanvasTextBox::kRight) x = box.right - e.cx;
  if (layout.down == CanvasTextBox::kMiddle) y = box.top + (box.bottom - box.top - e.cy) / 2;
  else if (layout.down == CanvasTextBox::kBottom) y = box.bottom - e.cy;
  DrawTextRun(face, colour, x, y, text);
}

