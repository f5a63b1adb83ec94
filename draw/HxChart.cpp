// Pie and bar charts: geometry first (sizes, slices, bars), then their faces
// handed to the canvas (GDI polygons and pies in one colour, or gradient
// fills on the drawing object).
#include "draw/HxChart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/PaintCanvas.h"
#include "util/HxAngleWrap.h"
#include "util/HxRecords.h"

namespace {

// The pen GDI outlines a chart's faces in while it lives, on an aliased
// canvas only (the drawing object outlines each face itself); at the end the
// black pen (blackAfter) or the pen before.
class ChartGdiOutline {
 public:
  // Holds the canvas by reference, so the canvas must outlive the guard. Declare it before the
  // first face of a slice or bar: the pen stays begun until the enclosing block ends.
  ChartGdiOutline(PaintCanvas& canvas, const LOGPEN* pen, bool blackAfter) : m_canvas(canvas), m_blackAfter(blackAfter) {
    m_canvas.BeginChartPen(pen);
  }
  ~ChartGdiOutline() { m_canvas.EndChartPen(m_blackAfter); }
  // A copy would end the same chart pen twice.
  ChartGdiOutline(const ChartGdiOutline&) = delete;
  ChartGdiOutline& operator=(const ChartGdiOutline&) = delete;

