// Rebuilding only the polygons around some arcs: every other polygon keeps
// its ID, row and label point. The arcs are those of broken polygons and
// those no polygon uses (or the selected arcs); the polygons touching them
// are removed and new ones built over the freed arcs, each taking the row
// of the old polygon along most of its ring.
#pragma once

#include <vector>

class KvtLayer;

// The arcs to work on: with bSelected the selected arcs, else the arcs of
// polygons whose boundary names a dead arc, does not connect or whose
// parent is not live (those polygons are deleted) and the arcs no sound
// polygon uses, each widened to the arcs connected to it. The number of
// polygons made; 0 when no arc was found.
int UpdatePolygons(KvtLayer& layer, int bSelected);

// Removes the polygons that touch the arcs (by an arc or an end node of one)
// and builds new ones over the freed arcs (one-arc polygons of the closed
// arcs on a loop layer). The number made.
int RebuildPolygonsAroundArcs(KvtLayer& layer, const std::vector<int>& arcs);

// Walks every face ring inside the arc set and adds the rings of positive
// area as polygons (a ring a live polygon already has is not added again).
// mode bit 0 lets a walk step over arcs outside the set. The number added.
int BuildPolygonsFromArcSet(KvtLayer& layer, const std::vector<int>& arcs, int srcRow, int nestArg, unsigned mode);
