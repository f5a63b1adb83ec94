#include "geom/PolyScanner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One non-horizontal edge, oriented upwards (y0 < y1).
struct ScanEdge {
  double x0, y0, z0;
  double x1, y1, z1;

  ScanEdge() {}  // left unset: the edges are written by the pass that collects them
  ScanEdge(double ax0, double ay0, double az0, double ax1, double ay1, double az1)
      : x0(ax0), y0(ay0), z0(az0), x1(ax1), y1(ay1), z1(az1) {}

  double XAt(double y) const {
    if (y <= y0) return x0;
    if (y >= y1) return x1;
    return x0 + (x1 - x0) * ((y - y0) / (y1 - y0));
  }
  double ZAt(double y) const {
    if (y <= y0) return z0;
    if (y >= y1) return z1;
    return z0 + (z1 - z0) * ((y - y0) / (y1 - y0));
  }
};

// The least and greatest x and y of a polygon's edges.
struct RingExtent {
  double xlo, xhi, ylo, yhi;
};

// The sweep's working arrays, kept by each thread from one polygon to the
// next (a map's polygons are scanned by the hundred).
struct SweepScratch {
  std::vector<ScanEdge> edges;
  std::vector<double> ys;
  std::vector<uint8_t> heightMarks;
  // An edge's lower end beside its number: sorted by the height alone, the
  // pairs take the order the numbers would, without a look-up a comparison.
  struct Start {
    double y0;
    int edge;
  };
  std::vector<Start> byStart;
  std::vector<int> active;
  std::vector<double> activeTop;
  std::vector<int> order, last, stamp;
  std::vector<double> mid, lo, hi, topY, topX;

  // What a very large polygon took is let go after its sweep.
  void Trim() {
    if (edges.capacity() > (size_t{1} << 18) || heightMarks.capacity() > (size_t{1} << 20)) *this = SweepScratch();
  }
};

SweepScratch& ThreadSweepScratch() {
  thread_local SweepScratch scratch;
  return scratch;
}

// The edges of closed device rings one after another: from each point to
// the next within its ring, none from a ring's last point (the first again).
// A ring drawn at a coarse scale has long runs at one height (repeated and
// horizontal points): four steps at a time are told horizontal at once, and
// the others written in place and kept unless horizontal, without a branch
// on the ring's turns. The edges' extent in x and y comes with them.
void CollectRingEdges(const POINT* points, const int32_t* counts, int rings, std::vector<ScanEdge>& edges,
                      RingExtent& extent) {
  size_t pairs = 0;
  for (int r = 0; r < rings; ++r) pairs += counts[r] > 1 ? static_cast<size_t>(counts[r] - 1) : 0;
  if (edges.size() < pairs) edges.resize(pairs);
  ScanEdge* const out = edges.data();
  size_t n = 0;
  int32_t xlo = INT32_MAX, xhi = INT32_MIN, ylo = INT32_MAX, yhi = INT32_MIN;
  auto put = [&](POINT a, POINT b) {
    const bool up = a.y < b.y, kept = a.y != b.y;  // horizontal edges bound no slab
    const int32_t x0 = up ? a.x : b.x, y0 = up ? a.y : b.y, x1 = up ? b.x : a.x, y1 = up ? b.y : a.y;
    out[n] = ScanEdge(double(x0), double(y0), 0.0, double(x1), double(y1), 0.0);
    n += kept;
    xlo = std::min(xlo, kept ? std::min(x0, x1) : INT32_MAX), xhi = std::max(xhi, kept ? std::max(x0, x1) : INT32_MIN);
    ylo = std::min(ylo, kept ? y0 : INT32_MAX), yhi = std::max(yhi, kept ? y1 : INT32_MIN);
  };
  const POINT* ring = points;
  for (int r = 0; r < rings; ring += counts[r], ++r) {
    const int32_t steps = counts[r] - 1;
    int32_t i = 0;
#if defined(__SSE2__)
    // Points i..i+3 beside i+1..i+4: the y lanes (odd) equal for a flat step.
    for (; i + 4 <= steps; i += 4) {
      const __m128i a01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + i));
      const __m128i a23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + i + 2));
      const __m128i b01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + i + 1));
      const __m128i b23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + i + 3));
      const int flat = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a01, b01))) |
                       _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a23, b23))) << 4;
      if ((flat & 0xAA) == 0xAA) continue;
      for (int32_t j = i; j < i + 4; ++j) put(ring[j], ring[j + 1]);
    }
