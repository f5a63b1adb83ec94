// Pie and bar charts: geometry first (sizes, slices, bars), then the two
// roads, GDI polygons and pies, or GDI+ gradient fills.
#include "draw/HxChart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipPen.h"
#include "util/HxAngleWrap.h"
#include "util/HxRecords.h"

namespace {
using std::numbers::pi;
constexpr double kDeg = pi / 180.0;

// A colour word (COLORREF in the low 24 bits, alpha on top) as ARGB with that alpha.
Gdiplus::ARGB ChartArgb(uint32_t c, int alpha) {
  return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
Gdiplus::ARGB ChartArgb(uint32_t c) { return ChartArgb(c, static_cast<int>(c >> 24)); }
// Each channel of a colour word times f (truncated, capped at 255), the top byte kept.
uint32_t ChartScale(uint32_t c, double f) {
  auto ch = [f](int v) { return static_cast<uint32_t>(std::min(255.0, v * f)); };
  return (c & 0xFF000000u) | ch(GetRValue(c)) | (ch(GetGValue(c)) << 8) | (ch(GetBValue(c)) << 16);
}
// Each channel of an ARGB word times num / den, capped at 255, alpha kept.
Gdiplus::ARGB ChartArgbScale(Gdiplus::ARGB a, int num, int den) {
  auto ch = [&](int shift) { return std::min<uint32_t>(255, ((a >> shift) & 0xFF) * num / den) << shift; };
  return (a & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// The point of an ellipse box at an angle (degrees, clockwise from east on the device).
POINT ChartEllipsePoint(const RECT& box, double deg) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  return POINT{HxRound(cx + rx * std::cos(deg * kDeg)), HxRound(cy + ry * std::sin(deg * kDeg))};
}
// The arc of an ellipse box from one angle over a sweep (degrees), both ends included.
void ChartArc(const RECT& box, double from, double sweep, std::vector<POINT>& out) {
  // Angles that are no numbers (a chart value of NaN or infinity) give no arc.
  if (!std::isfinite(from) || !std::isfinite(sweep)) return;
  const double r = std::max(box.right - box.left, box.bottom - box.top) / 2.0;
  const double steps = std::fabs(sweep) * kDeg * r / 2;
  const int n = steps < 718 ? std::max(2, static_cast<int>(steps) + 2) : 720;
  for (int i = 0; i <= n; ++i) out.push_back(ChartEllipsePoint(box, from + sweep * i / n));
}

Gdiplus::Brush* ChartGradient(const RECT& box, Gdiplus::ARGB c1, Gdiplus::ARGB c2, float angle, int gamma) {
  return HxGdiCreateLinearGradient(box.left, box.top, std::max<LONG>(1, box.right - box.left),
                                   std::max<LONG>(1, box.bottom - box.top), c1, c2, angle, 0, gamma);
}
// The gradient of a face: the colour times dark to the colour times light.
Gdiplus::Brush* ChartShadeBrush(uint32_t colour, const RECT& box, float angle, double light, double dark) {
  const int alpha = static_cast<int>(colour >> 24);
  return ChartGradient(box, ChartArgb(ChartScale(colour, dark), alpha), ChartArgb(ChartScale(colour, light), alpha),
                       angle, 0);
}
// A gradient with three preset colours at 0, 0.5 and 1.
Gdiplus::Brush* ChartBlend(const RECT& box, Gdiplus::ARGB edge, Gdiplus::ARGB middle, float angle, int gamma) {
  Gdiplus::LinearGradientBrush* b = HxGdiCreateLinearGradient(
      box.left, box.top, std::max<LONG>(1, box.right - box.left), std::max<LONG>(1, box.bottom - box.top), edge, edge,
      angle, 0, gamma);
  const Gdiplus::ARGB colours[3] = {edge, middle, edge};
  const float at[3] = {0.0f, 0.5f, 1.0f};
  if (b) HxGdiSetLineBlend(b, colours, at, 3);
  return b;
}
Gdiplus::Brush* ChartBlend3(const RECT& box, const Gdiplus::ARGB colours[3], float angle, int gamma) {
  Gdiplus::LinearGradientBrush* b = HxGdiCreateLinearGradient(
      box.left, box.top, std::max<LONG>(1, box.right - box.left), std::max<LONG>(1, box.bottom - box.top),
      colours[0], colours[2], angle, 0, gamma);
  const float at[3] = {0.0f, 0.5f, 1.0f};
  if (b) HxGdiSetLineBlend(b, colours, at, 3);
  return b;
}

RECT ChartBounds(const std::vector<POINT>& pts) {
  RECT r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const POINT& p : pts)
    r.left = std::min(r.left, p.x), r.top = std::min(r.top, p.y), r.right = std::max(r.right, p.x),
    r.bottom = std::max(r.bottom, p.y);
  return r;
}

// A polygon through GDI with a solid brush and the selected pen.
void ChartGdiPolygon(HDC dc, const std::vector<POINT>& pts, uint32_t colour) {
  HBRUSH b = CreateSolidBrush(colour & 0xFFFFFF);
  HGDIOBJ old = SelectObject(dc, b);
  Polygon(dc, pts.data(), static_cast<int>(pts.size()));
  SelectObject(dc, old);
  DeleteObject(b);
}
void ChartGdipPolygon(HxGdiGraphics* g, const std::vector<POINT>& pts, Gdiplus::Brush* brush, Gdiplus::Pen* pen) {
  if (brush) g->FillPolygonWith(brush, pts.data(), static_cast<int>(pts.size()), Gdiplus::FillModeWinding);
  if (pen) g->DrawPolyline(pen, pts.data(), static_cast<int>(pts.size()));
  if (brush) HxGdiDeleteBrush(brush);
}
}  // namespace

int HxChartPixels(double v, bool round) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1e7, 1e7);
  return static_cast<int>(round ? (v < 0 ? v - 0.5 : v + 0.5) : v);
}

