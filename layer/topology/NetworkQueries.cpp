// Arc network queries: connected arcs, segment crossings, a point inside a segment.
#include "layer/edit/ChangeLog.h"
#include "layer/topology/NetworkQueries.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "coord/Geodesic.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"

// Answers questions about the arc network and, in two functions, moves or adds arc points. The
// connected-arc walk follows nodes, while the crossing searches compare segments: they first rule
// out arcs by their boxes, then ask SegmentCrossPoint, whose -1 is taken as a proper crossing.
// CountArcCrossings runs CheckTopology before it counts and spreads large layers over a grid;
// FindArcsCrossedBy tests one polyline and leaves the layer as it is. Contacts at segment ends get
// rules of their own in both.
int IsInsideSegment(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p) {
  const double d1x = p1.x - p0.x, d1y = p1.y - p0.y;
  const double d2x = p.x - p0.x, d2y = p.y - p0.y;
  bool onLine = false;
  double t = 0;
  // Dividing by the larger component keeps the slope between -1 and 1. For p0 (0, 0), p1 (4, 2)
  // and p (2, 1) both slopes are 0.5 and t is 0.5, so the answer is 1.
  if (std::fabs(d1x) > std::fabs(d1y)) {
    // d2x = 0 gives an infinite (or NaN) slope, which fails the test.
    onLine = std::fabs(d1y / d1x - d2y / d2x) <= 1e-15;
    t = d2x / d1x;
  } else if (d1y != 0) {
    onLine = std::fabs(d1x / d1y - d2x / d2y) <= 1e-15;
    t = d2y / d1y;
  }
  return onLine && t > 0 && t < 1 ? 1 : 0;
}

int CollectConnectedArcs(const KvtLayer& layer, int arc, std::set<int>& arcs) {
  const int arcCount = layer.GetTableCount(KIND_ARC);
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  std::vector<int> stack{arc};
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    if (id < 1 || id > arcCount) continue;
    const _ARC* a = layer.GetArc(id);
    // The insert is also the visited test: an arc pushed twice is expanded once, and a set shared
    // by several calls, as in UpdatePolygons, saves walking the same network again.
    if (!a || a->Status != 1 || !arcs.insert(id).second) continue;
    // The to-node's arcs go on the stack first, so the from-node's are taken first.
    for (int node : {a->N2, a->N1}) {
      if (node < 1 || node > nodeCount) continue;
      const _NODE* n = layer.GetNode(node);
      if (!n || n->Status != 1 || !n->A) continue;
      for (int i = n->nA - 1; i >= 0; --i) {
        const int next = ArcNumber(n->A[i]);
        if (next >= 1 && next <= arcCount && !arcs.count(next)) stack.push_back(next);
      }
    }
  }
  return 0;
}

