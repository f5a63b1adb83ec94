// Queries on the arc network around the topology operations: the arcs
// reachable from an arc through shared nodes, the proper crossings between
// arc segments, and the test of a point lying strictly inside a segment.
#pragma once

#include <set>
#include <vector>

#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// 1 when p lies on the line through p0 and p1 strictly between them (the
// slopes compared within 1e-15); 0 at p0 or p1 and for a zero-length segment.
int IsInsideSegment(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p);

// Adds the arc and every arc reachable from it through the nodes at its
// ends to `arcs`. An arc that is not live, or already in the set, adds
// nothing; node and arc IDs out of range are skipped. Always 0 (the set is
// the answer). The walk keeps its own stack, so long chains are safe.
int CollectConnectedArcs(const KvtLayer& layer, int arc, std::set<int>& arcs);

// The proper crossings between the segments of the live (with selectedOnly:
// selected) arcs, an arc also against itself (each pair of its segments
// once): the topology is repaired first; each crossing point not within
// epsilon of one of its four segment ends is appended to `points` and counted. A layer of n arcs is cut into a grid of
// n / 3000 + 1 cells a side (plus the strips beyond the extent), and a
// crossing of arcs that share several cells is counted in each. Two
// segments sharing an end cross only when they fold onto each other. A stop by
// the progress object ends the count where it is.
int CountArcCrossings(KvtLayer& layer, int selectedOnly, HxArray<_FPOINT>& points, HxProgress* progress);

// The arcs the polyline crosses, appended to `out` once each in ascending
// ID order (the list is not cleared); the size of `out`, 0 for fewer than
// two points. Option bit 0: selected arcs only; 0x1000: any contact counts.
// A positive extension lengthens both segments of each test at both ends.
// A polyline through an arc vertex from one side to the other is found; one
// touching a vertex and turning back is not.
int FindArcsCrossedBy(const KvtLayer& layer, const HxArray<_FPOINT>& line, int options, std::vector<int>& out,
                      double extension);

// Replaces the straight segments of a live arc of a degree layer by points
// on the great circle every `spacing` metres: mode bit 0 into every
// segment, else the arc becomes the great circle between its ends. 1 when
// the arc changed.
int DensifyArcGreatCircle(KvtLayer& layer, int arc, int mode, double spacing);

// Every live arc's ends take the x and y of the nodes that list them (z stays).
void SnapArcEndsToNodes(KvtLayer& layer);
