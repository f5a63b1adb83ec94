#include "geom/OffsetRing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

#include "geom/Orientation.h"
#include "geom/PolygonValidity.h"
#include "geom/PolylineOffset.h"
#include "geom/SegmentCross.h"

namespace {

inline bool SameXY(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }
inline double Dist(const _FPOINT& p, const _FPOINT& q) { return std::hypot(q.x - p.x, q.y - p.y); }
inline _FPOINT Along(const _FPOINT& p, const _FPOINT& u, double s) { return _FPOINT(p.x + s * u.x, p.y + s * u.y); }

// The points where each edge of the closed curve meets another (a sweep
// along x over the edges' boxes).
std::vector<std::vector<_FPOINT>> CurveSplits(const std::vector<_FPOINT>& c) {
  const size_t k = c.size();
  auto end = [&](size_t i) -> const _FPOINT& { return c[(i + 1) % k]; };
  auto minX = [&](size_t i) { return std::min(c[i].x, end(i).x); };
  auto maxX = [&](size_t i) { return std::max(c[i].x, end(i).x); };
  std::vector<size_t> order(k);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return minX(i) < minX(j); });
  std::vector<std::vector<_FPOINT>> splits(k);
  std::vector<size_t> active;
  for (size_t i : order) {
    const double x0 = minX(i);
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t j) { return maxX(j) < x0; }), active.end());
    for (size_t j : active) {
      const SegmentIntersection r = IntersectSegments(c[i], end(i), c[j], end(j));
      if (r.meeting == SegmentMeeting::kApart) continue;
      splits[i].push_back(r.p), splits[j].push_back(r.p);
      if (r.meeting == SegmentMeeting::kOverlapping) splits[i].push_back(r.q), splits[j].push_back(r.q);
    }
    active.push_back(i);
  }
  return splits;
}

// The noded curve as a planar graph: nodes, and each undirected edge with
// the number of times the curve runs along it from its lower node to its
// higher one, less the times it runs back.
struct CurveGraph {
  std::vector<_FPOINT> nodes;
  std::map<std::pair<double, double>, int> byPlace;
  std::map<std::pair<int, int>, int> runs;

  int Node(const _FPOINT& p) {
    const auto [it, added] = byPlace.emplace(std::make_pair(p.x, p.y), static_cast<int>(nodes.size()));
    if (added) nodes.push_back(p);
    return it->second;
  }
  void Run(int u, int v) {
    if (u == v) return;
    runs[{std::min(u, v), std::max(u, v)}] += u < v ? 1 : -1;
  }
};

CurveGraph NodedCurve(const std::vector<_FPOINT>& c) {
  CurveGraph g;
  std::vector<std::vector<_FPOINT>> splits = CurveSplits(c);
  const size_t k = c.size();
  for (size_t i = 0; i < k; ++i) {
    const _FPOINT a = c[i], b = c[(i + 1) % k];
    if (SameXY(a, b)) continue;
    std::vector<_FPOINT>& pts = splits[i];
    pts.push_back(a), pts.push_back(b);
    const double ex = b.x - a.x, ey = b.y - a.y;
    auto along = [&](const _FPOINT& p) { return (p.x - a.x) * ex + (p.y - a.y) * ey; };
    std::sort(pts.begin(), pts.end(), [&](const _FPOINT& p, const _FPOINT& q) { return along(p) < along(q); });
    int last = g.Node(pts.front());
    for (size_t s = 1; s < pts.size(); ++s) {
      const int next = g.Node(pts[s]);
      g.Run(last, next);
      last = next;
    }
  }
  return g;
}

// Half-edges of the graph: 2e runs from the lower node of edge e to the
// higher, 2e + 1 back; faces lie on their left.
struct HalfEdges {
  std::vector<int> from, to, runs, face, at;  // at: place in the origin's fan
  std::vector<std::vector<int>> fan;            // out-going half-edges of a node, counter-clockwise
  int Twin(int h) const { return h ^ 1; }
  // The out-going half-edge next clockwise after h about its origin.
  int Clockwise(int h) const {
    const std::vector<int>& f = fan[static_cast<size_t>(from[static_cast<size_t>(h)])];
    const size_t n = f.size(), p = static_cast<size_t>(at[static_cast<size_t>(h)]);
    return f[(p + n - 1) % n];
  }
  int Next(int h) const { return Clockwise(Twin(h)); }
};

