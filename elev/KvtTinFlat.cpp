// The flat-triangle correction: a point at the centre of each triangle
// whose corners share one height (three corners on one contour), with a
// height estimated from the nearest line of another height across the
// nearest line of the same height.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "geom/LineCross.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"

// Adds a point at the centre of triangles whose three corners have the same height, so that such
// areas can take on a slope. CorrectFlatTriangles picks the triangles and adds the points;
// FlatCentreHeight estimates each height from the arcs of the source layer, using the distance and
// intersection helpers here. The sign of m_fFlatDz chooses the mode: zero does nothing, negative
// uses the estimates as they are, and positive limits the height change for each group of
// adjoining triangles. The triangles themselves are not rebuilt here.
int TinIsFlat(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) { return a.z == b.z && a.z == c.z ? 1 : 0; }

// Returns the outcode against the segment's box, so 0 means the point is inside and any other
// value means it is outside.
int TinPointInSegmentBox(const _FPOINT& p, const _FPOINT& e1, const _FPOINT& e2) {
  return static_cast<int>(PointOutcode(p, TinSegmentBox(e1, e2)));
}

// Drops a perpendicular onto the line through p1 and p2. If its foot lies in the segment's box it
// is the nearest point, with its height interpolated; otherwise the nearer end is taken with its
// own height.
double TinNearestOnSegment(double px, double py, const _FPOINT& p1, const _FPOINT& p2, _FPOINT* nearest) {
  _FPOINT foot;
  double d = 0;
  // Upright and level segments are handled apart, since the slope below would divide by zero for
  // the first.
  if (p1.x == p2.x) {
    foot = _FPOINT(p1.x, py, 0);
    d = std::fabs(p1.x - px);
  } else if (p1.y == p2.y) {
    foot = _FPOINT(px, p1.y, 0);
    d = std::fabs(p1.y - py);
  } else {
    const double w = (p2.y - p1.y) / (p2.x - p1.x);
    // For the segment (0,0) to (10,10) and the point (4,0), w is 1 and a is -2, which puts the
    // foot at (2,2).
    const double a = -(w * px - py - w * p1.x + p1.y) / (w * w + 1);
    foot = _FPOINT(px + w * a, py - a, 0);
    const double s = (px - foot.x) * (px - foot.x) + (py - foot.y) * (py - foot.y);
    d = std::fabs(s) > 0.1 ? std::sqrt(s) : s;
  }
  if (TinPointInSegmentBox(foot, p1, p2) == 0) {
    const double len = TinDistance(p1, p2);
    const double t = len > 0 ? TinDistance(p1, foot) / len : 0;
    foot.z = p1.z + t * (p2.z - p1.z);
    if (nearest) *nearest = foot;
    return d;
  }
  const _FPOINT p(px, py, 0);
  const _FPOINT& end = TinDistance2(p, p2) > TinDistance2(p, p1) ? p1 : p2;
  if (nearest) *nearest = end;
  return TinDistance(p, end);
}

// On a tie the earlier segment wins. With fewer than two points it returns 0 and sets neither
// output, so callers must check the count first.
double TinNearestOnPolyline(const _FPOINT* v, int count, const _FPOINT& p, _FPOINT* nearest, int* segment) {
  double best = 0;
  for (int i = 0; i + 1 < count; ++i) {
    _FPOINT n;
    const double d = TinNearestOnSegment(p.x, p.y, v[i], v[i + 1], &n);
    if (i == 0 || d < best) {
      best = d;
      if (nearest) *nearest = n;
      if (segment) *segment = i;
    }
  }
  return best;
}

// Treats both pairs as endless lines, so the crossing may lie outside either one and the caller
// must test that. The height comes from the first line.
int TinLineIntersection(const _FPOINT& p1, const _FPOINT& p2, double qx1, double qy1, double qx2, double qy2,
                        _FPOINT* x) {
  double t = 0, u = 0;
  if (!LineIntersectionParams(p1, p2, _FPOINT(qx1, qy1), _FPOINT(qx2, qy2), t, u)) return 0;
  if (x) *x = _FPOINT(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y), p1.z + t * (p2.z - p1.z));
  return 1;
}

