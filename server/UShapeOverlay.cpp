/*
 * Collects shapes in map coordinates and draws them over a picture in the order they were added,
 * so later ones cover earlier ones. The Add methods only store; Draw turns positions into pixels
 * through a UShapeTransform and picks the figure by the shape's type. Lines, rectangles, circles
 * and texts are drawn in white and then blue to stand out on any map, while symbols are mostly
 * red. Rectangles, circles and symbols also report their pixel positions to the log, when one is
 * given.
 */
#include "server/UShapeOverlay.h"

#include <cmath>
#include <cstdlib>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "platform/gdi/GdiTypes.h"
#include "util/HxFormat.h"

namespace {

// A COLORREF holds red in its lowest byte, so blue is 0xFF0000 and red 0x0000FF.
constexpr COLORREF kWhite = 0xFFFFFF, kBlue = 0xFF0000, kRed = 0x0000FF;

// The marker: '.' light grey, 'k' black, 'y' yellow, 'r' dark red.
constexpr const char* kMarker[16] = {
    ".....kkkkkkkkk..", ".....kkyyyyyyk..", ".....kkyyyyyyk..", ".....kkyyyyyyk..",
    ".....kkyyyyyyk..", ".....kkyyyyyyk..", ".....kkyyyyyyk..", ".....kkkkkkkkk..",
    ".....k..........", ".....k..........", ".....k..........", ".....k..........",
    ".....k..........", "..kkkkkkk.......", "..krrkrrk.......", "..kkkkkkk.......",
};

COLORREF MarkerColour(char c) {
  switch (c) {
    case 'k': return RGB(0, 0, 0);
    case 'y': return RGB(255, 255, 0);
    case 'r': return RGB(128, 0, 0);
    default: return RGB(192, 192, 192);
  }
}

// A solid pen of a width in pixels, no fill.
PlainStyle Pen(COLORREF colour, int width) {
  PlainStyle style;
  style.penWidth = width, style.pen = colour;
  return style;
}

// Draws twice: the white 5-pixel pen, then the blue 3-pixel one.
template <class Shape>
void WhiteThenBlue(Shape shape) {
  // White must come first: the narrower blue line then leaves a white edge of one pixel on each
  // side.
  shape(Pen(kWhite, 5));
  shape(Pen(kBlue, 3));
}

void DrawSymbol(PaintCanvas& canvas, POINT p, int kind, double size, const UShapeLog& log) {
  // Held within the device range, so that the outlines' s + 3 and the
  // corners around p stay within an int whatever size the page gives.
  const int s = HxDevicePixels(size * 96 / 25.4);
  // Filled red in a white outline; the hollow kinds outlined in red alone.
  const bool hollow = kind >= 9 && kind <= 12;
  PlainStyle style = Pen(hollow ? kRed : kWhite, 1);
  style.filled = !hollow, style.fill = kRed;
  auto diamond = [&](int t) {
    const int h = t / 2;
    const POINT pts[4] = {{p.x, p.y - h}, {p.x + h, p.y}, {p.x, p.y + h}, {p.x - h, p.y}};
    PlainPolygon(canvas, style, pts, 4);
  };
  // The base lies a quarter of the size below the point and the tip half of it above: for t = 8, 2
  // pixels below and 4 above, with a base 8 wide.
  auto triangle = [&](int t) {
    const int h = t / 2, q = t / 4;
    const POINT pts[3] = {{p.x - h, p.y + q}, {p.x, p.y - h}, {p.x + h, p.y + q}};
    PlainPolygon(canvas, style, pts, 3);
  };
  auto disc = [&](int t) {
    const int h = t / 2;
    // The extra pixel on the right and bottom makes the box 2h + 1 wide, so that the point is its
    // middle pixel.
    const RECT box{p.x - h, p.y - h, p.x + h + 1, p.y + h + 1};
    PlainEllipses(canvas, style, &box, 1);
  };
  switch (kind) {
    // Adding s to the left edge keeps the full side when s is odd: for s = 5 the square runs from
    // p.x - 2 to p.x + 3.
    case 5: canvas.PatternFillRect(RECT{p.x - s / 2, p.y - s / 2, p.x - s / 2 + s, p.y - s / 2 + s}, kRed); break;
    case 6: case 10: disc(s + 1); break;
    case 7: case 11: diamond(s + 2); break;
    case 8: case 12: triangle(s + 3); break;
    case 9: PlainRect(canvas, style, RECT{p.x - s / 2, p.y - s / 2, p.x + s / 2, p.y + s / 2}); break;
    // Column 5, row 14 of the marker falls on the point: the middle of its foot.
    case 13: DrawUShapeMarker(canvas, p.x - 5, p.y - 14); break;
    default: break;
  }
  // Reached for every kind, including those for which the switch draws nothing.
  if (log) log(HxFormat(u"SYM %d %d %d", static_cast<int>(p.x), static_cast<int>(p.y), kind));
}

}  // namespace

// The vertical scale is negative because map y grows upwards and pixel y downwards. A zero span
// gives scale 0 instead of a division by zero.
UShapeTransform::UShapeTransform(double cx, double cy, double dx, double dy, int width, int h)
    : sx(dx != 0 ? width / dx : 0), sy(dy != 0 ? -h / dy : 0), left(cx - dx / 2), bottom(cy - dy / 2), height(h) {}

POINT UShapeTransform::MapToPixel(const _FPOINT& p) const {
  // For a view centred on (100, 50), 200 x 100 in size, on 400 x 200 pixels, the scales are 2 and
  // -2, and the point (50, 25) lands on pixel (100, 150).
  const double x = (p.x - left) * sx, y = (p.y - bottom) * sy + height;
  auto clampTrunc = [](double v) {
    if (!std::isfinite(v)) return 0;
    // Clamped before the cast, since converting a double outside the int range is undefined. The
    // limit of 1e9 also leaves room for sums: a circle's centre + radius + 1 reaches at most
    // 2,000,000,001, still an int.
    return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9)));
  };
  return POINT{clampTrunc(x), clampTrunc(y)};
}