HalfEdges HalfEdgesOf(const CurveGraph& g) {
  HalfEdges e;
  for (const auto& [ends, count] : g.runs) {
    e.from.push_back(ends.first), e.to.push_back(ends.second), e.runs.push_back(count);
    e.from.push_back(ends.second), e.to.push_back(ends.first), e.runs.push_back(-count);
  }
  const size_t n = e.from.size();
  e.fan.assign(g.nodes.size(), {});
  e.at.assign(n, 0);
  e.face.assign(n, -1);
  for (size_t h = 0; h < n; ++h) e.fan[static_cast<size_t>(e.from[h])].push_back(static_cast<int>(h));
  for (std::vector<int>& f : e.fan) {
    auto angle = [&](int h) {
      const _FPOINT& p = g.nodes[static_cast<size_t>(e.from[static_cast<size_t>(h)])];
      const _FPOINT& q = g.nodes[static_cast<size_t>(e.to[static_cast<size_t>(h)])];
      return std::atan2(q.y - p.y, q.x - p.x);
    };
    std::sort(f.begin(), f.end(), [&](int u, int v) { return angle(u) < angle(v); });
    for (size_t p = 0; p < f.size(); ++p) e.at[static_cast<size_t>(f[p])] = static_cast<int>(p);
  }
  return e;
}

// Faces traced along Next, and how often the curve winds round each,
// counted from the outer face (the one of least signed area) across edges.
std::vector<int> FaceWindings(const CurveGraph& g, HalfEdges& e) {
  std::vector<double> area;
  std::vector<std::vector<int>> edges;
  const _FPOINT& o = g.nodes.front();
  for (size_t h0 = 0; h0 < e.from.size(); ++h0) {
    if (e.face[h0] >= 0) continue;
    const int f = static_cast<int>(area.size());
    area.push_back(0), edges.emplace_back();
    for (int h = static_cast<int>(h0); e.face[static_cast<size_t>(h)] < 0; h = e.Next(h)) {
      e.face[static_cast<size_t>(h)] = f;
      edges.back().push_back(h);
      const _FPOINT& p = g.nodes[static_cast<size_t>(e.from[static_cast<size_t>(h)])];
      const _FPOINT& q = g.nodes[static_cast<size_t>(e.to[static_cast<size_t>(h)])];
      area.back() += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
    }
  }
  std::vector<int> winding(area.size(), 0);
  std::vector<bool> known(area.size(), false);
  const size_t outer = static_cast<size_t>(std::min_element(area.begin(), area.end()) - area.begin());
  std::vector<size_t> todo{outer};
  known[outer] = true;
  while (!todo.empty()) {
    const size_t f = todo.back();
    todo.pop_back();
    for (int h : edges[f]) {
      // The left of h winds as often as its right and the runs along h.
      const size_t other = static_cast<size_t>(e.face[static_cast<size_t>(e.Twin(h))]);
      if (known[other]) continue;
      known[other] = true;
      winding[other] = winding[f] - e.runs[static_cast<size_t>(h)];
      todo.push_back(other);
    }
  }
  return winding;
}

// Drops vertices that lie straight between their neighbours, to the
// rounding of the mitre points computed on the shifted edges' lines (the
// shifted ends beside a mitre point are no corners).
void DropStraightVertices(std::vector<_FPOINT>& ring) {
  for (size_t i = 0; ring.size() > 3 && i < ring.size();) {
    const size_t n = ring.size();
    const _FPOINT &p = ring[(i + n - 1) % n], &q = ring[i], &r = ring[(i + 1) % n];
    const double along = (q.x - p.x) * (r.x - q.x) + (q.y - p.y) * (r.y - q.y);
    const double lengths = std::hypot(q.x - p.x, q.y - p.y) * std::hypot(r.x - q.x, r.y - q.y);
    if (along > 0 && std::fabs(Orient2d(p, q, r)) <= 1e-9 * lengths) {
      ring.erase(ring.begin() + static_cast<long>(i));
      if (i > 0) --i;
    } else {
      ++i;
    }
  }
}

double TwiceArea(const std::vector<_FPOINT>& ring) {
  double s = 0;
  const _FPOINT& o = ring.front();
  for (size_t i = 1; i + 1 < ring.size(); ++i)
    s += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
  return s;
}

