// Closed rings out of sets of arcs: the outlines of groups of adjacent
// holes. Rings are signed arc IDs (+a along arc a).
#pragma once

#include <map>
#include <vector>

#include "util/HxArray.h"
#include "util/HxRecords.h"

class KvtLayer;

// The closed ring the arcs of the set form (the walk of ArcSet::Trace); 0
// when they form none.
int TraceRingVector(const KvtLayer& layer, const std::vector<int>& arcs, std::vector<int>& ring);
int TraceRing(const KvtLayer& layer, const HxArray<int>& arcs, HxArray<int>& ring);
// A closed ring of the arcs counted once (counts: arc ID to the number of
// times it was met), oriented as OrientRing orients it; 0 when there is none.
int TraceRingList(const KvtLayer& layer, const std::map<int, int>& counts, std::vector<int>& ring);

// The points of a ring of signed arc IDs (each arc without its last vertex
// in walking direction, the first point repeated at the end); 0 when an arc
// is missing or deleted (the others are still collected).
int GetRingPoints(const KvtLayer& layer, const int* arcs, int count, HxArray<_FPOINT>& points);
// The signed area of that ring (its points as GetRingPoints makes them); 0
// when an arc is missing.
int CalcRingArea(const KvtLayer& layer, const int* ring, int n, double* area);
// The ring points without the first point repeated; *broken 1 when an arc is
// missing or deleted.
int CollectRingPoints(const KvtLayer& layer, const int* arcs, int count, HxArray<_FPOINT>& points,
                      int* broken);