#endif
    for (; i < steps; ++i) put(ring[i], ring[i + 1]);
  }
  edges.resize(n);
  extent = {double(xlo), double(xhi), double(ylo), double(yhi)};
}

void CollectEdges(const _FPOINT* points, const uint8_t* skip, int count, std::vector<ScanEdge>& edges) {
  edges.clear();
  edges.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (skip && skip[i]) continue;
    const _FPOINT& a = points[i];
    const _FPOINT& b = points[i + 1 < count ? i + 1 : 0];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
    if (a.y == b.y) continue;  // horizontal edges bound no slab
    if (a.y < b.y)
      edges.push_back({a.x, a.y, a.z, b.x, b.y, b.z});
    else
      edges.push_back({b.x, b.y, b.z, a.x, a.y, a.z});
  }
}

// The edges that span a slab, in the order they entered the sweep.
struct ActiveEdges {
  const int* first;
  size_t count;
  const int* begin() const { return first; }
  const int* end() const { return first + count; }
  size_t size() const { return count; }
  int operator[](size_t i) const { return first[i]; }
};

// Cuts slabs into trapezoids, each handed to the sink as its corners'
// x at the slab's bottom (lx0, rx0) and top (lx1, rx1), the slab and its
// left and right edges.
template <typename Sink>
class SlabCutter {
public:
  // Crossing edges are cut at their crossings, and the pieces again where
  // rounding leaves them out of order; a ring of many crossings could make
  // that search run for ages, so it is bounded by the number of edges, the
  // pieces then taken in their order at mid-height as at the deepest cut.
  SlabCutter(const std::vector<ScanEdge>& edges, Sink& sink, SweepScratch& scratch)
      : m_edges(edges), m_sink(sink), m_order(scratch.order), m_last(scratch.last), m_stamp(scratch.stamp),
        m_mid(scratch.mid), m_lo(scratch.lo), m_hi(scratch.hi), m_topY(scratch.topY), m_topX(scratch.topX),
        m_workLeft(4096.0 * static_cast<double>(edges.size()) + (1 << 22)) {
    m_last.clear();
    m_stamp.assign(edges.size(), 0);
    m_topY.assign(edges.size(), std::nan(""));
    m_topX.resize(edges.size());
    m_mid.resize(edges.size());
  }

  // Emits the trapezoids between ylo and yhi from the edges that span it.
  void Cut(const ActiveEdges& active, double ylo, double yhi, int depth) {
    if (!(yhi > ylo) || active.size() < 2) return;
    const double ymid = 0.5 * (ylo + yhi);
    // The edges by their x at mid-height, each x found once.
    for (int e : active) m_mid[static_cast<size_t>(e)] = m_edges[static_cast<size_t>(e)].XAt(ymid);
    if (depth == 0) {
      OrderFromLastSlab(active);
    } else {
      m_order.assign(active.begin(), active.end());
      std::sort(m_order.begin(), m_order.end(), ByMid());
    }
    m_lo.resize(m_order.size());
    m_hi.resize(m_order.size());
    if (depth == 0) {
      // A slab's bottom is the top of the one below: an edge's x there is known.
      for (size_t i = 0; i < m_order.size(); ++i) {
        const size_t k = static_cast<size_t>(m_order[i]);
        const ScanEdge& e = m_edges[k];
        m_lo[i] = m_topY[k] == ylo ? m_topX[k] : e.XAt(ylo);
        m_hi[i] = e.XAt(yhi);
        m_topY[k] = yhi, m_topX[k] = m_hi[i];
      }
    } else {
      for (size_t i = 0; i < m_order.size(); ++i) {
        const ScanEdge& e = m_edges[static_cast<size_t>(m_order[i])];
        m_lo[i] = e.XAt(ylo), m_hi[i] = e.XAt(yhi);
      }
    }
    if (depth < 8 && m_workLeft > 0 && !Ordered()) {
      // Edges cross inside the slab: cut at every crossing so that each
      // trapezoid has straight, non-crossing sides.
      const std::vector<double> cuts = Crossings(active, ylo, yhi);
      double from = ylo;
      for (double y : cuts) {
        Cut(active, from, y, depth + 1);
        from = y;
      }
      Cut(active, from, yhi, depth + 1);
      return;
    }
    for (size_t i = 0; i + 1 < m_order.size(); i += 2) {
      const ScanEdge& l = m_edges[m_order[i]];
      const ScanEdge& r = m_edges[m_order[i + 1]];
      const double lx0 = m_lo[i], rx0 = m_lo[i + 1], lx1 = m_hi[i], rx1 = m_hi[i + 1];
      if (lx0 == rx0 && lx1 == rx1) continue;
      m_sink(lx0, rx0, lx1, rx1, ylo, yhi, l, r);
      ++m_count;
    }
  }

