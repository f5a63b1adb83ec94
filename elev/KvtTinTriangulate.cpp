// The edge-driven Delaunay construction on the bucket grid: from one edge
// known to be Delaunay, each open side of an edge takes the point whose
// circle through the edge's ends holds no other point; candidates come from
// the grid in rings of growing distance from the edge's midpoint, kept to
// the cells over the part of the best circle on the open side (the circles
// through the edge's ends nest on each side, so a better point lies in that
// part), and the search ends once the rings have passed it. Points on a
// common circle are decided by a fixed symbolic perturbation, so the
// triangles never cross. The result goes through a topological layer and
// back (the normalising rebuild).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinGeometry.h"
#include "geom/Orientation.h"
#include "elev/TinPredicates.h"
#include "layer/KvtLayer.h"

namespace {

uint64_t EdgeKey(int lo, int hi) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(lo)) << 32) | static_cast<uint32_t>(hi);
}

// A fixed pseudo-random weight per point: the symbolic lift that decides
// points lying exactly on one circle.
double PerturbWeight(int i) {
  uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// The third points found on either side of each edge, by edge key: open
// addressing with linear probing (key 0 marks a free slot: an edge's key
// never is 0, its points being numbered from 1). A reference it hands out
// holds until the next look-up of a new edge.
template <class Value>
class EdgeTable {
public:
  void Reserve(size_t n) {
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity > m_slots.size()) Rehash(capacity);
  }
  Value& operator[](uint64_t key) {
    if (2 * (m_used + 1) > m_slots.size()) Rehash(std::max<size_t>(16, 2 * m_slots.size()));
    Slot* slot = Probe(key);
    if (slot->key == 0) {
      slot->key = key;
      ++m_used;
    }
    return slot->value;
  }

private:
  struct Slot {
    uint64_t key = 0;
    Value value{};
  };
  Slot* Probe(uint64_t key) {
    const size_t mask = m_slots.size() - 1;
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (m_slots[i].key != 0 && m_slots[i].key != key) i = (i + 1) & mask;
    return &m_slots[i];
  }
  void Rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(m_slots);
    for (const Slot& s : old)
      if (s.key != 0) *Probe(s.key) = s;
  }
  std::vector<Slot> m_slots;
  size_t m_used = 0;
};

class TinFront {
public:
  explicit TinFront(KvtTin& tin) : m_tin(tin), m_p(tin.m_pPoint) {}
  // 1 done (possibly without a triangle), 0 stopped or out of memory.
  int Run();

private:
  struct Sides {
    int left = 0;   // third point left of lo->hi
    int right = 0;
  };
  struct Task {
    int lo, hi, side;
  };
  // A range of grid cells, ends included.
  struct CellRange {
    int i0, j0, i1, j1;
  };

  void MarkHull();
  int FindSeed(int* a, int* b);
  int Nearest(int p) const;
  bool DiametralCircleClear(int a, int b) const;
  int BestOnSide(int lo, int hi, int side) const;
  // 1 when d lies inside the circle of (lo, hi, c), c on `side` of lo->hi.
  bool Beats(int lo, int hi, int c, int d, int side) const;
  double SearchBound(int lo, int hi, int c) const;
  // Narrows range to the cells over the part of the circle through lo, hi
  // and c on `side` of lo->hi (left alone where the circle is ill-conditioned).
  void NarrowToCap(int lo, int hi, int c, int side, CellRange& range) const;
  CellRange WholeGrid() const { return {0, 0, m_tin.m_nGridX - 1, m_tin.m_nGridY - 1}; }
  template <class Visit>
  void VisitRings(const _FPOINT& centre, Visit visit) const {
    CellRange range = WholeGrid();
    VisitRings(centre, range, visit);
  }
  // The same within range, which visit may narrow as it goes.
  template <class Visit>
  void VisitRings(const _FPOINT& centre, const CellRange& range, Visit visit) const;
  int AddTriangle(int a, int b, int c);
  void MarkSides(int a, int b, int c);
  void Push(int x, int y, int inner);
  // Takes the triangles already in the table as the start of the front; their count.
  int SeedFromTable();

  KvtTin& m_tin;
  const _FPOINT* m_p;
  double m_minCell = 0;
  EdgeTable<Sides> m_edges;
  std::unordered_map<uint64_t, int> m_hullOuter;  // edge -> its empty side
  std::vector<Task> m_tasks;
};

