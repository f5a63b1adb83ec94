// Cutting arcs where they meet, so that the arc network becomes planar:
// every crossing or touch of two segments becomes a node shared by the arcs,
// and collinear overlaps are cut at their ends. The one-layer form cuts the
// arcs of a layer against each other (an arc also against itself); the
// two-layer form cuts the arcs of two layers where they meet, each keeping
// its own nodes.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// Options of the pair routines; other bits are ignored.
enum : int {
  kCrossOverlaps = 0x1,    // collinear overlaps of parallel segments
  kCrossCrossings = 0x2,   // crossings and touches of segments that are not parallel
  kCrossMarking = 0x4,     // collect contact points and flag the arcs, never split
  kCrossKeepFlags = 0x10,  // marking: leave the arcs' flags alone
  kCrossMarkNodes = 0x20,  // splitting: every node a split makes gets flag 0x20000
};

// The node flag of the nodes made by splits during one IntersectArcs.
constexpr uint32_t kSplitNodeFlag = 0x20000;

// Examines arcs a and b of the layer (a = b: the arc against itself) segment
// by segment. Splitting mode cuts at the first contact found and merges the
// nodes there: -1 (the caller examines the pair again). Marking mode answers
// the number of segment pairs that gave contact points, appends them to
// `points` (z: -1 identical segments, 1 overlap end, 2 crossing, 3 vertex
// contact, 4 vertex contact at a junction) and flags both arcs (value 4)
// unless kCrossKeepFlags. 0 otherwise, and for IDs that name no live arc.
// With an area ring, contacts outside it are passed over.
int CrossArcPair(KvtLayer& layer, int a, int b, int options, const HxArray<_FPOINT>* area,
                 HxArray<_FPOINT>* points);

// The same between arc a of `layer` and arc b of `other` (contact z 0, or 3
// and 4 at vertices). Splitting cuts both arcs, merging no nodes: -1.
// Otherwise the collinear overlaps found plus, in marking mode, the segment
// pairs with contacts.
int CrossArcPairWith(KvtLayer& layer, int a, KvtLayer& other, int b, int options, const HxArray<_FPOINT>* area,
                     HxArray<_FPOINT>* points);

// Makes the layer's arc network planar. Options: 0x1, 0x2, 0x4 as for
// CrossArcPair (0x2 also turns the crossing phase on; without it only
// duplicate arcs are treated; 0x4 flags duplicates instead of deleting and
// leaves out the clean-up); 0x8 snaps vertices first. Selection options:
// 0x1 both arcs of a pair selected, 0x2 every selected arc against every
// arc; either restricts the first arc, the duplicate removal, and the
// dangling-end attachment to the nodes made by the run. After the cutting
// new nodes are merged with close nodes, dangling ends attached to close
// arcs and arcs joined again at new nodes of two arcs. Crossing points (when
// given) are collected, each group within epsilon once. count receives the
// duplicates, snaps and crossing events treated. 1 when the run went
// through (also when stopped during the pair scan or the clean-up), 0 when
// stopped during the duplicate removal or the snapping.
int IntersectArcs(KvtLayer& layer, int options, int selection, const HxArray<_FPOINT>* area,
                  HxArray<_FPOINT>* points, int* count, HxProgress* progress);

// Cuts the arcs of `layer` and of `other` where they meet: arcs of `layer`
// repeating arcs of `other` go first, vertices snap, then every pair is cut.
// 1, or 0 when stopped in the duplicate removal or the snapping.
int IntersectArcsWith(KvtLayer& layer, KvtLayer& other, int selectedOnly, const HxArray<_FPOINT>* area,
                      int* count, HxProgress* progress);
