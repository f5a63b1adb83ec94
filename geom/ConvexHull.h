// Convex hull of a point set and the convexity test of a ring.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// Counter-clockwise hull from the leftmost point; with sortByAngle the
// points are first sorted by angle about their centroid.
int ConvexHull(const std::vector<_FPOINT>& in, std::vector<_FPOINT>& out, int sortByAngle);
// 1 convex (or too small to tell), 0 not convex; a repeated closing point is ignored.
int IsConvexPoints(const _FPOINT* points, int n);
int IsConvex(const std::vector<_FPOINT>& points);
