#include "platform/gdiplus/GdipPolylineStroke.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/gdiplus/GdipPath.h"

namespace Gdiplus {

namespace {

std::atomic<bool> g_bBroken{false};

// cairo's 32-bit fixed-point sums and differences, which wrap far off.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t Neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
GdipCairoPoint Plus(GdipCairoPoint p, GdipCairoPoint d) { return GdipCairoPoint{Add(p.x, d.x), Add(p.y, d.y)}; }
GdipCairoPoint Slope(GdipCairoPoint a, GdipCairoPoint b) { return GdipCairoPoint{Sub(b.x, a.x), Sub(b.y, a.y)}; }
bool Same(GdipCairoPoint a, GdipCairoPoint b) { return a.x == b.x && a.y == b.y; }

int64_t Mul(int32_t a, int32_t b) { return int64_t(a) * int64_t(b); }

// _cairo_slope_compare
int SlopeCompare(GdipCairoPoint a, GdipCairoPoint b) {
  const int64_t adyBdx = Mul(a.y, b.x), bdyAdx = Mul(b.y, a.x);
  if (adyBdx != bdyAdx) return adyBdx < bdyAdx ? -1 : 1;
  const bool aZero = a.x == 0 && a.y == 0, bZero = b.x == 0 && b.y == 0;
  if (aZero && bZero) return 0;
  if (aZero) return 1;
  if (bZero) return -1;
  if ((a.x ^ b.x) < 0 || (a.y ^ b.y) < 0) return (a.x > 0 || (a.x == 0 && a.y > 0)) ? -1 : 1;
  return 0;
}

bool BoxHolds(const GdipCairoBox& b, GdipCairoPoint p) {
  return b.p1.x <= p.x && p.x <= b.p2.x && b.p1.y <= p.y && p.y <= b.p2.y;
}


}  // namespace

GdipPolylineStroker::GdipPolylineStroker() = default;

GdipPolylineStroker::~GdipPolylineStroker() {
  if (m_bPen) _cairo_pen_fini(&m_pen);
}

bool GdipPolylineStroker::Strokes(const GdipCairoStrokeStyle& style) {
  return style.lineJoin == CAIRO_LINE_JOIN_ROUND && style.lineCap == CAIRO_LINE_CAP_ROUND && style.numDashes == 0 &&
         _cairo_pen_init && _cairo_pen_fini && _cairo_polygon_add_line;
}

void GdipPolylineStroker::BreakForTest(bool bBroken) { g_bBroken.store(bBroken); }

bool GdipPolylineStroker::Take(const GdipFixedFigures& figures) { return m_kept.Take(figures, false); }

// _cairo_path_fixed_approximate_stroke_extents of round joins and ends in
// device space.
GdipCairoRect GdipPolylineStroker::ApproximateExtents(double lineWidth) const {
  if (!m_kept.HasExtents()) return GdipCairoRect{0, 0, 0, 0};
  const int32_t d = GdipCairoFixed(0.5 * lineWidth);
  GdipCairoBox b = m_kept.Extents();
  b.p1.x = Sub(b.p1.x, d), b.p1.y = Sub(b.p1.y, d), b.p2.x = Add(b.p2.x, d), b.p2.y = Add(b.p2.y, d);
  const int x = GdipCairoFixedFloor(b.p1.x), y = GdipCairoFixedFloor(b.p1.y);
  return GdipCairoRect{x, y, GdipCairoFixedCeil(b.p2.x) - x, GdipCairoFixedCeil(b.p2.y) - y};
}

bool GdipPolylineStroker::SetPen(double radius, double tolerance) {
  if (m_bPen && m_pen.radius == radius && m_pen.tolerance == tolerance) return true;
  if (m_bPen) _cairo_pen_fini(&m_pen);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  m_bPen = _cairo_pen_init(&m_pen, radius, tolerance, &identity) == CAIRO_STATUS_SUCCESS;
  return m_bPen;
}

// compute_face under the identity.
GdipPolylineStroker::Face GdipPolylineStroker::ComputeFace(GdipCairoPoint point, GdipCairoPoint slope) const {
  double dx = GdipCairoFixedToDouble(slope.x), dy = GdipCairoFixedToDouble(slope.y);
  if (dx == 0.0) {
    dy = dy > 0.0 ? 1.0 : -1.0;
  } else if (dy == 0.0) {
    dx = dx > 0.0 ? 1.0 : -1.0;
  } else {
    const double mag = std::hypot(dx, dy);
    dx = dx / mag;
    dy = dy / mag;
  }
  const double faceDx = -dy * m_halfWidth, faceDy = dx * m_halfWidth;
  const GdipCairoPoint ccw{GdipCairoFixed(faceDx), GdipCairoFixed(faceDy)};
  return Face{Plus(point, ccw), point, Plus(point, GdipCairoPoint{Neg(ccw.x), Neg(ccw.y)}), slope};
}

template <class T>
void GdipPolylineStroker::Run<T>::Room(size_t more) {
  if (size + more <= capacity) return;
  const size_t grown = std::max(capacity * 2, size + more + 256);
  std::unique_ptr<T[]> bigger(new T[grown]);
  std::copy(data.get(), data.get() + size, bigger.get());
  data = std::move(bigger);
  capacity = grown;
}

template <class T>
void GdipPolylineStroker::Run<T>::Trim(size_t keep) {
  if (capacity <= keep) return;
  data.reset();
  size = capacity = 0;
}

// The edges, points and figures kept between strokes: what a picture's
// outlines need, not what the longest polyline a thread ever stroked did.
constexpr size_t kKeptEdges = size_t(1) << 15;

void GdipPolylineStroker::Trim() {
  m_edges.Trim(kKeptEdges);
  m_cwEdges.Trim(kKeptEdges);
  m_kept.Trim();
}

// Room on both sides for the edges of as many points.
void GdipPolylineStroker::Room(size_t points) {
  m_edges.Room(points + m_cwEdges.size);
  m_cwEdges.Room(points);
}

// _cairo_polygon_add_edge of the contour's last point and p, the edge's ends
// in the order of y.
void GdipPolylineStroker::Contour::Add(GdipCairoPoint p) {
  if (!bAny) {
    first = last = p;
    bAny = true;
    return;
  }
  const GdipCairoPoint a = last;
  last = p;
  if (a.y == p.y) return;
  edges->data[edges->size++] = a.y < p.y ? GdipCairoEdge{a, p, a.y, p.y, dir} : GdipCairoEdge{p, a, p.y, a.y, -dir};
}

namespace {

// _cairo_pen_find_active_cw_vertices and _cairo_pen_find_active_ccw_vertices:
// the first vertex not before the way in, then the first beyond the way out
// where the way out is not within the first; before(i), within(i) and
// beyond(j) compare vertex i's (or j's) slopes as each of them does.
template <class Before, class Within, class Beyond>
void ActiveVertices(int n, Before before, Within within, Beyond beyond, int& start, int& stop) {
  int lo = 0, hi = n, i = (lo + hi) >> 1;
  do {
    if (before(i)) lo = i;
    else hi = i;
    i = (lo + hi) >> 1;
  } while (hi - lo > 1);
  if (before(i))
    if (++i == n) i = 0;
  start = i;
  if (within(i)) {
    lo = i, hi = i + n, i = (lo + hi) >> 1;
    do {
      if (beyond(i >= n ? i - n : i)) hi = i;
      else lo = i;
      i = (lo + hi) >> 1;
    } while (hi - lo > 1);
    if (i >= n) i -= n;
  }
  stop = i;
}

}  // namespace

// add_fan: the pen's vertices between the two directions around mid.
void GdipPolylineStroker::AddFan(GdipCairoPoint in, GdipCairoPoint out, GdipCairoPoint mid, bool bClockwise,
                                 Contour& c) {
  if (m_bHasBounds && !BoxHolds(m_bounds, mid)) return;
  const int n = m_pen.numVertices;
  const GdipCairoPenVertex* v = m_pen.vertices;
  // Broken on purpose: the fan's last point left out.
  const bool bBroken = g_bBroken.load(std::memory_order_relaxed);
  int start, stop;
  if (bClockwise) {
    ActiveVertices(
        n, [&](int i) { return SlopeCompare(v[i].slopeCw, in) < 0; },
        [&](int i) { return SlopeCompare(out, v[i].slopeCcw) >= 0; },
        [&](int j) { return SlopeCompare(v[j].slopeCw, out) > 0; }, start, stop);
    while (start != stop) {
      const GdipCairoPoint p = Plus(mid, v[start].point);
      if (++start == n) start = 0;
      if (!bBroken || start != stop) c.Add(p);
    }
  } else {
    ActiveVertices(
        n, [&](int i) { return SlopeCompare(in, v[i].slopeCcw) < 0; },
        [&](int i) { return SlopeCompare(v[i].slopeCw, out) <= 0; },
        [&](int j) { return SlopeCompare(out, v[j].slopeCcw) > 0; }, start, stop);
    while (start != stop) {
      const GdipCairoPoint p = Plus(mid, v[start].point);
      if (start-- == 0) start += n;
      if (!bBroken || start != stop) c.Add(p);
    }
  }
}

// add_cap of a round end, and add_leading_cap: the end turned round.
void GdipPolylineStroker::TrailingCap(const Face& f, Contour& c) {
  AddFan(f.devVector, GdipCairoPoint{Neg(f.devVector.x), Neg(f.devVector.y)}, f.point, false, c);
  c.Add(f.cw);
}

void GdipPolylineStroker::LeadingCap(const Face& f, Contour& c) {
  AddFan(GdipCairoPoint{Neg(f.devVector.x), Neg(f.devVector.y)}, f.devVector, f.point, false, c);
  c.Add(f.ccw);
}

void GdipPolylineStroker::MoveTo(GdipCairoPoint p) {
  AddCaps();
  m_bFirstFace = m_bCurrentFace = m_bInitialSubPath = false;
  m_firstPoint = p;
  m_current.point = p;
}

void GdipPolylineStroker::LineTo(GdipCairoPoint p) {
  // A join's fan and its point, the inner join's two, the line's end.
  Room(size_t(m_pen.numVertices) + 5);
  m_bInitialSubPath = true;
  const GdipCairoPoint p1 = m_current.point;
  if (Same(p1, p)) return;
  const GdipCairoPoint slope = Slope(p1, p);
  const Face start = ComputeFace(p1, slope);
  if (m_bCurrentFace) {
    const int turn = SlopeCompare(m_current.devVector, start.devVector);
    if (turn) {
      const bool bClockwise = turn < 0;
      // outer_join and inner_join
      if (!Same(m_current.cw, start.cw) || !Same(m_current.ccw, start.ccw)) {
        Contour& outer = bClockwise ? m_cw : m_ccw;
        AddFan(m_current.devVector, start.devVector, m_current.point, bClockwise, outer);
        outer.Add(bClockwise ? start.cw : start.ccw);
      }
      Contour& inner = bClockwise ? m_ccw : m_cw;
      inner.Add(m_current.point);
      inner.Add(bClockwise ? start.ccw : start.cw);
    }
  } else {
    if (!m_bFirstFace) {
      m_first = start;
      m_bFirstFace = true;
    }
    m_bCurrentFace = true;
    m_cw.Add(start.cw);
    m_ccw.Add(start.ccw);
  }
  m_current = start;
  m_current.point = p;
  m_current.ccw = Plus(m_current.ccw, slope);
  m_current.cw = Plus(m_current.cw, slope);
  m_cw.Add(m_current.cw);
  m_ccw.Add(m_current.ccw);
}

// add_caps: the ends of the figure, its contours into the polygon: the
// counter-clockwise side with the last end, the first end, the clockwise
// side.
void GdipPolylineStroker::AddCaps() {
  // Two ends of a fan and a point each, the first end's start, the dot's close.
  Room(2 * size_t(m_pen.numVertices) + 6);
  if (m_bInitialSubPath && !m_bFirstFace && !m_bCurrentFace) {
    // A figure of one point: a dot.
    const Face face = ComputeFace(m_firstPoint, GdipCairoPoint{256, 0});
    LeadingCap(face, m_ccw);
    TrailingCap(face, m_ccw);
    m_ccw.Add(m_ccw.first);
    m_ccw.Restart();
    return;
  }
  if (m_bCurrentFace) TrailingCap(m_current, m_ccw);
  m_ccw.Restart();
  if (m_bFirstFace) {
    m_ccw.Add(m_first.cw);
    LeadingCap(m_first, m_ccw);
    m_ccw.Restart();
  }
  std::copy(m_cwEdges.data.get(), m_cwEdges.data.get() + m_cwEdges.size, m_edges.data.get() + m_edges.size);
  m_edges.size += m_cwEdges.size;
  m_cwEdges.size = 0;
  m_cw.Restart();
}

cairo_status_t GdipPolylineStroker::Stroke(double lineWidth, double tolerance, GdipCairoPolygon* polygon) {
  m_edges.size = m_cwEdges.size = 0;
  m_extents = GdipCairoBox{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  m_halfWidth = lineWidth / 2.;
  if (!SetPen(m_halfWidth, tolerance)) return CAIRO_STATUS_NO_MEMORY;
  if (m_pen.numVertices <= 1) return CAIRO_STATUS_SUCCESS;
  m_bHasBounds = polygon->numLimits != 0;
  if (m_bHasBounds) {
    m_bounds = polygon->limits[0];
    for (int i = 1; i < polygon->numLimits; ++i) {
      const GdipCairoBox& b = polygon->limits[i];
      m_bounds.p1.x = std::min(m_bounds.p1.x, b.p1.x), m_bounds.p1.y = std::min(m_bounds.p1.y, b.p1.y);
      m_bounds.p2.x = std::max(m_bounds.p2.x, b.p2.x), m_bounds.p2.y = std::max(m_bounds.p2.y, b.p2.y);
    }
    // The reach of round joins and ends from the path.
    const int32_t d = GdipCairoFixed(0.5 * lineWidth);
    m_bounds.p1.x = Sub(m_bounds.p1.x, d), m_bounds.p2.x = Add(m_bounds.p2.x, d);
    m_bounds.p1.y = Sub(m_bounds.p1.y, d), m_bounds.p2.y = Add(m_bounds.p2.y, d);
  }
  m_bCurrentFace = m_bFirstFace = m_bInitialSubPath = false;
  m_cw = Contour{{}, {}, false, 1, &m_cwEdges};
  m_ccw = Contour{{}, {}, false, -1, &m_edges};
  const uint8_t* ops = m_kept.Ops();
  const GdipCairoPoint* points = m_kept.Points();
  for (size_t i = 0; i < m_kept.Count(); ++i) {
    if (ops[i] == GdipFixedFigures::kMove) MoveTo(points[i]);
    else LineTo(points[i]);
  }
  AddCaps();
  if (m_bHasBounds) {
    // cairo's polygon clips each edge to its limits as it is added.
    for (size_t i = 0; i < m_edges.size; ++i) {
      const GdipCairoEdge& e = m_edges.data[i];
      const GdipCairoLine line{e.p1, e.p2};
      _cairo_polygon_add_line(polygon, &line, e.top, e.bottom, e.dir);
    }
    m_edges.size = 0;
    return polygon->status;
  }
  for (size_t i = 0; i < m_edges.size; ++i) {
    const GdipCairoEdge& e = m_edges.data[i];
    m_extents.p1.y = std::min(m_extents.p1.y, e.top), m_extents.p2.y = std::max(m_extents.p2.y, e.bottom);
    m_extents.p1.x = std::min({m_extents.p1.x, e.p1.x, e.p2.x});
    m_extents.p2.x = std::max({m_extents.p2.x, e.p1.x, e.p2.x});
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace Gdiplus
