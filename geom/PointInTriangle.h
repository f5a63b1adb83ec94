// Whether a point lies in a triangle. Every side decision is the exact sign
// of Orient2d; the callers differ only in which boundary points belong, and
// each names its rule.
#pragma once

#include "util/HxRecords.h"

// Which boundary points of a triangle belong to it. "Lower" and "left" are
// in the coordinates as given (y up): a lower edge has the triangle on its
// +y side, a left vertical edge has it on its +x side.
enum class TriangleBoundary {
  // Every boundary point, corners and edges.
  kClosed,
  // The corners, the open lower edges and the open left vertical edge:
  // what a ray towards +y counts when it crosses the edges strictly above
  // the point over the half-open x range [left end, right end). Triangles of
  // one triangulation then share each edge point between them once.
  kCornersLowerLeft,
  // As kCornersLowerLeft, and every vertical edge, closed.
  kCornersLowerLeftVertical,
};

// 1 when p lies in the triangle a, b, c (either orientation) by the rule,
// else 0. A triangle whose corners are collinear holds, by kClosed, the
// points of the segment they span; by the other rules, what the ray count
// gives (its corners at least).
int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, TriangleBoundary rule);

inline int PointInTriangle(const _FPOINT& p, const _FPOINT v[3], TriangleBoundary rule) {
  return PointInTriangle(p, v[0], v[1], v[2], rule);
}
