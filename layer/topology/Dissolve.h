// Joining neighbouring polygons into one: the dissolve of every boundary
// between polygons that agree in their key fields (the polygons are built
// again), the merge of one polygon into a neighbour or into the polygon
// around it in place, the merge of a list of polygons, and the outline of
// a set of polygons. Sum fields combine the values of the joined polygons:
// texts joined with one space, numbers added; fields linked to an outside
// database or calculated are never combined.
#pragma once

#include <vector>

class HxProgress;
class KvtLayer;

// Removes every arc between two live polygons whose key fields (polygon
// table indexes; negative ones ignored) are all equal and builds the
// polygons again; each new polygon takes the row of the first old polygon
// whose label point it holds, with the sum fields of the others added, and
// the exclusion mark of an old excluded polygon. flags bit 0: only arcs
// between selected polygons (a side that is no live polygon counts as
// selected); bit 1: marking mode, selecting the polygons on both sides of
// every arc that would go. removed (may be null) receives a copy of every
// removed arc. 1 when polygons were rebuilt (marking: selected), else 0
// (also after a stop).
int DissolvePolygons(KvtLayer& layer, const std::vector<int>& keys, const std::vector<int>& sums, int flags,
                     KvtLayer* removed, HxProgress* progress);

// Merges polygon m into polygon k (a neighbour, or a child of k) in place.
// 1 on success; 0 with nothing changed when the IDs are bad or equal, either
// is not live, they share no arc and m is no child of k, or no ring of
// positive area can be traced.
int MergeTwoPolygons(KvtLayer& layer, int k, int m, const std::vector<int>& sums, KvtLayer* removed);

// Merges the listed polygons with each other as far as they touch; the list
// keeps the IDs that remain. 1 when any merge happened.
int MergePolygonList(KvtLayer& layer, std::vector<int>& ids, const std::vector<int>& sums, KvtLayer* removed);

// Reports polygons a and b, their parents and their children to the change
// log, each once.
void LogPolPairChange(KvtLayer& layer, int a, int b);

// The outer boundary and the hole boundaries of the union of the listed
// polygons as rings of signed arc IDs one after the other. 1 when any ring
// was traced.
int GetPolSetOutline(const KvtLayer& layer, const std::vector<int>& ids, std::vector<int>& out);
