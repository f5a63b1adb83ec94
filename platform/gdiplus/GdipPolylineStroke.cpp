#include "platform/gdiplus/GdipPolylineStroke.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// compute_face under the identity.
inline GdipPolylineStroker::Face GdipPolylineStroker::ComputeFace(GdipCairoPoint point, GdipCairoPoint slope) const {
  double dx = GdipCairoFixedToDouble(slope.x), dy = GdipCairoFixedToDouble(slope.y);
  if (dx == 0.0) {
    dy = dy > 0.0 ? 1.0 : -1.0;
  } else if (dy == 0.0) {
    dx = dx > 0.0 ? 1.0 : -1.0;
  } else {
    const double mag = std::hypot(dx, dy);
#if defined(__SSE2__)
    const __m128d unit = _mm_div_pd(_mm_set_pd(dy, dx), _mm_set1_pd(mag));
    dx = _mm_cvtsd_f64(unit);
    dy = _mm_cvtsd_f64(_mm_unpackhi_pd(unit, unit));
#else
    dx = dx / mag;
    dy = dy / mag;
#endif
  }
#if defined(__SSE2__)
  // Both halves at once, as the scalar steps round them: (-dy, dx) times the
  // half width, to fixed point through cairo's magic number.
  __m128d face = _mm_mul_pd(_mm_set_pd(dx, dy), _mm_set1_pd(m_halfWidth));
  face = _mm_xor_pd(face, _mm_set_pd(0.0, -0.0));
  const __m128i bits = _mm_castpd_si128(_mm_add_pd(face, _mm_set1_pd(26388279066624.0)));
  GdipCairoPoint ccw;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&ccw), _mm_shuffle_epi32(bits, _MM_SHUFFLE(3, 1, 2, 0)));
#else
  const double faceDx = -dy * m_halfWidth, faceDy = dx * m_halfWidth;
  const GdipCairoPoint ccw{GdipCairoFixed(faceDx), GdipCairoFixed(faceDy)};
#endif
  return Face{Plus(point, ccw), point, Plus(point, GdipCairoPoint{Neg(ccw.x), Neg(ccw.y)}), slope, CellOf(slope)};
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

void GdipPolylineStroker::Room(size_t ccwMore, size_t cwMore) {
  m_edges.size = size_t(m_ccw.end - m_edges.data.get());
  m_cwEdges.size = size_t(m_cw.end - m_cwEdges.data.get());
  m_edges.Room(ccwMore);
  m_cwEdges.Room(cwMore);
  m_ccw.end = m_edges.data.get() + m_edges.size, m_ccwLimit = m_edges.data.get() + m_edges.capacity;
  m_cw.end = m_cwEdges.data.get() + m_cwEdges.size, m_cwLimit = m_cwEdges.data.get() + m_cwEdges.capacity;
}

// _cairo_polygon_add_edge of the contour's last point and p, the edge's ends
// in the order of y.
inline void GdipPolylineStroker::Contour::Add(GdipCairoPoint p) {
  if (!bAny) {
    first = last = p;
    bAny = true;
    return;
  }
  const GdipCairoPoint a = last;
  last = p;
  if (a.y == p.y) return;
  const bool bDown = a.y < p.y;
  *end++ = GdipCairoEdge{bDown ? a : p, bDown ? p : a, bDown ? a.y : p.y, bDown ? p.y : a.y, bDown ? dir : -dir};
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

// The pen's vertices of the fan from the way in to the way out: from start
// to before stop, clockwise or the other way round. (The ways' coordinates
// apart: the stroke's loop keeps them so.)
void FindFan(const GdipCairoPen& pen, int32_t inX, int32_t inY, int32_t outX, int32_t outY, bool bClockwise,
             int& start, int& stop) {
  const GdipCairoPenVertex* v = pen.vertices;
  const GdipCairoPoint in{inX, inY}, out{outX, outY};
  if (bClockwise)
    ActiveVertices(
        pen.numVertices, [&](int i) { return SlopeCompare(v[i].slopeCw, in) < 0; },
        [&](int i) { return SlopeCompare(out, v[i].slopeCcw) >= 0; },
        [&](int j) { return SlopeCompare(v[j].slopeCw, out) > 0; }, start, stop);
  else
    ActiveVertices(
        pen.numVertices, [&](int i) { return SlopeCompare(in, v[i].slopeCcw) < 0; },
        [&](int i) { return SlopeCompare(v[i].slopeCw, out) <= 0; },
        [&](int j) { return SlopeCompare(out, v[j].slopeCcw) > 0; }, start, stop);
}

constexpr uint8_t kNoCell = 255;

bool Upper(int64_t x, int64_t y) { return y > 0 || (y == 0 && x > 0); }

}  // namespace

