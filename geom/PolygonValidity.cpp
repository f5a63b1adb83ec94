#include "geom/PolygonValidity.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

#include "geom/Orientation.h"
#include "geom/RayCrossingCounter.h"
#include "geom/SegmentCross.h"

namespace polygon_validity {

using Ring = std::vector<_FPOINT>;

bool Same(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }

// ---- angles about a node (after GEOS's PolygonNodeTopology) -------------------------

// 0 NE, 1 NW, 2 SW, 3 SE of p seen from the origin; the sign of a
// difference of doubles is exact.
int Quadrant(const _FPOINT& origin, const _FPOINT& p) {
  const bool east = p.x >= origin.x, north = p.y >= origin.y;
  return east ? (north ? 0 : 3) : (north ? 1 : 2);
}

// The direction to p lies counter-clockwise beyond the direction to q,
// angles taken from +x in [0, 2 pi).
bool AngleGreater(const _FPOINT& origin, const _FPOINT& p, const _FPOINT& q) {
  const int qp = Quadrant(origin, p), qq = Quadrant(origin, q);
  if (qp != qq) return qp > qq;
  return OrientationSign(origin, q, p) > 0;
}

// 1, -1 or 0 (same direction) as for AngleGreater.
int CompareAngle(const _FPOINT& origin, const _FPOINT& p, const _FPOINT& q) {
  const int qp = Quadrant(origin, p), qq = Quadrant(origin, q);
  if (qp != qq) return qp > qq ? 1 : -1;
  return OrientationSign(origin, q, p);
}

// 1 when p's direction lies strictly between e0's and e1's (e0 the
// smaller angle), -1 outside, 0 along either.
int CompareBetween(const _FPOINT& origin, const _FPOINT& p, const _FPOINT& e0, const _FPOINT& e1) {
  const int c0 = CompareAngle(origin, p, e0);
  if (c0 == 0) return 0;
  const int c1 = CompareAngle(origin, p, e1);
  if (c1 == 0) return 0;
  return c0 > 0 && c1 < 0 ? 1 : -1;
}

// The corner a0-node-a1 and b0-node-b1 of two rings meeting at the node
// cross: b's two edges lie on different sides of a's corner. An edge along
// one of a's does not cross.
bool CornersCross(const _FPOINT& node, const _FPOINT& a0, const _FPOINT& a1, const _FPOINT& b0, const _FPOINT& b1) {
  const _FPOINT* lo = &a0;
  const _FPOINT* hi = &a1;
  if (AngleGreater(node, *lo, *hi)) std::swap(lo, hi);
  const int c0 = CompareBetween(node, b0, *lo, *hi);
  if (c0 == 0) return false;
  const int c1 = CompareBetween(node, b1, *lo, *hi);
  if (c1 == 0) return false;
  return c0 != c1;
}

bool AngleBetween(const _FPOINT& origin, const _FPOINT& p, const _FPOINT& e0, const _FPOINT& e1) {
  if (!AngleGreater(origin, p, e0)) return false;
  return !AngleGreater(origin, p, e1);
}

// The segment node-b runs into the interior of the corner prev-node-next of
// a ring whose interior lies on its right.
bool InteriorSegment(const _FPOINT& node, const _FPOINT& prev, const _FPOINT& next, const _FPOINT& b) {
  const _FPOINT* lo = &prev;
  const _FPOINT* hi = &next;
  bool interiorBetween = true;
  if (AngleGreater(node, *lo, *hi)) {
    std::swap(lo, hi);
    interiorBetween = false;
  }
  return AngleBetween(node, b, *lo, *hi) == interiorBetween;
}

// ---- rings ------------------------------------------------------------------------------

// The ring without consecutive repeated points (still closed).
Ring WithoutRepeats(const Ring& ring) {
  Ring out;
  out.reserve(ring.size());
  for (const _FPOINT& p : ring)
    if (out.empty() || !Same(out.back(), p)) out.push_back(p);
  return out;
}

struct Box {
  double x0, y0, x1, y1;
  bool Covers(const Box& o) const { return x0 <= o.x0 && y0 <= o.y0 && x1 >= o.x1 && y1 >= o.y1; }
};

Box BoxOf(const Ring& r) {
  Box b{r[0].x, r[0].y, r[0].x, r[0].y};
  for (const _FPOINT& p : r) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

int Locate(const _FPOINT& p, const Ring& r) { return LocatePointInRing(p, r.data(), r.size()); }

// Counter-clockwise by the corner at the lowest of the leftmost vertices,
// which is convex (exact for a ring that does not cross itself).
bool CounterClockwise(const Ring& r) {
  const size_t n = r.size() - 1;
  size_t k = 0;
  for (size_t i = 1; i < n; ++i)
    if (r[i].x < r[k].x || (r[i].x == r[k].x && r[i].y < r[k].y)) k = i;
  const _FPOINT& prev = r[k == 0 ? n - 1 : k - 1];
  const _FPOINT& next = r[k + 1];
  return OrientationSign(prev, r[k], next) > 0;
}

// The corner of the ring at p (a vertex or a point inside a side): the
// distinct vertices before and after p along the ring.
void CornerAt(const Ring& r, const _FPOINT& p, _FPOINT& prev, _FPOINT& next) {
  const size_t n = r.size() - 1;
  size_t index = 0;
  for (size_t i = 0; i < n; ++i)
    if (IntersectSegments(p, p, r[i], r[i + 1]).meeting != SegmentMeeting::kApart) {
      index = Same(p, r[i + 1]) ? (i + 1) % n : i;
      break;
    }
  size_t ip = index;
  while (Same(p, r[ip])) ip = ip == 0 ? n - 1 : ip - 1;
  size_t in = index + 1;
  while (Same(p, r[in])) in = in >= n ? 1 : in + 1;
  prev = r[ip];
  next = r[in];
}

// The ring `test` lies inside `target`, given that the two do not cross:
// by its first point, or where that is on target's boundary, by the
// direction of its first side from there.
bool RingNested(const Ring& test, const Ring& target) {
  const _FPOINT& p0 = test[0];
  const int loc = Locate(p0, target);
  if (loc != 0) return loc > 0;
  const _FPOINT* p1 = &p0;
  for (const _FPOINT& p : test)
    if (!Same(p, p0)) {
      p1 = &p;
      break;
    }
  _FPOINT prev, next;
  CornerAt(target, p0, prev, next);
  if (CounterClockwise(target)) std::swap(prev, next);
  return InteriorSegment(p0, prev, next, *p1);
}

// The same outline, walked either way from any start.
bool SameOutline(const Ring& a, const Ring& b) {
  if (a.size() != b.size() || a.size() < 2) return false;
  const size_t n = a.size() - 1;
  for (size_t s = 0; s < n; ++s) {
    if (!Same(b[s], a[0])) continue;
    bool forward = true, backward = true;
    for (size_t i = 0; i < n && (forward || backward); ++i) {
      forward = forward && Same(a[i], b[(s + i) % n]);
      backward = backward && Same(a[i], b[(s + n - i) % n]);
    }
    if (forward || backward) return true;
  }
  return false;
}

// ---- the rings of a polygon set ------------------------------------------------------

struct RingRef {
  int part, ring;  // ring 0 the shell, k the hole k - 1
  Ring pts;        // without repeated points
};

struct Segment {
  int ring;  // index into the ring list
  int index;
  double x0, x1, y0, y1;
};

// Touches between rings of one polygon with holes, for the connected-interior check.
struct TouchGraph {
  std::map<std::pair<int, int>, _FPOINT> at;       // (lower ring, higher ring) -> the touch point
  std::vector<std::vector<std::pair<int, _FPOINT>>> touches;  // ring -> (other ring, point)
  bool doubleTouch = false;
  _FPOINT doubleAt;

  // Records the touch; false when the two rings already touch elsewhere.
  void Add(int r0, int r1, const _FPOINT& p) {
    const auto key = std::minmax(r0, r1);
    auto it = at.find(key);
    if (it != at.end()) {
      if (!Same(it->second, p) && !doubleTouch) {
        doubleTouch = true;
        doubleAt = p;
      }
      return;
    }
    at.emplace(key, p);
    touches[static_cast<size_t>(r0)].emplace_back(r1, p);
    touches[static_cast<size_t>(r1)].emplace_back(r0, p);
  }

  // A cycle of rings touching one another at more than one point cuts the
  // interior off (after GEOS's PolygonRing hole-cycle search).
  bool FindCycle(_FPOINT& where) const {
    std::vector<int> root(touches.size(), -1);
    for (size_t r = 0; r < touches.size(); ++r) {
      if (root[r] >= 0 || touches[r].empty()) continue;
      const int id = static_cast<int>(r);
      root[r] = id;
      std::vector<std::pair<int, _FPOINT>> stack;
      for (const auto& t : touches[r]) {
        root[static_cast<size_t>(t.first)] = id;
        stack.push_back(t);
      }
      while (!stack.empty()) {
        const auto [ring, entry] = stack.back();
        stack.pop_back();
        for (const auto& t : touches[static_cast<size_t>(ring)]) {
          if (Same(t.second, entry)) continue;
          if (root[static_cast<size_t>(t.first)] == id) {
            where = t.second;
            return true;
          }
          root[static_cast<size_t>(t.first)] = id;
          stack.push_back(t);
        }
      }
    }
    return false;
  }
};

class SetChecker {
public:
  explicit SetChecker(const std::vector<PolygonRings>& parts) : m_parts(parts) {}

  PolygonFaultReport Run();
  // After a run that found no fault: the touches among the rings of each part.
  std::vector<_FPOINT> Touches() const {
    std::vector<_FPOINT> at;
    for (const TouchGraph& g : m_touch)
      for (const auto& [rings, p] : g.at) at.push_back(p);
    return at;
  }

private:
  PolygonFaultReport Fault(PolygonFault f, const _FPOINT& at, int part, int ring) const {
    PolygonFaultReport r;
    r.fault = f;
    r.at = at;
    r.part = part;
    r.ring = ring;
    return r;
  }
  PolygonFaultReport CheckPoints();
  PolygonFaultReport CheckIntersections();
  PolygonFaultReport CheckPair(const Segment& s, const Segment& t);
  PolygonFaultReport CheckHoles();
  PolygonFaultReport CheckShellsNotNested();
  PolygonFaultReport CheckInteriorConnected();
  int LocateInPolygon(const _FPOINT& p, int part) const;

  const std::vector<PolygonRings>& m_parts;
  std::vector<RingRef> m_rings;
  std::vector<int> m_firstRing;  // part -> index of its shell in m_rings
  std::vector<TouchGraph> m_touch;  // part -> touches among its rings
};

PolygonFaultReport SetChecker::CheckPoints() {
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const int part = static_cast<int>(p);
    auto each = [&](auto&& visit) {
      PolygonFaultReport r = visit(m_parts[p].shell, 0);
      for (size_t h = 0; r.Valid() && h < m_parts[p].holes.size(); ++h)
        r = visit(m_parts[p].holes[h], static_cast<int>(h) + 1);
      return r;
    };
    PolygonFaultReport r = each([&](const Ring& ring, int k) {
      for (const _FPOINT& q : ring)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return Fault(PolygonFault::kInvalidCoordinate, q, part, k);
      return PolygonFaultReport{};
    });
    if (!r.Valid()) return r;
  }
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const PolygonRings& poly = m_parts[p];
    const int part = static_cast<int>(p);
    for (size_t k = 0; k <= poly.holes.size(); ++k) {
      const Ring& ring = k == 0 ? poly.shell : poly.holes[k - 1];
      if (!ring.empty() && !Same(ring.front(), ring.back()))
        return Fault(PolygonFault::kRingNotClosed, ring.front(), part, static_cast<int>(k));
    }
  }
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const PolygonRings& poly = m_parts[p];
    const int part = static_cast<int>(p);
    m_firstRing.push_back(static_cast<int>(m_rings.size()));
    for (size_t k = 0; k <= poly.holes.size(); ++k) {
      const Ring& ring = k == 0 ? poly.shell : poly.holes[k - 1];
      Ring pts = WithoutRepeats(ring);
      if (pts.size() < 4)
        return Fault(PolygonFault::kTooFewPoints, ring.empty() ? _FPOINT() : ring.front(), part, static_cast<int>(k));
      m_rings.push_back({part, static_cast<int>(k), std::move(pts)});
    }
  }
  return {};
}

