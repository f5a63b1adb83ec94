#include "layer/topology/RingHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "coord/Ellipsoids.h"
#include "coord/Lcc.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/SegmentCross.h"

namespace {

template <class P>
void ClosestPair(const HxArray<P>& ring, const HxArray<P>* rings, int count, int& at, int& which, int& start) {
  at = which = start = 0;
  bool any = false;
  double best = 0;
  for (int64_t i = 0; i < ring.GetSize(); ++i) {
    for (int j = 0; j < count; ++j) {
      for (int64_t k = 0; k < rings[j].GetSize(); ++k) {
        const double dx = ring[i].x - rings[j][k].x, dy = ring[i].y - rings[j][k].y;
        const double d = dx * dx + dy * dy;
        if (any && !(d < best)) continue;
        any = true;
        best = d;
        at = static_cast<int>(i);
        which = j;
        start = static_cast<int>(k);
      }
    }
  }
}

template <class P>
void Splice(HxArray<P>& ring, const HxArray<P>& other, int at, int start) {
  const auto n = ring.GetSize(), m = other.GetSize();
  if (m == 0 || at < 0 || at >= n) return;
  HxArray<P> out;
  out.SetSize(0, n + m + 2);
  for (int i = 0; i <= at; ++i) out.Add(ring[i]);
  for (auto t = m; t >= 0; --t) out.Add(other[(start + t) % m]);
  for (auto i = static_cast<int64_t>(at); i < n; ++i) out.Add(ring[i]);
  ring = std::move(out);
}

// The closest vertex pair between the growing ring and one remaining ring:
// squared distance, ring vertex, other vertex.
struct BridgeCandidate {
  double d = 0;
  int64_t at = -1;
  int64_t start = 0;
};

// Whether (d, at, start) comes before the candidate in FindClosestVertexPair's
// order (smaller distance, then lower ring vertex, then lower other vertex).
bool BridgeBefore(double d, int64_t at, int64_t start, const BridgeCandidate& c) {
  if (c.at < 0) return true;
  if (d != c.d) return d < c.d;
  return at != c.at ? at < c.at : start < c.start;
}

// Offers ring vertices [from, to) to the candidate of `other`.
template <class P>
void OfferBridgeVertices(const HxArray<P>& ring, int64_t from, int64_t to, const HxArray<P>& other,
                         BridgeCandidate& c) {
  for (int64_t i = from; i < to; ++i) {
    for (int64_t k = 0; k < other.GetSize(); ++k) {
      const double dx = ring[i].x - other[k].x, dy = ring[i].y - other[k].y;
      const double d = dx * dx + dy * dy;
      if (BridgeBefore(d, i, k, c)) c = {d, i, k};
    }
  }
}

// Each ring's closest pair is found once against the outer ring; after a
// bridge only the vertices it brought in are offered to the rings still
// waiting, so n holes cost what one full search did, not n of them.
template <class P>
void BridgeAll(HxArray<P>& ring, HxArray<P>* rings, int count, HxArray<P>* pairs) {
  std::vector<BridgeCandidate> best(static_cast<size_t>(std::max(count, 0)));
  for (int j = 0; j < count; ++j)
    if (rings[j].GetSize() > 0) OfferBridgeVertices(ring, 0, ring.GetSize(), rings[j], best[j]);
  for (;;) {
    int which = -1;
    for (int j = 0; j < count; ++j) {
      if (rings[j].GetSize() == 0 || best[j].at < 0) continue;
      // Rings are met in order, so an equal distance and ring vertex keeps the lower ring.
      const BridgeCandidate& c = best[j];
      if (which < 0 || c.d < best[which].d || (c.d == best[which].d && c.at < best[which].at)) which = j;
    }
    if (which < 0) return;
    const int64_t at = best[which].at, start = best[which].start, m = rings[which].GetSize();
    if (pairs) {
      pairs->Add(ring[at]);
      pairs->Add(rings[which][start]);
    }
    Splice(ring, rings[which], static_cast<int>(at), static_cast<int>(start));
    rings[which].RemoveAll();
    // The ring now holds ring[0..at], the m + 1 bridged vertices, then
    // ring[at..]: later vertices move up by m + 2; the repeat of ring[at]
    // can never win over its first place.
    for (int j = 0; j < count; ++j) {
      if (rings[j].GetSize() == 0 || best[j].at < 0) continue;
      if (best[j].at > at) best[j].at += m + 2;
      OfferBridgeVertices(ring, at + 1, at + m + 2, rings[j], best[j]);
    }
  }
}

}  // namespace

