// The reference sweep, compiled as the libraries are in the checked build
// (see the folder's CMakeLists.txt): the tests run it on every random ring.
#include "PolyScanReference.h"

#include <algorithm>
#include <cmath>

namespace poly_scan_reference {

namespace {

// One non-horizontal edge, oriented upwards (y0 < y1).
struct ScanEdge {
  double x0, y0, z0;
  double x1, y1, z1;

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

std::vector<ScanEdge> CollectEdges(const _FPOINT* points, const uint8_t* skip, int count) {
  std::vector<ScanEdge> edges;
  edges.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (skip && skip[i]) continue;
    const _FPOINT& a = points[i];
    const _FPOINT& b = points[(i + 1) % count];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
    if (a.y == b.y) continue;  // horizontal edges bound no slab
    if (a.y < b.y)
      edges.push_back({a.x, a.y, a.z, b.x, b.y, b.z});
    else
      edges.push_back({b.x, b.y, b.z, a.x, a.y, a.z});
  }
  return edges;
}

// Cuts slabs into trapezoids, each handed to the sink as its corners'
// x at the slab's bottom (lx0, rx0) and top (lx1, rx1), the slab and its
// left and right edges.
template <typename Sink>
class SlabCutter {
public:
  SlabCutter(const std::vector<ScanEdge>& edges, Sink& sink) : m_edges(edges), m_sink(sink) {}

  // Emits the trapezoids between ylo and yhi from the edges that span it.
  void Cut(const std::vector<int>& active, double ylo, double yhi, int depth) {
    if (!(yhi > ylo) || active.size() < 2) return;
    const double ymid = 0.5 * (ylo + yhi);
    // The edges by their x at mid-height, each x found once.
    m_mid.resize(m_edges.size());
    for (int e : active) m_mid[static_cast<size_t>(e)] = m_edges[static_cast<size_t>(e)].XAt(ymid);
    m_order.assign(active.begin(), active.end());
    std::sort(m_order.begin(), m_order.end(),
              [&](int a, int b) { return m_mid[static_cast<size_t>(a)] < m_mid[static_cast<size_t>(b)]; });
    m_lo.resize(m_order.size());
    m_hi.resize(m_order.size());
    for (size_t i = 0; i < m_order.size(); ++i) {
      const ScanEdge& e = m_edges[static_cast<size_t>(m_order[i])];
      m_lo[i] = e.XAt(ylo), m_hi[i] = e.XAt(yhi);
    }
    if (depth < 8 && !Ordered()) {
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
  // The order at mid-height holds at both ends of the slab.
  bool Ordered() const {
    for (size_t i = 1; i < m_order.size(); ++i)
      if (m_lo[i - 1] > m_lo[i] || m_hi[i - 1] > m_hi[i]) return false;
    return true;
  }

  std::vector<double> Crossings(const std::vector<int>& active, double ylo, double yhi) const {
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
  std::vector<int> m_order;
  std::vector<double> m_mid;     // by edge: x at the slab's mid-height
  std::vector<double> m_lo, m_hi;  // along m_order: x at the slab's bottom and top
  int m_count = 0;
};

// The sweep of Scan, each trapezoid handed to the sink; their number.
template <typename Sink>
int ScanTrapezoids(const _FPOINT* points, const uint8_t* skip, int count, Sink& sink) {
  if (!points || count < 3) return 0;
  const std::vector<ScanEdge> edges = CollectEdges(points, skip, count);
  if (edges.size() < 2) return 0;

  std::vector<double> ys;
  ys.reserve(edges.size() * 2);
  for (const ScanEdge& e : edges) {
    ys.push_back(e.y0);
    ys.push_back(e.y1);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  // Sweep upwards: edges enter the active list at their lower end and leave
  // it once the sweep has passed their upper end.
  std::vector<int> byStart(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) byStart[i] = static_cast<int>(i);
  std::sort(byStart.begin(), byStart.end(), [&](int a, int b) { return edges[a].y0 < edges[b].y0; });

  SlabCutter<Sink> cutter(edges, sink);
  std::vector<int> active;
  size_t next = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const double ylo = ys[k], yhi = ys[k + 1];
    active.erase(std::remove_if(active.begin(), active.end(), [&](int e) { return edges[e].y1 <= ylo; }),
                 active.end());
    while (next < byStart.size() && edges[byStart[next]].y0 <= ylo) active.push_back(byStart[next++]);
    cutter.Cut(active, ylo, yhi, 0);
  }
  return cutter.Count();
}

}  // namespace

int Scan(const _FPOINT* points, const uint8_t* skip, int count, std::vector<_FPOINT>& out) {
  auto corners = [&out](double lx0, double rx0, double lx1, double rx1, double ylo, double yhi, const ScanEdge& l,
                        const ScanEdge& r) {
    const _FPOINT ll(lx0, ylo, l.ZAt(ylo));
    out.push_back(ll);
    out.emplace_back(rx0, ylo, r.ZAt(ylo));
    out.emplace_back(rx1, yhi, r.ZAt(yhi));
    out.emplace_back(lx1, yhi, l.ZAt(yhi));
    out.push_back(ll);
  };
  return ScanTrapezoids(points, skip, count, corners);
}

int LargestTrapezoidCentre(const _FPOINT* points, const uint8_t* skip, int count, _FPOINT& out) {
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
  ScanTrapezoids(points, skip, count, weigh);
  return found;
}

}  // namespace poly_scan_reference