// Visits the grid rings around `centre` within range; visit(point) answers
// the distance from the centre beyond which nothing more is wanted.
template <class Visit>
void TinFront::VisitRings(const _FPOINT& centre, const CellRange& range, Visit visit) const {
  int ci = 0, cj = 0;
  m_tin.CellOf(centre.x, centre.y, &ci, &cj);
  double bound = std::numeric_limits<double>::infinity();
  auto cell = [&](int i, int j) {
    const _TINCELL* c = m_tin.GetCell(i, j);
    for (int n = 0; c && n < c->count; ++n) bound = visit(c->point[n]);
  };
  for (int k = 0;; ++k) {
    if (k >= 2 && (k - 1) * m_minCell > bound) return;
    // The rings so far have covered the range.
    if (k >= 1 && ci - (k - 1) <= range.i0 && ci + (k - 1) >= range.i1 && cj - (k - 1) <= range.j0 &&
        cj + (k - 1) >= range.j1)
      return;
    const int i0 = ci - k, i1 = ci + k, j0 = cj - k, j1 = cj + k;
    for (int i = std::max(i0, range.i0); i <= std::min(i1, range.i1); ++i) {
      if (j0 >= range.j0 && j0 <= range.j1) cell(i, j0);
      if (k > 0 && j1 >= range.j0 && j1 <= range.j1) cell(i, j1);
    }
    for (int j = std::max(j0 + 1, range.j0); j <= std::min(j1 - 1, range.j1); ++j) {
      if (k > 0 && i0 >= range.i0 && i0 <= range.i1) cell(i0, j);
      if (k > 0 && i1 >= range.i0 && i1 <= range.i1) cell(i1, j);
    }
  }
}

void TinFront::MarkHull() {
  // Andrew's monotone chain over the points, which are sorted by x then y.
  const int n = m_tin.m_nPoint;
  std::vector<int> hull;
  hull.reserve(static_cast<size_t>(n) + 1);
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (int k = 0; k < n; ++k) {
      const int i = pass == 0 ? k + 1 : n - k;
      while (hull.size() >= start + 2 && OrientationSign(m_p[hull[hull.size() - 2]], m_p[hull.back()], m_p[i]) <= 0)
        hull.pop_back();
      hull.push_back(i);
    }
    hull.pop_back();
  }
  for (size_t k = 0; k < hull.size(); ++k) {
    const int a = hull[k], b = hull[(k + 1) % hull.size()];
    // Counter-clockwise: the inside is left of a->b.
    m_hullOuter[EdgeKey(std::min(a, b), std::max(a, b))] = a < b ? -1 : 1;
  }
}

int TinFront::Nearest(int p) const {
  int best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  VisitRings(m_p[p], [&](int q) {
    if (q != p) {
      const double d = TinDistance(m_p[p], m_p[q]);
      if (d < bestDistance) {
        bestDistance = d;
        best = q;
      }
    }
    return bestDistance;
  });
  return best;
}

bool TinFront::DiametralCircleClear(int a, int b) const {
  const _FPOINT mid((m_p[a].x + m_p[b].x) / 2, (m_p[a].y + m_p[b].y) / 2, 0);
  const double radius = TinDistance(m_p[a], m_p[b]) / 2;
  const double scale = TinDistance2(m_p[a], m_p[b]);
  bool clear = true;
  VisitRings(mid, [&](int r) {
    if (r != a && r != b) {
      const double dot = (m_p[r].x - m_p[a].x) * (m_p[r].x - m_p[b].x) + (m_p[r].y - m_p[a].y) * (m_p[r].y - m_p[b].y);
      if (dot <= 1e-12 * scale) clear = false;
    }
    return clear ? radius * (1 + 1e-9) : -1.0;
  });
  return clear;
}

// A point and its nearest neighbour make a Delaunay edge (a Gabriel edge)
// unless another point lies on their diametral circle.
int TinFront::FindSeed(int* a, int* b) {
  for (int p = 1; p <= m_tin.m_nPoint; ++p) {
    const int q = Nearest(p);
    if (q > 0 && DiametralCircleClear(p, q)) {
      *a = std::min(p, q);
      *b = std::max(p, q);
      return 1;
    }
  }
  return 0;
}

double TinFront::SearchBound(int lo, int hi, int c) const {
  const _FPOINT &a = m_p[lo], &b = m_p[hi], &p = m_p[c];
  const double bx = b.x - a.x, by = b.y - a.y, cx = p.x - a.x, cy = p.y - a.y;
  const double d = 2 * (bx * cy - by * cx);
  if (d == 0) return std::numeric_limits<double>::infinity();
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ox = (cy * b2 - by * c2) / d, oy = (bx * c2 - cx * b2) / d;
  const double r = std::sqrt(ox * ox + oy * oy);
  const double toMid = std::sqrt((ox - bx / 2) * (ox - bx / 2) + (oy - by / 2) * (oy - by / 2));
  return (toMid + r) * (1 + 1e-9);
}

