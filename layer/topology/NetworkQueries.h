// Queries on the arc network around the topology operations: the arcs
// reachable from an arc through shared nodes, the proper crossings between
// arc segments, and the test of a point lying strictly inside a segment.
#pragma once

#include <set>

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

// Every live arc's ends take the x and y of the nodes that list them (z stays).
void SnapArcEndsToNodes(KvtLayer& layer);
