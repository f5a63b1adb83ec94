/*
 * Draws the frame round a text box given by four device corners, which may be rotated. SetStyle
 * takes in the style, then Draw sends kinds 1 to 10 to the outline methods here and other kinds to
 * a symbol looked up in the render parameters. Kinds 6 to 10 repeat shapes 1 to 5 with a second
 * line at the gap. In region mode nothing is painted: the outermost closed shape is kept as an
 * area until TakeArea collects it.
 */
#include "draw/StyleTextFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "draw/OutlineFigures.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleOutline.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Angle.h"
#include "geom/ArcPolyline.h"
#include "geom/PolylineOffset.h"
#include "geom/SegmentCross.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiTypes.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "util/HxResource.h"
#include "util/gdi/HxResourceGdi.h"

namespace {

// First value past 24 bits. A line style at or above it gives no line and a fill colour at or
// above it no brush override; -1 cast to unsigned counts as such.
constexpr uint32_t kNoLine = 0x1000000;

_FPOINT F(POINT p) { return _FPOINT(p.x, p.y); }
double Dist(POINT a, POINT b) { return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y); }
POINT Mid(POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The points closed into a ring (the first appended when the last differs).
std::vector<POINT> Ring(const POINT* pts, int n) {
  std::vector<POINT> ring(pts, pts + n);
  if (n > 0 && (ring.back().x != ring.front().x || ring.back().y != ring.front().y)) ring.push_back(ring.front());
  return ring;
}

// A frame's area in region mode: one ellipse, or one polygon filled by the winding rule.
CanvasArea EllipseArea(const RECT& box) {
  CanvasArea area;
  area.AddEllipse(box);
  return area;
}

CanvasArea WindingArea(const POINT* pts, int n) {
  CanvasArea area;
  area.AddPolygon(pts, n, true);
  return area;
}

}  // namespace

// Kind 0, which draws nothing, counts as built in and so is listed with the others.
bool IsBuiltinFrameKind(int kind) { return kind >= 0 && kind <= 10; }

void ListBuiltinFrameKinds(std::vector<int>& out) {
  for (int kind = 0; kind <= 10; ++kind) out.push_back(kind);
}

int DrawFramePreviewBitmap(PaintCanvas& canvas, const RECT& rect, const HxResModuleList& resources) {
  constexpr unsigned kFramePreviewBitmap = 9008;
  HDC dc = canvas.Dc();
  if (!dc) return 0;
  HBITMAP picture = resources.LoadBitmap(kFramePreviewBitmap);
  if (!picture) return 0;
  BITMAP info{};
  GetObjectW(picture, sizeof info, &info);
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int drawn = 0;
  HDC source = CreateCompatibleDC(dc);
  if (source && info.bmWidth > 0 && info.bmHeight > 0) {
    HGDIOBJ old = SelectObject(source, picture);
    // Half the rectangle's size and centred: in a 100 x 60 rectangle the picture covers 50 x 30
    // pixels, starting 25 right and 15 down.
    drawn = StretchBlt(dc, rect.left + w / 4, rect.top + h / 4, w / 2, h / 2, source, 0, 0, info.bmWidth,
                       info.bmHeight, SRCCOPY)
                ? 1
                : 0;
    // The picture has to leave the DC before DeleteObject, because GDI does not delete a bitmap
    // that is still selected.
    SelectObject(source, old);
  }
  if (source) DeleteDC(source);
  DeleteObject(picture);
  return drawn;
}

int DrawFramePreviewBitmap(PaintCanvas& canvas, const RECT& rect) {
  return DrawFramePreviewBitmap(canvas, rect, HxResModules());
}

TextFrame::TextFrame() = default;

TextFrame::~TextFrame() = default;