namespace {

bool TakesPart(const _ARC* a, int selectedOnly) {
  return a && a->Status == 1 && a->AP && a->nAP >= 2 && (!selectedOnly || (a->Flag & ELEM_SELECTED));
}

bool BoxesMeet(const _FRECT& a, const _FRECT& b) {
  // Touching edges count, so an arc that lies on a cell border belongs to both cells.
  return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// Two segments that share an end meet only there, unless they fold onto
// each other: then the nearer far end is their crossing (at), else at is
// NaN. Their crossing point, taken from two nearly parallel lines, would
// be noise. False when they share no end.
bool SharesAnEnd(const KvtLayer& layer, const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& q1, const _FPOINT& q2,
                 _FPOINT& at) {
  const _FPOINT* v = nullptr;
  const _FPOINT *f1 = nullptr, *f2 = nullptr;
  if (layer.IsSamePoint(p1, q1)) v = &p1, f1 = &p2, f2 = &q2;
  else if (layer.IsSamePoint(p1, q2)) v = &p1, f1 = &p2, f2 = &q1;
  else if (layer.IsSamePoint(p2, q1)) v = &p2, f1 = &p1, f2 = &q2;
  else if (layer.IsSamePoint(p2, q2)) v = &p2, f1 = &p1, f2 = &q1;
  if (!v) return false;
  at = _FPOINT(std::nan(""), 0);
  const double ax = f1->x - v->x, ay = f1->y - v->y, bx = f2->x - v->x, by = f2->y - v->y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0 || layer.IsSamePoint(*f1, *f2)) return true;
  const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
  // The cross product over both lengths is the sine of the angle, so the limit does not depend on
  // scale. With v at (0, 0) and far ends (2, 0) and (5, 0), cross is 0 and dot is 10: the segments
  // overlap and (2, 0) is reported.
  if (dot > 0 && std::fabs(cross) <= 1e-12 * la * lb) at = la < lb ? *f1 : *f2;
  return true;
}

// The crossings of the segments of A and B (A = B: each pair of two
// different segments once); the count added.
int CountPairCrossings(const KvtLayer& layer, const _ARC& A, const _ARC& B, bool same, HxArray<_FPOINT>& points) {
  int count = 0;
  for (int s = 0; s + 1 < A.nAP; ++s) {
    for (int t = same ? s + 1 : 0; t + 1 < B.nAP; ++t) {
      const _FPOINT &p1 = A.AP[s], &p2 = A.AP[s + 1], &q1 = B.AP[t], &q2 = B.AP[t + 1];
      _FPOINT at;
      if (SharesAnEnd(layer, p1, p2, q1, q2, at)) {
        if (!std::isnan(at.x)) {
          points.Add(at);
          ++count;
        }
        continue;
      }
      if (SegmentCrossPoint(p1, p2, q1, q2, &at) != -1) continue;
      // Adjacent segments of one arc meet at their shared vertex, which
      // rounding may place a little inside.
      auto on = [&](const _FPOINT& v) { return layer.IsSamePoint(v, at) != 0; };
      if (on(p1) || on(p2) || on(q1) || on(q2)) continue;
      points.Add(at);
      ++count;
    }
  }
  return count;
}

}  // namespace

int CountArcCrossings(KvtLayer& layer, int selectedOnly, HxArray<_FPOINT>& points, HxProgress* progress) {
  // The arc count is read after this call, which can change the layer.
  CheckTopology(layer, 1, nullptr, nullptr);
  const int n = layer.GetTableCount(KIND_ARC);
  if (n < 1) return 0;
  const double eps = layer.GetEpsilon();
  // Below 3000 arcs there is no grid, just one cell with all arcs. With 6000 arcs g is 3, and the
  // two open strips make 5 cells a side.
  const int g = n / 3000 >= 1 ? n / 3000 + 1 : 0;
  _FRECT ext;
  layer.GetBounds(ext);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n / 4 + 1)) : 0;
  // A cell's bounds along one axis: index -1 and g are the open strips.
  auto span = [&](int k, double lo, double hi, double& a, double& b) {
    // With g at 2 and an extent from 0 to 10, w is 5: index -1 covers everything up to 0, index 0
    // is 0 to 5, index 1 is 5 to 10 and index 2 starts at 10.
    const double w = (hi - lo) / (g > 0 ? g : 1);
    a = k < 0 ? -1e30 : lo + k * w;
    b = k >= g ? 1e30 : lo + (k + 1) * w;
    if (k < 0) b = lo;
    if (k >= g) a = hi;
  };
  std::vector<int> cell;
  cell.reserve(static_cast<size_t>(n));
  int count = 0;
  unsigned counter = 0;
  const int cells = g > 0 ? g + 2 : 1;
  for (int cj = 0; cj < cells; ++cj) {
    for (int ck = 0; ck < cells; ++ck) {
      cell.clear();
      _FRECT box;
      if (g > 0) {
        span(cj - 1, ext.x1, ext.x2, box.x1, box.x2);
        span(ck - 1, ext.y1, ext.y2, box.y1, box.y2);
      }
      for (int id = 1; id <= n; ++id) {
        const _ARC* a = layer.GetArc(id);
        if (TakesPart(a, selectedOnly) && (g == 0 || BoxesMeet(a->Box, box))) cell.push_back(id);
      }
      for (size_t p = 0; p < cell.size(); ++p) {
        ++counter;
        // An arc in several cells is counted in each, so the counter can pass 2 * n and is capped
        // for the display.
        if (progress && (counter & mask) == 1 &&
            HxProgressStep(progress, static_cast<int>(std::min<unsigned>(counter, 2u * n)), 2 * n))
          return count;
        const _ARC& A = *layer.GetArc(cell[p]);
        for (size_t q = p; q < cell.size(); ++q) {
          const _ARC& B = *layer.GetArc(cell[q]);
          if (RectOutcodeTol(A.Box, B.Box, eps)) continue;
          count += CountPairCrossings(layer, A, B, p == q, points);
        }
      }
    }
  }
  return count;
}