 private:
  PaintCanvas& m_canvas;
  bool m_blackAfter;
};
using std::numbers::pi;
constexpr double kDeg = pi / 180.0;

// A colour word (COLORREF in the low 24 bits, alpha on top) as ARGB with that alpha.
uint32_t ChartArgb(uint32_t c, int alpha) {
  // Red and blue change places, since a COLORREF keeps red in the low byte and ARGB keeps it at
  // bits 16 to 23: 0x000000FF with alpha 255 becomes 0xFFFF0000.
  return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
uint32_t ChartArgb(uint32_t c) { return ChartArgb(c, static_cast<int>(c >> 24)); }
// Each channel of a colour word times f (truncated, capped at 255), the top byte kept.
uint32_t ChartScale(uint32_t c, double f) {
  // The result is still a colour word in COLORREF order, so it needs ChartArgb before it serves as
  // ARGB. With f = 1.3 a channel of 200 gives 260 and is held at 255.
  auto ch = [f](int v) { return static_cast<uint32_t>(std::min(255.0, v * f)); };
  return (c & 0xFF000000u) | ch(GetRValue(c)) | (ch(GetGValue(c)) << 8) | (ch(GetBValue(c)) << 16);
}
// Each channel of an ARGB word times num / den, capped at 255, alpha kept.
uint32_t ChartArgbScale(uint32_t a, int num, int den) {
  // Multiplied before divided, as 3 / 5 alone would be 0 in integers: 200 * 3 / 5 = 120.
  auto ch = [&](int shift) { return std::min<uint32_t>(255, ((a >> shift) & 0xFF) * num / den) << shift; };
  return (a & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// The point of an ellipse box at an angle (degrees, clockwise from east on the device).
POINT ChartEllipsePoint(const RECT& box, double deg) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  // Device y grows downwards, which makes rising angles run clockwise: in the box 0, 0, 100, 50
  // the angle 90 gives (50, 50), the lowest point.
  return POINT{HxRound(cx + rx * std::cos(deg * kDeg)), HxRound(cy + ry * std::sin(deg * kDeg))};
}
// The arc of an ellipse box from one angle over a sweep (degrees), both ends included.
void ChartArc(const RECT& box, double from, double sweep, std::vector<POINT>& out) {
  // Angles that are no numbers (a chart value of NaN or infinity) give no arc.
  if (!std::isfinite(from) || !std::isfinite(sweep)) return;
  // About one point for every two pixels of arc: radius 100 over 90 degrees gives 78.5 steps, so n
  // = 80 and 81 points. The limit is tested on the double, before the cast, so a huge radius
  // cannot overflow the int.
  const double r = std::max(box.right - box.left, box.bottom - box.top) / 2.0;
  const double steps = std::fabs(sweep) * kDeg * r / 2;
  const int n = steps < 718 ? std::max(2, static_cast<int>(steps) + 2) : 720;
  // Points are appended and out is not cleared, which lets a caller join two arcs into one
  // outline. A negative sweep walks the arc backwards.
  for (int i = 0; i <= n; ++i) out.push_back(ChartEllipsePoint(box, from + sweep * i / n));
}

// A fill going from the colour times dark to the colour times light over
// box at angle on the drawing object, the colour itself on GDI.
PaintCanvas::ChartFill ShadeFill(uint32_t colour, const RECT& box, float angle, double light, double dark) {
  const int alpha = static_cast<int>(colour >> 24);
  PaintCanvas::ChartFill f;
  f.solid = colour;
  f.box = box;
  // A channel of 200 with dark 0.9 and light 1.2 runs from 180 to 240, and the colour's own alpha
  // holds at both ends.
  f.from = ChartArgb(ChartScale(colour, dark), alpha);
  f.to = ChartArgb(ChartScale(colour, light), alpha);
  f.angle = angle;
  return f;
}
// A fill through three colours at 0, 0.5 and 1 over box on the drawing object, solid on GDI.
PaintCanvas::ChartFill BlendFill(uint32_t solid, const RECT& box, uint32_t from, uint32_t middle,
                                 uint32_t to, float angle, int gamma) {
  PaintCanvas::ChartFill f;
  // solid is a colour word in COLORREF order, while the three gradient colours are already ARGB.
  f.solid = solid;
  f.box = box;
  f.from = from, f.middle = middle, f.to = to;
  f.hasMiddle = true;
  f.angle = angle;
  f.gamma = gamma;
  return f;
}
PaintCanvas::ChartFace PolygonFace(const std::vector<POINT>& pts) {
  PaintCanvas::ChartFace f;
  // The face only borrows the vector's storage: pts must outlive it and must not grow or shrink
  // while the face is in use.
  f.points = pts.data();
  f.count = static_cast<int>(pts.size());
  return f;
}

RECT ChartBounds(const std::vector<POINT>& pts) {
  // Needs at least one point, as the box starts from the first.
  RECT r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const POINT& p : pts)
    r.left = std::min(r.left, p.x), r.top = std::min(r.top, p.y), r.right = std::max(r.right, p.x),
    r.bottom = std::max(r.bottom, p.y);
  return r;
}

}  // namespace

int HxChartPixels(double v, bool round) {
  // NaN and infinity become 0, and the clamp keeps the cast within int and leaves room to add a
  // few results. Rounding takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1e7, 1e7);
  return static_cast<int>(round ? (v < 0 ? v - 0.5 : v + 0.5) : v);
}

POINT HxChartOrigin(POINT anchor, SIZE size, unsigned flags) {
  // Without flags the anchor is the top left corner. Bits 1 and 2 centre or right-align, 4 and 8
  // do the same vertically, and the centring bit wins if both are set. Anchor (100, 100), size 50
  // by 20 and flags 9 give (75, 80).
  POINT o = anchor;
  if (flags & 1) o.x -= size.cx / 2;
  else if (flags & 2) o.x -= size.cx;
  if (flags & 4) o.y -= size.cy / 2;
  else if (flags & 8) o.y -= size.cy;
  return o;
}

// ---- HxBaseChart -----------------------------------------------------------------------------
HxBaseChart::HxBaseChart() { m_pen.lopnStyle = 5; }

int HxBaseChart::Measure(SIZE*) { return 0; }
int HxBaseChart::Draw(PaintCanvas&, POINT, unsigned) { return 0; }

void HxBaseChart::SetCount(int n) {
  // The three arrays keep the length m_count, on which the index checks in SetValue and SetColor
  // rely. Values already set survive a resize, and new items start at 0.
  m_count = std::max(0, n);
  m_colors.resize(m_count, 0);
  m_scaled.resize(m_count, 0.0);
  m_raw.resize(m_count, 0.0);
}

void HxBaseChart::SetValue(int i, double v) {
  if (i < 0 || i >= m_count) return;
  // The raw value is kept beside the scaled one: pie angles come from the raw values, bar lengths
  // and a pie's free radius from the scaled ones.
  m_raw[i] = v;
  double s;
  switch (m_mode) {
    case 1: s = v == 0 ? 0.0 : 1.0 / v; break;
    case 2: s = v > 0 ? std::sqrt(v) : 0.0; break;  // no root of a negative value: 0
    case 3: s = v > 0 ? std::log(v) : 0.0; break;
    case 4: s = v > 0 ? std::log10(v) : 0.0; break;
    default: s = v + m_offset; break;
  }
  // In mode 4 a value of 1000 with factor 20 gives 3 * 20 = 60. A factor of 0 or less leaves the
  // scaled value as it is.
  if (m_factor > 0) s *= m_factor;
  // A product that overflows, or a NaN value, is stored as 0, so one bad item cannot spoil the
  // sums of scaled values.
  m_scaled[i] = std::isfinite(s) ? s : 0.0;
}

void HxBaseChart::SetColor(int i, int colour) {
  // An index outside the range, such as -1, gives every item the colour.
  if (i >= 0 && i < m_count) m_colors[i] = colour;
  else std::fill(m_colors.begin(), m_colors.end(), colour);
}

double HxBaseChart::SumScaled() const {
  double s = 0;
  for (double v : m_scaled) s += v;
  return s;
}
double HxBaseChart::SumRaw() const {
  // One NaN or infinite item makes this sum non-finite, and Slices then returns nothing.
  double s = 0;
  for (double v : m_raw) s += v;
  return s;
}

// ---- HxPieChart ------------------------------------------------------------------------------
void HxPieChart::SetShape(double depth, double tilt, double side) {
  m_depth = static_cast<float>(depth);
  m_tilt = static_cast<float>(WrapSymmetric(tilt, 90));
  m_side = static_cast<float>(side);
}

// A negative factor is itself the radius: -40 gives 40. Otherwise the pie grows with the sum of
// its scaled values.
double HxPieChart::GetRadius() const { return (m_fixedRadius || m_factor < 0) ? std::fabs(m_factor) : SumScaled(); }

int HxPieChart::CalcSize(SIZE* size, SIZE* ellipse) const {
  // Radius 50, tilt 60 degrees, depth 20 and pen width 1 give an ellipse of 100 by 50. The wall
  // adds 17.3 to the height and the pen one pixel on each side, so the size is 102 by 69.
  const double r = GetRadius(), t = m_tilt * kDeg;
  SIZE e{HxChartPixels(2 * r, false), HxChartPixels(m_tilt == 0 ? 2 * r : 2 * r * std::cos(t), false)};
  const double wall = m_tilt == 0 ? 0.0 : m_depth * std::sin(t);
  const int pen = 2 * m_pen.lopnWidth.x;
  if (size) *size = SIZE{e.cx + pen, HxChartPixels(e.cy + wall, false) + pen};
  if (ellipse) *ellipse = e;
  return 1;
}

std::vector<HxPieChart::Slice> HxPieChart::Slices(int ew, int eh) const {
  std::vector<Slice> out;
  const double total = SumRaw();
  // The negated comparison also catches a NaN total. Values that cancel out to 0 give no slices
  // either, which avoids the division below.
  if (m_count <= 0 || !(std::fabs(total) > 0) || !std::isfinite(total)) return out;  // no angles to give
  std::vector<double> d(m_count + 1);
  double a = m_start * kDeg;
  for (int i = 0; i < m_count; ++i) {
    // The share's angle on a circle becomes the angle seen on the flattened ellipse, clockwise
    // from the top: 45 degrees on a 100 by 50 ellipse becomes about 63.4.
    const double dx = ew * std::sin(a), dy = eh * std::cos(a);
    d[i] = std::atan2(dx, dy) / kDeg;
    if (d[i] < 0) d[i] += 360;
    // Boundaries must not fall, or a sweep would turn negative. On a circle, three equal values
    // from 200 degrees give 200, 320, then 80 raised to 440, and the end is 560.
    if (i > 0 && d[i - 1] > d[i]) d[i] += 360;
    a += m_raw[i] / total * 2 * pi;
  }
  // With a single item the end equals the start, and Draw takes that sweep of 0 as a whole turn.
  d[m_count] = d[0] + (d[m_count - 1] > d[0] ? 360 : 0);
  for (int i = 0; i < m_count; ++i) {
    Slice s{i, d[i], d[i + 1], 0.0};
    // The key is the sine of the slice's middle angle less 90 degrees, so it rises from back to
    // front: 0 to 90 gives -0.71 and 90 to 180 gives 0.71. A slice that touches or crosses the top
    // gets -1 and is painted first.
    s.key = (d[i] <= 360 && 360 <= d[i + 1]) ? -1.0 : std::sin((d[i] + d[i + 1] - 180) / 360 * pi);
    out.push_back(s);
  }
  // Nearer slices are painted over farther ones; the stable sort leaves slices of equal key in
  // item order.
  std::stable_sort(out.begin(), out.end(), [](const Slice& x, const Slice& y) { return x.key < y.key; });
  return out;
}

int HxPieChart::Draw(PaintCanvas& canvas, POINT anchor, unsigned flags) {
  SIZE size, e;
  CalcSize(&size, &e);
  const POINT o = HxChartOrigin(anchor, size, flags);
  const int cx = (o.x + (o.x + size.cx - 1)) / 2;
  const RECT top{static_cast<LONG>(cx - e.cx / 2), o.y, static_cast<LONG>(cx + e.cx / 2), o.y + e.cy - 1};
  // The tilt turns depth into visible wall height; at tilt 0 this is 0 and no wall is drawn.
  const int dz = HxChartPixels(m_depth * std::sin(m_tilt * kDeg));
  const RECT bottom{top.left, top.top + dz, top.right, top.bottom + dz};
  for (const Slice& sl : Slices(e.cx, e.cy)) {
    const int i = sl.item;
    // Zero, negative and NaN items are not painted, though negative ones have still counted in the
    // total that set the angles.
    if (!(m_raw[i] > 0)) continue;
    const uint32_t colour = static_cast<uint32_t>(m_colors[i]);
    // Slices counts from the top and the canvas angles from the east, hence the 90: a slice from 0
    // to 90 becomes 270 to 360.
    double a0 = sl.from - 90, s = sl.to - sl.from;
    if (s <= 0) s += 360;
    if (a0 < 0) a0 += 360;
    double a1 = a0 + s;
    // Each slice reaches a hair past both its boundaries; the radial points further down take the
    // same 1e-5 off again.
    a0 -= 1e-5, a1 += 1e-5;
    s = a1 - a0;
    // The slice's outline: the record's pen on GDI; on the drawing object that
    // pen or, without one, a darker edge of the slice's colour.
    const PaintCanvas::ChartPen pen =
        HasOutline() ? PaintCanvas::ChartPen{ChartArgb(m_pen.lopnColor, 255), std::max<float>(1, m_pen.lopnWidth.x),
                                             static_cast<int>(m_pen.lopnStyle)}
                     : PaintCanvas::ChartPen{ChartArgb(ChartScale(colour, dz > 0 ? m_side * 9 / 10 : 1.0), 255), 1, 0};
    const ChartGdiOutline outline(canvas, HasOutline() ? &m_pen : nullptr, true);
    // The side wall, in pieces that each lie in one half of the ellipse.
    if (dz > 0) {
      const uint32_t wall = ChartScale(colour, m_side);
      std::vector<std::pair<double, double>> pieces;
      // Angles from 180 to 360 are the back of the pie, so those pieces come first and the front
      // wall covers them. A slice from 90 to 390 is drawn as 180 to 360, 360 to 390, then 90 to
      // 180.
      if (a0 < 180 && 180 < a0 + s) {
        if (a0 + s > 360) pieces = {{180, 360}, {360, a1}, {a0, 180}};
        else pieces = {{180, a1}, {a0, 180}};
      } else if (a0 < 360 && 360 < a0 + s) {
        if (a0 + s > 540) pieces = {{540, a1}, {a0, 360}, {360, 540}};
        else pieces = {{a0, 360}, {360, a1}};
      } else {
        pieces = {{a0, a1}};
      }
      // One box over the whole wall for every piece, so the shading runs on across the pieces
      // instead of starting anew in each.
      const RECT box{top.left, top.top, top.right, bottom.bottom};
      const uint32_t w = ChartArgb(wall), dark = ChartArgbScale(w, 3, 5);
      const PaintCanvas::ChartFill fill = BlendFill(wall, box, dark, w, dark, 0.0f, 1);
      for (const auto& [p, q] : pieces) {
        std::vector<POINT> pts;
        ChartArc(top, p, q - p, pts);
        std::vector<POINT> low;
        ChartArc(bottom, p, q - p, low);
        // The lower arc is added backwards, so the outline runs along the top and returns along
        // the bottom without crossing itself.
        pts.insert(pts.end(), low.rbegin(), low.rend());
        const PaintCanvas::ChartFace face = PolygonFace(pts);
        canvas.DrawChartFace(face, &fill, &pen);
      }
    }
    // The top face.
    PaintCanvas::ChartFace face;
    face.kind = PaintCanvas::ChartFace::kSlice;
    face.box = top;
    face.start = static_cast<float>(a0), face.sweep = static_cast<float>(s);
    // Clockwise from the slice's first boundary to its second is counter-clockwise from the second to the first.
    face.radialFrom = ChartEllipsePoint(top, a0 + 1e-5), face.radialTo = ChartEllipsePoint(top, a1 - 1e-5);
    const uint32_t base = ChartArgb(colour);
    const PaintCanvas::ChartFill fill =
        BlendFill(colour, top, ChartArgbScale(base, 9, 10), base, ChartArgbScale(base, 11, 10), 90.0f, 0);
    const PaintCanvas::ChartPen edge{base, 1, 0};
    canvas.DrawChartFace(face, &fill, &edge);
  }
  return 1;
}

// ---- HxBarChart ------------------------------------------------------------------------------
int HxBarChart::CalcSize(SIZE* size, int* baseline) const {
  const int W = HxChartPixels(m_width), G = HxChartPixels(m_gap), D = HxChartPixels(m_depth);
  const int n = m_count;
  // Worked out in double so that many wide bars meet the clamp rather than overflow an int. Three
  // bars of width 20 with gap 5 give 70, or 80 with a box depth of 10.
  int span = HxChartPixels(static_cast<double>(W) * n + static_cast<double>(G) * std::max(0, n - 1)), thick = W;
  // A cylinder's depth lies along its length, so only boxes need it added across.
  if (!m_cylinder) span += D, thick += D;
  int lo = 0, hi = 0;
  double sumPos = 0;
  for (int i = 0; i < n; ++i) {
    const int v = HxChartPixels(m_scaled[i]);
    lo = std::min(lo, v), hi = std::max(hi, v);
    if (v > 0) sumPos += v;
  }
  if (!m_includeNegative) lo = 0;
  if (baseline) *baseline = std::abs(lo);
  SIZE s;
  if (!m_stacked) {
    // Values 30, -10 and 50 with depth 10 and negatives included give a length of 70 and a
    // baseline 10 from the low end.
    const int len = HxChartPixels(static_cast<double>(hi) - lo + D);
    s = m_horizontal ? SIZE{len, span} : SIZE{span, len};
  } else {
    const int len = HxChartPixels(sumPos + D);
    s = m_horizontal ? SIZE{len, thick} : SIZE{thick, len};
  }
  if (size) *size = s;
  return 1;
}

std::vector<HxBarChart::Bar> HxBarChart::Bars(POINT o, SIZE size, int baseline) const {
  std::vector<Bar> out;
  const int W = HxChartPixels(m_width), G = HxChartPixels(m_gap);
  if (!m_stacked) {
    for (int i = 0; i < m_count; ++i) {
      const int v = HxChartPixels(m_scaled[i]);
      if (m_horizontal) out.push_back(Bar{i, o.x + baseline, o.y + i * (W + G), v});
      else out.push_back(Bar{i, o.x + i * (W + G), o.y + size.cy - baseline, v});
    }
    return out;
  }
  // Segments start at the left or at the bottom and each begins where the last one's value ended;
  // items that are not positive take no place in the stack.
  int pos = m_horizontal ? o.x : o.y + size.cy;
  for (int i = 0; i < m_count; ++i) {
    if (!(m_scaled[i] > 0)) continue;
    const int v = HxChartPixels(m_scaled[i]);
    if (m_horizontal) {
      out.push_back(Bar{i, pos, o.y, v});
      pos = HxChartPixels(pos + m_scaled[i], false);
    } else {
      out.push_back(Bar{i, o.x, pos, v});
      pos = HxChartPixels(pos - m_scaled[i], false);
    }
  }
  return out;
}

struct HxBarChart::Ctx {
  PaintCanvas& canvas;
  // Bar width and depth in whole pixels, worked out once in Draw for all its bars.
  int W, D;
};

void HxBarChart::DrawBox(const Ctx& c, const Bar& b) const {
  const int W = c.W, D = c.D, v = b.value;
  const uint32_t colour = static_cast<uint32_t>(m_colors[b.item]);
  std::vector<POINT> front, topFace, side;
  if (!m_horizontal) {
    const int x = b.x, y0 = b.y;
    front = {{x, y0}, {x, y0 - v}, {x + W, y0 - v}, {x + W, y0}, {x, y0}};
    if (D > 0) {
      // The top face belongs to the bar's upper edge, which for a negative bar is the baseline
      // itself.
      const int t = v > 0 ? y0 - v : y0;
      topFace = {{x, t}, {x + D, t - D}, {x + W + D, t - D}, {x + W, t}, {x, t}};
      side = {{x + W, y0}, {x + W, y0 - v}, {x + W + D, y0 - v - D}, {x + W + D, y0 - D}, {x + W, y0}};
    }
  } else {
    const int x0 = b.x, y = b.y;
    if (D > 0) {
      topFace = {{x0, y + D}, {x0 + D, y}, {x0 + v + D, y}, {x0 + v, y + D}, {x0, y + D}};
      const int m = v > 0 ? x0 + v : x0;
      side = {{m, y + D}, {m + D, y}, {m + D, y + W}, {m, y + D + W}, {m, y + D}};
    }
    // The depth is drawn upwards from the front, so the front moves down by D to leave room within
    // the bar's strip.
    const int yf = D > 0 ? y + D : y;
    front = {{x0, yf}, {x0 + v, yf}, {x0 + v, yf + W}, {x0, yf + W}, {x0, yf}};
  }
  const bool shaded = !topFace.empty();
  PaintCanvas& canvas = c.canvas;
  const PaintCanvas::ChartPen pen =
      HasOutline() ? PaintCanvas::ChartPen{ChartArgb(m_pen.lopnColor, 255), static_cast<float>(m_pen.lopnWidth.x),
                                           static_cast<int>(m_pen.lopnStyle)}
                   : PaintCanvas::ChartPen{ChartArgb(shaded ? ChartScale(colour, m_side) : colour), 1, 0};
  const ChartGdiOutline outline(canvas, HasOutline() ? &m_pen : nullptr, false);
  if (shaded) {
    std::vector<POINT> both = topFace;
    both.insert(both.end(), side.begin(), side.end());
    // Both faces share one box, so the gradient passes from one to the other without a jump.
    const PaintCanvas::ChartFill fill = ShadeFill(ChartScale(colour, m_side), ChartBounds(both), 135.0f, 1.3, 0.8);
    const PaintCanvas::ChartFace topPart = PolygonFace(topFace), sidePart = PolygonFace(side);
    // Both filled before either is outlined.
    canvas.DrawChartFace(topPart, &fill, nullptr);
    canvas.DrawChartFace(sidePart, &fill, nullptr);
    canvas.DrawChartFace(topPart, nullptr, &pen);
    canvas.DrawChartFace(sidePart, nullptr, &pen);
  }
  const PaintCanvas::ChartFace frontPart = PolygonFace(front);
  const PaintCanvas::ChartFill frontFill = ShadeFill(colour, ChartBounds(front), 135.0f, 1.2, 0.9);
  // Drawn last, so the front's outline lies over the edges it shares with the other two faces.
  canvas.DrawChartFace(frontPart, &frontFill, &pen);
}

void HxBarChart::DrawCylinder(const Ctx& c, const Bar& b) const {
  const int W = c.W, D = c.D, v = b.value;
  RECT topBox, baseBox;
  std::vector<POINT> body;
  if (!m_horizontal) {
    // The caps reach half the depth either side of these centres: with b.y 60, v 30 and D 10 the
    // base spans 50 to 60 and the top 20 to 30.
    const int half = D / 2, yb = b.y - half, yt = v > 0 ? yb - v : yb;
    baseBox = RECT{b.x, yb - half, b.x + W, yb + half};
    topBox = RECT{b.x, yt - half, b.x + W, yt + half};
    // The outline follows the top ellipse's lower half from right to left, then the base's lower
    // half back to the right, hence the negative sweep.
    ChartArc(topBox, 0, 180, body);
    ChartArc(baseBox, 180, -180, body);
  } else {
    const int xt = v > 0 ? b.x + v : b.x, xb = v > 0 ? b.x : b.x - v;
    topBox = RECT{xt, b.y, xt + D, b.y + W};
    baseBox = RECT{xb, b.y, xb + D, b.y + W};
    // Lying down, both arcs are the left halves of their ellipses, and the cap closes the right
    // end.
    ChartArc(topBox, 90, 180, body);
    ChartArc(baseBox, 270, -180, body);
  }
  const uint32_t colour = static_cast<uint32_t>(m_colors[b.item]);
  const uint32_t shade = ChartScale(colour, m_side);
  PaintCanvas& canvas = c.canvas;
  const PaintCanvas::ChartPen pen =
      HasOutline() ? PaintCanvas::ChartPen{ChartArgb(m_pen.lopnColor, 255), static_cast<float>(m_pen.lopnWidth.x),
                                           static_cast<int>(m_pen.lopnStyle)}
                   : PaintCanvas::ChartPen{ChartArgb(shade), 1, 0};
  const ChartGdiOutline outline(canvas, HasOutline() ? &m_pen : nullptr, false);
  const RECT box{baseBox.left, topBox.top, baseBox.right, baseBox.bottom};
  const PaintCanvas::ChartFace bodyPart = PolygonFace(body);
  const PaintCanvas::ChartFill bodyFill =
      BlendFill(shade, box, ChartArgb(shade), ChartArgb(colour), ChartArgb(shade), m_horizontal ? 90.0f : 0.0f, 1);
  canvas.DrawChartFace(bodyPart, &bodyFill, &pen);
  PaintCanvas::ChartFace cap;
  cap.kind = PaintCanvas::ChartFace::kEllipse;
  cap.box = topBox;
  const PaintCanvas::ChartFill capFill = ShadeFill(colour, topBox, 135.0f, 1.2, 0.9);
  // The cap comes after the body, so its whole ellipse shows on top.
  canvas.DrawChartFace(cap, &capFill, &pen);
}

int HxBarChart::Draw(PaintCanvas& canvas, POINT anchor, unsigned flags) {
  SIZE size;
  int baseline = 0;
  // The size fixes the origin and the baseline fixes where bars begin, so both must be known
  // before Bars is called.
  CalcSize(&size, &baseline);
  const POINT o = HxChartOrigin(anchor, size, flags);
  const Ctx c{canvas, HxChartPixels(m_width), HxChartPixels(m_depth)};
  for (const Bar& b : Bars(o, size, baseline)) {
    if (m_cylinder) DrawCylinder(c, b);
    else DrawBox(c, b);
  }
  return 0;
}