POINT HxChartOrigin(POINT anchor, SIZE size, unsigned flags) {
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
  m_count = std::max(0, n);
  m_colors.resize(m_count, 0);
  m_scaled.resize(m_count, 0.0);
  m_raw.resize(m_count, 0.0);
}

void HxBaseChart::SetValue(int i, double v) {
  if (i < 0 || i >= m_count) return;
  m_raw[i] = v;
  double s;
  switch (m_mode) {
    case 1: s = v == 0 ? 0.0 : 1.0 / v; break;
    case 2: s = v > 0 ? std::sqrt(v) : 0.0; break;  // no root of a negative value: 0
    case 3: s = v > 0 ? std::log(v) : 0.0; break;
    case 4: s = v > 0 ? std::log10(v) : 0.0; break;
    default: s = v + m_offset; break;
  }
  if (m_factor > 0) s *= m_factor;
  m_scaled[i] = std::isfinite(s) ? s : 0.0;
}

void HxBaseChart::SetColor(int i, int colour) {
  if (i >= 0 && i < m_count) m_colors[i] = colour;
  else std::fill(m_colors.begin(), m_colors.end(), colour);
}

double HxBaseChart::SumScaled() const {
  double s = 0;
  for (double v : m_scaled) s += v;
  return s;
}
double HxBaseChart::SumRaw() const {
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

double HxPieChart::GetRadius() const { return (m_fixedRadius || m_factor < 0) ? std::fabs(m_factor) : SumScaled(); }

int HxPieChart::CalcSize(SIZE* size, SIZE* ellipse) const {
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
  if (m_count <= 0 || !(std::fabs(total) > 0) || !std::isfinite(total)) return out;  // no angles to give
  std::vector<double> d(m_count + 1);
  double a = m_start * kDeg;
  for (int i = 0; i < m_count; ++i) {
    const double dx = ew * std::sin(a), dy = eh * std::cos(a);
    d[i] = std::atan2(dx, dy) / kDeg;
    if (d[i] < 0) d[i] += 360;
    if (i > 0 && d[i - 1] > d[i]) d[i] += 360;
    a += m_raw[i] / total * 2 * pi;
  }
  d[m_count] = d[0] + (d[m_count - 1] > d[0] ? 360 : 0);
  for (int i = 0; i < m_count; ++i) {
    Slice s{i, d[i], d[i + 1], 0.0};
    s.key = (d[i] <= 360 && 360 <= d[i + 1]) ? -1.0 : std::sin((d[i] + d[i + 1] - 180) / 360 * pi);
    out.push_back(s);
  }
  std::stable_sort(out.begin(), out.end(), [](const Slice& x, const Slice& y) { return x.key < y.key; });
  return out;
}

int HxPieChart::Draw(PaintCanvas& canvas, POINT anchor, unsigned flags) {
  HDC dc = canvas.Dc();
  HxGdiGraphics* g = canvas.DrawingObject();
  SIZE size, e;
  CalcSize(&size, &e);
  const POINT o = HxChartOrigin(anchor, size, flags);
  const int cx = (o.x + (o.x + size.cx - 1)) / 2;
  const RECT top{static_cast<LONG>(cx - e.cx / 2), o.y, static_cast<LONG>(cx + e.cx / 2), o.y + e.cy - 1};
  const int dz = HxChartPixels(m_depth * std::sin(m_tilt * kDeg));
  const RECT bottom{top.left, top.top + dz, top.right, top.bottom + dz};
  for (const Slice& sl : Slices(e.cx, e.cy)) {
    const int i = sl.item;
    if (!(m_raw[i] > 0)) continue;
    const uint32_t colour = static_cast<uint32_t>(m_colors[i]);
    double a0 = sl.from - 90, s = sl.to - sl.from;
    if (s <= 0) s += 360;
    if (a0 < 0) a0 += 360;
    double a1 = a0 + s;
    a0 -= 1e-5, a1 += 1e-5;
    s = a1 - a0;
    // The slice's outline.
    Gdiplus::Pen* gpen = nullptr;
    HPEN hpen = nullptr;
    if (g) {
      gpen = HasOutline() ? HxGdiCreatePen(ChartArgb(m_pen.lopnColor, 255), std::max<float>(1, m_pen.lopnWidth.x),
                                           static_cast<int>(m_pen.lopnStyle))
                          : HxGdiCreatePen(ChartArgb(ChartScale(colour, dz > 0 ? m_side * 9 / 10 : 1.0), 255), 1, 0);
    } else if (HasOutline()) {
      hpen = CreatePenIndirect(&m_pen);
    }
    if (!g) SelectObject(dc, hpen ? static_cast<HGDIOBJ>(hpen) : GetStockObject(NULL_PEN));
    // The side wall, in pieces that each lie in one half of the ellipse.
    if (dz > 0) {
      const uint32_t wall = ChartScale(colour, m_side);
      std::vector<std::pair<double, double>> pieces;
      if (a0 < 180 && 180 < a0 + s) {
        if (a0 + s > 360) pieces = {{180, 360}, {360, a1}, {a0, 180}};
        else pieces = {{180, a1}, {a0, 180}};
      } else if (a0 < 360 && 360 < a0 + s) {
        if (a0 + s > 540) pieces = {{540, a1}, {a0, 360}, {360, 540}};
        else pieces = {{a0, 360}, {360, a1}};
      } else {
        pieces = {{a0, a1}};
      }
      for (const auto& [p, q] : pieces) {
        std::vector<POINT> pts;
        ChartArc(top, p, q - p, pts);
        std::vector<POINT> low;
        ChartArc(bottom, p, q - p, low);
        pts.insert(pts.end(), low.rbegin(), low.rend());
        if (g) {
          const RECT box{top.left, top.top, top.right, bottom.bottom};
          const Gdiplus::ARGB w = ChartArgb(wall), dark = ChartArgbScale(w, 3, 5);
          ChartGdipPolygon(g, pts, ChartBlend(box, dark, w, 0.0f, 1), gpen);
        } else {
          ChartGdiPolygon(dc, pts, wall);
        }
      }
    }
    // The top face.
    if (g) {
      const Gdiplus::ARGB base = ChartArgb(colour);
      const Gdiplus::ARGB colours[3] = {ChartArgbScale(base, 9, 10), base, ChartArgbScale(base, 11, 10)};
      Gdiplus::Brush* brush = ChartBlend3(top, colours, 90.0f, 0);
      const int w = top.right - top.left, h = top.bottom - top.top;
      if (brush) {
        g->FillPie(brush, top.left, top.top, w, h, static_cast<float>(a0), static_cast<float>(s));
        HxGdiDeleteBrush(brush);
      }
      if (gpen) {
        HxGdiDeletePen(gpen);
        gpen = HxGdiCreatePen(base, 1, 0);
        if (gpen) g->DrawPie(gpen, top.left, top.top, w, h, static_cast<float>(a0), static_cast<float>(s));
      }
    } else {
      HBRUSH brush = CreateSolidBrush(colour & 0xFFFFFF);
      HGDIOBJ old = SelectObject(dc, brush);
      // Clockwise from the slice's first boundary to its second is counter-clockwise from the second to the first.
      const POINT p0 = ChartEllipsePoint(top, a0 + 1e-5), p1 = ChartEllipsePoint(top, a1 - 1e-5);
      Pie(dc, top.left, top.top, top.right, top.bottom + 1, p1.x, p1.y, p0.x, p0.y);
      SelectObject(dc, old);
      DeleteObject(brush);
      SelectObject(dc, GetStockObject(BLACK_PEN));
    }
    if (gpen) HxGdiDeletePen(gpen);
    if (hpen) DeleteObject(hpen);
  }
  return 1;
}

// ---- HxBarChart ------------------------------------------------------------------------------
int HxBarChart::CalcSize(SIZE* size, int* baseline) const {
  const int W = HxChartPixels(m_width), G = HxChartPixels(m_gap), D = HxChartPixels(m_depth);
  const int n = m_count;
  int span = HxChartPixels(static_cast<double>(W) * n + static_cast<double>(G) * std::max(0, n - 1)), thick = W;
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
  HDC dc;
  HxGdiGraphics* g;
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
    const int yf = D > 0 ? y + D : y;
    front = {{x0, yf}, {x0 + v, yf}, {x0 + v, yf + W}, {x0, yf + W}, {x0, yf}};
  }
  const bool shaded = !topFace.empty();
  if (c.g) {
    Gdiplus::Pen* pen =
        HasOutline() ? HxGdiCreatePen(ChartArgb(m_pen.lopnColor, 255), static_cast<float>(m_pen.lopnWidth.x),
                                      static_cast<int>(m_pen.lopnStyle))
                     : HxGdiCreatePen(ChartArgb(shaded ? ChartScale(colour, m_side) : colour), 1, 0);
    if (shaded) {
      const uint32_t shade = ChartScale(colour, m_side);
      std::vector<POINT> both = topFace;
      both.insert(both.end(), side.begin(), side.end());
      Gdiplus::Brush* brush = ChartShadeBrush(shade, ChartBounds(both), 135.0f, 1.3, 0.8);
      if (brush) {
        c.g->FillPolygonWith(brush, topFace.data(), 5, Gdiplus::FillModeWinding);
        c.g->FillPolygonWith(brush, side.data(), 5, Gdiplus::FillModeWinding);
        HxGdiDeleteBrush(brush);
      }
      if (pen) c.g->DrawPolyline(pen, topFace.data(), 5), c.g->DrawPolyline(pen, side.data(), 5);
    }
    ChartGdipPolygon(c.g, front, ChartShadeBrush(colour, ChartBounds(front), 135.0f, 1.2, 0.9), pen);
    if (pen) HxGdiDeletePen(pen);
    return;
  }
  HPEN pen = HasOutline() ? CreatePenIndirect(&m_pen) : nullptr;
  HGDIOBJ old = SelectObject(c.dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
  if (shaded) {
    ChartGdiPolygon(c.dc, topFace, ChartScale(colour, m_side));
    ChartGdiPolygon(c.dc, side, ChartScale(colour, m_side));
  }
  ChartGdiPolygon(c.dc, front, colour);
  SelectObject(c.dc, old);
  if (pen) DeleteObject(pen);
}

void HxBarChart::DrawCylinder(const Ctx& c, const Bar& b) const {
  const int W = c.W, D = c.D, v = b.value;
  RECT topBox, baseBox;
  std::vector<POINT> body;
  if (!m_horizontal) {
    const int half = D / 2, yb = b.y - half, yt = v > 0 ? yb - v : yb;
    baseBox = RECT{b.x, yb - half, b.x + W, yb + half};
    topBox = RECT{b.x, yt - half, b.x + W, yt + half};
    ChartArc(topBox, 0, 180, body);
    ChartArc(baseBox, 180, -180, body);
  } else {
    const int xt = v > 0 ? b.x + v : b.x, xb = v > 0 ? b.x : b.x - v;
    topBox = RECT{xt, b.y, xt + D, b.y + W};
    baseBox = RECT{xb, b.y, xb + D, b.y + W};
    ChartArc(topBox, 90, 180, body);
    ChartArc(baseBox, 270, -180, body);
  }
  const uint32_t colour = static_cast<uint32_t>(m_colors[b.item]);
  const uint32_t shade = ChartScale(colour, m_side);
  if (c.g) {
    Gdiplus::Pen* pen =
        HasOutline() ? HxGdiCreatePen(ChartArgb(m_pen.lopnColor, 255), static_cast<float>(m_pen.lopnWidth.x),
                                      static_cast<int>(m_pen.lopnStyle))
                     : HxGdiCreatePen(ChartArgb(shade), 1, 0);
    const RECT box{baseBox.left, topBox.top, baseBox.right, baseBox.bottom};
    ChartGdipPolygon(c.g, body, ChartBlend(box, ChartArgb(shade), ChartArgb(colour), m_horizontal ? 90.0f : 0.0f, 1),
                     pen);
    Gdiplus::Brush* cap = ChartShadeBrush(colour, topBox, 135.0f, 1.2, 0.9);
    const int w = topBox.right - topBox.left, h = topBox.bottom - topBox.top;
    if (cap) {
      c.g->FillEllipseWith(cap, topBox.left, topBox.top, w, h);
      HxGdiDeleteBrush(cap);
    }
    if (pen) c.g->DrawEllipseWith(pen, topBox.left, topBox.top, w, h), HxGdiDeletePen(pen);
    return;
  }
  HPEN pen = HasOutline() ? CreatePenIndirect(&m_pen) : nullptr;
  HGDIOBJ old = SelectObject(c.dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
  ChartGdiPolygon(c.dc, body, shade);
  HBRUSH capBrush = CreateSolidBrush(colour & 0xFFFFFF);
  HGDIOBJ oldBrush = SelectObject(c.dc, capBrush);
  Ellipse(c.dc, topBox.left, topBox.top, topBox.right, topBox.bottom);
  SelectObject(c.dc, oldBrush);
  DeleteObject(capBrush);
  SelectObject(c.dc, old);
  if (pen) DeleteObject(pen);
}

int HxBarChart::Draw(PaintCanvas& canvas, POINT anchor, unsigned flags) {
  SIZE size;
  int baseline = 0;
  CalcSize(&size, &baseline);
  const POINT o = HxChartOrigin(anchor, size, flags);
  const Ctx c{canvas.Dc(), canvas.DrawingObject(), HxChartPixels(m_width), HxChartPixels(m_depth)};
  for (const Bar& b : Bars(o, size, baseline)) {
    if (m_cylinder) DrawCylinder(c, b);
    else DrawBox(c, b);
  }
  return 0;
}