// A null style or one of another size changes nothing, so the earlier style and parameters stay in
// force.
void TextFrame::SetStyle(const TextFrameStyle* style, RenderParams* params) {
  if (!style || style->Size != sizeof(TextFrameStyle)) return;
  m_params = params;
  m_style = *style;
  // Stored bytes: a width or gap that is not a number, or beyond any sheet, counts as none.
  auto sane = [](float v) { return std::isfinite(v) && std::fabs(v) < 1e4f ? v : 0.0f; };
  m_style.LineWidth = sane(m_style.LineWidth);
  m_style.Gap = sane(m_style.Gap);
  // From here the cleaned copy is read; the caller's struct may still hold a width or gap that is
  // not a number.
  style = &m_style;
  m_kind = style->Kind;
  m_pen = _ARCPEN();
  m_pen.Style = style->LineStyle < kNoLine ? style->LineStyle : kPenNull;
  m_pen.Width = style->LineWidth;
  m_pen.Color = style->LineColor;
  m_fill = style->FillColor;
  m_fillAlpha = style->FillAlpha;
  m_gap = style->Gap;
}

// Leaves an empty area behind, so a second call without a draw in between returns an empty one.
CanvasArea TextFrame::TakeArea() { return std::exchange(m_area, CanvasArea{}); }

void TextFrame::DrawInRect(PaintCanvas& canvas, const RECT& r, int dpi) {
  // The corner order the shape methods rely on: c[0] to c[1] is the top side, c[3] to c[2] the
  // bottom side, and c[0] to c[2] a diagonal.
  const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  Draw(canvas, corners, dpi);
}