bool TinFront::Beats(int lo, int hi, int c, int d, int side) const {
  const int r = side > 0 ? TinInCircle(m_p[lo], m_p[hi], m_p[c], m_p[d]) : TinInCircle(m_p[hi], m_p[lo], m_p[c], m_p[d]);
  if (r != 0) return r > 0;
  // On the circle: inside the perturbed circle when its weight lies below
  // the plane through the weights of lo, hi and c.
  const _FPOINT &A = m_p[lo], &B = m_p[hi], &C = m_p[c], &D = m_p[d];
  const double area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
  if (area == 0) return false;
  const double la = ((B.x - D.x) * (C.y - D.y) - (B.y - D.y) * (C.x - D.x)) / area;
  const double lb = ((C.x - D.x) * (A.y - D.y) - (C.y - D.y) * (A.x - D.x)) / area;
  const double lc = 1 - la - lb;
  return PerturbWeight(d) < la * PerturbWeight(lo) + lb * PerturbWeight(hi) + lc * PerturbWeight(c);
}

void TinFront::NarrowToCap(int lo, int hi, int c, int side, CellRange& range) const {
  const _FPOINT &a = m_p[lo], &b = m_p[hi], &p = m_p[c];
  const double bx = b.x - a.x, by = b.y - a.y, cx = p.x - a.x, cy = p.y - a.y;
  const double cross = bx * cy - by * cx;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  // A nearly straight triangle puts the centre too far off to trust.
  if (!(std::fabs(cross) >= 1e-6 * std::sqrt(b2 * c2))) return;
  const double ox = (cy * b2 - by * c2) / (2 * cross), oy = (bx * c2 - cx * b2) / (2 * cross);
  const double r = std::sqrt(ox * ox + oy * oy);
  const double margin = 1e-7 * (r + std::sqrt(b2));
  // The part on the side is bounded by the chord's ends and by those of the
  // circle's extreme points that lie on the side (or close to the chord).
  double x0 = std::min(0.0, bx), x1 = std::max(0.0, bx), y0 = std::min(0.0, by), y1 = std::max(0.0, by);
  const double extreme[4][2] = {{ox + r, oy}, {ox - r, oy}, {ox, oy + r}, {ox, oy - r}};
  for (const auto& e : extreme) {
    if (side * (bx * e[1] - by * e[0]) < -1e-6 * std::sqrt(b2) * r) continue;
    x0 = std::min(x0, e[0]);
    x1 = std::max(x1, e[0]);
    y0 = std::min(y0, e[1]);
    y1 = std::max(y1, e[1]);
  }
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  m_tin.CellOf(a.x + x0 - margin, a.y + y0 - margin, &i0, &j0);
  m_tin.CellOf(a.x + x1 + margin, a.y + y1 + margin, &i1, &j1);
  // Cells are centred on the grid nodes: a neighbour cell may hold points of the box.
  range.i0 = std::max(range.i0, i0 - 1);
  range.j0 = std::max(range.j0, j0 - 1);
  range.i1 = std::min(range.i1, i1 + 1);
  range.j1 = std::min(range.j1, j1 + 1);
}

int TinFront::BestOnSide(int lo, int hi, int side) const {
  const _FPOINT mid((m_p[lo].x + m_p[hi].x) / 2, (m_p[lo].y + m_p[hi].y) / 2, 0);
  int best = 0;
  double bound = std::numeric_limits<double>::infinity();
  CellRange range = WholeGrid();
  VisitRings(mid, range, [&](int p) {
    // Beyond the bound a point lies outside the best circle: it cannot win.
    const double dx = m_p[p].x - mid.x, dy = m_p[p].y - mid.y;
    if (best != 0 && dx * dx + dy * dy > bound * bound) return bound;
    if (p != lo && p != hi && OrientationSign(m_p[lo], m_p[hi], m_p[p]) == side) {
      if (best == 0 || Beats(lo, hi, best, p, side)) {
        best = p;
        bound = SearchBound(lo, hi, best);
        NarrowToCap(lo, hi, best, side, range);
      }
    }
    return bound;
  });
  return best;
}

void TinFront::Push(int x, int y, int inner) {
  const int lo = std::min(x, y), hi = std::max(x, y);
  const int side = -OrientationSign(m_p[lo], m_p[hi], m_p[inner]);
  const Sides& s = m_edges[EdgeKey(lo, hi)];
  if ((side > 0 ? s.left : s.right) == 0) m_tasks.push_back({lo, hi, side});
}