int UShapeTransform::MapLengthToPixels(double length) const {
  const double v = sx * length;
  if (!std::isfinite(v)) return 0;
  // Lengths use the horizontal scale alone, so a circle stays round even where the two scales
  // differ; the sign is dropped.
  return std::abs(HxRound(std::clamp(v, -1e9, 1e9)));
}

void UShapeOverlay::AddLines(int type) {
  UShape s;
  s.type = type;
  m_shapes.push_back(std::move(s));
}

bool UShapeOverlay::AddPos(double x, double y) {
  // A position joins the shape added last, so AddLines comes before its AddPos calls; with no
  // shape yet the position is refused.
  if (m_shapes.empty()) return false;
  m_shapes.back().vertices.push_back(_FPOINT(x, y, 0));
  return true;
}

void UShapeOverlay::AddCircle(double cx, double cy, double r) {
  UShape s;
  s.type = 3;
  // The radius travels in the point's z, where Draw reads it back.
  s.point = _FPOINT(cx, cy, r);
  m_shapes.push_back(std::move(s));
}

void UShapeOverlay::AddSym(double x, double y, int kind, double size) {
  UShape s;
  // Kind 5 is stored as type 15; Draw's default case takes the 10 off again.
  s.type = kind + 10;
  s.point = _FPOINT(x, y, 0);
  s.size = size;
  m_shapes.push_back(std::move(s));
}

void UShapeOverlay::AddText(double x, double y, const std::u16string& text, double size) {
  UShape s;
  s.type = 9;
  s.point = _FPOINT(x, y, 0);
  s.text = text;
  s.size = size;
  m_shapes.push_back(std::move(s));
}

void UShapeOverlay::AddRect(double x0, double y0, double x1, double y1) {
  UShape s;
  s.type = 2;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  m_shapes.push_back(std::move(s));
}

void UShapeOverlay::Draw(PaintCanvas& on, const UShapeTransform& t, const UShapeLog& log) const {
  if (!on.HasDevice()) return;
  PaintCanvas& canvas = on.Aliased();
  for (const UShape& s : m_shapes) {
    switch (s.type) {
      case 1: case 4: {
        // A line needs two positions; with fewer, nothing is drawn.
        if (s.vertices.size() < 2) break;
        std::vector<POINT> pts;
        for (const _FPOINT& v : s.vertices) pts.push_back(t.MapToPixel(v));
        WhiteThenBlue([&](const PlainStyle& pen) {
          PlainPolyline(canvas, pen, pts.data(), static_cast<int>(pts.size()));
        });
        break;
      }
      case 2: {
        const POINT a = t.MapToPixel(_FPOINT(s.x0, s.y0)), b = t.MapToPixel(_FPOINT(s.x1, s.y1));
        WhiteThenBlue([&](const PlainStyle& pen) { PlainRect(canvas, pen, RECT{a.x, a.y, b.x, b.y}); });
        if (log) log(HxFormat(u"RECT %d %d %d %d", int(a.x), int(a.y), int(b.x), int(b.y)));
        break;
      }
      case 3: {
        const POINT c = t.MapToPixel(s.point);
        const int r = t.MapLengthToPixels(s.point.z);
        const RECT box{c.x - r, c.y - r, c.x + r + 1, c.y + r + 1};
        WhiteThenBlue([&](const PlainStyle& pen) { PlainEllipses(canvas, pen, &box, 1); });
        if (log) log(HxFormat(u"CIRCLE %d %d %d", int(c.x), int(c.y), r));
        break;
      }
      case 9: {
        const POINT p = t.MapToPixel(s.point);
        LOGFONTW lf = PaintCanvas::GuiFont();
        const double px = std::fabs(s.size) * 96 / 25.4;
        // The size is in millimetres at 96 dpi: 10 gives 37.8, cut to a height of -37. Negative is
        // the GDI form for character height without internal leading. The cap of 10000 keeps the
        // cast in range, and a size that is not finite gives 0.
        lf.lfHeight = std::isfinite(px) ? -static_cast<int>(std::trunc(std::min(px, 10000.0))) : 0;
        lf.lfWidth = 0;
        constexpr CanvasTextAnchor kBottomLeft{CanvasTextAnchor::kLeft, CanvasTextAnchor::kBottom};
        canvas.DrawAlignedTextRun(FaceOf(lf), kWhite, kBottomLeft, p.x, p.y, s.text);
        // One pixel right and down of the white text, which stays visible as a light edge at the
        // upper left.
        canvas.DrawAlignedTextRun(FaceOf(lf), kBlue, kBottomLeft, p.x + 1, p.y + 1, s.text);
        break;
      }
      default: DrawSymbol(canvas, t.MapToPixel(s.point), s.type - 10, s.size, log); break;
    }
  }
}

void DrawUShapeMarker(PaintCanvas& canvas, int x, int y) {
  // Each row's runs of one colour as one rectangle.
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16;) {
      const char c = kMarker[row][col];
      int end = col + 1;
      while (end < 16 && kMarker[row][end] == c) ++end;
      // The row ".....k.........." takes three rectangles, 5, 1 and 10 pixels wide. The dots are
      // painted light grey too, so the marker covers its whole 16 x 16 square.
      canvas.PatternFillRect(RECT{x + col, y + row, x + end, y + row + 1}, MarkerColour(c));
      col = end;
    }
}
