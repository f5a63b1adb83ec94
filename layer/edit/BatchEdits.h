// Edits of many elements at once or of parts of an arc: reversing arcs,
// joining arcs at nodes, splitting arcs at their vertices, and generalising
// arcs by one of six methods with optional smoothing. Free functions over KvtLayer; edits run under the project's lock.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// Deleting the selected arcs and points is in layer/edit/Clipboard.h.

// Reverses the arc's vertices and what refers to its direction (sides,
// nodes' lists, polygon boundaries, the shape record). 1, or 0 for a dead arc.
int ReverseArc(KvtLayer& layer, int arc);
int ReverseSelectedArcs(KvtLayer& layer, HxArray<int>* reversed);

// The node filters of the joins: selected nodes only, nodes whose arcs are
// all selected, nodes inside the ring (null: everywhere).
struct JoinNodeFilter {
  int selectedArcsOnly = 0;
  int selectedNodesOnly = 0;
  const HxArray<_FPOINT>* area = nullptr;
};

// JoinArcs at every live node of two arcs (not both ends of one closed arc)
// that passes the filter. The number of joins.
int JoinArcsAtDegree2Nodes(KvtLayer& layer, const JoinNodeFilter& filter, int level, int polygonFlag,
                           const std::vector<int>* compare, const std::vector<int>* text);
// Joins the pairs of arcs at the node whose attribute texts agree on the
// compare fields, whatever the node's degree (options bit 0: boundaries
// updated). The number of joins; 0 when an entry names an arc outside the table.
int JoinArcsAtNode(KvtLayer& layer, int node, const std::vector<int>* compare, const std::vector<int>* text,
                   int options);
// Mode 0 or no compare list: JoinArcsAtDegree2Nodes; otherwise
// JoinArcsAtNode at every node that passes the filter, with the mode (the
// polygon flag adding bit 2) as its options.
void JoinArcsEx(KvtLayer& layer, int mode, const JoinNodeFilter& filter, int level, int polygonFlag,
                const std::vector<int>* compare, const std::vector<int>* text);

// Splits the arc at every interior vertex, from the last; each new node's
// attributes from the start node (mode 1) or the end node (mode 2). The
// number of splits.
int SplitArcAtAllVertices(KvtLayer& layer, int mode, int arc);
int SplitArcsAtAllVertices(KvtLayer& layer, int mode, int selectedOnly, HxProgress* progress);

// Generalises the arc: methods 0 simplify (t), 1 reduce (0.6 t), 2 both,
// 3 drop vertices closer than t to the previous one (down to 2), 4
// Douglas-Peucker (t), 5 as 3 down to one vertex, which deletes the arc and
// merges its end nodes; smoothing first: 0 none, 1 curve fit (t / 2, kept
// as the arc's shape record), 2 spline. 1 when the arc changed.
int GeneralizeArcByMethod(KvtLayer& layer, int arc, int method, double t, int smoothing);
int GeneralizeArcsByMethod(KvtLayer& layer, int method, double t, int smoothing, int selectedOnly,
                           HxProgress* progress);

// Every live node of more than one arc (selected ones only) split into one
// node per live arc at the same place, its attributes copied; the old node
// dies. The number of nodes split.
int ExplodeNodes(KvtLayer& layer, int selectedOnly);
// Arc ends put exactly on the nodes that list them (options: 1 the arcs'
// extents updated, 2 the change hook called, 4 z as well). 1 when an end moved.
int SnapArcEndsToNodes(KvtLayer& layer, int options, HxProgress* progress);
// Moves segment s (vertices s and s + 1) by (dx, dy), or vertex i to p; an
// end vertex takes its node along. 0 when refused.
int MoveArcSegment(KvtLayer& layer, int arc, int segment, double dx, double dy);
int MoveArcVertex(KvtLayer& layer, int arc, int vertex, const _FPOINT& p);
// A copy of the arc moved by (dx, dy) with fresh end nodes, their
// attributes and a current shape record moved along. The new arc or 0.
int CopyArcMoved(KvtLayer& layer, int arc, double dx, double dy);
// The listed arcs (points) of this layer moved or copied by (dx, dy); the
// nodes of moved or copied arcs that meet are merged. 1 when any changed.
int MoveListedArcs(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy);
int CopyListedArcs(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy);
int MoveListedPnts(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy);
int CopyListedPnts(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy);