// The raw curve of the shift (see OffsetRing.h), starting with the join at
// ring[0]; ring has no repeated point and at least three.
std::vector<_FPOINT> RawOffsetCurve(const std::vector<_FPOINT>& ring, double a, double b) {
  const size_t m = ring.size();
  const double J = std::fabs(a + b), side = a > 0 ? 1 : -1;
  std::vector<_FPOINT> dir(m), start(m), finish(m);
  for (size_t i = 0; i < m; ++i) {
    const _FPOINT &A = ring[i], &B = ring[(i + 1) % m];
    dir[i] = UnitVectorTo(A, B);
    const _FPOINT shift(a * dir[i].y, -b * dir[i].x);
    start[i] = _FPOINT(A.x + shift.x, A.y + shift.y), finish[i] = _FPOINT(B.x + shift.x, B.y + shift.y);
  }
  std::vector<_FPOINT> raw;
  for (size_t i = 0; i < m; ++i) {
    const size_t p = (i + m - 1) % m;
    const _FPOINT &u0 = dir[p], &u1 = dir[i], &end = finish[p], &begin = start[i];
    const double cross = u0.x * u1.y - u0.y * u1.x, dot = u0.x * u1.x + u0.y * u1.y;
    if (side * cross < 0) {
      raw.push_back(ring[i]);  // an inner corner: through the vertex
    } else if (side * cross > 0) {
      // The mitre point, where the shifted edges' lines meet beyond both.
      const double s = ((begin.x - end.x) * u1.y - (begin.y - end.y) * u1.x) / cross;
      const _FPOINT X = Along(end, u0, s);
      if (Dist(end, X) > J || Dist(begin, X) > J) {
        raw.push_back(Along(end, UnitVectorTo(end, X), J));
        raw.push_back(Along(begin, UnitVectorTo(begin, X), J));
      } else {
        raw.push_back(X);
      }
    } else if (dot < 0) {
      raw.push_back(Along(end, u0, J));  // turning back: the end cut square
      raw.push_back(Along(begin, u0, J));
    }
    raw.push_back(begin);
    raw.push_back(finish[i]);
  }
  return raw;
}

}  // namespace

std::vector<_FPOINT> WoundRegionOutline(const std::vector<_FPOINT>& curve, int sense) {
  if (curve.size() < 3) return {};
  const CurveGraph g = NodedCurve(curve);
  if (g.runs.empty()) return {};
  HalfEdges e = HalfEdgesOf(g);
  const std::vector<int> winding = FaceWindings(g, e);
  auto inside = [&](int h) { return sense * winding[static_cast<size_t>(e.face[static_cast<size_t>(h)])] >= 1; };
  auto border = [&](int h) { return inside(h) && !inside(e.Twin(h)); };
  std::vector<bool> used(e.from.size(), false);
  std::vector<_FPOINT> best;
  double bestArea = 0;
  for (size_t h0 = 0; h0 < e.from.size(); ++h0) {
    if (used[h0] || !border(static_cast<int>(h0))) continue;
    std::vector<_FPOINT> ring;
    for (int h = static_cast<int>(h0); !used[static_cast<size_t>(h)];) {
      used[static_cast<size_t>(h)] = true;
      ring.push_back(g.nodes[static_cast<size_t>(e.from[static_cast<size_t>(h)])]);
      // On along the region's border: the first border half-edge clockwise
      // from the way back.
      int next = e.Clockwise(e.Twin(h));
      while (!border(next) && next != e.Twin(h)) next = e.Clockwise(next);
      if (!border(next)) break;
      h = next;
    }
    if (ring.size() < 3) continue;
    ring.push_back(ring.front());
    const double area = TwiceArea(ring);
    if (area > bestArea) bestArea = area, best = std::move(ring);
  }
  if (best.empty()) return best;
  best.pop_back();
  DropStraightVertices(best);
  best.push_back(best.front());
  return best;
}

bool ShiftClosedRing(const std::vector<_FPOINT>& pts, double a, double b, std::vector<_FPOINT>& out) {
  out.clear();
  std::vector<_FPOINT> ring;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    if (ring.empty() || !SameXY(ring.back(), pts[i])) ring.push_back(pts[i]);
  while (ring.size() > 1 && SameXY(ring.back(), ring.front())) ring.pop_back();
  if (ring.size() < 3) return false;
  ring.push_back(ring.front());
  const double area = TwiceArea(ring);
  // A ring that crosses or touches itself (a star drawn as one pentagram)
  // has no one side to shift to: the passes take it as they always did.
  PolygonRings simple;
  simple.shell = ring;
  ring.pop_back();
  if (!(area != 0) || !std::isfinite(area) || !CheckPolygonValidity(simple).Valid()) return false;
  const int sense = area > 0 ? 1 : -1;
  const std::vector<_FPOINT> raw = RawOffsetCurve(ring, a, b);
  out = WoundRegionOutline(raw, sense);
  if (out.empty()) return true;
  out.pop_back();
  if (sense < 0) std::reverse(out.begin(), out.end());
  size_t first = 0;
  for (size_t i = 1; i < out.size(); ++i)
    if (Dist(out[i], raw.front()) < Dist(out[first], raw.front())) first = i;
  std::rotate(out.begin(), out.begin() + static_cast<long>(first), out.end());
  out.push_back(out.front());
  return true;
}