// A pen's fans looked up rather than searched. Every comparison of the
// searches above sets a direction against one of the pen's slopes, and its
// outcome changes only where the direction passes that slope or its
// opposite. Those directions cut the circle into cells (each of them, and
// the arcs between them) in which every direction compares alike; so the
// searches run once on a direction of each cell give the fan of every pair
// of directions of those cells, either way round. Each pair's is searched
// when it is first asked for.
struct GdipPolylineStroker::FanTable {
  // The slopes and their opposites in the upper half plane (y > 0, or y = 0
  // and x > 0), in the order of their angles; the lower half's cells are
  // those of the opposite directions, after the upper half's.
  static constexpr int kMaxHalf = 15;
  int half = 0, cells = 0;
  int64_t sx[kMaxHalf], sy[kMaxHalf];
  static constexpr int kMaxCells = 2 * (2 * kMaxHalf + 1);
  // A direction of each cell.
  GdipCairoPoint some[kMaxCells];
  // [clockwise][in's cell][out's cell]: the fan's start | its stop << 8, or
  // kUnsearched.
  static constexpr uint16_t kUnsearched = 0xFFFF;
  uint16_t fans[2 * kMaxCells * kMaxCells];

  // In the upper half 2k + 1 is the direction of slope k, 2k the arc before
  // it, 2 half the arc after the last.
  uint8_t Cell(GdipCairoPoint d) const {
    int64_t x = d.x, y = d.y;
    if (x == 0 && y == 0) return kNoCell;
    int cell = 0;
    if (!Upper(x, y)) x = -x, y = -y, cell = 2 * half + 1;
    for (int k = 0; k < half; ++k) {
      const int64_t cross = sx[k] * y - sy[k] * x;
      cell += (cross > 0) * 2 + (cross == 0);
    }
    return uint8_t(cell);
  }
  uint16_t Fan(const GdipCairoPen& pen, bool bClockwise, uint8_t in, uint8_t out) {
    uint16_t& fan = fans[(size_t(bClockwise) * size_t(cells) + in) * size_t(cells) + out];
    if (fan == kUnsearched) {
      int start, stop;
      FindFan(pen, some[in].x, some[in].y, some[out].x, some[out].y, bClockwise, start, stop);
      fan = uint16_t(start | stop << 8);
    }
    return fan;
  }

  // None for a pen whose slopes are too many or too long for a small table.
  static std::unique_ptr<FanTable> Make(const GdipCairoPen& pen);
};