// Every pair of sides whose boxes meet, found by a sweep along x.
PolygonFaultReport SetChecker::CheckIntersections() {
  std::vector<Segment> segs;
  for (size_t r = 0; r < m_rings.size(); ++r) {
    const Ring& pts = m_rings[r].pts;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const _FPOINT& a = pts[i];
      const _FPOINT& b = pts[i + 1];
      segs.push_back({static_cast<int>(r), static_cast<int>(i), std::min(a.x, b.x), std::max(a.x, b.x),
                      std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  std::sort(segs.begin(), segs.end(), [](const Segment& s, const Segment& t) { return s.x0 < t.x0; });
  // A ring touching itself is reported once no crossing is found.
  PolygonFaultReport touch;
  for (size_t i = 0; i < segs.size(); ++i) {
    const Segment& s = segs[i];
    for (size_t j = i + 1; j < segs.size() && segs[j].x0 <= s.x1; ++j) {
      const Segment& t = segs[j];
      if (t.y0 > s.y1 || t.y1 < s.y0) continue;
      // The lower ring and side first, as the rings are walked.
      const bool swap = t.ring < s.ring || (t.ring == s.ring && t.index < s.index);
      PolygonFaultReport r = swap ? CheckPair(t, s) : CheckPair(s, t);
      if (r.fault == PolygonFault::kRingSelfIntersection) {
        if (touch.Valid()) touch = r;
      } else if (!r.Valid()) {
        return r;
      }
    }
  }
  return touch;
}

// The meeting of two sides (s before t in ring order), after GEOS's
// PolygonIntersectionAnalyzer.
PolygonFaultReport SetChecker::CheckPair(const Segment& s, const Segment& t) {
  const RingRef& rs = m_rings[static_cast<size_t>(s.ring)];
  const RingRef& rt = m_rings[static_cast<size_t>(t.ring)];
  const _FPOINT& a0 = rs.pts[static_cast<size_t>(s.index)];
  const _FPOINT& a1 = rs.pts[static_cast<size_t>(s.index) + 1];
  const _FPOINT& b0 = rt.pts[static_cast<size_t>(t.index)];
  const _FPOINT& b1 = rt.pts[static_cast<size_t>(t.index) + 1];
  const SegmentIntersection m = IntersectSegments(a0, a1, b0, b1);
  if (m.meeting == SegmentMeeting::kApart) return {};
  if (m.meeting == SegmentMeeting::kCrossing || m.meeting == SegmentMeeting::kOverlapping) {
    const bool duplicate = s.ring != t.ring && SameOutline(rs.pts, rt.pts);
    return Fault(duplicate ? PolygonFault::kDuplicateRings : PolygonFault::kSelfIntersection, m.p, rt.part, rt.ring);
  }
  const _FPOINT& at = m.p;
  const bool sameRing = s.ring == t.ring;
  if (sameRing) {
    const int last = static_cast<int>(rs.pts.size()) - 2;
    const bool adjacent = t.index == s.index + 1 || (s.index == 0 && t.index == last);
    if (adjacent) return {};
    return Fault(PolygonFault::kRingSelfIntersection, at, rs.part, rs.ring);
  }
  // A touch at the end of a side is also at the start of the next one.
  if (Same(at, a1) || Same(at, b1)) return {};
  auto prevOf = [](const Ring& pts, int index) {
    return pts[static_cast<size_t>(index == 0 ? static_cast<int>(pts.size()) - 2 : index - 1)];
  };
  const _FPOINT e00 = Same(at, a0) ? prevOf(rs.pts, s.index) : a0;
  const _FPOINT e10 = Same(at, b0) ? prevOf(rt.pts, t.index) : b0;
  if (CornersCross(at, e00, a1, e10, b1)) return Fault(PolygonFault::kSelfIntersection, at, rt.part, rt.ring);
  if (rs.part == rt.part && !m_parts[static_cast<size_t>(rs.part)].holes.empty()) {
    const int first = m_firstRing[static_cast<size_t>(rs.part)];
    m_touch[static_cast<size_t>(rs.part)].Add(s.ring - first, t.ring - first, at);
  }
  return {};
}

PolygonFaultReport SetChecker::CheckHoles() {
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const int first = m_firstRing[p];
    const size_t holes = m_parts[p].holes.size();
    const Ring& shell = m_rings[static_cast<size_t>(first)].pts;
    const Box shellBox = BoxOf(shell);
    for (size_t h = 1; h <= holes; ++h) {
      const RingRef& hole = m_rings[static_cast<size_t>(first) + h];
      if (!shellBox.Covers(BoxOf(hole.pts)) || !RingNested(hole.pts, shell))
        return Fault(PolygonFault::kHoleOutsideShell, hole.pts[0], hole.part, hole.ring);
    }
  }
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const size_t first = static_cast<size_t>(m_firstRing[p]);
    const size_t holes = m_parts[p].holes.size();
    std::vector<Box> boxes;
    for (size_t h = 1; h <= holes; ++h) boxes.push_back(BoxOf(m_rings[first + h].pts));
    for (size_t h = 0; h < holes; ++h)
      for (size_t k = 0; k < holes; ++k) {
        if (h == k || !boxes[k].Covers(boxes[h])) continue;
        const RingRef& hole = m_rings[first + 1 + h];
        if (RingNested(hole.pts, m_rings[first + 1 + k].pts))
          return Fault(PolygonFault::kNestedHoles, hole.pts[0], hole.part, hole.ring);
      }
  }
  return {};
}

// 1 interior, 0 boundary, -1 exterior of the part (holes taken out).
int SetChecker::LocateInPolygon(const _FPOINT& p, int part) const {
  const size_t first = static_cast<size_t>(m_firstRing[static_cast<size_t>(part)]);
  const int inShell = Locate(p, m_rings[first].pts);
  if (inShell <= 0) return inShell;
  for (size_t h = 1; h <= m_parts[static_cast<size_t>(part)].holes.size(); ++h) {
    const int inHole = Locate(p, m_rings[first + h].pts);
    if (inHole >= 0) return -inHole;
  }
  return 1;
}

// After GEOS's IndexedNestedPolygonTester: a shell nested in another part,
// not inside one of its holes.
PolygonFaultReport SetChecker::CheckShellsNotNested() {
  if (m_parts.size() < 2) return {};
  std::vector<Box> boxes;
  for (size_t p = 0; p < m_parts.size(); ++p) boxes.push_back(BoxOf(m_rings[static_cast<size_t>(m_firstRing[p])].pts));
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const RingRef& shell = m_rings[static_cast<size_t>(m_firstRing[p])];
    const Ring& raw = m_parts[p].shell;
    for (size_t q = 0; q < m_parts.size(); ++q) {
      if (p == q || !boxes[q].Covers(boxes[p])) continue;
      const int loc0 = LocateInPolygon(raw[0], static_cast<int>(q));
      if (loc0 < 0) continue;
      if (loc0 > 0) return Fault(PolygonFault::kNestedShells, raw[0], shell.part, 0);
      const int loc1 = LocateInPolygon(raw[1], static_cast<int>(q));
      if (loc1 < 0) continue;
      if (loc1 > 0) return Fault(PolygonFault::kNestedShells, raw[1], shell.part, 0);
      const size_t outer = static_cast<size_t>(m_firstRing[q]);
      if (!RingNested(shell.pts, m_rings[outer].pts)) continue;
      bool inHole = false;
      for (size_t h = 1; h <= m_parts[q].holes.size() && !inHole; ++h) {
        const Ring& hole = m_rings[outer + h].pts;
        inHole = BoxOf(hole).Covers(boxes[p]) && RingNested(shell.pts, hole);
      }
      if (!inHole) return Fault(PolygonFault::kNestedShells, shell.pts[0], shell.part, 0);
    }
  }
  return {};
}