void BridgeRings(HxArray<_FPOINT>& ring, HxArray<_FPOINT>* rings, int count, HxArray<_FPOINT>* pairs) {
  BridgeAll(ring, rings, count, pairs);
}
void BridgeRings(HxArray<_FPOINT2D>& ring, HxArray<_FPOINT2D>* rings, int count, HxArray<_FPOINT2D>* pairs) {
  BridgeAll(ring, rings, count, pairs);
}

void FindClosestVertexPair(const HxArray<_FPOINT>& ring, const HxArray<_FPOINT>* rings, int count, int& at,
                           int& which, int& start) {
  ClosestPair(ring, rings, count, at, which, start);
}
void FindClosestVertexPair(const HxArray<_FPOINT2D>& ring, const HxArray<_FPOINT2D>* rings, int count, int& at,
                           int& which, int& start) {
  ClosestPair(ring, rings, count, at, which, start);
}
void SpliceRing(HxArray<_FPOINT>& ring, const HxArray<_FPOINT>& other, int at, int start) {
  Splice(ring, other, at, start);
}
void SpliceRing(HxArray<_FPOINT2D>& ring, const HxArray<_FPOINT2D>& other, int at, int start) {
  Splice(ring, other, at, start);
}

double Distance3D(const _FPOINT& a, const _FPOINT& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double TriangleArea3D(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  const double p = Distance3D(a, b), q = Distance3D(b, c), r = Distance3D(c, a);
  const double s = (p + q + r) / 2;
  const double h = s * (s - p) * (s - q) * (s - r);
  return h > 0 ? std::sqrt(h) : 0.0;
}

double EllipsoidRingArea(const HxArray<_FPOINT>& points, double parallel1, double parallel2) {
  const auto n = points.GetSize();
  if (n < 3) return 0.0;
  _FPOINT origin = points[0];
  for (HxArray<_FPOINT>::INDEX i = 1; i < n; ++i) {
    origin.x = std::min(origin.x, points[i].x);
    origin.y = std::min(origin.y, points[i].y);
  }
  LccParams lcc;
  lcc.Set(parallel1, parallel2, origin, 1000.0, kGrs80.a, kGrs80SemiMinor);
  constexpr double kStep = 1.0 / 6.0;
  std::vector<_FPOINT> dense;
  dense.reserve(static_cast<size_t>(n));
  dense.push_back(points[0]);
  for (HxArray<_FPOINT>::INDEX i = 1; i < n; ++i) {
    const _FPOINT& prev = points[i - 1];
    const _FPOINT& next = points[i];
    const double span = std::fabs(next.x - prev.x);
    if (span > kStep) {
      const double k = std::ceil(span / kStep);
      if (k < 1e7) {  // a bounded densification even for absurd input
        for (int j = 1; j < static_cast<int>(k); ++j) {
          const double f = j / k;
          dense.emplace_back((1 - f) * prev.x + f * next.x, (1 - f) * prev.y + f * next.y, 0.0);
        }
      }
    }
    dense.push_back(next);
  }
  for (auto it = dense.rbegin(); it != dense.rend(); ++it) lcc.ForwardInPlace(*it);
  return FPolygonSignedArea(dense);
}

int SegmentCrossesBox(const _FPOINT& a, const _FPOINT& b, const _FRECT& box) {
  const _FPOINT c[5] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}, {box.x1, box.y1}};
  for (int i = 0; i < 4; ++i)
    if (SegmentCrossPoint(a, b, c[i], c[i + 1], nullptr) != 0) return 1;
  return 0;
}

int PolygonsIntersect(const _FPOINT* first, int n1, const _FPOINT* second, int n2) {
  if (n1 <= 0 || n2 <= 0) return 0;
  const std::vector<_FPOINT> closed = ClosedRingCopy(second, n2);
  for (int i = 0; i < n1; ++i)
    if (ClassifyPointInPolygonArray(first[i], closed.data(), static_cast<int>(closed.size())) >= 0) return 1;
  for (int i = 0; i + 1 < n1; ++i)
    for (size_t j = 0; j + 1 < closed.size(); ++j)
      if (SegmentCrossPoint(first[i], first[i + 1], closed[j], closed[j + 1], nullptr) != 0) return 1;
  return 0;
}
