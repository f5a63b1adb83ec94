// Further questions on a layer's arc network, answered with the rounds of
// the route search: the cost from one node to every node, the part of the
// network reachable from an arc up to nodes whose attribute value lies in a
// window, the route to the nearest of several nodes, and the turn at a node.
#pragma once

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class HxProgress;
class KvtLayer;
struct RouteCostFunction;

// Route costs from the start into the caller's labels (node count + 1
// entries). An entry of 0 is unlabelled, any other value an initial label
// that stays unless a cheaper path exists. Afterwards unreached nodes read
// 0 unless the cost limit is negative (then 1e30); the start is 0. 1 when
// the start node is live.
int FindDistances(KvtLayer& layer, int start, double* labels, int costField, int costMode, int arcRule,
                  int nodeRule, int direction, double costLimit, HxProgress* progress);
int FindDistancesCore(KvtLayer& layer, int start, double* labels, int costField, int costMode, int arcRule,
                      int nodeRule, int direction, double costLimit, double penalty, HxProgress* progress);

// The network reachable from the arc, by arc length, not passing nodes
// whose value of the node field (link depth 1) lies in [low, high] (stop
// nodes). Selects the reached arcs, the reached dangling ends and other
// nodes as asked (and the stop nodes with stopMarking). 1 when anything was
// selected; 0 for an arc that is not live.
int SelectReach(KvtLayer& layer, int arc, int nodeField, double low, double high, int selectArcs, int selectDangling,
                int selectOther, int stopMarking, int arcRule, int nodeRule, int direction, HxProgress* progress);
// The same as lists: the reached arcs, the reached nodes that are not stop
// nodes, and the stop nodes. The number of arcs listed.
int ListReach(KvtLayer& layer, int arc, int nodeField, double low, double high, int arcRule, int nodeRule,
              int direction, HxArray<int>& arcs, HxArray<int>& reached, HxArray<int>& stops, HxProgress* progress);

// The route from the start to the cheapest of the targets (the first listed
// on equal cost), searched as FindRoute. 1 found (a start among the targets
// gives an empty node list and length 0), else 0.
int FindRouteToNearest(KvtLayer& layer, int start, const HxArray<int>& targets, HxArray<int>& nodes, double* length,
                       int costField, int costMode, int arcRule, int nodeRule, int direction, double costLimit,
                       double penalty, const RouteCostFunction* fn, HxProgress* progress);

// The cosine of the turn at b from a through b to c: 1 straight on, -1 a
// U-turn, 0 when a leg has no length.
double TurnCosine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
double TurnCosineAtNode(const KvtLayer& layer, int a, int b, int c);
