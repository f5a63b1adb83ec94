// Where an infinite line meets another line or a segment.
#pragma once

#include "util/HxRecords.h"

// The meeting of the line P-Q with the line A-B: s along P->Q (0 at P, 1 at
// Q), t from B towards A (0 at B, 1 at A). 0, with s and t untouched, when P
// equals Q, A equals B, or the lines are parallel: their cross product
// exactly 0, or, with parallelSine > 0, the sine of the angle between them
// below parallelSine (a test of directions alone, the same for any
// coordinates' magnitude and any lengths).
int LineIntersectionParams(const _FPOINT& p, const _FPOINT& q, const _FPOINT& a, const _FPOINT& b, double& s,
                           double& t, double parallelSine = 0);

// 1 when the line P-Q meets the segment from A to B (ends included); out is
// then the point (1 - t) B + t A with z 0. 0 leaves out untouched.
int LineCrossSegment(const _FPOINT& p, const _FPOINT& q, const _FPOINT& a, const _FPOINT& b, _FPOINT& out);
