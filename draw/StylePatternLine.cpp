/*
 * Draws a line by repeating a vector symbol along its segments. For each segment DrawPatternLine
 * builds a clip from the segment's rectangle plus caps at open ends and joins at corners, works
 * out the copy pitch, then places and paints the copies one after another. The lengths that caps
 * and joins add count towards the stretch to fill. The phase carries the position within the
 * pattern from segment to segment, and through the caller's pointer from call to call.
 * PatternPainter puts the smoothing mode back when it is destroyed.
 */
#include "draw/StylePatternLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "draw/PaintCanvas.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleLineDraw.h"
#include "draw/StyleOutline.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolParts.h"
#include "geom/Angle.h"
#include "geom/LineCross.h"
#include "platform/gdi/GdiTypes.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "util/HxConf.h"

namespace {

constexpr uint32_t kPartWidthScales = 0x20;  // a polyline part whose width follows the across scale
// Copies one segment may hold; a longer run means a pattern far too small to see.
constexpr double kMaxCopiesPerSegment = 100000;

struct Vec {
  double x, y;
};
Vec V(POINT p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
Vec Add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec Mul(Vec a, double k) { return {a.x * k, a.y * k}; }
double Len(Vec a) { return std::hypot(a.x, a.y); }
// The left-hand unit normal on the device (y down).
Vec Normal(Vec from, Vec to) {
  const Vec d = Sub(to, from);
  const double l = Len(d);
  // Coinciding points give a zero normal instead of a division by zero. From (0, 0) to (10, 0) the
  // result is (0, -1), which points up on the screen.
  return l > 0 ? Vec{d.y / l, -d.x / l} : Vec{0, 0};
}
POINT Round(Vec a) { return POINT{HxDevicePixels(a.x), HxDevicePixels(a.y)}; }

// Crossing of the lines a1-a2 and b1-b2 as a parameter along a1-a2; none
// when they are parallel within a sine of 1e-10.
bool LineCross(Vec a1, Vec a2, Vec b1, Vec b2, double* t) {
  double u = 0;
  return LineIntersectionParams(_FPOINT(a1.x, a1.y), _FPOINT(a2.x, a2.y), _FPOINT(b2.x, b2.y), _FPOINT(b1.x, b1.y), *t,
                                u, 1e-10) != 0;
}

// Projects the way from b to point onto the direction a to b and drops the sign. With a = (0, 0),
// b = (10, 0) and point = (13, 4) the extension is 3.
double Extension(Vec a, Vec b, Vec point) {
  const Vec d = Sub(b, a);
  const double l = Len(d);
  if (l <= 0) return 0;
  const Vec e = Sub(point, b);
  return std::fabs(d.x * e.x + d.y * e.y) / l;
}

// A polygon's area, only within `reach` when it is given (the picture a
// line is drawn on: the rows a damaged pattern spans would cost seconds and
// show nothing more).
CanvasArea PolygonArea(const std::vector<Vec>& pts, int mode, const RECT* reach) {
  std::vector<POINT> ip;
  for (const Vec& v : pts) ip.push_back(Round(v));
  CanvasArea area;
  area.AddPolygon(ip.data(), static_cast<int>(ip.size()), mode == WINDING, reach);
  return area;
}

enum class JoinKind { Round, Bevel, Miter };

// The join at vertex b between a->b and b->c; drawnFirst says the drawn
// segment is a->b (an end join), else b->c (a start join).
CanvasArea Join(JoinKind kind, Vec a, Vec b, Vec c, double hw, const POINT rect[5], bool drawnFirst, double* ext,
                const RECT* reach) {
  *ext = 0;
  const Vec n1 = Normal(a, b), n2 = Normal(b, c);
  double tPlus = 0, tMinus = 0;
  const Vec a1p = Add(a, Mul(n1, hw)), b1p = Add(b, Mul(n1, hw));
  const Vec a1m = Sub(a, Mul(n1, hw)), b1m = Sub(b, Mul(n1, hw));
  // Parallel borders have no crossing: a straight continuation gets no join and an extension of 0.
  if (!LineCross(a1p, b1p, Add(b, Mul(n2, hw)), Add(c, Mul(n2, hw)), &tPlus) ||
      !LineCross(a1m, b1m, Sub(b, Mul(n2, hw)), Sub(c, Mul(n2, hw)), &tMinus))
    return {};
  // Sharp turns push the crossings far away, so they are held within four lengths of a-b beyond
  // either end.
  tPlus = std::clamp(tPlus, -4.0, 5.0);
  tMinus = std::clamp(tMinus, -4.0, 5.0);
  const Vec iPlus = Add(a1p, Mul(Sub(b1p, a1p), tPlus));
  const Vec iMinus = Add(a1m, Mul(Sub(b1m, a1m), tMinus));
  // The drawn rectangle's corners at b: rect is P-, P+, Q+, Q-.
  const Vec cornerPlus = drawnFirst ? V(rect[2]) : V(rect[1]);
  const Vec cornerMinus = drawnFirst ? V(rect[3]) : V(rect[0]);
  // The inside of the bend is where the borders cross within a-b. For a = (0, 0), b = (10, 0), c =
  // (10, 10) and hw = 2, tPlus is 1.2 and tMinus 0.8, so the minus side is the inner one.
  const bool innerMinus = tMinus > 0 && tMinus < 1;
  const Vec innerI = innerMinus ? iMinus : iPlus, outerI = innerMinus ? iPlus : iMinus;
  const Vec innerC = innerMinus ? cornerMinus : cornerPlus, outerC = innerMinus ? cornerPlus : cornerMinus;
  std::vector<Vec> pts;
  int mode = ALTERNATE;
  if (kind == JoinKind::Round) {
    // Sixteen points on the way from the outer crossing to the outer corner are moved onto the
    // circle of radius hw about b. In the example above the first becomes about (11.41, -1.41) and
    // the extension 1.41.
    for (int j = 0; j < 16; ++j) {
      const Vec onPath = Add(outerI, Mul(Sub(outerC, outerI), j / 16.0));
      const Vec d = Sub(onPath, b);
      const double l = Len(d);
      pts.push_back(l > 0 ? Add(b, Mul(d, hw / l)) : onPath);
    }
    *ext = Extension(a, b, pts[0]);
    pts.insert(pts.end(), {outerC, innerC, innerI});
  } else if (kind == JoinKind::Bevel) {
    // The other segment's outer corner at b.
    const Vec otherN = drawnFirst ? n2 : n1;
    const Vec otherOuter = innerMinus ? Add(b, Mul(otherN, hw)) : Sub(b, Mul(otherN, hw));
    // The join ends halfway along the bevel edge, which leaves the other half to the neighbouring
    // segment. In the same example, with a->b drawn, mid is about (11, -1) and the extension 1.
    const Vec mid = Mul(Add(outerC, otherOuter), 0.5);
    *ext = Extension(a, b, mid);
    pts = {innerI, mid, outerC, innerC};
  } else {
    const double d = Len(Sub(drawnFirst ? iMinus : iPlus, b));
    // The crossing may lie up to 3 * hw from b before the miter is cut. The right angle above
    // gives a distance of 2.83 and q = 2.12, so the full corner is kept.
    const double q = d > 0 ? 3 * hw / d : 1;
    if (q >= 1) {
      pts = {iPlus, iMinus, cornerMinus, cornerPlus};
      *ext = Extension(a, b, drawnFirst ? iMinus : iPlus);
    } else {
      // Past the limit the crossings are pulled back by q squared: at a distance of 6 * hw, q is
      // 0.5 and k 0.25, which leaves the tip 1.5 * hw from b.
      const double k = q * q;
      auto mix = [&](Vec u, Vec v) { return Add(Mul(u, k), Mul(v, 1 - k)); };
      pts = {mix(iPlus, cornerPlus), mix(iPlus, b), mix(iMinus, b), mix(iMinus, cornerMinus), cornerMinus,
             cornerPlus};
      *ext = Extension(a, b, pts[1]);
    }
  }
  pts.push_back(pts[0]);
  return PolygonArea(pts, mode, reach);
}

CanvasArea JoinAt(int join, Vec a, Vec b, Vec c, double hw, const POINT rect[5], bool drawnFirst, double* ext,
                  const RECT* reach) {
  const JoinKind kind = join == kVpatJoinRound   ? JoinKind::Round
                        : join == kVpatJoinBevel ? JoinKind::Bevel
                                                 : JoinKind::Miter;
  return Join(kind, a, b, c, hw, rect, drawnFirst, ext, reach);
}

// The cap at an end of the drawn segment (atEnd: at Q) and its extension.
CanvasArea Cap(int cap, POINT p, POINT q, double hw, int hr, const POINT rect[5], bool atEnd, bool snapTop,
               double* ext, const RECT* reach) {
  *ext = 0;
  const POINT e = atEnd ? q : p;
  if (cap == kVpatCapRound) {
    *ext = hw;
    const int left = atEnd ? HxDevicePixelsTrunc(e.x - hw) : e.x - hr;
    const int top = atEnd && snapTop ? HxDevicePixelsTrunc(e.y - hw) : e.y - hr;
    CanvasArea area;
    area.AddEllipse(RECT{left, top, e.x + hr + 1, e.y + hr + 1});
    return area;
  }
  if (cap == kVpatCapSquare) {
    *ext = hw;
    // Divides by the segment's length, so p and q must differ; DrawPatternLine skips segments
    // where they do not.
    const Vec dir = Mul(Sub(V(q), V(p)), 1.0 / Len(Sub(V(q), V(p))));
    const Vec out = Mul(dir, atEnd ? hw : -hw);
    // Takes the rectangle's edge at this end; the cap repeats it hw further out.
    const Vec c1 = atEnd ? V(rect[2]) : V(rect[0]), c2 = atEnd ? V(rect[3]) : V(rect[1]);
    return PolygonArea({c1, c2, Add(c2, out), Add(c1, out), c1}, WINDING, reach);
  }
  return {};
}

// How far past the picture the areas of copies reach, in pixels.
constexpr int kReachMargin = 64;

// What one segment's clipped copies are clipped to.
struct SegmentClip {
  POINT rect[5];
  CanvasArea caps;
  CanvasArea joins;
  void AddCap(CanvasArea&& a) { caps.Add(std::move(a)); }
  void AddJoin(CanvasArea&& a) { joins.Add(std::move(a)); }
};

// The drawing side of a copy on the canvas: the caller's pen, brush,
// background mode, smoothing and clip kept and put back.
class PatternPainter {
 public:
  PatternPainter(PaintCanvas& canvas, int dpi)
      : m_canvas(canvas), m_figures(canvas, PaintCanvas::StyleFigures::kPatternCopies), m_dpi(dpi) {
    m_smoothing = canvas.GetSmoothingMode();
    const RECT box = canvas.ClipBounds();
    m_reach = RECT{box.left - kReachMargin, box.top - kReachMargin, box.right + kReachMargin,
                   box.bottom + kReachMargin};
  }
  ~PatternPainter() { m_canvas.SetSmoothingMode(m_smoothing); }
  PatternPainter(const PatternPainter&) = delete;
  PatternPainter& operator=(const PatternPainter&) = delete;

  // Where the areas of copies are built: the picture and a margin round it.
  const RECT& Reach() const { return m_reach; }

  // Each call needs a matching Unclip, or the clip stays on the canvas for the copies that follow.
  void Clip(const SegmentClip& clip) {
    m_canvas.ClipPatternCopy(clip.rect, clip.caps, clip.joins, m_reach);
  }
  void Unclip() { m_canvas.PopClip(); }

  void Line(const _ARCPEN& pen, const std::vector<POINT>& pts, bool circle) {
    int box[4] = {0, 0, 0, 0};
    if (circle) CirclePartBox(pts[0], pts[1], &box[0], &box[1], &box[2], &box[3], nullptr);
    m_canvas.StrokePath(PartLine(pts.data(), static_cast<int>(pts.size()), circle ? box : nullptr),
                        ArcPenStroke(pen, m_dpi, CanvasStroke::kAlways, true));
  }

  void Fill(const _POLBRUSH& brush, const std::vector<POINT>& pts, bool circle) {
    int box[4] = {0, 0, 0, 0};
    std::vector<POINT> ring;
    if (circle) CirclePartBox(pts[0], pts[1], &box[0], &box[1], &box[2], &box[3], &ring);
    const std::vector<POINT>& figure = circle ? ring : pts;
    // The fit holds a plain pointer to the figure's points, so ring has to stay alive until
    // FillPath returns.
    BrushPaintFit fit;
    fit.figure = figure.data();
    fit.count = static_cast<int>(figure.size());
    m_canvas.FillPath(PartRing(pts.data(), static_cast<int>(pts.size()), circle ? box : nullptr),
                      PolBrushPaint(brush, fit));
  }

 private:
  PaintCanvas& m_canvas;
  PaintCanvas::StyleFiguresScope m_figures;
  int m_dpi;
  int m_smoothing = 0;
  RECT m_reach;
};

// The device points of each part of one copy of the pattern centred at c,
// its x axis turned to (ca, sa).
void PlaceCopy(const StyleSymbol& symbol, Vec c, double ca, double sa, double kx, double ky, double cx, double cy,
               std::vector<std::vector<POINT>>& out) {
  out.resize(symbol.parts.size());
  for (size_t k = 0; k < symbol.parts.size(); ++k) {
    const std::vector<_FPOINT>& src = symbol.parts[k].points;
    std::vector<POINT>& pts = out[k];
    pts.clear();
    for (size_t j = 0; j < src.size(); ++j) {
      // Coordinates count from (cx, cy), the middle of the symbol's box, so that point lands on c;
      // y changes sign because the device counts downwards.
      const double u = (src[j].x - cx) * kx, v = -(src[j].y - cy) * ky;
      const POINT d{HxDevicePixels(u * ca - v * sa + c.x), HxDevicePixels(u * sa + v * ca + c.y)};
      // Repeated pixels are dropped except at the ends, so a tiny circle keeps both its centre and
      // its rim point, which Line and Fill read.
      const bool end = j == 0 || j + 1 == src.size();
      if (end || pts.back().x != d.x || pts.back().y != d.y) pts.push_back(d);
    }
  }
}

bool SameFigures(const std::vector<std::vector<POINT>>& a, const std::vector<std::vector<POINT>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const std::vector<POINT>& x, const std::vector<POINT>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const POINT& m, const POINT& n) { return m.x == n.x && m.y == n.y; });
  });
}

}  // namespace

