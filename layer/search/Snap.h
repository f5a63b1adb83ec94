// Snapping a position onto the arc network of a layer: arc vertices and
// points on arc segments within an x/y tolerance, nearest first, and the
// exclusion rules network preparation sets while it attaches an arc end.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"

class KvtLayer;

// Option bits of the snap search.
enum SnapOption : unsigned {
  kSnapVertices = 0x1,              // arc vertices are candidates
  kSnapSegments = 0x2,              // points on arc segments are candidates
  kSnapKeepSharedEnds = 0x4000,     // keep every end-vertex hit at one node
  kSnapByDistanceAndPlace = 0x8000, // vertex against segment by distance and position
  kSnapAllHits = 0x10000000,        // keep every hit, not only the nearest
};

// What the snap search found: nothing, vertex hits (first), or segment hits only.
enum SnapResult : int { kSnapNone = 0, kSnapVertex = 1, kSnapSegment = 2 };

// Arc vertices and points on arc segments within the tolerance triple
// (x, y, tie; a tie of 0 or less is the coordinate tolerance) of p, nearest
// first, as SnapOption bits choose; `out` is replaced. bExclude and
// bExcludeEnd apply the layer's snap exclusion; bSkipMarked leaves out arcs
// whose work byte is 1; fScale above 0 leaves out arcs whose render key does
// not show at that scale. A SnapResult. Each call uses its own index buffer,
// so searches on one layer may run at the same time.
int CollectNearArcHits(const KvtLayer& layer, const _FPOINT& p, int options, const double* tolerance,
                       std::vector<_ITEMIDEx>& out, int ellipse, int bExclude, int bExcludeEnd, int bSkipMarked,
                       int bSelectedOnly, double fScale);
// The same as plain references; pos and dist (may be null) get the first hit's.
int SearchNearPointList(const KvtLayer& layer, const _FPOINT& p, int options, const double* tolerance,
                        std::vector<_ITEMID>& out, int ellipse, _FPOINT* pos, double* dist, int bExclude,
                        int bExcludeEnd, int bSkipMarked, int bSelectedOnly, double fScale);
// The first hit's arc and index (left untouched when nothing is found).
int SearchNearPoint(const KvtLayer& layer, const _FPOINT& p, int options, const double* tolerance, int* id,
                    int* index, int ellipse, _FPOINT* pos, double* dist, int bExclude, int bExcludeEnd,
                    int bSkipMarked, int bSelectedOnly);

// The tracked arc end the searches leave out: mode 0 none, -1 the whole arc,
// else the adjacency rules around vertex and node.
void SetSnapExclusion(KvtLayer& layer, int mode, int arc, int vertex, int node);
// The second tracked arc end (vertex -1: every vertex of the arc); of an arc
// that is gone its end node is left out as well.
void SetSnapExclusionEnd(KvtLayer& layer, int arc, int vertex);
// 1 when the candidate (arc, vertex or segment index, type 1 vertex or 2
// segment) is left out under the layer's exclusion state.
int IsSnapExcluded(const KvtLayer& layer, int arc, int index, int type);
int IsSnapExcludedEnd(const KvtLayer& layer, int arc, int index, int type);
