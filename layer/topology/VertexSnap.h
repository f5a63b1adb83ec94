// Snapping arcs that almost meet: an arc vertex within a small box around a
// vertex or a segment of another arc is joined to it, by cutting the arcs
// there where needed and uniting both places in one node (one layer) or by
// moving the other layer's node onto the vertex (two layers).
#pragma once

#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// The first vertex, else the first nearest segment point, of the listed arcs
// inside the box of half sizes (half.x, half.y) around p, not equal to p and
// not excluded by the layer's snap origin. skipArc (0: none) is never a
// candidate. 1 vertex, 2 segment point (arc, index and point written), 0 none.
int FindSnapTarget(const KvtLayer& layer, const _FPOINT& p, const _FPOINT& half, int& arc, int& index,
                   _FPOINT& point, const int* arcs, int count, int skipArc = 0);

// The grid size of the snapping for a layer of n arcs: int(sqrt(n / 1000 + 1)),
// one cell for all arcs when below 2.
int SnapGridSize(int arcCount);

// Snaps the vertices of the layer's arcs (with selectedOnly: the selected
// ones) onto the other arcs within factor times the epsilon. The number of
// snaps, or -(n + 1) when the progress object stopped it.
int SnapArcVertices(KvtLayer& layer, int selectedOnly, double factor, HxProgress* progress);

// Snaps the other layer's arcs onto the vertices of this layer's arcs; this
// layer's geometry stays where it is. The number of snaps, or -(n + 1).
int SnapArcVerticesWith(KvtLayer& layer, KvtLayer& other, int selectedOnly, double factor, HxProgress* progress);
