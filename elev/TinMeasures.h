// Small plane measures of the network analysis: distances to lines and
// segments, a ring test by crossings, triangle shape and 3-D vectors.
#pragma once

#include "util/HxRecords.h"

// Distance from (px, py) to the line through the two ends (mode 0) or to
// the segment between them (mode 1: a foot beyond an end moves to the
// nearer end, the second on a tie). The foot is stored when both outputs
// are given.
double PointLineDistance(double px, double py, double x1, double y1, double x2, double y2, double* footX,
                         double* footY, int mode);
double PointSegmentDistance(const _FPOINT& p, const _FPOINT& e1, const _FPOINT& e2, _FPOINT* foot, int mode);
// -1 when p equals a ring vertex (met before any vertical side), else 1
// inside, 0 outside, by crossings of a ray towards +y. `ring` repeats its
// first point at the end.
int PointInRing(const _FPOINT& p, int count, const _FPOINT* ring);
// Distance of the vertex opposite the longest side to that side, over the
// side's length.
double TriangleAspect(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
double VectorLength(const _FPOINT& v);
// The unit vector; a zero vector comes back unchanged.
_FPOINT VectorNormalize(const _FPOINT& v);
// Cosine of the angle between two (x, y, z) vectors.
double VectorCosine(const _FPOINT& a, const _FPOINT& b);