void TinFront::MarkSides(int a, int b, int c) {
  const int v[3][3] = {{a, b, c}, {a, c, b}, {b, c, a}};
  for (const auto& e : v) {
    const int lo = std::min(e[0], e[1]), hi = std::max(e[0], e[1]);
    Sides& s = m_edges[EdgeKey(lo, hi)];
    (OrientationSign(m_p[lo], m_p[hi], m_p[e[2]]) > 0 ? s.left : s.right) = e[2];
  }
}

int TinFront::SeedFromTable() {
  int seeds = 0;
  for (int i = 1; i <= m_tin.m_nTri; ++i) {
    const int* v = m_tin.m_pTri[i].corner;
    if (m_tin.m_pTri[i].key <= 0 || OrientationSign(m_p[v[0]], m_p[v[1]], m_p[v[2]]) == 0) continue;
    MarkSides(v[0], v[1], v[2]);
    ++seeds;
  }
  for (int i = 1; i <= m_tin.m_nTri; ++i) {
    const int* v = m_tin.m_pTri[i].corner;
    if (m_tin.m_pTri[i].key <= 0 || OrientationSign(m_p[v[0]], m_p[v[1]], m_p[v[2]]) == 0) continue;
    Push(v[0], v[1], v[2]);
    Push(v[0], v[2], v[1]);
    Push(v[1], v[2], v[0]);
  }
  return seeds;
}

int TinFront::AddTriangle(int a, int b, int c) {
  MarkSides(a, b, c);
  const int v[3][3] = {{a, b, c}, {a, c, b}, {b, c, a}};
  for (const auto& e : v) Push(e[0], e[1], e[2]);
  int x = a, y = b, z = c;
  SortInt3(x, y, z);
  if (!m_tin.ReserveTriangles(1)) return 0;
  _TINTRI& t = m_tin.m_pTri[++m_tin.m_nTri];
  t = _TINTRI{};
  t.key = ++m_tin.m_nTriKey;
  t.corner[0] = x;
  t.corner[1] = y;
  t.corner[2] = z;
  t.nb[0] = t.nb[1] = t.nb[2] = -1;
  return 1;
}

int TinFront::Run() {
  if (m_tin.m_nPoint < 3 || !m_tin.m_pGrid) return 1;
  m_minCell = std::min(m_tin.m_fCellW, m_tin.m_fCellH);
  try {
    m_edges.Reserve(static_cast<size_t>(m_tin.m_nPoint) * 3);
    MarkHull();
    // Triangles already present (kept from an earlier network whose circles
    // stay empty) start the front; otherwise one Delaunay edge does.
    if (SeedFromTable() == 0) {
      int a = 0, b = 0;
      if (!FindSeed(&a, &b)) return 1;
      m_tasks.push_back({a, b, 1});
      m_tasks.push_back({a, b, -1});
    }
    while (!m_tasks.empty()) {
      const Task task = m_tasks.back();
      m_tasks.pop_back();
      const Sides& s = m_edges[EdgeKey(task.lo, task.hi)];
      if ((task.side > 0 ? s.left : s.right) != 0) continue;
      auto hull = m_hullOuter.find(EdgeKey(task.lo, task.hi));
      if (hull != m_hullOuter.end() && hull->second == task.side) continue;
      const int c = BestOnSide(task.lo, task.hi, task.side);
      if (c == 0) continue;
      if (!AddTriangle(task.lo, task.hi, c)) return 0;
      if (!m_tin.PollProgress(m_tin.m_nTri)) return 0;
    }
  } catch (const std::bad_alloc&) {
    m_tin.m_nFlags |= 4;
    return 0;
  }
  return 1;
}

}  // namespace

int KvtTin::Triangulate() {
  if (!TinFront(*this).Run()) return 0;
  std::sort(m_pTri + 1, m_pTri + m_nTri + 1,
            [](const _TINTRI& p, const _TINTRI& q) { return TinCompareTriangles(p.corner, q.corner) < 0; });
  for (int i = 1; i <= m_nTri; ++i) SetTriangleGeometry(m_pTri[i]);
  const std::unique_ptr<KvtLayer> layer(m_nTri > 0 ? ToLayer(nullptr) : nullptr);
  if (!layer) {
    Clear(15);
    return 0;
  }
  BuildFromTriangleLayer(layer.get(), nullptr, nullptr);
  return 1;
}