void SnapArcEndsToNodes(KvtLayer& layer) {
  const int nodes = layer.GetTableCount(KIND_NODE);
  const int arcs = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= nodes; ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n || n->Status != 1 || !n->A) continue;
    for (int i = 0; i < n->nA; ++i) {
      const int ref = n->A[i];
      const int k = ArcNumber(ref);
      _ARC* a = k >= 1 && k <= arcs ? layer.GetArc(k) : nullptr;
      if (!a || a->Status != 1 || !a->AP || a->nAP < 1) continue;
      // A positive reference means that the arc starts at this node, any other that it ends here.
      _FPOINT& end = ref > 0 ? a->AP[0] : a->AP[a->nAP - 1];
      end.x = n->P.x;
      end.y = n->P.y;
    }
  }
}

namespace {

// The segment lengthened by d at both ends along its own direction.
void Extend(_FPOINT& a, _FPOINT& b, double d) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // Written so that NaN also leaves the segment alone. With d = 5, (0, 0) to (3, 4) becomes (-3,
  // -4) to (6, 8).
  if (!(d > 0) || !(len > 0)) return;
  const double ux = (b.x - a.x) / len * d, uy = (b.y - a.y) / len * d;
  a.x -= ux, a.y -= uy;
  b.x += ux, b.y += uy;
}

bool Same(const KvtLayer& layer, const _FPOINT& a, const _FPOINT& b) { return layer.IsSamePoint(a, b) != 0; }

// Whether polyline segment j crosses arc segment m (the rules of the vertex cases included).
bool Crosses(const KvtLayer& layer, const HxArray<_FPOINT>& line, int j, const _ARC& arc, int m, int options,
             double ext) {
  _FPOINT p0 = line[j], p1 = line[j + 1], v0 = arc.AP[m], v1 = arc.AP[m + 1];
  Extend(p0, p1, ext);
  Extend(v0, v1, ext);
  _FPOINT at;
  const int r = SegmentCrossPoint(p0, p1, v0, v1, &at);
  if (r == -1) return true;
  if (r != 1) return false;
  if (options & 0x1000) return true;
  // A contact at the start of a segment is judged by the chord that skips the shared vertex.
  // Against an arc segment from (-5, 0) to (5, 0), the line (0, 3), (0, 0), (0, -3) has a chord
  // that crosses, while (-1, 3), (0, 0), (1, 3) has one that stays above. A contact at the far end
  // is left to the next segment.
  if (j > 0 && Same(layer, at, p0)) return SegmentCrossPoint(line[j - 1], p1, arc.AP[m], arc.AP[m + 1]) == -1;
  // The same test with the roles exchanged: here the vertex belongs to the arc.
  if (m > 0 && Same(layer, at, arc.AP[m])) return SegmentCrossPoint(p0, p1, arc.AP[m - 1], arc.AP[m + 1]) == -1;
  return false;
}

}  // namespace

