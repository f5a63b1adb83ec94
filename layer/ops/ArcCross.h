// Where two arcs of a layer meet: crossings of their segments, vertices of
// one lying on vertices of the other, and segments running along each
// other. One arc may also be tested against itself.
#pragma once

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class SegmentBoxGrid;

// Kind codes carried in z by the points of ArcCrossPoints.
enum : int {
  kArcMeetShared = -1,   // end of a segment both arcs share (same or reverse direction)
  kArcMeetOverlap = 1,   // end of a collinear overlap
  kArcMeetCross = 2,     // the segments cross (or one ends on the other)
  kArcMeetVertex = 3,    // a vertex of one lies on a vertex of the other
  kArcMeetVertexEnd = 4, // the same where the ends of both segments touch
};

// Appends the meeting points of arcs a and b (b may be a itself) to out,
// kind code in z. Every decision is exact (the kernel's orientation
// predicate through IntersectSegments), so it holds at any magnitude of the
// coordinates without a tolerance. Collinear segments that overlap, in part or wholly, give both
// ends of the overlap, which are vertices of the arcs (z 1; shared segments
// z -1, a run of shared segments folded into its two ends); a segment
// ending on another gives that end vertex itself, and a crossing point lies
// within both segments' boxes. With a clip ring only points strictly inside
// it count. Only reads the arcs, so threads may search one layer side by
// side. Answers the number of meeting events.
int ArcCrossPoints(const _ARC& a, const _ARC& b, const HxArray<_FPOINT>* clip, HxArray<_FPOINT>& out);
// The same, reading only the segment pairs whose boxes may meet through the
// arcs' segment grids (each built over that arc's vertices; null, or a
// grid of another vertex count, reads every segment of its arc). The
// points, their order and the answer are those of the plain form.
int ArcCrossPoints(const _ARC& a, const _ARC& b, const HxArray<_FPOINT>* clip, HxArray<_FPOINT>& out,
                   const SegmentBoxGrid* gridA, const SegmentBoxGrid* gridB);
