// The in-circle test of the triangulation: a floating-point filter with a
// quad-precision fallback near zero (its orientations are geom/Orientation's).
#pragma once

#include "util/HxRecords.h"

// > 0 when d lies inside the circle through a, b, c (counter-clockwise), <
// 0 outside, 0 on it (within a relative tolerance of the determinant).
int TinInCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
// The same without the tolerance: 0 only when the quad-precision determinant
// is 0 (the incremental build's flips, whose answers must agree with each
// other however thin the triangles).
int TinInCircleSign(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
