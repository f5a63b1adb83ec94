// The incremental Delaunay construction: the points go in along a Hilbert
// curve over their extent, each found by a walk from the triangle made last
// and joined by splitting the triangle (or the edge) it falls in, after
// which the edges facing it are flipped until every circle is empty
// (Lawson's flips). The outside of the hull is covered by ghost triangles
// sharing one vertex at infinity (number 0), so a point beyond the hull
// splits a ghost and the flips grow the hull; a point on the line of a hull
// edge beyond its ends stays a corner of the hull, so no triangle is flat.
// Points on a common circle are decided by a fixed symbolic perturbation.
// The result goes through a topological layer and back (the normalising
// rebuild).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinGeometry.h"
#include "elev/TinPredicates.h"
#include "geom/Orientation.h"
#include "layer/KvtLayer.h"

namespace {

// A fixed pseudo-random weight per point: the symbolic lift that decides
// points lying exactly on one circle.
double PerturbWeight(int i) {
  uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// The distance of (x, y) along the Hilbert curve filling a 2^20 square.
uint64_t HilbertIndex(uint32_t x, uint32_t y) {
  constexpr uint32_t kSide = 1u << 20;
  uint64_t d = 0;
  for (uint32_t s = kSide / 2; s > 0; s /= 2) {
    const uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
    d += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = kSide - 1 - x;
        y = kSide - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

class TinIncremental {
public:
  explicit TinIncremental(KvtTin& tin) : m_tin(tin), m_p(tin.m_pPoint) {}
  // 1 done (possibly without a triangle), 0 stopped or out of memory.
  int Run();

private:
  // Corners counter-clockwise; n[i] the triangle across the side facing v[i].
  // A ghost has the vertex at infinity (0) as one corner; the outside of its
  // hull edge lies on the left of that edge taken in the ghost's order.
  struct Tri {
    int v[3];
    int n[3];
  };

  static int Next(int i) { return i == 2 ? 0 : i + 1; }
  static int Prev(int i) { return i == 0 ? 2 : i - 1; }
  bool IsGhost(int t) const { return m_t[t].v[0] == 0 || m_t[t].v[1] == 0 || m_t[t].v[2] == 0; }
  int Orient(int a, int b, int c) const { return OrientationSign(m_p[a], m_p[b], m_p[c]); }
  int SlotOf(int t, int neighbour) const {
    const Tri& x = m_t[t];
    return x.n[0] == neighbour ? 0 : (x.n[1] == neighbour ? 1 : 2);
  }
  void Repoint(int t, int from, int to) {
    if (t >= 0) m_t[t].n[SlotOf(t, from)] = to;
  }
  // 1 when d lies inside the circle of t (for a ghost: beyond its hull edge,
  // or on that edge between its ends).
  bool InCircle(int t, int d) const;
  bool PerturbedInside(int a, int b, int c, int d) const;
  // 1 when the side x-y between the triangles (x, y, p) and (y, x, d) is to
  // be flipped: the same answer whichever of p and d is asked about.
  bool Illegal(int x, int y, int p, int d) const {
    const int q = std::max(p, d), o = std::min(p, d);
    return Orient(x, y, o) > 0 ? PerturbedInside(x, y, o, q) : PerturbedInside(y, x, o, q);
  }
  int NewTri(int a, int b, int c) {
    m_t.push_back(Tri{{a, b, c}, {-1, -1, -1}});
    return static_cast<int>(m_t.size()) - 1;
  }
  // The triangle holding p (a ghost when p lies beyond the hull) and, for a
  // real one, how many of its sides p lies on and the corner facing that side.
  int Locate(int p, int* onSides, int* facing);
  void Split(int t, int p);
  void SplitEdge(int t, int i, int p);
  void Legalise(int p);
  bool Start(const std::vector<int>& order, size_t* used);
  std::vector<int> HilbertOrder() const;

  KvtTin& m_tin;
  const _FPOINT* m_p;
  std::vector<Tri> m_t;
  std::vector<int> m_flips;  // triangles whose corner 0 is the new point
  int m_last = 0;
  uint32_t m_turn = 0;
};

bool TinIncremental::PerturbedInside(int a, int b, int c, int d) const {
  const int r = TinInCircleSign(m_p[a], m_p[b], m_p[c], m_p[d]);
  if (r != 0) return r > 0;
  // On the circle: inside the perturbed circle when its weight lies below
  // the plane through the weights of a, b and c.
  const _FPOINT &A = m_p[a], &B = m_p[b], &C = m_p[c], &D = m_p[d];
  const double area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
  if (area == 0) return false;
  const double la = ((B.x - D.x) * (C.y - D.y) - (B.y - D.y) * (C.x - D.x)) / area;
  const double lb = ((C.x - D.x) * (A.y - D.y) - (C.y - D.y) * (A.x - D.x)) / area;
  const double lc = 1 - la - lb;
  return PerturbWeight(d) < la * PerturbWeight(a) + lb * PerturbWeight(b) + lc * PerturbWeight(c);
}

bool TinIncremental::InCircle(int t, int d) const {
  const Tri& x = m_t[t];
  int k = -1;
  for (int i = 0; i < 3; ++i)
    if (x.v[i] == 0) k = i;
  if (k < 0) return PerturbedInside(x.v[0], x.v[1], x.v[2], d);
  const int a = x.v[Next(k)], b = x.v[Prev(k)];
  const int o = Orient(a, b, d);
  if (o != 0) return o > 0;
  const _FPOINT &A = m_p[a], &B = m_p[b], &D = m_p[d];
  return (D.x - A.x) * (B.x - A.x) + (D.y - A.y) * (B.y - A.y) > 0 &&
         (D.x - B.x) * (A.x - B.x) + (D.y - B.y) * (A.y - B.y) > 0;
}

int TinIncremental::Locate(int p, int* onSides, int* facing) {
  int t = m_last;
  if (IsGhost(t)) {
    const Tri& g = m_t[t];
    for (int i = 0; i < 3; ++i)
      if (g.v[i] == 0) t = g.n[i];
  }
  for (size_t steps = 0;; ++steps) {
    const Tri& x = m_t[t];
    // The side to leave by is tried from a turning start, so a walk never circles.
    const int first = static_cast<int>(m_turn++ % 3);
    int across = -1, zeros = 0, zeroAt = -1;
    for (int k = 0; k < 3; ++k) {
      const int i = (first + k) % 3;
      const int o = Orient(x.v[Next(i)], x.v[Prev(i)], p);
      if (o < 0) {
        across = i;
        break;
      }
      if (o == 0) {
        ++zeros;
        zeroAt = i;
      }
    }
    if (across < 0) {
      *onSides = zeros;
      *facing = zeroAt;
      return t;
    }
    t = x.n[across];
    if (IsGhost(t)) {
      *onSides = 0;
      return t;
    }
    if (steps > m_t.size()) {
      // A walk longer than the network: look through it instead.
      for (size_t u = 0; u < m_t.size(); ++u) {
        if (IsGhost(static_cast<int>(u))) continue;
        const Tri& y = m_t[u];
        int z = 0, at = -1;
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
          const int o = Orient(y.v[Next(i)], y.v[Prev(i)], p);
          inside = o >= 0;
          if (o == 0) {
            ++z;
            at = i;
          }
        }
        if (inside) {
          *onSides = z;
          *facing = at;
          return static_cast<int>(u);
        }
      }
      for (size_t u = 0; u < m_t.size(); ++u)
        if (IsGhost(static_cast<int>(u)) && InCircle(static_cast<int>(u), p)) {
          *onSides = 0;
          return static_cast<int>(u);
        }
      return -1;
    }
  }
}

void TinIncremental::Split(int t, int p) {
  const Tri old = m_t[t];
  const int t1 = NewTri(old.v[1], old.v[2], p), t2 = NewTri(old.v[2], old.v[0], p);
  m_t[t] = Tri{{p, old.v[0], old.v[1]}, {old.n[2], t1, t2}};
  m_t[t1] = Tri{{p, old.v[1], old.v[2]}, {old.n[0], t2, t}};
  m_t[t2] = Tri{{p, old.v[2], old.v[0]}, {old.n[1], t, t1}};
  Repoint(old.n[0], t, t1);
  Repoint(old.n[1], t, t2);
  m_flips.insert(m_flips.end(), {t, t1, t2});
}

void TinIncremental::SplitEdge(int t, int i, int p) {
  const Tri tt = m_t[t];
  const int c = tt.v[i], a = tt.v[Next(i)], b = tt.v[Prev(i)];
  const int ta = tt.n[Next(i)], tb = tt.n[Prev(i)];
  const int u = tt.n[i];
  const int j = SlotOf(u, t);
  const Tri uu = m_t[u];
  const int d = uu.v[j], ub = uu.n[Next(j)], ua = uu.n[Prev(j)];
  const int t2 = NewTri(p, b, c), u2 = NewTri(p, a, d);
  m_t[t] = Tri{{p, c, a}, {tb, u2, t2}};
  m_t[t2] = Tri{{p, b, c}, {ta, t, u}};
  m_t[u] = Tri{{p, d, b}, {ua, t2, u2}};
  m_t[u2] = Tri{{p, a, d}, {ub, u, t}};
  Repoint(ta, t, t2);
  Repoint(ub, u, u2);
  m_flips.insert(m_flips.end(), {t, t2, u, u2});
}

void TinIncremental::Legalise(int p) {
  while (!m_flips.empty()) {
    const int t = m_flips.back();
    m_flips.pop_back();
    const Tri tt = m_t[t];  // corner 0 is p
    const int x = tt.v[1], y = tt.v[2], u = tt.n[0];
    if (u < 0) continue;
    const int j = SlotOf(u, t);
    const Tri uu = m_t[u];
    const int d = uu.v[j];
    if (!(x != 0 && y != 0 && d != 0 ? Illegal(x, y, p, d) : InCircle(u, p))) continue;
    // Only a flip that keeps both triangles turning the same way.
    if (x != 0 && d != 0 && Orient(p, x, d) <= 0) continue;
    if (d != 0 && y != 0 && Orient(p, d, y) <= 0) continue;
    const int a = uu.n[Next(j)], b = uu.n[Prev(j)];
    const int ntx = tt.n[1], nty = tt.n[2];
    m_t[t] = Tri{{p, x, d}, {a, u, nty}};
    m_t[u] = Tri{{p, d, y}, {b, ntx, t}};
    Repoint(a, u, t);
    Repoint(ntx, t, u);
    m_flips.push_back(t);
    m_flips.push_back(u);
  }
}

std::vector<int> TinIncremental::HilbertOrder() const {
  const int n = m_tin.m_nPoint;
  double x0 = m_p[1].x, x1 = x0, y0 = m_p[1].y, y1 = y0;
  for (int i = 2; i <= n; ++i) {
    x0 = std::min(x0, m_p[i].x);
    x1 = std::max(x1, m_p[i].x);
    y0 = std::min(y0, m_p[i].y);
    y1 = std::max(y1, m_p[i].y);
  }
  const double side = std::max(x1 - x0, y1 - y0);
  const double scale = side > 0 ? ((1 << 20) - 1) / side : 0;
  std::vector<std::pair<uint64_t, int>> keyed(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const auto cx = static_cast<uint32_t>(std::clamp((m_p[i].x - x0) * scale, 0.0, double((1 << 20) - 1)));
    const auto cy = static_cast<uint32_t>(std::clamp((m_p[i].y - y0) * scale, 0.0, double((1 << 20) - 1)));
    keyed[static_cast<size_t>(i - 1)] = {HilbertIndex(cx, cy), i};
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<int> order(keyed.size());
  for (size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
  return order;
}

// The first triangle: the first two points in order and the first point off
// their line, with a ghost on each side; *used the position of that third point.
bool TinIncremental::Start(const std::vector<int>& order, size_t* used) {
  const int a = order[0], b = order[1];
  size_t k = 2;
  while (k < order.size() && Orient(a, b, order[k]) == 0) ++k;
  if (k == order.size()) return false;
  int c = order[k];
  int p = a, q = b;
  if (Orient(p, q, c) < 0) std::swap(p, q);
  // Real triangle 0 = (p, q, c); ghosts across q-c, c-p and p-q.
  const int r = NewTri(p, q, c), gqc = NewTri(c, q, 0), gcp = NewTri(p, c, 0), gpq = NewTri(q, p, 0);
  // Each ghost meets the other two across its sides through infinity.
  m_t[r].n[0] = gqc;
  m_t[r].n[1] = gcp;
  m_t[r].n[2] = gpq;
  const int ring[3] = {gqc, gcp, gpq};
  for (int k = 0; k < 3; ++k) {
    Tri& g = m_t[ring[k]];
    g.n[0] = ring[(k + 2) % 3];
    g.n[1] = ring[(k + 1) % 3];
    g.n[2] = r;
  }
  m_last = r;
  *used = k;
  return true;
}

int TinIncremental::Run() {
  const int n = m_tin.m_nPoint;
  if (n < 3 || !m_tin.m_pGrid) return 1;
  try {
    const std::vector<int> order = HilbertOrder();
    m_t.reserve(static_cast<size_t>(n) * 2 + 8);
    m_flips.reserve(64);
    size_t third = 0;
    if (!Start(order, &third)) return 1;
    for (size_t k = 2; k < order.size(); ++k) {
      if (k == third) continue;
      const int p = order[k];
      int onSides = 0, facing = -1;
      const int t = Locate(p, &onSides, &facing);
      // A point on a corner is that corner again.
      if (t < 0 || onSides >= 2) continue;
      if (onSides == 1)
        SplitEdge(t, facing, p);
      else
        Split(t, p);
      m_last = t;
      Legalise(p);
      // About two triangles a point: every odd step is one the progress may ask at.
      if (!m_tin.PollProgress(static_cast<int>(2 * k - 1))) return 0;
    }
    int count = 0;
    for (size_t t = 0; t < m_t.size(); ++t) count += IsGhost(static_cast<int>(t)) ? 0 : 1;
    if (!m_tin.ReserveTriangles(count)) return 0;
    for (size_t t = 0; t < m_t.size(); ++t) {
      if (IsGhost(static_cast<int>(t))) continue;
      int x = m_t[t].v[0], y = m_t[t].v[1], z = m_t[t].v[2];
      SortInt3(x, y, z);
      _TINTRI& tri = m_tin.m_pTri[++m_tin.m_nTri];
      tri = _TINTRI{};
      tri.key = ++m_tin.m_nTriKey;
      tri.corner[0] = x;
      tri.corner[1] = y;
      tri.corner[2] = z;
      tri.nb[0] = tri.nb[1] = tri.nb[2] = -1;
    }
  } catch (const std::bad_alloc&) {
    m_tin.m_nFlags |= 4;
    return 0;
  }
  return 1;
}

}  // namespace

int KvtTin::Triangulate() {
  // Triangles already in the table (kept from an earlier network) are made again.
  m_nTri = 0;
  if (!TinIncremental(*this).Run()) return 0;
  if (m_nTri <= 0) {
    // Points on one line (or fewer than three) make no triangle.
    Clear(15);
    return 0;
  }
  std::sort(m_pTri + 1, m_pTri + m_nTri + 1,
            [](const _TINTRI& p, const _TINTRI& q) { return TinCompareTriangles(p.corner, q.corner) < 0; });
  for (int i = 1; i <= m_nTri; ++i) SetTriangleGeometry(m_pTri[i]);
  // The tables as the line layer of the triangles gives them back, made
  // straight from the triangles where that layer would keep every point
  // apart (a million points' layer held more than the network itself).
  if (RebuildFromOwnTriangles()) return 1;
  const std::unique_ptr<KvtLayer> layer(ToLayer(nullptr));
  if (!layer) {
    Clear(15);
    return 0;
  }
  BuildFromTriangleLayer(layer.get(), nullptr, nullptr);
  return 1;
}