int FindArcsCrossedBy(const KvtLayer& layer, const HxArray<_FPOINT>& line, int options, std::vector<int>& out,
                      double extension) {
  if (line.GetSize() < 2) return 0;
  _FRECT box(line[0].x, line[0].y, line[0].x, line[0].y);
  for (int64_t i = 1; i < line.GetSize(); ++i) {
    box.x1 = std::min(box.x1, line[i].x), box.y1 = std::min(box.y1, line[i].y);
    box.x2 = std::max(box.x2, line[i].x), box.y2 = std::max(box.y2, line[i].y);
  }
  // The arc boxes are not widened though both segments get lengthened, so this margin has to cover
  // both extensions; ten times one is ample.
  const double w = extension > 0 ? 10 * extension : 0;
  box = _FRECT(box.x1 - w, box.y1 - w, box.x2 + w, box.y2 + w);
  const double eps = layer.GetEpsilon();
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!TakesPart(a, options & 1) || RectOutcodeTol(a->Box, box, eps)) continue;
    bool hit = false;
    for (int j = 0; j + 1 < line.GetSize() && !hit; ++j)
      for (int m = 0; m + 1 < a->nAP && !hit; ++m) hit = Crosses(layer, line, j, *a, m, options, extension);
    if (hit) out.push_back(id);
  }
  return static_cast<int>(out.size());
}

int DensifyArcGreatCircle(KvtLayer& layer, int arc, int mode, double spacing) {
  if (!layer.IsDeg() || arc < 1 || arc > layer.GetTableCount(KIND_ARC)) return 0;
  const _ARC* a = layer.GetArc(arc);
  if (!a || a->Status != 1 || !a->AP || a->nAP < 2 || !(spacing > 0)) return 0;
  // The points strictly between p and q, in order; none for a short stretch.
  auto between = [&](const _FPOINT& p, const _FPOINT& q, std::vector<_FPOINT>& out) {
    const double d = SphericalDistance(p.y, p.x, q.y, q.x);
    // The stretch is split into m + 1 equal parts, each shorter than the spacing. With 250 metres
    // and a spacing of 100, m is 2 and the points fall at about 83 and 167; with 150 metres m is 1
    // and nothing is added.
    const double m = std::floor(d / spacing);
    // The first test also stops NaN, and the second refuses a stretch that would need more than a
    // million points.
    if (!(m > 1) || m > 1e6) return 0;
    const double az = SphericalAzimuth(p.y, p.x, q.y, q.x, 0);
    for (int i = 1; i <= static_cast<int>(m); ++i) {
      double lat = 0, lon = 0;
      SphericalDestination(p.y, p.x, i * d / (m + 1), az, &lat, &lon);
      out.emplace_back(lon, lat, p.z + (q.z - p.z) * i / (m + 1));
    }
    return static_cast<int>(m);
  };
  std::vector<_FPOINT> pts{a->AP[0]};
  int added = 0;
  if (mode & 1) {
    for (int i = 0; i + 1 < a->nAP; ++i) {
      added += between(a->AP[i], a->AP[i + 1], pts);
      pts.push_back(a->AP[i + 1]);
    }
  } else {
    // Inner vertices are left out in this mode, but when nothing is added the arc keeps them,
    // since the function returns before the replacement.
    added = between(a->AP[0], a->AP[a->nAP - 1], pts);
    pts.push_back(a->AP[a->nAP - 1]);
  }
  if (added == 0) return 0;
  LogArcChange(layer, arc);
  // The new list is allocated before the old one is freed, so a failure leaves the arc's points as
  // they were.
  auto* list = static_cast<_FPOINT*>(layer.ReallocMem(nullptr, 0, static_cast<int>(pts.size() * sizeof(_FPOINT))));
  if (!list) return 0;
  std::copy(pts.begin(), pts.end(), list);
  _ARC* w = layer.GetArc(arc);
  layer.FreeMem(w->AP);
  w->AP = list;
  w->nAP = static_cast<int>(pts.size());
  // Has to follow the exchange of the points; the record is then fetched again, so w is not kept
  // across the call.
  UpdateArc(layer, arc, 1);
  w = layer.GetArc(arc);
  w->CP.z = 0;
  w->TM = static_cast<int32_t>(std::time(nullptr));
  layer.SetModified(TRUE);
  return 1;
}
