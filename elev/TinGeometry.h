// Exact-enough orientation and in-circle tests of the triangulation: a
// floating-point filter with a quad-precision fallback near zero.
#pragma once

#include "util/HxRecords.h"

// > 0 when c lies left of a->b, < 0 right, 0 on the line.
int TinOrient(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
// > 0 when d lies inside the circle through a, b, c (counter-clockwise), <
// 0 outside, 0 on it (within a relative tolerance of the determinant).
int TinInCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