int AlwaysTrue() { return 1; }

// Corners run P-, P+, Q+, Q- and back to P-, the order Join and Cap index by. From (10, 20) to
// (30, 20) with h = 3 they are (10, 23), (10, 16), (30, 16) and (30, 23). Equal points return 0
// and leave out untouched.
int SegmentRect(POINT p, POINT q, double h, POINT out[5]) {
  if (p.x == q.x && p.y == q.y) return 0;
  const Vec n = Normal(V(p), V(q));
  auto corner = [&](POINT base, double side) {
    const double ox = side * h * n.x, oy = side * h * n.y;
    const double x = base.x + ox + (ox > 0 ? 0.5 : ox < 0 ? -0.5 : 0);
    const double y = base.y + oy + (oy > 0 ? 0.5 : oy < 0 ? -0.5 : 0);
    return POINT{HxDevicePixelsTrunc(x), HxDevicePixelsTrunc(y)};
  };
  out[0] = corner(p, -1);
  out[1] = corner(p, 1);
  out[2] = corner(q, 1);
  out[3] = corner(q, -1);
  out[4] = out[0];
  return 1;
}

// The start joins pass false for drawnFirst, as the drawn segment is the one after the vertex, and
// give no reach, so the area is not limited to a picture.
CanvasArea StartJoinRound(POINT prev, POINT start, POINT end, double hw, const POINT rect[5], double* extension) {
  return Join(JoinKind::Round, V(prev), V(start), V(end), hw, rect, false, extension, nullptr);
}
CanvasArea StartJoinBevel(POINT prev, POINT start, POINT end, double hw, const POINT rect[5], double* extension) {
  return Join(JoinKind::Bevel, V(prev), V(start), V(end), hw, rect, false, extension, nullptr);
}
CanvasArea StartJoinMiter(POINT prev, POINT start, POINT end, double hw, const POINT rect[5], double* extension) {
  return Join(JoinKind::Miter, V(prev), V(start), V(end), hw, rect, false, extension, nullptr);
}
// The parameter next comes first here but goes last to Join, which takes its points in path order.
CanvasArea EndJoinRound(POINT next, POINT start, POINT end, double hw, const POINT rect[5], double* extension) {
  return Join(JoinKind::Round, V(start), V(end), V(next), hw, rect, true, extension, nullptr);
}
CanvasArea EndJoinBevel(POINT next, POINT start, POINT end, double hw, const POINT rect[5], double* extension) {
  return Join(JoinKind::Bevel, V(start), V(end), V(next), hw, rect, true, extension, nullptr);
}
CanvasArea EndJoinMiter(POINT next, POINT start, POINT end, double hw, const POINT rect[5], double* extension) {
  return Join(JoinKind::Miter, V(start), V(end), V(next), hw, rect, true, extension, nullptr);
}