int KvtTin::IsFlatTriangle(const _TINTRI& t) const {
  return TinIsFlat(m_pPoint[t.corner[0]], m_pPoint[t.corner[1]], m_pPoint[t.corner[2]]);
}

// Finds the nearest line of another height (its point o) and the nearest line of the triangle's
// own height, then reads a height for the centre off the straight line through both. Returns 0
// with result untouched if either line or a usable crossing is lacking.
int KvtTin::FlatCentreHeight(const _TINTRI& t, _FPOINT* result) const {
  KvtLayer* layer = m_pSrcLayer;
  if (!layer) return 0;
  const _FPOINT c = t.centre;
  const double z0 = c.z;
  const _ARC* same = nullptr;
  double sameDistance = 0, otherDistance = 0;
  _FPOINT o;
  bool other = false;
  const int arcs = layer->GetTableCount(KIND_ARC);
  for (int id = 1; id <= arcs; ++id) {
    const _ARC* arc = layer->GetArc(id, 0);
    if (!arc || !arc->AP || arc->nAP < 2) continue;
    _FPOINT n;
    int s = 0;
    const double d = TinNearestOnPolyline(arc->AP, arc->nAP, c, &n, &s);
    // Only the segment nearest the centre is judged, by both its ends; an arc where just one end
    // has the triangle's height serves as neither line.
    const bool e0 = TinCompare(this, arc->AP[s].z, z0, 0) == 0, e1 = TinCompare(this, arc->AP[s + 1].z, z0, 0) == 0;
    if (!e0 && !e1) {
      if (!other || TinCompare(this, otherDistance, d, 0) > 0) {
        other = true;
        otherDistance = d;
        o = n;
      }
    } else if (e0 && e1) {
      if (!same || TinCompare(this, sameDistance, d, 0) > 0) {
        same = arc;
        sameDistance = d;
      }
    }
  }
  if (!other || !same) return 0;
  const double dist0 = TinDistance(c, o);
  const _FRECT oc = TinSegmentBox(o, c);
  int crossings = 0;
  bool have1 = false, have2 = false;
  _FPOINT x1, x2;
  double dxc1 = 0, dxc2 = 0;
  for (int i = 0; i + 1 < same->nAP; ++i) {
    const _FPOINT &v0 = same->AP[i], &v1 = same->AP[i + 1];
    _FPOINT x;
    if (!TinLineIntersection(v0, v1, c.x, c.y, o.x, o.y, &x)) continue;
    // A crossing at o would leave no length to take a slope over, and one outside v0 to v1 is not
    // on the arc.
    if (TinSamePoint(this, x, o, 0) || TinPointInSegmentBox(x, v0, v1) != 0) continue;
    const double dxo = TinDistance(x, o), dxc = TinDistance(x, c);
    // Here the contour passes between the centre and o. The crossings are counted and the one
    // nearest the centre is kept.
    if (TinCompare(this, dxo, dist0, 0) < 0 && PointOutcode(x, oc) == 0) {
      ++crossings;
      if (!have1 || dxc1 > dxc) {
        have1 = true;
        x1 = x;
        dxc1 = dxc;
      }
    } else if (TinCompare(this, dxo, dxc, 0) > 0) {
      if (!have2 || dxc2 > dxc) {
        have2 = true;
        x2 = x;
        dxc2 = dxc;
      }
    }
  }
  double h = 0;
  if (have1) {
    const double along = TinDistance(x1, o);
    const double slope = along > 0 ? (o.z - x1.z) / along : 0;
    // An odd count puts the centre on the far side of the contour from o, so the slope runs on
    // past it. With x1 at 100, o at 110, 20 apart, and the centre 4 from x1, one crossing gives 98
    // and two give 102.
    h = crossings % 2 == 0 ? x1.z + slope * dxc1 : x1.z - slope * dxc1;
  } else if (have2) {
    const double along = TinDistance(x2, o);
    // The centre lies between o and the contour, so its height is interpolated: o at 110, x2 at
    // 100, 20 apart, and the centre 15 from o give 102.5.
    h = along > 0 ? o.z + (x2.z - o.z) * (dist0 / along) : o.z;
  } else {
    return 0;
  }
  if (h > 2147483647.0) h = 2147483646.0;
  if (h <= -2147483648.0) h = -2147483647.0;
  if (result) *result = _FPOINT(c.x, c.y, h);
  return 1;
}