std::unique_ptr<GdipPolylineStroker::FanTable> GdipPolylineStroker::FanTable::Make(const GdipCairoPen& pen) {
  const int n = pen.numVertices;
  if (n < 2 || n > 255) return nullptr;
  constexpr int32_t kLong = 1 << 24;
  std::vector<GdipCairoPoint> upper;
  for (int i = 0; i < n; ++i) {
    for (const GdipCairoPoint s : {pen.vertices[i].slopeCw, pen.vertices[i].slopeCcw}) {
      if ((s.x == 0 && s.y == 0) || std::abs(int64_t(s.x)) >= kLong || std::abs(int64_t(s.y)) >= kLong) return nullptr;
      upper.push_back(Upper(s.x, s.y) ? s : GdipCairoPoint{-s.x, -s.y});
    }
  }
  auto cross = [](GdipCairoPoint a, GdipCairoPoint b) { return Mul(a.x, b.y) - Mul(a.y, b.x); };
  std::sort(upper.begin(), upper.end(), [&](GdipCairoPoint a, GdipCairoPoint b) { return cross(a, b) > 0; });
  upper.erase(std::unique(upper.begin(), upper.end(),
                          [&](GdipCairoPoint a, GdipCairoPoint b) { return cross(a, b) == 0; }),
              upper.end());
  const int half = int(upper.size());
  if (half < 2 || half > kMaxHalf) return nullptr;
  std::unique_ptr<FanTable> t(new FanTable);
  t->half = half;
  t->cells = 2 * (2 * half + 1);
  for (int k = 0; k < half; ++k) t->sx[k] = upper[size_t(k)].x, t->sy[k] = upper[size_t(k)].y;
  // The arc before the first slope has no direction when that slope is
  // level (Cell never gives it then).
  GdipCairoPoint* some = t->some;
  for (int k = 0; k < half; ++k) {
    some[2 * k + 1] = upper[size_t(k)];
    if (k) some[2 * k] = Plus(upper[size_t(k - 1)], upper[size_t(k)]);
  }
  const bool bFirstArc = upper[0].y > 0;
  some[0] = GdipCairoPoint{1, 0};
  some[2 * half] = GdipCairoPoint{upper[size_t(half - 1)].x - kLong, upper[size_t(half - 1)].y};
  for (int c = 0; c <= 2 * half; ++c) some[2 * half + 1 + c] = GdipCairoPoint{-some[c].x, -some[c].y};
  for (int c = 0; c < t->cells; ++c) {
    const bool bArc = c % (2 * half + 1) != 0 || bFirstArc;
    if (bArc && t->Cell(some[c]) != c) return nullptr;
  }
  std::fill(t->fans, t->fans + 2 * t->cells * t->cells, kUnsearched);
  return t;
}

namespace {

// The box of the edges' ends and rows, as cairo's polygon keeps it.
GdipCairoBox EdgeExtentsScalar(const GdipCairoEdge* e, size_t n) {
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  for (size_t i = 0; i < n; ++i) {
    y1 = std::min(y1, e[i].top), y2 = std::max(y2, e[i].bottom);
    x1 = std::min({x1, e[i].p1.x, e[i].p2.x}), x2 = std::max({x2, e[i].p1.x, e[i].p2.x});
  }
  return GdipCairoBox{{x1, y1}, {x2, y2}};
}

#if defined(__x86_64__) && defined(__GNUC__)
// An edge a lane each (p1, p2, top, bottom, dir, and the next one's first
// coordinate, unread for the last edge), the least and the most lane by lane.
__attribute__((target("avx2"))) GdipCairoBox EdgeExtentsAvx2(const GdipCairoEdge* e, size_t n) {
  static_assert(sizeof(GdipCairoEdge) == 28 && offsetof(GdipCairoEdge, top) == 16, "an edge of seven ints");
  if (n < 2) return EdgeExtentsScalar(e, n);
  __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
  const auto* bytes = reinterpret_cast<const unsigned char*>(e);
  for (size_t i = 0; i + 1 < n; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i * sizeof *e));
    lo = _mm256_min_epi32(lo, v), hi = _mm256_max_epi32(hi, v);
  }
  alignas(32) int32_t l[8], h[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(h), hi);
  const GdipCairoEdge& last = e[n - 1];
  return GdipCairoBox{{std::min({l[0], l[2], last.p1.x, last.p2.x}), std::min(l[4], last.top)},
                      {std::max({h[0], h[2], last.p1.x, last.p2.x}), std::max(h[5], last.bottom)}};
}
#endif

GdipCairoBox EdgeExtents(const GdipCairoEdge* e, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool bAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (bAvx2) return EdgeExtentsAvx2(e, n);
#endif
  return EdgeExtentsScalar(e, n);
}

}  // namespace

GdipPolylineStroker::GdipPolylineStroker() = default;

GdipPolylineStroker::~GdipPolylineStroker() {
  if (m_bPen) _cairo_pen_fini(&m_pen);
}