void TextFrame::DrawSample(PaintCanvas& canvas, const RECT& box, int dpi) {
  if (m_kind == 0) return;
  const int d = dpi ? dpi : canvas.Dpi();
  // 0.3 mm plus 2.5 pixels, cut to whole pixels: at 96 dpi 1.13 + 2.5 gives 3.
  const int inset = static_cast<int>(0.3 / 25.4 * d + 2.5);
  RECT r{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  if (IsBuiltinFrameKind(m_kind)) {
    // Circle kinds get a centred square, because their radius comes from the diagonal and would
    // grow with the longer side of an oblong box.
    if (m_kind == 3 || m_kind == 8) {
      const int side = std::min(w, h);
      r.left += (w - side) / 2, r.top += (h - side) / 2;
      r.right = r.left + side, r.bottom = r.top + side;
    }
    const double gap = m_gap;
    // The sample shows a fixed 1.5 mm gap at half resolution, so at 96 dpi the lines are 2.8
    // pixels apart before rounding and the pen is drawn half as wide. The style's gap is put back
    // afterwards for real draws.
    m_gap = 1.5;
    DrawInRect(canvas, r, std::max(d / 2, 1));
    m_gap = gap;
    return;
  }
  // A symbol frame is fitted to the middle half of the box, leaving room for whatever its artwork
  // puts outside the text area.
  const RECT middle{r.left + w / 4, r.top + h / 4, r.right - w / 4, r.bottom - h / 4};
  const float gap = m_style.Gap;
  const double scale = m_scale;
  // Three pixels expressed in mm. DrawSymbolFrame reads the gap from m_style and multiplies it by
  // m_scale, so both are swapped for the sample and restored below.
  m_style.Gap = static_cast<float>(3 * 25.4 / d);
  m_scale = 1.0;
  DrawInRect(canvas, middle, d);
  m_style.Gap = gap;
  m_scale = scale;
}

// Shortens a leader so that it starts on the circle frame: points before the first crossing are
// dropped. With radius 50 round (0,0), the leader (0,0), (100,0), (200,0) becomes (50,0), (100,0),
// (200,0). Returns 0 and leaves the leader as it was for other kinds or when nothing crosses.
int TextFrame::ClipLeaderToCircle(const POINT c[4], std::vector<POINT>& leader, int dpi) const {
  if ((m_kind != 3 && m_kind != 8) || !c || leader.size() < 2) return 0;
  // No canvas is at hand here, so 0 means 96 dpi; the radius matches the drawn circle when the dpi
  // is the one used for drawing.
  const int d = dpi ? dpi : 96;
  const POINT centre = Mid(c[0], c[2]);
  const double r = Dist(c[0], c[2]) / 2 + 1;
  // Same rounding as in Circle, so the cut falls on the drawn line, the outer one for kind 8.
  const double radius = m_kind == 8 ? static_cast<int>(static_cast<int>(r) + m_gap / 25.4 * d + 0.5)
                                    : static_cast<int>(r);
  constexpr int kSides = 64;
  _FPOINT circle[kSides + 1];
  for (int k = 0; k <= kSides; ++k) {
    // The modulo makes the last point equal the first exactly, which closes the circle without a
    // rounding gap.
    const double a = 2 * std::numbers::pi * (k % kSides) / kSides;
    circle[k] = _FPOINT(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
  }
  for (size_t i = 0; i + 1 < leader.size(); ++i) {
    const _FPOINT a = F(leader[i]), b = F(leader[i + 1]);
    bool found = false;
    _FPOINT best;
    double nearest = 0;
    for (int k = 0; k < kSides; ++k) {
      const SegmentIntersection x = IntersectSegments(a, b, circle[k], circle[k + 1]);
      if (x.meeting == SegmentMeeting::kApart) continue;
      const double along = std::hypot(x.p.x - a.x, x.p.y - a.y);
      // A segment can cross the circle twice; the crossing nearest its start wins, whatever side
      // of the polygon it was found on.
      if (!found || along < nearest) found = true, nearest = along, best = x.p;
    }
    if (!found) continue;
    std::vector<POINT> cut{POINT{HxRound(best.x), HxRound(best.y)}};
    cut.insert(cut.end(), leader.begin() + static_cast<std::ptrdiff_t>(i) + 1, leader.end());
    leader = std::move(cut);
    return 1;
  }
  return 0;
}

// An area still held from an earlier draw is replaced.
void TextFrame::SetArea(CanvasArea area) { m_area = std::move(area); }

void TextFrame::Draw(PaintCanvas& canvas, const POINT c[4], int dpi) {
  if (m_kind == 0 || !c) return;
  // A symbol kind needs the render parameters; without them the next line ends the draw.
  if (m_params && !IsBuiltinFrameKind(m_kind)) return DrawSymbolFrame(canvas, c, dpi);
  if (!IsBuiltinFrameKind(m_kind)) return;
  m_dpi = dpi ? dpi : canvas.Dpi();
  _ARCPEN pen = m_pen;
  pen.Width = static_cast<float>(pen.Width * m_scale);
  const double gap = m_gap / 25.4 * m_dpi;
  // Kind 8 becomes shape 3 doubled, while kind 3 is the same shape with one line.
  const int shape = m_kind > 5 ? m_kind - 5 : m_kind;
  const bool doubled = m_kind > 5;

  OutlineFigures out(canvas, ArcPenStroke(pen, m_dpi, CanvasStroke::kAlways, true), m_fill, m_fillAlpha);
  switch (shape) {
    case 1:
      Underline(out, c, doubled, gap);
      break;
    case 2:
      PolygonFrame(out, c, 4, doubled, gap);
      break;
    case 3:
      Circle(out, c, doubled, gap);
      break;
    case 4:
      RoundedBox(out, c, doubled, gap);
      break;
    case 5:
      PointedBox(out, c, doubled, gap);
      break;
    default: break;
  }
}

void TextFrame::DrawSymbolFrame(PaintCanvas& canvas, const POINT c[4], int dpi) {
  if (m_style.Size != sizeof(TextFrameStyle)) return;
  _PNTPAT* entry = RenderParams::FindTextBox(m_params, m_kind, 1);
  if ((PntPatImageKind(entry) & kStyleImageKindMask) != kStyleImageSymbol) return;
  const int d = dpi ? dpi : canvas.Dpi();
  const POINT centre = Mid(c[0], c[2]);
  // Sides are measured along the corners rather than from a bounding box, so a rotated text keeps
  // its true size. Pixels become mm: 96 pixels at 96 dpi are 25.4 mm.
  double width = Dist(c[0], c[1]) * 25.4 / d;
  double height = Dist(c[0], c[3]) * 25.4 / d;
  if (m_style.Square) width = height = std::max(width, height);
  const double gap = m_style.Gap * m_scale;
  // Device y grows downwards while the symbol's angle runs counter-clockwise, hence the minus.
  const double angle = -VectorAngle(c[1].x - c[0].x, c[1].y - c[0].y);
  _ARCPEN penOverride;
  _POLBRUSH brushOverride;
  const bool hasPen = m_style.LineStyle < kNoLine;
  const bool hasBrush = static_cast<uint32_t>(m_style.FillColor) < kNoLine;
  if (hasPen) {
    penOverride.Style = m_style.LineStyle & 0xFFFFFF;
    penOverride.Color = m_style.LineColor;
    penOverride.Width = static_cast<float>(m_style.LineWidth * m_scale);
  }
  if (hasBrush) {
    brushOverride.Color = static_cast<COLORREF>(m_fill);
    brushOverride.Alpha = m_fillAlpha;
  }
  if (m_regionMode) {
    // The area is built from the same centre, size, angle and gap as the drawing below, so the two
    // agree.
    SetArea(PntPatSymbolArea(entry, F(centre), width, angle, d, height, gap));
    return;
  }
  // A null override leaves the symbol's parts their own pens or brushes.
  DrawPntPatAt((entry->GdiplusFlag & 1) ? canvas.Aliased() : canvas, entry, centre.x, centre.y, width, angle,
               hasPen ? &penOverride : nullptr, hasBrush ? &brushOverride : nullptr, d, height, gap, 1.0);
}

void TextFrame::PolygonFrame(OutlineFigures& out, const POINT* pts, int n, bool doubled, double gap) {
  if (doubled) {
    // Four corners become five points; without the closing point the side from the last corner
    // back to the first would be missing from the shifted line.
    const std::vector<POINT> ring = Ring(pts, n);
    std::vector<POINT> outer;
    // Cut to whole pixels: 1.5 mm at 96 dpi is 5.67 and shifts by 5.
    const int g = static_cast<int>(gap);
    if (ShiftLPolylineInSteps(ring.data(), static_cast<int>(ring.size()), g, g, outer, OFFSET_KEEP_SHORT) > 0) {
      if (m_regionMode) {
        // The outer ring alone is the area. If the shift yields no ring, the frame's own points
        // serve instead.
        SetArea(WindingArea(outer.data(), static_cast<int>(outer.size())));
        return;
      }
      out.Polygon(outer.data(), static_cast<int>(outer.size()), true);
    }
  }
  if (m_regionMode) {
    SetArea(WindingArea(pts, n));
    return;
  }
  // The flag goes to one ring per frame: the outer one when doubled, otherwise this one.
  out.Polygon(pts, n, !doubled);
}

void TextFrame::Underline(OutlineFigures& out, const POINT c[4], bool doubled, double gap) {
  // A line encloses nothing, so no area is set.
  if (m_regionMode) return;
  const POINT line[2] = {c[3], c[2]};
  std::vector<POINT> second;
  if (doubled) {
    const int g = static_cast<int>(gap);
    // This line runs along the bottom in the same direction as the top side does in PolygonFrame.
    // There a positive shift leads out of the box, so here it must be negative to move the second
    // line away from the text.
    ShiftLPolylineInSteps(line, 2, -g, -g, second, 0);
  }
  auto draw = [&](const POINT* pts, int n) {
    // The second line is empty for the single kind or when the shift gives nothing.
    if (n >= 2) out.Polyline(pts, n);
  };
  draw(line, 2);
  draw(second.data(), static_cast<int>(second.size()));
}

void TextFrame::Circle(OutlineFigures& out, const POINT c[4], bool doubled, double gap) {
  const POINT centre = Mid(c[0], c[2]);
  // Half the diagonal plus one pixel, so the corners lie inside: a 30 x 40 box gives 25 + 1 = 26.
  const double r = Dist(c[0], c[2]) / 2 + 1;
  if (doubled) {
    // Rounded to the nearest pixel: 26 with a gap of 5.67 gives 32.
    const int d = static_cast<int>(static_cast<int>(r) + gap + 0.5);
    if (m_regionMode) {
      SetArea(EllipseArea(RECT{centre.x - d, centre.y - d, centre.x + d, centre.y + d}));
      return;
    }
    out.Ellipse(centre.x - d, centre.y - d, 2 * d, 2 * d);
  }
  const int ri = static_cast<int>(r);
  if (m_regionMode) {
    SetArea(EllipseArea(RECT{centre.x - ri, centre.y - ri, centre.x + ri, centre.y + ri}));
    return;
  }
  out.Ellipse(centre.x - ri, centre.y - ri, 2 * ri, 2 * ri);
}

// Replaces the left and right sides with half circles as wide as the box is high.
void TextFrame::RoundedBox(OutlineFigures& out, const POINT c[4], bool doubled, double gap) {
  auto outline = [&](const POINT k[4]) {
    const double h = Dist(k[0], k[3]);
    const double l = Dist(k[0], k[1]);
    // A box without width has no direction of its own and is taken as horizontal.
    const double ux = l > 0 ? (k[1].x - k[0].x) / l : 1, uy = l > 0 ? (k[1].y - k[0].y) / l : 0;
    std::vector<_FPOINT> all{F(k[0])};
    std::vector<_FPOINT> arc;
    int direction = 0;
    // The arc's middle point lies half the height beyond the side's middle: for a right side from
    // (100,0) to (100,40) it is (120,20).
    const _FPOINT m1((k[1].x + k[2].x + ux * h) / 2, (k[1].y + k[2].y + uy * h) / 2);
    ArcPolyline3P(F(k[1]), m1, F(k[2]), 32, arc, direction);
    all.insert(all.end(), arc.begin(), arc.end());
    const _FPOINT m2((k[3].x + k[0].x - ux * h) / 2, (k[3].y + k[0].y - uy * h) / 2);
    ArcPolyline3P(F(k[3]), m2, F(k[0]), 32, arc, direction);
    all.insert(all.end(), arc.begin(), arc.end());
    std::vector<POINT> kept;
    for (const _FPOINT& p : all) {
      const POINT q{HxRound(p.x), HxRound(p.y)};
      // Points within 2 pixels of the last one kept are dropped, which thins small arcs and
      // removes repeats.
      if (kept.empty() || Dist(kept.back(), q) > 2) kept.push_back(q);
    }
    return kept;
  };
  if (doubled) {
    const int g = static_cast<int>(gap);
    auto along = [&](POINT from, POINT to, int sign) {
      const double l = Dist(from, to);
      return l > 0 ? POINT{from.x + HxRound(sign * g * (to.x - from.x) / l),
                           from.y + HxRound(sign * g * (to.y - from.y) / l)}
                   : from;
    };
    // Each corner moves away from the one across the height, by the gap. A height of 40 with gap 5
    // becomes 50, so the end radius grows from 20 to 25 about the same centre and the gap is even
    // all round.
    const POINT big[4] = {along(c[0], c[3], -1), along(c[1], c[2], -1), along(c[2], c[1], -1),
                          along(c[3], c[0], -1)};
    const std::vector<POINT> outer = outline(big);
    // Passed as not doubled, since the outer line is already built here and a further shift would
    // add a third.
    PolygonFrame(out, outer.data(), static_cast<int>(outer.size()), false, gap);
    // Going on would replace the outer area with the inner one.
    if (m_regionMode) return;
  }
  const std::vector<POINT> shape = outline(c);
  PolygonFrame(out, shape.data(), static_cast<int>(shape.size()), false, gap);
}

void TextFrame::PointedBox(OutlineFigures& out, const POINT c[4], bool doubled, double gap) {
  const double h = Dist(c[0], c[3]);
  const double l = Dist(c[0], c[1]);
  const double ux = l > 0 ? (c[1].x - c[0].x) / l : 1, uy = l > 0 ? (c[1].y - c[0].y) / l : 0;
  const POINT m03 = Mid(c[0], c[3]), m12 = Mid(c[1], c[2]);
  // The tips lie half the height beyond the side middles: a 100 x 40 box at (0,0) gets (-20,20)
  // and (120,20). The points keep the turning direction of the corners, which PolygonFrame needs
  // to shift outwards.
  const POINT pts[6] = {{HxRound(m03.x - ux * h / 2), HxRound(m03.y - uy * h / 2)},
                        c[0],
                        c[1],
                        {HxRound(m12.x + ux * h / 2), HxRound(m12.y + uy * h / 2)},
                        c[2],
                        c[3]};
  PolygonFrame(out, pts, 6, doubled, gap);
}