int KvtTin::CorrectFlatTriangles() {
  if (m_nTri <= 0) return 0;
  if (m_fFlatDz == 0) return 1;
  auto qualifies = [this](const _TINTRI& t) {
    if (t.key <= 0 || !IsFlatTriangle(t)) return false;
    // A centre that already has a point is passed over, so a second run does not add another one
    // there.
    for (int i = 1; i <= m_nPoint; ++i)
      if (TinSamePoint(this, t.centre, m_pPoint[i], 2.0)) return false;
    return true;
  };
  if (m_fFlatDz < 0) {
    for (int i = 1; i <= m_nTri; ++i) {
      if (!PollProgress(i)) return 0;
      _FPOINT p;
      // Without an estimate no point is added in this mode, whereas the limited mode below adds
      // one at the flat height.
      if (qualifies(m_pTri[i]) && FlatCentreHeight(m_pTri[i], &p)) AddPoint(p);
    }
    SortPoints();
    return 1;
  }
  // position indexes m_pTri, dz is the estimated height change at the centre, and group is -1
  // until the entry joins a group numbered from 1.
  struct Entry {
    int position;
    double dz;
    int group;
  };
  std::vector<Entry> list;
  for (int i = 1; i <= m_nTri; ++i)
    if (qualifies(m_pTri[i])) list.push_back({i, 0.0, -1});
  // Neighbour slots hold keys: resolve them to positions before comparing.
  std::unordered_map<int, int> positionOf;
  for (int i = 1; i <= m_nTri; ++i)
    if (m_pTri[i].key > 0) positionOf[m_pTri[i].key] = i;
  auto touches = [&](const Entry& member, const Entry& candidate) {
    for (int nb : m_pTri[member.position].nb) {
      auto it = positionOf.find(nb);
      if (it != positionOf.end() && it->second == candidate.position) return true;
    }
    return false;
  };
  int groups = 0;
  for (;;) {
    auto first = std::find_if(list.begin(), list.end(), [](const Entry& e) { return e.group < 0; });
    if (first == list.end()) break;
    const int g = ++groups;
    first->group = g;
    bool grew = true;
    // Each addition restarts the scan, because an entry passed over earlier may touch the new
    // member. In a list A, B, C where B touches only C, C joins A first and B joins on the next
    // pass.
    while (grew) {
      grew = false;
      for (auto e = first + 1; e != list.end() && !grew; ++e) {
        if (e->group >= 0) continue;
        for (const Entry& m : list)
          if (m.group == g && touches(m, *e)) {
            e->group = g;
            grew = true;
            break;
          }
      }
    }
  }
  for (int g = 1; g <= groups; ++g) {
    double largest = 0;
    for (Entry& e : list) {
      if (e.group != g) continue;
      _FPOINT p;
      const _TINTRI& t = m_pTri[e.position];
      e.dz = FlatCentreHeight(t, &p) ? p.z - t.centre.z : 0.0;
      largest = std::max(largest, std::fabs(e.dz));
    }
    // The whole group is scaled by one factor, which keeps its shape: with a limit of 2, changes
    // of 5 and 3 become 2 and 1.2. Groups already within the limit are left alone.
    const double scale = largest > m_fFlatDz ? m_fFlatDz / largest : 1.0;
    for (const Entry& e : list) {
      if (e.group != g) continue;
      const _TINTRI& t = m_pTri[e.position];
      AddPoint(t.centre.x, t.centre.y, t.centre.z + e.dz * scale);
    }
  }
  SortPoints();
  return 1;
}