bool GdipPolylineStroker::SetPen(double radius, double tolerance) {
  if (m_bPen && m_pen.radius == radius && m_pen.tolerance == tolerance) return true;
  if (m_bPen) _cairo_pen_fini(&m_pen);
  m_fans.reset();
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  m_bPen = _cairo_pen_init(&m_pen, radius, tolerance, &identity) == CAIRO_STATUS_SUCCESS;
  if (m_bPen) m_fans = FanTable::Make(m_pen);
  return m_bPen;
}

uint8_t GdipPolylineStroker::CellOf(GdipCairoPoint d) const { return m_fans ? m_fans->Cell(d) : kNoCell; }

// The pen's vertices of a fan from the direction in to out: from start,
// how many.
inline int GdipPolylineStroker::FanPoints(GdipCairoPoint in, uint8_t inCell, GdipCairoPoint out, uint8_t outCell,
                                          bool bClockwise, int& start) const {
  int stop;
  if (inCell != kNoCell && outCell != kNoCell) {
    const uint16_t fan = m_fans->Fan(m_pen, bClockwise, inCell, outCell);
    start = fan & 255, stop = fan >> 8;
  } else {
    FindFan(m_pen, in.x, in.y, out.x, out.y, bClockwise, start, stop);
  }
  if (start == stop) return 0;
  int count = bClockwise ? stop - start : start - stop;
  if (count < 0) count += m_pen.numVertices;
  // Broken on purpose: the fan's last point left out.
  return g_bBroken.load(std::memory_order_relaxed) ? count - 1 : count;
}

namespace {

// The pen's points from start, count of them, one way round, about mid.
inline void AddFanPoints(const GdipCairoPenVertex* v, int n, int start, int count, bool bClockwise,
                         GdipCairoPoint mid, GdipPolylineStroker::Contour& c) {
  if (bClockwise) {
    for (int i = start; count--; i = i + 1 == n ? 0 : i + 1) c.Add(Plus(mid, v[i].point));
  } else {
    for (int i = start; count--; i = i == 0 ? n - 1 : i - 1) c.Add(Plus(mid, v[i].point));
  }
}

}  // namespace

// add_fan: the pen's vertices between the two directions around mid.
void GdipPolylineStroker::AddFan(GdipCairoPoint in, uint8_t inCell, GdipCairoPoint out, uint8_t outCell,
                                 GdipCairoPoint mid, bool bClockwise, Contour& c) {
  if (m_bHasBounds && !BoxHolds(m_bounds, mid)) return;
  int start;
  const int count = FanPoints(in, inCell, out, outCell, bClockwise, start);
  AddFanPoints(m_pen.vertices, m_pen.numVertices, start, count, bClockwise, mid, c);
}

// add_cap of a round end, and add_leading_cap: the end turned round.
void GdipPolylineStroker::TrailingCap(const Face& f, Contour& c) {
  const GdipCairoPoint back{Neg(f.devVector.x), Neg(f.devVector.y)};
  AddFan(f.devVector, f.cell, back, CellOf(back), f.point, false, c);
  c.Add(f.cw);
}

void GdipPolylineStroker::LeadingCap(const Face& f, Contour& c) {
  const GdipCairoPoint back{Neg(f.devVector.x), Neg(f.devVector.y)};
  AddFan(back, CellOf(back), f.devVector, f.cell, f.point, false, c);
  c.Add(f.ccw);
}

void GdipPolylineStroker::MoveTo(GdipCairoPoint p) {
  AddCaps();
  m_bFirstFace = m_bCurrentFace = m_bInitialSubPath = false;
  m_firstPoint = p;
  m_current.point = p;
}

// outer_join and inner_join of a turn from the face in to the face out.
template <bool bClockwise>
inline void GdipPolylineStroker::Join(const Face& in, const Face& out, Contour& outer, Contour& inner) {
  if (!Same(in.cw, out.cw) || !Same(in.ccw, out.ccw)) {
    if (!m_bHasBounds || BoxHolds(m_bounds, in.point)) {
      int start;
      const int count = FanPoints(in.devVector, in.cell, out.devVector, out.cell, bClockwise, start);
      AddFanPoints(m_pen.vertices, m_pen.numVertices, start, count, bClockwise, in.point, outer);
    }
    outer.Add(bClockwise ? out.cw : out.ccw);
  }
  inner.Add(in.point);
  inner.Add(bClockwise ? out.ccw : out.cw);
}

