// Whether and where segments meet, contact of a segment with a ring, and
// projection of points onto lines.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// 0 apart, 1 meeting at an end point, -1 crossing inside both or
// overlapping; the meeting point is written to out (when given) unless 0.
int SegmentCrossPoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                      _FPOINT* out = nullptr);
// As SegmentCrossPoint; the point is appended only for -1.
int AppendSegmentCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                       std::vector<_FPOINT>* out);
// s on AB (0 at A) and t on CD (0 at D); 0 when degenerate, apart by
// boxes, or parallel and not collinear.
int SegmentCrossParams(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                       double& s, double& t);

// Contact of segment (a, b) with a ring: 0 none, 1 only end meeting end,
// -1 any other contact (tolerance 1e-13 on parameters).
int SegmentCrossesRing(const _FPOINT& a, const _FPOINT& b, const std::vector<_FPOINT>& ring);
int SegmentCrossesRingArray(const _FPOINT& a, const _FPOINT& b, const _FPOINT* ring, int count);
int SegmentCrossesLRing(const _FPOINT& a, const _FPOINT& b, const std::vector<_LPOINT>& ring);

// (|dx|, |dy|, 0) from the box's centre to the nearest point of AB; that
// point (z interpolated) goes to out when given.
_FPOINT SegmentNearestToRectCentre(const _FPOINT& a, const _FPOINT& b, const _FRECT& box,
                                   _FPOINT* out = nullptr);
// The same with y offsets scaled by r (metres per unit along y over x):
// the offset goes to pOut and is returned, the nearest point to pNear.
_FPOINT SegmentNearestToRectCentreScaled(_FPOINT* pOut, const _FPOINT& a, const _FPOINT& b, const _FRECT& box,
                                         double r, _FPOINT* pNear);
// sqrt(dx2 + dy2 r^2): the distance of an offset with y scaled by r.
double ScaledDistance(double dx2, double dy2, double r);
// Foot of P on the line AB (not clamped), z from B; B when A = B.
_FPOINT ProjectPointOnLine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
_LPOINT ProjectLPointOnLine(const _LPOINT& a, const _LPOINT& b, const _LPOINT& p);
// Q + (R - foot of Q on AB) in x and y, z 0.
_FPOINT ShiftByFootOffset(const _FPOINT& a, const _FPOINT& b, const _FPOINT& q, const _FPOINT& r);