  int Count() const { return m_count; }

private:
  auto ByMid() const {
    return [this](int a, int b) { return m_mid[static_cast<size_t>(a)] < m_mid[static_cast<size_t>(b)]; };
  }

  // The edges of a slab by their x at mid-height, from the order of the
  // slab below: between two vertex heights no edges cross, so the edges
  // that stay keep their order and the few that enter are put in place.
  // Where two edges tie the order is the one sorting the active list gives.
  void OrderFromLastSlab(const ActiveEdges& active) {
    ++m_slab;
    for (int e : active) m_stamp[static_cast<size_t>(e)] = m_slab;
    m_order.clear();
    for (int e : m_last)
      if (m_stamp[static_cast<size_t>(e)] == m_slab) m_order.push_back(e), m_stamp[static_cast<size_t>(e)] = -m_slab;
    const size_t stayed = m_order.size();
    for (int e : active)
      if (m_stamp[static_cast<size_t>(e)] == m_slab) m_order.push_back(e);
    const auto byMid = ByMid();
    if (m_order.size() - stayed <= 8) {
      for (size_t i = stayed; i < m_order.size(); ++i) {
        const int e = m_order[i];
        size_t j = i;
        for (; j > 0 && byMid(e, m_order[j - 1]); --j) m_order[j] = m_order[j - 1];
        m_order[j] = e;
      }
      // The edges that stayed may have changed places only where they touch.
      for (size_t i = 1; i < m_order.size(); ++i)
        if (byMid(m_order[i], m_order[i - 1])) {
          std::sort(m_order.begin(), m_order.end(), byMid);
          break;
        }
    } else {
      std::sort(m_order.begin(), m_order.end(), byMid);
    }
    for (size_t i = 1; i < m_order.size(); ++i)
      if (!byMid(m_order[i - 1], m_order[i])) {
        m_order.assign(active.begin(), active.end());
        std::sort(m_order.begin(), m_order.end(), byMid);
        break;
      }
    m_last.assign(m_order.begin(), m_order.end());
  }

  // The order at mid-height holds at both ends of the slab.
  bool Ordered() const {
    for (size_t i = 1; i < m_order.size(); ++i)
      if (m_lo[i - 1] > m_lo[i] || m_hi[i - 1] > m_hi[i]) return false;
    return true;
  }

  std::vector<double> Crossings(const ActiveEdges& active, double ylo, double yhi) {
    m_workLeft -= 0.5 * static_cast<double>(active.size()) * static_cast<double>(active.size());
    std::vector<double> ys;
    for (size_t i = 0; i < active.size(); ++i) {
      const ScanEdge& a = m_edges[active[i]];
      for (size_t j = i + 1; j < active.size(); ++j) {
        const ScanEdge& b = m_edges[active[j]];
        const double d0 = a.XAt(ylo) - b.XAt(ylo);
        const double d1 = a.XAt(yhi) - b.XAt(yhi);
        if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) {
          const double y = ylo + (yhi - ylo) * (d0 / (d0 - d1));
          if (y > ylo && y < yhi) ys.push_back(y);
        }
      }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return ys;
  }

  const std::vector<ScanEdge>& m_edges;
  Sink& m_sink;
  std::vector<int>& m_order;
  std::vector<int>& m_last;       // m_order of the last slab of the sweep
  std::vector<int>& m_stamp;      // by edge: the slab that found it active (negated once placed)
  int m_slab = 0;
  std::vector<double>& m_mid;     // by edge: x at the slab's mid-height
  std::vector<double>& m_lo;      // along m_order: x at the slab's bottom
  std::vector<double>& m_hi;      // and top
  std::vector<double>& m_topY;    // by edge: the top of the last slab it spanned
  std::vector<double>& m_topX;    // and its x there
  int m_count = 0;
  double m_workLeft;  // pairs of edges the crossing search may still weigh
};

