// The hit search record, its rules and the classes' hit tests.
#include "shape/EShapeHit.h"

#include <cmath>

#include "coord/MapViewTransform.h"
#include "geom/ArcPolyline.h"
#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/SegmentCross.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"

// Prepares one position search and runs the line, area, spline, circle, arc, fan and ellipse tests
// against it. Setup clears slot and pass, so both must be set before an element's HitTest can
// record anything under the right slot. A HitTest first rejects by extent, then tries the inside,
// vertex and segment rules as far as the class has them and the pass bits allow, and stops at the
// first that hits. The rules share best, which shrinks with each vertex or segment hit and carries
// over to the next element, so later elements must be at least as near.
ESFindByPos& ESFindByPos::Setup(const _FPOINT& position, const _FPOINT& tol, KvtEShape* document, double scaleDenomi,
                                HDC deviceContext, int resolution, const MapViewTransform* transform) {
  slot = 0;
  pos = position;
  tolerance = tol;
  elliptic = 0;
  pass = 0;
  scale = scaleDenomi;
  dc = deviceContext;
  dpi = resolution ? resolution : 96;
  doc = document;
  renderParams = document ? document->FindRenderParams() : nullptr;
  view = transform;
  devicePos = _FPOINT();
  if (view) view->WorldToDevice(pos, &devicePos.x, &devicePos.y, &devicePos.z);
  box = _FRECT(pos.x - tol.x, pos.y - tol.y, pos.x + tol.x, pos.y + tol.y);
  tx2 = tol.x * tol.x;
  ty2 = tol.y * tol.y;
  meanRadius2 = (tx2 + ty2) / 2;
  meanRadius = std::sqrt(meanRadius2);
  best = std::sqrt(tx2 + ty2);
  results.clear();
  return *this;
}

