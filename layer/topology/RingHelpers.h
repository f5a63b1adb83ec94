// Small geometric routines of the layer code: bridging a hole ring into an
// outer ring through the closest pair of vertices, 3-D segment lengths and
// triangle areas, ring areas on the ellipsoid, and segment and ring tests
// against boxes and rings.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

// The pair of vertices, one of `ring` and one of any of the `count` rings,
// with the smallest plane distance; the first pair met wins a tie (lowest
// ring vertex, then ring number, then vertex). Outputs start at 0.
void FindClosestVertexPair(const HxArray<_FPOINT>& ring, const HxArray<_FPOINT>* rings, int count, int& at,
                           int& which, int& start);
void FindClosestVertexPair(const HxArray<_FPOINT2D>& ring, const HxArray<_FPOINT2D>* rings, int count, int& at,
                           int& which, int& start);

// Replaces `ring` by ring[0..at], other[start], other[start-1], ... back to
// other[start] (m + 1 points), then ring[at..n-1]. `other` must not be empty.
void SpliceRing(HxArray<_FPOINT>& ring, const HxArray<_FPOINT>& other, int at, int start);
void SpliceRing(HxArray<_FPOINT2D>& ring, const HxArray<_FPOINT2D>& other, int at, int start);

// Bridges every non-empty ring of `rings` into `ring`, one at a time: each
// step takes the closest pair over all rings still waiting (the order of
// FindClosestVertexPair, ring numbers breaking a tie of ring vertex) and
// splices that ring in with SpliceRing. The ends of each bridge go to `pairs`
// when given; the rings are emptied.
void BridgeRings(HxArray<_FPOINT>& ring, HxArray<_FPOINT>* rings, int count, HxArray<_FPOINT>* pairs);
void BridgeRings(HxArray<_FPOINT2D>& ring, HxArray<_FPOINT2D>* rings, int count, HxArray<_FPOINT2D>* pairs);

double Distance3D(const _FPOINT& a, const _FPOINT& b);
// Heron's formula from the three 3-D side lengths.
double TriangleArea3D(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);

// Signed area in square metres of a ring in degrees (x longitude, y
// latitude) through a Lambert conformal conic on GRS80 with the two standard
// parallels, densified to 1/6 degree of longitude; 0 below 3 points.
double EllipsoidRingArea(const HxArray<_FPOINT>& points, double parallel1, double parallel2);

// 1 when the segment a-b meets an edge of the box (touching counts).
int SegmentCrossesBox(const _FPOINT& a, const _FPOINT& b, const _FRECT& box);

// 1 when a vertex of `first` lies inside or on `second` (closed
// automatically), or when an edge of one meets an edge of the other.
int PolygonsIntersect(const _FPOINT* first, int n1, const _FPOINT* second, int n2);