// The least and greatest x and y of the edges' ends.
RingExtent ExtentOf(const std::vector<ScanEdge>& edges) {
  RingExtent r{edges[0].x0, edges[0].x0, edges[0].y0, edges[0].y1};
  for (const ScanEdge& e : edges) {
    r.xlo = std::min({r.xlo, e.x0, e.x1}), r.xhi = std::max({r.xhi, e.x0, e.x1});
    r.ylo = std::min(r.ylo, e.y0), r.yhi = std::max(r.yhi, e.y1);
  }
  return r;
}

// The edges' end heights, ascending, each once. Device coordinates are whole
// numbers over a span not much larger than their count: those are marked in
// a table of the span rather than sorted. `whole`: every height is known to
// be a whole number (and none a negative zero).
void SlabHeights(const std::vector<ScanEdge>& edges, const RingExtent& extent, bool whole, std::vector<double>& ys,
                 std::vector<uint8_t>& at) {
  ys.clear();
  const double lo = extent.ylo, hi = extent.yhi;
  const double span = hi - lo;
  if (std::abs(lo) < 1e15 && std::abs(hi) < 1e15 && lo == static_cast<double>(static_cast<int64_t>(lo)) &&
      span <= 4.0 * static_cast<double>(edges.size()) + 64) {
    at.assign(static_cast<size_t>(span) + 1, 0);
    if (whole) {
      for (const ScanEdge& e : edges) at[static_cast<size_t>(e.y0 - lo)] = 1, at[static_cast<size_t>(e.y1 - lo)] = 1;
    } else {
      // Each height a whole number above the lowest (a negative zero is not).
      auto mark = [&](double y) {
        const double offset = y - lo;
        const auto i = static_cast<size_t>(offset);
        if (static_cast<double>(i) != offset || (y == 0 && std::signbit(y))) return false;
        at[i] = 1;
        return true;
      };
      whole = true;
      for (const ScanEdge& e : edges) whole = mark(e.y0) && mark(e.y1) && whole;
    }
    if (whole) {
      for (size_t i = 0; i < at.size(); ++i)
        if (at[i]) ys.push_back(lo + static_cast<double>(i));
      return;
    }
  }
  ys.reserve(edges.size() * 2);
  for (const ScanEdge& e : edges) {
    ys.push_back(e.y0);
    ys.push_back(e.y1);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
}

// The sweep of the edges gathered in the scratch's edges, of that extent.
template <typename Sink, typename Passes>
int SweepTrapezoids(Sink& sink, const Passes& passes, SweepScratch& scratch, const RingExtent& extent,
                    bool wholeHeights) {
  const std::vector<ScanEdge>& edges = scratch.edges;
  if (edges.size() < 2) return 0;
  const double width = extent.xhi - extent.xlo;

  std::vector<double>& ys = scratch.ys;
  SlabHeights(edges, extent, wholeHeights, ys, scratch.heightMarks);

  // Sweep upwards: edges enter the active list at their lower end and leave
  // it once the sweep has passed their upper end.
  std::vector<SweepScratch::Start>& byStart = scratch.byStart;
  byStart.resize(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) byStart[i] = {edges[i].y0, static_cast<int>(i)};
  std::sort(byStart.begin(), byStart.end(),
            [](const SweepScratch::Start& a, const SweepScratch::Start& b) { return a.y0 < b.y0; });

  // The active list in arrays of the edges' number: its edges and, beside
  // each, its upper end.
  scratch.active.resize(edges.size());
  scratch.activeTop.resize(edges.size());
  int* const active = scratch.active.data();
  double* const top = scratch.activeTop.data();
  const ScanEdge* const edge = edges.data();
  const SweepScratch::Start* const starts = byStart.data();
  const size_t edgeCount = edges.size(), heights = ys.size();
  const double* const height = ys.data();
  SlabCutter<Sink> cutter(edges, sink, scratch);
  size_t live = 0, next = 0;
  for (size_t k = 0; k + 1 < heights; ++k) {
    const double ylo = height[k], yhi = height[k + 1];
    size_t stay = 0;
    for (size_t i = 0; i < live; ++i) {
      active[stay] = active[i], top[stay] = top[i];
      stay += !(top[i] <= ylo);
    }
    live = stay;
    for (; next < edgeCount && starts[next].y0 <= ylo; ++next) {
      const int e = starts[next].edge;
      active[live] = e, top[live] = edge[e].y1;
      ++live;
    }
    // The slab's trapezoids lie between its edges' leftmost and rightmost ends.
    auto spanned = [&] {
      double lo = edge[active[0]].x0, hi = lo;
      for (size_t i = 0; i < live; ++i) {
        const ScanEdge& g = edge[active[i]];
        lo = std::min({lo, g.x0, g.x1}), hi = std::max({hi, g.x0, g.x1});
      }
      return hi - lo;
    };
    if (live >= 2 && !passes(width, spanned, ylo, yhi)) cutter.Cut(ActiveEdges{active, live}, ylo, yhi, 0);
  }
  return cutter.Count();
}

// The sweep of Scan, each trapezoid handed to the sink; their number. A
// slab the sink can do without (passes(width, spanned, ylo, yhi) true, width
// the polygon's extent in x, spanned() that of the slab's edges) is not cut.
template <typename Sink, typename Passes>
int ScanTrapezoids(const _FPOINT* points, const uint8_t* skip, int count, Sink& sink, const Passes& passes) {
  if (!points || count < 3) return 0;
  SweepScratch& scratch = ThreadSweepScratch();
  CollectEdges(points, skip, count, scratch.edges);
  const int made = scratch.edges.size() < 2 ? 0 : SweepTrapezoids(sink, passes, scratch, ExtentOf(scratch.edges), false);
  scratch.Trim();
  return made;
}

// The same for closed device rings.
template <typename Sink, typename Passes>
int ScanRingTrapezoids(const POINT* points, const int32_t* counts, int rings, Sink& sink, const Passes& passes) {
  if (!points || !counts || rings <= 0) return 0;
  SweepScratch& scratch = ThreadSweepScratch();
  RingExtent extent;
  CollectRingEdges(points, counts, rings, scratch.edges, extent);
  const int made = SweepTrapezoids(sink, passes, scratch, extent, true);
  scratch.Trim();
  return made;
}

}  // namespace

