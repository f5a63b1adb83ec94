// Neighbours, compaction and orientation of the triangle table.
#include <algorithm>
#include <cmath>
#include <new>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"

namespace {

// Links triangles that share an edge, closes the gaps left by removed ones, turns over those
// facing down and averages their normals at the points. Points and triangles count from 1, and a
// key that is not positive marks a removed triangle. Neighbour slots follow the corner order (slot
// 0 is corners 0-1, slot 1 is 1-2, slot 2 is 0-2) and hold keys, not positions, so reordering
// corners or renumbering keys means adjusting the slots too. VertexNormals reads the stored
// normals, which OrientTriangles refreshes.
struct SideEntry {
  uint64_t edge;
  int position;
  int slot;
};

uint64_t UndirectedKey(int a, int b) {
  if (a > b) std::swap(a, b);
  // The smaller number fills the high half, so 7-4 and 4-7 both give 4 * 2^32 + 7. Going through
  // uint32_t keeps a negative number's sign bits out of the other half.
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

}  // namespace

// Each side of each live triangle is filed under its undirected edge; the
// first two triangles of an edge (in table order) name each other.
int KvtTin::UpdateNeighbours() {
  if (m_nTri <= 0 || !m_pTri) return 0;
  std::vector<SideEntry> sides;
  try {
    sides.reserve(static_cast<size_t>(m_nTri) * 3);
  } catch (const std::bad_alloc&) {
    m_nFlags |= 4;
    return 0;
  }
  int highest = 0;
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    highest = std::max(highest, t.key);
    if (t.key <= 0) continue;
    const int* v = t.corner;
    sides.push_back({UndirectedKey(v[0], v[1]), i, 0});
    sides.push_back({UndirectedKey(v[1], v[2]), i, 1});
    sides.push_back({UndirectedKey(v[0], v[2]), i, 2});
  }
  // Ties go by table position, then slot, so the pairing does not depend on how std::sort leaves
  // equal edges.
  std::sort(sides.begin(), sides.end(), [](const SideEntry& p, const SideEntry& q) {
    return p.edge != q.edge ? p.edge < q.edge : (p.position != q.position ? p.position < q.position : p.slot < q.slot);
  });
  for (size_t i = 0; i < sides.size();) {
    size_t j = i;
    while (j < sides.size() && sides[j].edge == sides[i].edge) ++j;
    const SideEntry& first = sides[i];
    const bool pair = j - i >= 2;
    // With keys 5, 8 and 9 on one edge, in table order, 5 gets 8 while 8 and 9 both get 5, so the
    // link from 9 is one-way. A lone side gets -1.
    for (size_t k = i; k < j; ++k) {
      const SideEntry& s = sides[k];
      int other = -1;
      if (k == i && pair) other = m_pTri[sides[i + 1].position].key;
      else if (k > i) other = m_pTri[first.position].key;
      if (other > highest) other = -1;
      m_pTri[s.position].nb[s.slot] = other;
    }
    i = j;
  }
  return 1;
}

int KvtTin::CompactTriangles() {
  if (m_nTri <= 0 || !m_pTri) return 0;
  bool removed = false;
  for (int i = 1; i <= m_nTri && !removed; ++i) removed = m_pTri[i].key <= 0;
  if (!removed) return 1;
  std::unordered_map<int, int> newPosition;
  try {
    newPosition.reserve(static_cast<size_t>(m_nTri));
  } catch (const std::bad_alloc&) {
    m_nFlags |= 4;
    return 0;
  }
  int n = 0;
  for (int i = 1; i <= m_nTri; ++i) {
    if (m_pTri[i].key <= 0) continue;
    ++n;
    newPosition[m_pTri[i].key] = n;
    if (n != i) m_pTri[n] = m_pTri[i];
  }
  for (int i = n + 1; i <= m_nTri; ++i) m_pTri[i] = _TINTRI{};
  m_nTri = n;
  // This needs a second pass, because a neighbour may sit later in the table than the triangle
  // naming it. With keys 1, 0, 3 the last record moves to position 2 and links to 3 become 2;
  // links to a removed key become -1.
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    t.key = i;
    for (int& nb : t.nb) {
      if (nb <= 0) continue;
      auto it = newPosition.find(nb);
      nb = it == newPosition.end() ? -1 : it->second;
    }
  }
  return 1;
}

