// Where a point lies relative to a polygon ring: 1 inside, -1 outside,
// 0 on the boundary (upward ray crossing with boundary detection, fixed
// tolerance 1e-10), and the ray-crossing parity test it relies on.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// On a copy of the ring closed when its first and last points differ.
int ClassifyPointInPolygon(const _FPOINT& p, const std::vector<_FPOINT>& ring);
int ClassifyPointInPolygonVector(const _FPOINT& p, const std::vector<_FPOINT>& ring);
// On the caller's closed ring, without copying; -1 for an empty ring.
int ClassifyPointInPolygonArray(const _FPOINT& p, const _FPOINT* ring, int count);
// Integer form: exact comparisons instead of the tolerance.
int ClassifyLPointInPolygon(const _LPOINT& p, const std::vector<_LPOINT>& ring);

// 1 when a ray from origin in direction (a, b) crosses the polyline an odd
// number of times. A ray through a vertex moves the origin by 0.1*(b, -a).
int RayCrossingParityArray(const _FPOINT& origin, double a, double b, const _FPOINT* points, int count);
int RayCrossingParity(const _FPOINT& origin, double a, double b, const std::vector<_FPOINT>& points);
int RayCrossingParityVector(const _FPOINT& origin, double a, double b, const std::vector<_FPOINT>& points);

// 1 when the ring winds around p (summed turning angle).
int WindingContains(const _FPOINT& p, const std::vector<_FPOINT>& ring);

// 1 inside, 0 otherwise (a point on a vertex is 0); the drawing layers'
// simple test on a copy without consecutive duplicates, closed when open.
int PointInPolygon(const _FPOINT& p, const std::vector<_FPOINT>& ring);

// A copy of the ring closed by repeating its first point when needed.
std::vector<_FPOINT> ClosedRingCopy(const _FPOINT* ring, int count);
