// The angle order of the arcs at a node of the arc-node network. A node's
// arc list holds +a for an arc that starts there and -a for one that ends
// there; sorted, the arcs follow counter-clockwise by leaving direction, so
// that the entry after an incoming arc's own is the sharpest turn right and
// a walk keeps its face on the right.
#pragma once

#include <set>
#include <vector>

#include "layer/LayerRecords.h"

class KvtLayer;

// Direction angle of a vector in [0, 2*pi), counter-clockwise from +x.
double ArcDirAngle(double dx, double dy);

// The vertex next to the node that the signed arc leaves (vertex 1 forwards,
// count - 2 backwards); the node's own vertex for a one-vertex arc.
_FPOINT ArcNextPointFromNode(const _ARC& arc, int s);
// Vertex k counted from the node the signed arc leaves, k clamped to the
// last vertex.
_FPOINT ArcPointFromNode(const _ARC& arc, int s, int k);

// One entry of a node's arc list, with what its order needs.
struct NodeArcEntry {
  const KvtLayer* layer;
  int node;
  int arc;  // signed
};

// True when l comes before r at their node: by the angle of the first
// direction, then of the directions to vertices 2 to 5, then by a finer
// angle of the last vertex looked at (the sign of the cross product), then by
// the signed ID. A strict total order, fit for any sort.
bool CompareArcsAtNode(const NodeArcEntry& l, const NodeArcEntry& r);

// Face walks: node arc lists in angle order, the arc
// after an incoming one at a node, and the ring of arcs around one face.
// Rings are signed arc IDs with the face on the right; results as below.
int SortNodeArcs(KvtLayer& layer, int node);
int SortAllNodeArcs(KvtLayer& layer);
// Mode bits: 1 selected arcs only, 2 forward entries only.
int NextArcAtNode(const KvtLayer& layer, int node, int a, int mode);
// 1 closed ring, 2 degenerate loop arc, 3 dead end, 4 dead arc or no next
// arc, 5 an arc met twice. Mode bits 0-1 as NextArcAtNode; 0x1000 marks
// an arc met twice with flag 0x20000. Failing arcs and nodes get flag 4.
int TraceFaceRing(KvtLayer& layer, int e, int v, int mode, int bKeepDangles, std::vector<int>& ring);
// Where a walk has been: by node and arc number, the place in the walk
// plus one (0 not on it). A caller walking many rings keeps one and hands it
// to every walk; each walk leaves it empty again. deadTail receives the
// signed arcs of a walk that ended at a dead end (answer 2, 3 or 4) without
// meeting a node twice, else stays empty: a walk starting at any of them but
// the first ends the same way at the same place.
struct FaceWalkMarks {
  std::vector<int> node, arc;
  std::vector<int> deadTail;
};
int TraceFaceRing(KvtLayer& layer, int e, int v, int mode, int bKeepDangles, std::vector<int>& ring,
                  FaceWalkMarks& marks);
int NextArcByAngle(const KvtLayer& layer, int node, int a, int mode);
int TraceFaceRingByAngle(KvtLayer& layer, int e, int v, std::vector<int>& ring);
// Mode bit 0: arcs outside the set are stepped over.
int TraceFaceRingInSet(KvtLayer& layer, int e, int v, const std::set<int>& arcs, std::vector<int>& ring,
                       unsigned mode);