// Lines to the points one after the other: the current face, the sides and
// the flags in locals while they go, the stroker's own again for the ends.
void GdipPolylineStroker::LinesTo(const GdipCairoPoint* points, size_t count) {
  Face in = m_current;
  Contour cw = m_cw, ccw = m_ccw;
  bool bCurrentFace = m_bCurrentFace;
  // A join's fan and its point, the inner join's two, the line's end.
  const size_t need = size_t(m_pen.numVertices) + 5;
  m_bInitialSubPath = true;
  for (size_t i = 0; i < count; ++i) {
    const GdipCairoPoint p = points[i];
    if (Same(in.point, p)) continue;
    if (need > size_t(m_cwLimit - cw.end) || need > size_t(m_ccwLimit - ccw.end)) {
      m_cw = cw, m_ccw = ccw;
      Room(need, need);
      cw = m_cw, ccw = m_ccw;
    }
    const GdipCairoPoint slope = Slope(in.point, p);
    const Face start = ComputeFace(in.point, slope);
    if (bCurrentFace) {
      const int turn = SlopeCompare(in.devVector, start.devVector);
      if (turn < 0) Join<true>(in, start, cw, ccw);
      else if (turn > 0) Join<false>(in, start, ccw, cw);
    } else {
      if (!m_bFirstFace) {
        m_first = start;
        m_bFirstFace = true;
      }
      bCurrentFace = true;
      cw.Add(start.cw);
      ccw.Add(start.ccw);
    }
    in = start;
    in.point = p;
    in.ccw = Plus(start.ccw, slope);
    in.cw = Plus(start.cw, slope);
    cw.Add(in.cw);
    ccw.Add(in.ccw);
  }
  m_current = in;
  m_cw = cw, m_ccw = ccw;
  m_bCurrentFace = bCurrentFace;
}

// add_caps: the ends of the figure, its contours into the polygon: the
// counter-clockwise side with the last end, the first end, the clockwise
// side.
void GdipPolylineStroker::AddCaps() {
  // Nothing stroked since the last ends (the first move's).
  if (!m_bInitialSubPath && !m_bFirstFace && !m_bCurrentFace) return;
  // Two ends of a fan and a point each, the first end's start, the dot's
  // close, and the clockwise side.
  const size_t ends = 2 * size_t(m_pen.numVertices) + 6;
  Room(ends + size_t(m_cw.end - m_cwEdges.data.get()), ends);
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
  m_ccw.end = std::copy(m_cwEdges.data.get(), m_cw.end, m_ccw.end);
  m_cw.end = m_cwEdges.data.get();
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
  m_cw = Contour{{}, {}, false, 1, m_cwEdges.data.get()};
  m_ccw = Contour{{}, {}, false, -1, m_edges.data.get()};
  m_cwLimit = m_cwEdges.data.get() + m_cwEdges.capacity, m_ccwLimit = m_edges.data.get() + m_edges.capacity;
  const uint8_t* ops = m_kept.Ops();
  const GdipCairoPoint* points = m_kept.Points();
  const size_t count = m_kept.Count();
  for (size_t i = 0, lines; i < count; i += lines) {
    if (ops[i] == GdipFixedFigures::kMove) {
      MoveTo(points[i]);
      lines = 1;
    } else {
      for (lines = 1; i + lines < count && ops[i + lines] == GdipFixedFigures::kLine;) ++lines;
      LinesTo(points + i, lines);
    }
  }
  AddCaps();
  m_edges.size = size_t(m_ccw.end - m_edges.data.get());
  m_cwEdges.size = 0;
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
  m_extents = EdgeExtents(m_edges.data.get(), m_edges.size);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace Gdiplus