void ESFindByPos::AddHit(int index, int kind, double distance, const _FPOINT* point) {
  // Vertex and segment hits compete with one another by distance; inside hits skip this and are
  // simply appended. The kept competitors all share one distance: with two at 2.0, a new 2.5 is
  // dropped, another 2.0 joins them, and 1.5 removes both.
  if (kind == kEShapeHitVertex || kind == kEShapeHitSegment) {
    // Walks backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = results.size(); i-- > 0;) {
      const __FINDRES& r = results[i];
      if (r.kind != kEShapeHitVertex && r.kind != kEShapeHitSegment) continue;
      if (distance > r.dist) return;
      if (distance < r.dist) results.erase(results.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  __FINDRES r;
  r.elm = slot;
  r.index = index;
  r.kind = kind;
  r.dist = distance;
  if (point) r.pt = *point;
  results.push_back(r);
}

bool ESFindByPos::Misses(const _FRECT& extent) const { return RectOutcode(extent, box) != 0; }

int ESFindByPos::VertexRule(const _FPOINT* points, int count) {
  if (!IsVertexPass()) return 0;
  int candidate = -1;
  for (int i = 0; i < count; ++i) {
    if (PointOutcode(points[i], box)) continue;
    const double d = std::hypot(points[i].x - pos.x, points[i].y - pos.y);
    // The box test above suffices for a rectangular search; an elliptic one also asks for the mean
    // radius. With tolerances 3 and 4 that radius is sqrt(12.5), about 3.54, so an offset of (3,
    // 3), distance 4.24, passes only the rectangular form. The <= lets a later vertex win a tie.
    if ((!elliptic || d <= meanRadius) && d <= best) {
      best = d;
      candidate = i;
    }
  }
  if (candidate < 0) return 0;
  AddHit(candidate, kEShapeHitVertex, best, &points[candidate]);
  return kEShapeHitVertex;
}

int ESFindByPos::SegmentRule(const _FPOINT* points, int count) {
  if (!IsSegmentPass()) return 0;
  int candidate = -1;
  _FPOINT at;
  // The bound k + 1 < count means that zero or one point yields no segment, and also that no
  // closing edge is added: a ring must repeat its first point.
  for (int k = 0; k + 1 < count; ++k) {
    if (SegmentOutcode(points[k], points[k + 1], box)) continue;
    _FPOINT nearest;
    const _FPOINT off = SegmentNearestToRectCentre(points[k], points[k + 1], box, &nearest);
    // The elliptic form scales the offset by each tolerance: (2, 2) with tolerances 3 and 4 gives
    // sqrt(4/9 + 4/16), about 0.83, a hit. Zero tolerances are refused first, as they would divide
    // by zero.
    const bool within = elliptic ? (tx2 > 0 && ty2 > 0 && std::sqrt(off.x * off.x / tx2 + off.y * off.y / ty2) <= 1)
                                 : PointOutcode(nearest, box) == 0;
    const double e = std::hypot(off.x, off.y);
    if (within && e <= best) {
      best = e;
      candidate = k;
      at = nearest;
    }
  }
  if (candidate < 0) return 0;
  AddHit(candidate, kEShapeHitSegment, best, &at);
  return kEShapeHitSegment;
}

namespace {

int InsideHit(ESFindByPos& s) {
  s.AddHit(0, kEShapeHitInside, 0.0, nullptr);
  return kEShapeHitInside;
}

bool Inside(const _FPOINT& p, const std::vector<_FPOINT>& ring) {
  HxArray<_FPOINT> a;
  for (const _FPOINT& q : ring) a.Add(q);
  return PointInPolygon(p, a) != 0;
}

// Lines and areas: inside only for a ring that repeats its first point; the
// closing edge is one of the segments only then.
int PointListHit(ESFindByPos& s, const std::vector<_FPOINT>& pts, const _FRECT& extent) {
  if (s.Misses(extent)) return 0;
  const int n = static_cast<int>(pts.size());
  // front() and back() need a non-empty list, which is why callers go through EnsureBounds first.
  // The ends must compare equal for the list to count as a ring.
  if (s.IsInsidePass() && pts.front() == pts.back() && Inside(s.pos, pts)) return InsideHit(s);
  if (int kind = s.VertexRule(pts.data(), n)) return kind;
  return s.SegmentRule(pts.data(), n);
}

// The circle rim: the distance from it, within the mean radius and best.
int RimHit(ESFindByPos& s, const _FPOINT& centre, double radius) {
  if (!s.IsSegmentPass()) return 0;
  // The absolute value lets positions on either side of the rim count alike.
  const double d = std::fabs(radius - std::hypot(s.pos.x - centre.x, s.pos.y - centre.y));
  if (d > s.meanRadius || d > s.best) return 0;
  s.best = d;
  s.AddHit(0, kEShapeHitSegment, d, nullptr);
  return kEShapeHitSegment;
}

}  // namespace

int KvtEShapeElmLine::HitTest(ESFindByPos& s) {
  if (!EnsureBounds()) return 0;
  return PointListHit(s, m_Points, m_Bounds);
}

int KvtEShapeElmArea::HitTest(ESFindByPos& s) {
  if (!EnsureBounds()) return 0;
  return PointListHit(s, m_Points, m_Bounds);
}

int KvtEShapeSpline::HitTest(ESFindByPos& s) {
  if (!EnsureBounds() || s.Misses(m_Bounds)) return 0;
  std::vector<_FPOINT> curve;
  // The curve is built here only for an inside test on a closed spline. If that test fails the
  // points stay in curve and serve the segment rule below.
  if (s.IsInsidePass() && IsClosed() && Interpolate(curve) && Inside(s.pos, curve)) return InsideHit(s);
  // Vertices are the defining points, whereas the segment index recorded later counts pieces of
  // the interpolated curve.
  if (int kind = s.VertexRule(m_Points.data(), static_cast<int>(m_Points.size()))) return kind;
  if (curve.empty()) Interpolate(curve);
  return s.SegmentRule(curve.data(), static_cast<int>(curve.size()));
}

int KvtEShapeCirCR::HitTest(ESFindByPos& s) {
  if (!EnsureBounds() || s.Misses(m_Bounds)) return 0;
  const double r2 = (m_OnCircle.x - m_Centre.x) * (m_OnCircle.x - m_Centre.x) +
                    (m_OnCircle.y - m_Centre.y) * (m_OnCircle.y - m_Centre.y);
  const double p2 = (s.pos.x - m_Centre.x) * (s.pos.x - m_Centre.x) + (s.pos.y - m_Centre.y) * (s.pos.y - m_Centre.y);
  // Squared distances are compared, so the root is taken only if the rim has to be tested.
  if (s.IsInsidePass() && p2 <= r2) return InsideHit(s);
  if (int kind = s.VertexRule(&m_Centre, 1)) return kind;
  return RimHit(s, m_Centre, std::sqrt(r2));
}

int KvtEShapeCirP3::HitTest(ESFindByPos& s) {
  if (!EnsureBounds() || s.Misses(m_Bounds)) return 0;
  const double p2 = (s.pos.x - m_Centre.x) * (s.pos.x - m_Centre.x) + (s.pos.y - m_Centre.y) * (s.pos.y - m_Centre.y);
  if (s.IsInsidePass() && p2 <= m_dRadius * m_dRadius) return InsideHit(s);
  if (int kind = s.VertexRule(m_P, 3)) return kind;
  return RimHit(s, m_Centre, m_dRadius);
}

int KvtEShapeArcP3::HitTest(ESFindByPos& s) {
  if (!EnsureBounds() || s.Misses(m_Bounds)) return 0;
  if (int kind = s.VertexRule(m_P, 3)) return kind;
  if (!s.IsSegmentPass()) return 0;
  // A cheap rejection against the full circle before the arc is built. It leaves best alone,
  // because a position near the part of the circle that the arc does not cover also gets this far;
  // the segment rule on the polyline decides.
  const double d = std::fabs(m_dRadius - std::hypot(s.pos.x - m_Centre.x, s.pos.y - m_Centre.y));
  if (d > s.meanRadius || d > s.best) return 0;
  std::vector<_FPOINT> arc;
  int direction = 0;
  ArcPolyline3P(m_P[0], m_P[1], m_P[2], 64, arc, direction);
  return s.SegmentRule(arc.data(), static_cast<int>(arc.size()));
}

namespace {

// Fans and ellipses: vertices, then the outline for insides and segments.
int OutlineHit(ESFindByPos& s, const _FPOINT* defining, int count, const std::vector<_FPOINT>& outline, bool areal) {
  if (int kind = s.VertexRule(defining, count)) return kind;
  // An areal shape goes on for a segment or inside pass, an open arc for a segment pass only, so
  // the arc never yields an inside hit.
  if (areal ? !(s.IsSegmentPass() || s.IsInsidePass()) : !s.IsSegmentPass()) return 0;
  if (outline.empty()) return 0;
  if (areal && s.IsInsidePass() && Inside(s.pos, outline)) return InsideHit(s);
  return s.SegmentRule(outline.data(), static_cast<int>(outline.size()));
}

}  // namespace

int KvtEShapeFan::HitTest(ESFindByPos& s) {
  if (!EnsureBounds() || s.Misses(m_Bounds)) return 0;
  std::vector<_FPOINT> outline;
  int direction = 0;
  ArcPolyline3P(m_P[0], m_P[1], m_P[2], 64, outline, direction);
  // The centre goes on both ends, giving centre, arc, centre: a closed ring whose first and last
  // segments are the two radii. An empty arc is left empty so that OutlineHit returns 0 for it.
  if (!outline.empty()) {
    _FPOINT centre = m_Centre;
    outline.push_back(centre);
    outline.insert(outline.begin(), centre);
  }
  return OutlineHit(s, m_P, 3, outline, true);
}

int KvtEShapeEllipse::HitTest(ESFindByPos& s) {
  _FRECT extent;
  if (!EnsureBounds() || !GetBounds(&extent) || s.Misses(extent)) return 0;
  std::vector<_FPOINT> outline;
  EllipsePolylineByAxes(m_P[0], m_P[1], m_P[2], m_P[3], 1, 64, outline);
  return OutlineHit(s, m_P, 4, outline, true);
}

int KvtEShapeEllipseArc::HitTest(ESFindByPos& s) {
  _FRECT extent;
  if (!EnsureBounds() || !GetBounds(&extent) || s.Misses(extent)) return 0;
  std::vector<_FPOINT> arc;
  GetArc(arc);
  // Six defining points act as vertices, and false marks the arc as an outline without an
  // interior.
  return OutlineHit(s, m_P, 6, arc, false);
}

