/*
 * Decides by point and segment tests whether a polyline touches a polygon or lies inside it. The
 * three public forms differ only in how they describe the rings, and all end in LineVsRings, where
 * the first test that settles the question returns. Vertices are tested against the whole point
 * array, segments against each part separately, so that no false side between two parts is
 * crossed.
 */
#include "geom/PolylineVsPolygon.h"

#include "geom/PointInPolygon.h"
#include "geom/SegmentCross.h"

namespace {

struct Ring {
  // The points are borrowed, so the vector behind them must outlive the Ring; the copies below are
  // declared outside the loops for that reason.
  const _FPOINT* pts;
  int count;
};

// The shared walk: point tests against the whole polygon (closed copy when
// closeWhole), segment tests against each part; holes are parts 1 and up.
int LineVsRings(const _FPOINT* line, int nl, Ring whole, bool closeWhole, const std::vector<Ring>& parts,
                int mode, int boundary) {
  std::vector<_FPOINT> wholeCopy;
  if (closeWhole) {
    wholeCopy = ClosedRingCopy(whole.pts, whole.count);
    whole = Ring{wholeCopy.data(), static_cast<int>(wholeCopy.size())};
  }
  auto classify = [&](const _FPOINT& p, Ring r) { return ClassifyPointInPolygonArray(p, r.pts, r.count); };
  auto closed = [](Ring r, std::vector<_FPOINT>& keep) {
    keep = ClosedRingCopy(r.pts, r.count);
    return Ring{keep.data(), static_cast<int>(keep.size())};
  };
  std::vector<std::vector<_FPOINT>> partCopies(parts.size());
  std::vector<Ring> closedParts;
  for (size_t k = 0; k < parts.size(); ++k) closedParts.push_back(closed(parts[k], partCopies[k]));

  if (mode != 0) {
    for (int i = 0; i < nl; ++i)
      if (classify(line[i], whole) >= 0) return 1;
    // Needed for a line that passes right through the polygon without having a vertex in it.
    for (const Ring& part : closedParts)
      for (int i = 0; i + 1 < nl; ++i)
        if (SegmentCrossesRingArray(line[i], line[i + 1], part.pts, part.count) != 0) return 1;
    return 0;
  }

  // With boundary set a vertex result of 0 is accepted, otherwise only 1 is. A line without points
  // passes these loops and, if there are no holes, counts as inside.
  int limit = boundary ? 0 : 1;
  for (int i = 0; i < nl; ++i)
    if (classify(line[i], whole) < limit) return 0;
  for (const Ring& part : closedParts) {
    for (int i = 0; i + 1 < nl; ++i) {
      int c = SegmentCrossesRingArray(line[i], line[i + 1], part.pts, part.count);
      if (boundary ? c == -1 : c != 0) return 0;
    }
  }
  if (closedParts.size() > 1) {
    std::vector<_FPOINT> lineCopy;
    // The line is taken as a ring itself, so a hole with a vertex strictly inside that ring is
    // noticed even if no segment crosses the hole.
    Ring lineRing = closed(Ring{line, nl}, lineCopy);
    for (size_t k = 1; k < closedParts.size(); ++k) {
      const Ring& hole = closedParts[k];
      for (int i = 0; i < hole.count; ++i)
        if (classify(hole.pts[i], lineRing) == 1) return 0;
      for (int i = 0; i < nl; ++i)
        if (classify(line[i], hole) == 1) return 0;
    }
  }
  if (boundary) {
    for (int i = 0; i + 1 < nl; ++i) {
      // A segment may have both ends on the boundary and still run outside, as between the two
      // tips of a U-shaped polygon; its midpoint shows this.
      _FPOINT mid((line[i].x + line[i + 1].x) / 2, (line[i].y + line[i + 1].y) / 2);
      if (classify(mid, whole) == -1) return 0;
    }
  }
  return 1;
}

}  // namespace

int GetPartPoints(const std::vector<_FPOINT>& points, const std::vector<int>& ends, int k,
                  std::vector<_FPOINT>& out) {
  out.clear();
  if (k < 0 || k >= static_cast<int>(ends.size())) return 0;
  // The point at the previous end index belongs to no part: ends of 4 and 9 give points 0 to 3 and
  // 5 to 8.
  int from = k == 0 ? 0 : ends[k - 1] + 1;
  int to = ends[k];
  if (to > static_cast<int>(points.size())) to = static_cast<int>(points.size());
  if (from < 0 || to - from < 1) return 0;
  out.assign(points.begin() + from, points.begin() + to);
  return 1;
}

int PolylineVsPolygonParts(const std::vector<_FPOINT>& line, const std::vector<_FPOINT>& polygon,
                           const std::vector<int>& ends, int mode, int boundary) {
  std::vector<std::vector<_FPOINT>> partPoints(ends.size());
  std::vector<Ring> parts;
  for (size_t k = 0; k < ends.size(); ++k) {
    // A part that yields no points stays in the list as an empty ring, so holes keep their
    // numbers.
    GetPartPoints(polygon, ends, static_cast<int>(k), partPoints[k]);
    parts.push_back(Ring{partPoints[k].data(), static_cast<int>(partPoints[k].size())});
  }
  if (polygon.empty()) return 0;
  return LineVsRings(line.data(), static_cast<int>(line.size()),
                     Ring{polygon.data(), static_cast<int>(polygon.size())}, true, parts, mode, boundary);
}

int PolylineVsPolygon(const std::vector<_FPOINT>& line, const std::vector<_FPOINT>& polygon, int mode,
                      int boundary) {
  return PolylineVsPolygonParts(line, polygon, {static_cast<int>(polygon.size())}, mode, boundary);
}

int PolylineVsPolygonArray(const _FPOINT* line, int lineCount, const _FPOINT* ring, int ringCount, int mode,
                           int boundary) {
  if (ringCount <= 0) return 0;
  return LineVsRings(line, lineCount, Ring{ring, ringCount}, false, {Ring{ring, ringCount}}, mode, boundary);
}
