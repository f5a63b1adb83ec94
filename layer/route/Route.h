// The settings and the search record of the shortest-route search over the
// arc network of a layer (Route.cpp): arc costs from lengths, an
// attribute field or a caller's function, one-way rules, and the
// relaxation rounds over a frontier of nodes.
#pragma once

#include <cstdint>
#include <vector>

#include "util/HxArray.h"

class HxProgress;
class KvtDb;
class KvtLayer;

// A caller's arc cost: non-zero when the signed arc may be passed that way,
// its cost (never negative) in *cost.
using RouteCostFn = int (*)(int64_t value, KvtLayer* layer, int signedArc, double* cost);
struct RouteCostFunction {
  RouteCostFn fn = nullptr;
  int64_t value = 0;
};

// What a route is searched with (length costs, both ways, every arc by default).
struct RouteSettings {
  int costField = -1;  // arc field of the cost modes; negative: none
  int costMode = 0;    // 0 length, 1 length / value, 2 length * value, 3 value
  int arcRule = 0;     // 1 selected arcs only, -1 unselected only
  int nodeRule = 0;    // negative: a selected node is a barrier
  int direction = 0;   // 0 both, 1 along, < 0 against, -10/-11 with relief, >= 2 field (direction - 2)
};

// The unreached label.
constexpr double kRouteNoLabel = 1e30;

// One search: its settings, caches and per-node labels (IDs from 1).
struct _ROUTESEARCH {
  KvtLayer* layer = nullptr;
  KvtDb* arcTable = nullptr;
  int costField = -1;
  int costMode = 0;
  int direction = 0;
  int relief = 0;  // at a node of two arcs an arc may be left against the rule
  unsigned stepMask = 0;
  unsigned stepCount = 0;
  double nodePenalty = 0;
  std::vector<double> arcCost;  // 0: not yet known
  std::vector<double> labels;
  int arcRule = 0;
  int nodeRule = 0;
  int target = 0;
  double costLimit = kRouteNoLabel;
  HxProgress* progress = nullptr;
  std::vector<int> predecessors;
  // The signed arc each node's best label came through (+a along the arc).
  std::vector<int> via;
  const RouteCostFunction* costFunction = nullptr;
  // Bit 0: the rounds towards a set of targets take the turn at each node
  // into account (RelaxToSet).
  unsigned options = 0;

  // Sets up the arrays for the layer and the settings.
  void Setup(KvtLayer* network, const RouteSettings& settings, double penalty, const RouteCostFunction* fn);
  // The cost of leaving a node along the signed arc s; 0 when it cannot be passed.
  int ArcCost(int s, double& cost);
  int CachedArcCost(int s, double& cost);
  // The rounds from `start`, whose label the caller has set to 0; the
  // number of rounds run.
  int Relax(int start);
  // The rounds towards the set of nodes whose isTarget byte is set, from
  // `start` (label 0 set by the caller): a target never enters the
  // frontier and has the node penalty taken off after the first round;
  // predecessors (node count + 1 entries) receive the node each label came
  // from. With options bit 0 a step p -> q with a predecessor a of p costs
  // min(arc cost, node penalty) x the turn cosine at p less. The rounds run.
  int RelaxToSet(int start, const std::vector<uint8_t>& isTarget, std::vector<int>& predecessors);
};

// The cheapest node path from start to end (1 found, 0 not): costs by mode
// 0 length, 1 length / field, 2 length * field, 3 field (cost field
// negative: length); arc rule 1 selected arcs only, -1 unselected only;
// node rule negative: selected nodes bar the way; direction 0 both ways,
// 1 along, negative against, -10/-11 the same with relief at nodes of two
// arcs, 2 or more the arc's value in field (direction - 2); a cost limit
// of 0 or less is none. `arcs` (may be null) receives the signed arcs the
// labels came through (+a along arc a). Nodes and length stay as they
// were when no path is found.
int FindRoute(KvtLayer& layer, int start, int end, HxArray<int>& nodes, double* length, int costField, int costMode,
              int arcRule, int nodeRule, int direction, double costLimit, const RouteCostFunction* fn,
              HxProgress* progress, HxArray<int>* arcs = nullptr);
// The same with a cost added at every step (taken off again at the target).
int FindRouteCore(KvtLayer& layer, int start, int end, HxArray<int>& nodes, double* length, int costField,
                  int costMode, int arcRule, int nodeRule, int direction, double costLimit, double penalty,
                  const RouteCostFunction* fn, HxProgress* progress, HxArray<int>* arcs = nullptr);
// The route cost from start to every node (kRouteNoLabel unreached), one
// search without a target; 0 when the start is not a live node.
int RouteCostsFrom(KvtLayer& layer, int start, const RouteSettings& settings, std::vector<double>& labels,
                   HxProgress* progress);
// Appends the signed arcs joining each pair of neighbours of the node path,
// the shortest of parallel arcs (rule > 0 selected only, < 0 unselected
// only); 0 when a pair has none.
int FindRouteThrough(const KvtLayer& layer, const HxArray<int>& nodes, HxArray<int>& arcs, int rule);
