// Planarisation of a layer's arc network: wherever two arcs cross or touch
// both are cut and meet in one node. Three passes, also used on their own:
// the crossing search (within one layer or between two), the node
// positions added to a point list, and the cutting at every listed point.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// Selection options (nSel).
enum : int {
  kCrossAnySelected = 0x1,  // crossings with at least one selected arc
  kCrossOnlySelected = 0x2, // crossings among selected arcs only
};

// Operation options (nOpt).
enum : int {
  kCrossKeepPolygons = 0x1,  // keep polygon boundaries up to date while cutting
  kCrossNoCheck = 0x2,       // no topology check (unless 0x1)
  kCrossNoCleaning = 0x4,    // leave arcs doubled by the cutting
  kCrossOnCopy = 0x100,      // work on a copy, polygons rebuilt with their attributes
  kCrossNodesOnArcs = 0x200, // nodes lying on arcs cut them (below 10000 nodes)
  // The points are meetings with another layer's arcs (AutoCrossInsertNodes):
  // a point found on one arc of this layer is cut there, and the search
  // widens only while it finds nothing, so that it never reaches over to an
  // arc that merely passes near.
  kCrossPointsOfOtherLayer = 0x400,
};

// The meeting points of the layer's arcs (each pair once, each arc with
// itself), inside clip when given. The list is cleared first; its size.
// This and the next only read their layers.
int CollectCrossings(KvtLayer& layer, HxArray<_FPOINT>& points, int nSel, int ignored, const HxArray<_FPOINT>* clip,
                     HxProgress* progress);
// The meeting points between the arcs of layer and of other (bit 0x1 of
// each selection: that layer's selected arcs only). Cleared first; its size.
int CollectCrossingsWith(KvtLayer& layer, KvtLayer& other, HxArray<_FPOINT>& points, int nSelThis, int nSelOther,
                         int ignored, HxProgress* progress);
// The vertices of the arcs of each layer that lie within the rounding of
// the coordinates (64 units in the last place, at most the layer's
// epsilon) of a side of the other's but not on it nor that near its ends (a
// corner the other's border passes by a few units in the last place),
// appended to points; how many. The side is cut there, as at a crossing.
int CollectVerticesNearWith(KvtLayer& layer, KvtLayer& other, HxArray<_FPOINT>& points, int nSelThis, int nSelOther);
// Appends the places where a vertex of an arc (of one whose box meets
// `box`) lies on another arc, or on another part of its own, other than at
// a vertex of it: on a side, inside it (as near it as
// CollectVerticesNearWith takes a vertex, not that near its ends); and
// where an arc's end lies at an inner vertex of another. Each place once.
// There an arc runs along another over part of its length, ends on its
// side or passes through its node with no vertex shared inside both (which
// AutoCrossAddJunctionPoints finds); the arcs are cut there, as at a
// crossing. How many were appended.
int CollectVerticesOnArcs(KvtLayer& layer, HxArray<_FPOINT>& points, const _FRECT& box);
// Appends the live nodes (inside clip when given) not already listed, z 9.
int AutoCrossAddNodePoints(KvtLayer& layer, HxArray<_FPOINT>& points, const HxArray<_FPOINT>* clip, int ignored,
                           HxProgress* progress);
// Appends (z 9) the places not already listed where arcs meet at a shared
// vertex and part there: a vertex that two arcs, or one arc twice, pass
// through with other neighbours on either side. Borders stored once for
// each neighbour then get nodes where the copies part, and the doubled
// runs between them become identical arcs. nSel bit 0x2: selected arcs only.
// The number of places added; `shared` (when given) receives the number of
// places inside arcs that two arcs, or one arc twice, pass through.
int AutoCrossAddJunctionPoints(KvtLayer& layer, HxArray<_FPOINT>& points, int nSel, int* shared = nullptr);
// Cuts the arcs at every point and joins the cut ends in one node there,
// then rebuilds nodes, checks and cleans as nOpt says. The number of points
// at which nodes were joined.
int AutoCrossInsertNodes(KvtLayer& layer, const HxArray<_FPOINT>& points, int nSel, int nOpt,
                         const HxArray<_FPOINT>* ignored, HxProgress* progress);
// The same with one search box of ten epsilons around each point, the
// selected-only test by nSel bit 0x1, plain arc splits (a vertex hit is not
// moved onto the point) and node merges, and cleaning only without nOpt
// bits 0x1 and 0x4.
int AutoCrossInsertNodesPlain(KvtLayer& layer, const HxArray<_FPOINT>& points, int nSel, int nOpt,
                              const HxArray<_FPOINT>* ignored, HxProgress* progress);
// The planar layer (the layer itself, or with kCrossOnCopy its copy, which
// the caller then owns, its polygons traced again when the layer had any;
// the layer is then only read, so paints may go on
// beside the run, and the caller that puts the copy in its place under its
// own exclusive hold renames or drops the layer), or null when nothing was
// joined or it was stopped (a copy is deleted).
KvtLayer* AutoCross(KvtLayer* layer, int nSel, int nOpt, const HxArray<_FPOINT>* clip, HxProgress* progress);

// The number of cells along each side that AutoCrossEx divides a layer of
// that many live arcs into: 1 (no division) up to 10.
int AutoCrossDivisions(int liveArcs);
// AutoCross of a large layer in the cells of an n x n grid over its arcs,
// each cell planarised alone and parked in a private temporary folder, then
// the layer's arcs rebuilt from all cells (nodes rebuilt, arcs joined again
// at degree-two nodes, polygons dropped, points kept). n < 2: AutoCross.
// Null when stopped during the division (the layer unchanged); the folder
// is removed on every path.
KvtLayer* AutoCrossInParts(KvtLayer* layer, int n, int nOpt, HxProgress* progress);
// AutoCrossInParts with AutoCrossDivisions of the layer's live arcs.
KvtLayer* AutoCrossEx(KvtLayer* layer, int nOpt, HxProgress* progress);
