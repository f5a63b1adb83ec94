// A ring against an area of several parts (part 0 the outer ring, further
// parts holes, given as one point array and ascending part-end indexes):
// whether it touches the area or lies inside it. Used by the area searches.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

// Part n of a point list: the points after the previous part's end index
// (from 0 for part 0) up to but not including its own; 1, or 0 with the
// output emptied for an out-of-range n or an empty part.
int GetPointsPart(const HxArray<_FPOINT>& points, const HxArray<int>& ends, int n, HxArray<_FPOINT>& out);

// Contact of segment a-b with a ring (closed automatically): -1 a proper
// crossing (interiors meet, or the segment runs along an edge and on past
// that edge's end), 1 a touch (within 1e-13 of an end parameter, or lying
// along an edge), 0 no contact or a equal to b.
int SegmentCrossRing(const _FPOINT& a, const _FPOINT& b, const HxArray<_FPOINT>& ring);
int SegmentCrossRingArray(const _FPOINT& a, const _FPOINT& b, const _FPOINT* ring, int count);

// flag 1: 1 when the ring touches or overlaps the area. flag 0: 1 when it
// lies inside the area; boundary contact is let pass when flag2 is set.
int RingInParts(const HxArray<_FPOINT>& ring, const HxArray<_FPOINT>& area, const HxArray<int>& ends, int flag,
                int flag2);
// RingInParts with the other ring as the only part.
int RingInRing(const HxArray<_FPOINT>& ring, const HxArray<_FPOINT>& other, int flag, int flag2);