int PolyScanner::Scan(const _FPOINT* points, const uint8_t* skip, int count, std::vector<_FPOINT>& out) {
  auto corners = [&out](double lx0, double rx0, double lx1, double rx1, double ylo, double yhi, const ScanEdge& l,
                        const ScanEdge& r) {
    const _FPOINT ll(lx0, ylo, l.ZAt(ylo));
    out.push_back(ll);
    out.emplace_back(rx0, ylo, r.ZAt(ylo));
    out.emplace_back(rx1, yhi, r.ZAt(yhi));
    out.emplace_back(lx1, yhi, l.ZAt(yhi));
    out.push_back(ll);
  };
  return ScanTrapezoids(points, skip, count, corners, [](double, auto&, double, double) { return false; });
}

namespace {

// The largest trapezoid's centre of the trapezoids scan(sink, passes) hands over.
template <typename ScanWith>
int CentreOfLargest(ScanWith scan, _FPOINT& out) {
  // The trapezoids are weighed as they come, none kept.
  double best = 0;
  int found = 0;
  auto weigh = [&](double lx0, double rx0, double lx1, double rx1, double ylo, double yhi, const ScanEdge&,
                   const ScanEdge&) {
    const double h = yhi - ylo;
    const double area = ((rx0 - lx0) + (rx1 - lx1)) * h / 2;
    if (!(area > best)) return;
    best = area;
    const double left = (lx0 + lx1) / 2, right = (rx0 + rx1) / 2;
    out.x = (left + right) / 2;
    out.y = (ylo + yhi) / 2;
    found = 1;
  };
  // No trapezoid of a slab is wider than the polygon: a slab too low to
  // hold one larger than the best so far is passed by (the margin covers
  // the rounding of the trapezoids' areas).
  auto tooLow = [&](double width, auto& spanned, double ylo, double yhi) {
    const double h = yhi - ylo;
    return width * h * (1 + 1e-9) < best || spanned() * h * (1 + 1e-9) < best;
  };
  scan(weigh, tooLow);
  return found;
}

}  // namespace

int LargestTrapezoidCentre(const _FPOINT* points, const uint8_t* skip, int count, _FPOINT& out) {
  return CentreOfLargest(
      [&](auto& sink, const auto& passes) { return ScanTrapezoids(points, skip, count, sink, passes); }, out);
}

int LargestTrapezoidCentre(const POINT* points, const int32_t* counts, int rings, _FPOINT& out) {
  return CentreOfLargest(
      [&](auto& sink, const auto& passes) { return ScanRingTrapezoids(points, counts, rings, sink, passes); }, out);
}