void KvtTin::TriangleNormal(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, _FPOINT* normal) const {
  TinTriangleNormal(this, p0, p1, p2, normal);
}

int KvtTin::OrientTriangles() {
  if (m_nTri <= 0 || !m_pTri) return 0;
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    int* v = t.corner;
    if (v[0] < 1 || v[1] < 1 || v[2] < 1 || v[0] > m_nPoint || v[1] > m_nPoint || v[2] > m_nPoint) continue;
    TriangleNormal(m_pPoint[v[0]], m_pPoint[v[1]], m_pPoint[v[2]], &t.normal);
    if (t.normal.z < 0) {
      std::swap(v[1], v[2]);
      // Corners 4, 7, 9 become 4, 9, 7, so sides 4-7 and 4-9 trade slots while 7-9 stays in slot
      // 1.
      std::swap(t.nb[0], t.nb[2]);
      TriangleNormal(m_pPoint[v[0]], m_pPoint[v[1]], m_pPoint[v[2]], &t.normal);
    }
  }
  return 1;
}

std::vector<_FPOINT> KvtTin::VertexNormals() const {
  std::vector<_FPOINT> sum;
  if (m_nTri <= 0 || m_nPoint <= 0) return sum;
  try {
    sum.assign(static_cast<size_t>(m_nPoint) + 1, _FPOINT());
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::vector<double> weight(sum.size(), 0.0);
  auto cosine = [](const _FPOINT& u, const _FPOINT& v) {
    const double lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (lu == 0 || lv == 0) return 1.0;
    // Rounding can push the quotient just past 1, where acos would give NaN.
    return std::clamp((u.x * v.x + u.y * v.y + u.z * v.z) / (lu * lv), -1.0, 1.0);
  };
  auto minus = [](const _FPOINT& a, const _FPOINT& b) { return _FPOINT(a.x - b.x, a.y - b.y, a.z - b.z); };
  for (int i = 1; i <= m_nTri; ++i) {
    const _TINTRI& t = m_pTri[i];
    if (t.key <= 0) continue;
    _FPOINT p[3];
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      valid = valid && t.corner[k] >= 1 && t.corner[k] <= m_nPoint;
      if (!valid) break;
      p[k] = m_pPoint[t.corner[k]];
      if (IsDeg()) {
        DegToMetric(m_pPoint[t.corner[k]], p[k], nullptr);
        p[k].z = m_pPoint[t.corner[k]].z;
      }
    }
    if (!valid) continue;
    const _FPOINT sides[3][2] = {{minus(p[2], p[0]), minus(p[1], p[0])},
                                 {minus(p[2], p[1]), minus(p[0], p[1])},
                                 {minus(p[1], p[2]), minus(p[0], p[2])}};
    // Each corner weighs the normal by its angle in degrees: a right isosceles triangle adds it
    // 90, 45 and 45 times. A side of no length has cosine 1, hence angle 0 and no share.
    for (int k = 0; k < 3; ++k) {
      const double angle = std::acos(cosine(sides[k][0], sides[k][1])) * 180.0 / std::numbers::pi;
      _FPOINT& s = sum[static_cast<size_t>(t.corner[k])];
      s.x += t.normal.x * angle;
      s.y += t.normal.y * angle;
      s.z += t.normal.z * angle;
      weight[static_cast<size_t>(t.corner[k])] += angle;
    }
  }
  for (size_t i = 1; i < sum.size(); ++i) {
    if (weight[i] == 0) continue;
    _FPOINT& s = sum[i];
    const double len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (len > 0) s = _FPOINT(s.x / len, s.y / len, s.z / len);
  }
  return sum;
}