void CirclePartBox(POINT c, POINT p, int* x, int* y, int* w, int* h, std::vector<POINT>* list) {
  // Unlike CirclePartBoxI there is no minimum radius and the box is 2 * r wide, without the extra
  // pixel: radius 10 about (50, 50) gives 40, 40, 20, 20.
  const int r = std::min(
      HxDevicePixels(std::trunc(std::hypot(static_cast<double>(p.x) - c.x, static_cast<double>(p.y) - c.y) + 0.5)),
      kMaxSymbolRadius);
  *x = c.x - r, *y = c.y - r, *w = 2 * r, *h = 2 * r;
  if (!list) return;
  list->clear();
  int n = std::min(r, 180);
  if (n <= 15) n = 16;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    list->push_back(POINT{static_cast<int>(c.x + r * std::cos(a)), static_cast<int>(c.y + r * std::sin(a))});
  }
}

int DrawPatternLine(PaintCanvas& canvas, const StyleBlock& block, const POINT* points, int count, double along,
                    double across, int dpi, double* phase, int flags) {
  if (!canvas.HasDevice() || !points || count < 2 || !(along > 0) || !(across > 0)) return 0;
  StyleSymbol symbol;
  if (!ReadStyleSymbol(block, symbol)) return 0;
  const _FRECT& box = symbol.header.Rect;
  // A pattern without width would never advance along the line.
  if (!(box.x2 - box.x1 > 0)) return 0;
  if (dpi < 1) dpi = canvas.Dpi();
  double ownPhase = 0;
  if (!phase) phase = &ownPhase;
  PatternPainter painter(canvas, dpi);
  const double kx = dpi / 25.4 * along, ky = dpi / 25.4 * across;
  const int cap = flags & kVpatCapMask, join = flags & kVpatJoinMask;
  const int fitSegEx = (flags & kVpatFitSegment) ? HxConfGetInt(u"KvtRender", u"FitSegEx", 0) : 0;
  // On a closed line the first and last segments get joins instead of caps, unless FitSegEx is on.
  const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
  const double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
  std::vector<std::vector<POINT>> copy, drawn;  // each part's points

  for (int i = 0; i + 1 < count; ++i) {
    const POINT p = points[i], q = points[i + 1];
    if (p.x == q.x && p.y == q.y) continue;
    const double angle = Atan2Positive(q.x - p.x, q.y - p.y);
    const double len = Len(Sub(V(q), V(p)));
    const double hw = (box.y2 - box.y1) * ky / 2 + 1;
    const int hr = HxDevicePixels(hw) + 1;
    SegmentClip clip;
    if (!SegmentRect(p, q, hw, clip.rect)) continue;
    double extStart = 0, extEnd = 0;
    // Caps and joins for patterns less than 1,000 px wide (a frame upside
    // down gives a negative width: its size counts).
    if (std::abs(hr) < 1000) {
      const bool first = i == 0, last = i + 2 == count;
      // In this mode each segment stands alone: one end cap, no joins, and a start extension of 0.
      if (fitSegEx) {
        clip.AddCap(Cap(cap, p, q, hw, hr, clip.rect, true, true, &extEnd, &painter.Reach()));
      } else {
        if (first && !closed) {
          clip.AddCap(Cap(cap, p, q, hw, hr, clip.rect, false, false, &extStart, &painter.Reach()));
        } else {
          // The last point of a closed line repeats the first, so the neighbour before the start
          // is points[count - 2]; for the same reason the one after the end is points[1].
          const POINT prev = first ? points[count - 2] : points[i - 1];
          clip.AddJoin(JoinAt(join, V(prev), V(p), V(q), hw, clip.rect, false, &extStart, &painter.Reach()));
        }
        if (last && !closed) {
          clip.AddCap(Cap(cap, p, q, hw, hr, clip.rect, true, count == 2, &extEnd, &painter.Reach()));
        } else {
          const POINT next = last ? points[1] : points[i + 2];
          clip.AddJoin(JoinAt(join, V(p), V(q), V(next), hw, clip.rect, true, &extEnd, &painter.Reach()));
        }
      }
    }
    const double unit = (box.x2 - box.x1) * kx;
    const double ratio = (len + extStart + extEnd) / unit;
    double kxFit = kx;
    // The plain fit leaves segments of up to 0.75 copies at their natural size; FitSegEx fits at
    // any length.
    const bool fitted = fitSegEx || ((flags & kVpatFitSegment) && ratio > 0.75);
    if (fitted) {
      // A ratio of 3.4 becomes 3 copies stretched by 3.4 / 3, about 1.13; a ratio of 0.8 becomes 1
      // copy shrunk to 0.8. The n pitches then add up to the segment with its extensions.
      const int n = ratio <= 1 ? 1 : HxDevicePixels(std::trunc(ratio + 0.5));
      kxFit = kx * ratio / n;
    }
    const double pitch = (box.x2 - box.x1) * kxFit;
    // Segments passed over here leave the phase where it was.
    if (!(pitch > 0) || (len + extStart + extEnd) / pitch > kMaxCopiesPerSegment) continue;
    *phase = std::fmod(*phase, 1.0);
    const double ca = std::cos(angle), sa = std::sin(angle);
    // Copies closer than a pixel mostly land on the pixels of the one
    // before: such a copy is drawn once, not once for each of its thousands.
    const bool bSubPixel = pitch < 1;
    bool bDrawnBefore = false, bClippedBefore = false;
    // Starts before the segment by the phase and the start extension: phase 0.25, pitch 20 and no
    // extension begin at -5, then 15, 35 and on.
    for (double s = -*phase * pitch - extStart; s < len + extEnd; s += pitch) {
      const double t = (s + pitch / 2) / len;
      const Vec c = Add(V(p), Mul(Sub(V(q), V(p)), t));
      // Copies wholly between the ends are drawn without the clip; those that touch or pass an end
      // need it.
      const bool clipped = s <= 0 || s >= len - pitch;
      PlaceCopy(symbol, c, ca, sa, kxFit, ky, cx, cy, copy);
      // The clip state has to match too, since the same figures can show differently with and
      // without the clip.
      if (bSubPixel && bDrawnBefore && clipped == bClippedBefore && SameFigures(copy, drawn)) continue;
      if (bSubPixel) {
        // The swap saves this copy's points in drawn and leaves the old buffers in copy to be
        // refilled, so figures below has to read drawn.
        drawn.swap(copy);
        bDrawnBefore = true, bClippedBefore = clipped;
      }
      const std::vector<std::vector<POINT>>& figures = bSubPixel ? drawn : copy;
      if (clipped) painter.Clip(clip);
      for (size_t k = 0; k < symbol.parts.size(); ++k) {
        const StyleSymbolPart& part = symbol.parts[k];
        if (part.points.empty()) continue;
        const std::vector<POINT>& pts = figures[k];
        const bool circle = part.IsCircle();
        if (part.Drawing() == kVPatLine) {
          _ARCPEN pen;
          // Parts without the flag keep their own width; flagged ones have width and dashes
          // multiplied by across.
          PenFromPartStyle(&part.head.Style.Pen, (part.kind & kPartWidthScales) ? across : 1.0, &pen);
          painter.Line(pen, pts, circle);
        } else if (part.Drawing() == kVPatPolygon) {
          _POLBRUSH brush;
          VPatBrushToPolBrush(part.head.Style.Brush, brush);
          painter.Fill(brush, pts, circle);
        }
      }
      if (clipped) painter.Unclip();
    }
    // Fitted segments take a whole number of copies, so the phase stays. Otherwise phase 0.25 and
    // ratio 3.4 give 0.65, the place in the pattern where the next segment goes on.
    if (!fitted) *phase = std::fmod(*phase + ratio, 1.0);
  }
  return 1;
}
