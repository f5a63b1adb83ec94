// The settings and the search record of the shortest-route search over the
// arc network of a layer (KvtLayerRoute.cpp): arc costs from lengths, an
// attribute field or a caller's function, one-way rules, and the
// relaxation rounds over a frontier of nodes.
#pragma once

#include <cstdint>
#include <vector>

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

  // Sets up the arrays for the layer and the settings.
  void Setup(KvtLayer* network, const RouteSettings& settings, double penalty, const RouteCostFunction* fn);
  // The cost of leaving a node along the signed arc s; 0 when it cannot be passed.
  int ArcCost(int s, double& cost);
  int CachedArcCost(int s, double& cost);
  // The rounds from `start`, whose label the caller has set to 0; the
  // number of rounds run.
  int Relax(int start);
};