PolygonFaultReport SetChecker::CheckInteriorConnected() {
  for (size_t p = 0; p < m_parts.size(); ++p) {
    const TouchGraph& g = m_touch[p];
    if (g.doubleTouch) return Fault(PolygonFault::kDisconnectedInterior, g.doubleAt, static_cast<int>(p), -1);
    _FPOINT where;
    if (g.FindCycle(where)) return Fault(PolygonFault::kDisconnectedInterior, where, static_cast<int>(p), -1);
  }
  return {};
}

PolygonFaultReport SetChecker::Run() {
  PolygonFaultReport r = CheckPoints();
  if (!r.Valid()) return r;
  m_touch.resize(m_parts.size());
  for (size_t p = 0; p < m_parts.size(); ++p) m_touch[p].touches.resize(m_parts[p].holes.size() + 1);
  r = CheckIntersections();
  if (!r.Valid()) return r;
  r = CheckHoles();
  if (!r.Valid()) return r;
  r = CheckShellsNotNested();
  if (!r.Valid()) return r;
  return CheckInteriorConnected();
}

}  // namespace polygon_validity

PolygonFaultReport CheckPolygonSetValidity(const std::vector<PolygonRings>& parts) {
  return polygon_validity::SetChecker(parts).Run();
}

std::vector<_FPOINT> PolygonRingTouches(const PolygonRings& polygon) {
  if (polygon.holes.empty()) return {};
  const std::vector<PolygonRings> one{polygon};
  polygon_validity::SetChecker check(one);
  if (!check.Run().Valid()) return {};
  return check.Touches();
}

PolygonFaultReport CheckPolygonValidity(const PolygonRings& polygon) {
  const std::vector<PolygonRings> one{polygon};
  return CheckPolygonSetValidity(one);
}

const char* PolygonFaultText(PolygonFault fault) {
  switch (fault) {
    case PolygonFault::kNone: return "Valid Geometry";
    case PolygonFault::kInvalidCoordinate: return "Invalid Coordinate";
    case PolygonFault::kRingNotClosed: return "Ring is not closed";
    case PolygonFault::kTooFewPoints: return "Too few points in geometry component";
    case PolygonFault::kSelfIntersection: return "Self-intersection";
    case PolygonFault::kDuplicateRings: return "Duplicate Rings";
    case PolygonFault::kRingSelfIntersection: return "Ring Self-intersection";
    case PolygonFault::kHoleOutsideShell: return "Hole lies outside shell";
    case PolygonFault::kNestedHoles: return "Holes are nested";
    case PolygonFault::kDisconnectedInterior: return "Interior is disconnected";
    case PolygonFault::kNestedShells: return "Nested shells";
  }
  return "Invalid";
}
