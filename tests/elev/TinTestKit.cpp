/*
 * Builds inputs for the network tests and judges their results. Point sets become layers, and the
 * triangles of a network or of qdelaunay are reduced to sets of sorted coordinate triples, so two
 * triangulations compare equal whatever their numbering or corner order. The invariant check works
 * on the tables of a finished network and expects neighbours and orientation to be set already.
 */
#include "TinTestKit.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <unordered_map>

#include "coord/ToolRunner.h"
#include "db/KvtDb.h"

std::unique_ptr<KvtLayer> TinTestPointLayer(const std::vector<_FPOINT>& points, bool degrees) {
  auto layer = std::make_unique<KvtLayer>();
  // The block is a copy, so the changed fields reach the layer only through SetData.
  _COORDINFO block = layer->GetCoordInfo();
  block.CoordType = degrees ? 2 : 1;
  block.RectKei = degrees ? 0 : 9;
  block.JGD = 1;
  static_cast<CoordInfo*>(layer.get())->SetData(block);
  // Records count from 1, hence one more slot than there are points.
  layer->ReservePnts(static_cast<int>(points.size()) + 1);
  layer->SetTableCount(KIND_PNT, static_cast<int>(points.size()));
  if (KvtDb* db = layer->GetDb(KIND_PNT)) db->SetRecordCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    _PNT* p = layer->GetPnt(static_cast<int>(i) + 1, 1);
    p->Status = 1;
    p->SetP(points[i]);
  }
  return layer;
}

std::vector<_FPOINT> TinTestRandomPoints(int n, unsigned seed, double x0, double y0, double w, double h) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<_FPOINT> out;
  for (int i = 0; i < n; ++i) out.emplace_back(x0 + w * u(rng), y0 + h * u(rng), i + 1);
  return out;
}

namespace {

// Sorting by x, then y, removes the corner order: (3, 0), (0, 3), (0, 0) becomes (0, 0), (0, 3),
// (3, 0). Heights are left out.
TinTriple Triple(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  TinTriple t = {{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}};
  std::sort(t.begin(), t.end());
  return t;
}

}  // namespace

std::set<TinTriple> TinTestTriangleSet(const KvtTin& tin) {
  std::set<TinTriple> out;
  for (int i = 1; i <= tin.m_nTri; ++i) {
    const _TINTRI& t = tin.m_pTri[i];
    // A removed triangle can still occupy a record; its key is not positive.
    if (t.key <= 0) continue;
    out.insert(Triple(tin.m_pPoint[t.corner[0]], tin.m_pPoint[t.corner[1]], tin.m_pPoint[t.corner[2]]));
  }
  return out;
}

std::set<TinTriple> TinTestTriangleSetOf(const std::vector<_FPOINT>& points,
                                         const std::vector<std::array<int, 3>>& tris) {
  std::set<TinTriple> out;
  // Indexes here count from 0, unlike the corners of a network, which count from 1.
  for (const auto& t : tris) out.insert(Triple(points[t[0]], points[t[1]], points[t[2]]));
  return out;
}

bool TinTestQhull(const std::vector<_FPOINT>& points, std::vector<std::array<int, 3>>& tris) {
  tris.clear();
  if (!ToolAvailable("qdelaunay")) return false;
  std::ostringstream in;
  // Seventeen significant digits carry a double through text unchanged, so both sides triangulate
  // the same coordinates.
  in.precision(17);
  in << "2\n" << points.size() << "\n";
  for (const auto& p : points) in << p.x << " " << p.y << "\n";
  bool ok = false;
  // Qt splits facets with more than three corners, as four points on one circle would give; the
  // reading below relies on three indexes per row.
  const std::string out = RunTool({"qdelaunay", "Qt", "i"}, in.str(), ok);
  if (!ok) return false;
  std::istringstream lines(out);
  int n = 0;
  lines >> n;
  for (int i = 0; i < n; ++i) {
    std::array<int, 3> t{};
    lines >> t[0] >> t[1] >> t[2];
    tris.push_back(t);
  }
  return static_cast<int>(tris.size()) == n;
}

void TinTestAddTriangle(KvtTin& tin, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  // Taken before the points are added: with 4 points present the new corners are 5, 6 and 7.
  const int base = tin.m_nPoint;
  tin.AddPoint(a);
  tin.AddPoint(b);
  tin.AddPoint(c);
  tin.AddTriangle(base + 1, base + 2, base + 3, 1);
}

std::string TinTestInvariants(const KvtTin& tin) {
  std::unordered_map<int, int> position;
  // Neighbours are stored as keys, not positions, so they are looked up through this map.
  for (int i = 1; i <= tin.m_nTri; ++i) position[tin.m_pTri[i].key] = i;
  std::vector<char> used(static_cast<size_t>(tin.m_nPoint) + 1, 0);
  for (int i = 1; i <= tin.m_nTri; ++i) {
    const _TINTRI& t = tin.m_pTri[i];
    if (t.key <= 0) continue;
    for (int c : t.corner) {
      if (c < 1 || c > tin.m_nPoint) return "corner out of range";
      used[c] = 1;
    }
    const _FPOINT &a = tin.m_pPoint[t.corner[0]], &b = tin.m_pPoint[t.corner[1]], &c = tin.m_pPoint[t.corner[2]];
    // Twice the signed area, positive when counter-clockwise. Corners (0, 0), (0, 10), (10, 0)
    // give -100 and pass; a triangle of zero area passes too.
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (cross > 0) return "corners not clockwise in triangle " + std::to_string(i);
    if (t.normal.z < 0) return "normal points down";
    if (t.x1 != std::min({a.x, b.x, c.x}) || t.y2 != std::max({a.y, b.y, c.y})) return "box";
    if (t.zmin != std::min({a.z, b.z, c.z}) || t.zmax != std::max({a.z, b.z, c.z})) return "z range";
    static const int kSide[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int s = 0; s < 3; ++s) {
      const int nb = t.nb[s];
      // Below 1 there is no neighbour, as on the outer border.
      if (nb < 1) continue;
      auto it = position.find(nb);
      if (it == position.end()) return "neighbour key unknown";
      const _TINTRI& o = tin.m_pTri[it->second];
      const int p = t.corner[kSide[s][0]], q = t.corner[kSide[s][1]];
      bool back = false;
      for (int k = 0; k < 3; ++k) {
        const int u = o.corner[kSide[k][0]], v = o.corner[kSide[k][1]];
        // The shared side may run either way in the neighbour, but the link back must sit on that
        // same side.
        if (((u == p && v == q) || (u == q && v == p)) && o.nb[k] == t.key) back = true;
      }
      if (!back) return "neighbours not symmetric";
    }
  }
  for (int i = 1; i <= tin.m_nPoint; ++i)
    if (!used[i]) return "point " + std::to_string(i) + " unused";
  return {};
}
