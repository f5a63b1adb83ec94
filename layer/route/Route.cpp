// Shortest route over the arc network of a layer: a label-correcting search
// in rounds over a frontier of nodes (Bellman-Ford restricted to the nodes
// improved in the round before), visiting each round's nodes in ascending
// ID order, so that among paths of equal cost the one found first stands.
#include "layer/measure/Areas.h"
#include "layer/route/Route.h"

#include <algorithm>
#include <cstdlib>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

// Finds cheapest paths by spreading labels out from one start node, then reading the path back
// through the predecessors. A search runs in a fixed order: Setup sizes the arrays and copies the
// settings, the caller sets the start's label to 0 and any target, limit and progress, and Relax
// fills labels, predecessors and via. FindRouteCore walks back from the end node, while
// RouteCostsFrom hands over the labels themselves. FindRouteThrough works apart from the search
// and picks arcs for a given node path by length.
void _ROUTESEARCH::Setup(KvtLayer* network, const RouteSettings& settings, double penalty,
                         const RouteCostFunction* fn) {
  layer = network;
  arcTable = network->GetDb(KIND_ARC);
  costField = settings.costField;
  costMode = settings.costMode;
  direction = settings.direction;
  relief = 0;
  if (direction == -10) {
    direction = 1;
    relief = 1;
  } else if (direction == -11) {
    direction = -1;
    relief = 1;
  }
  nodePenalty = penalty;
  const int arcs = std::max(0, network->GetTableCount(KIND_ARC));
  const int nodes = std::max(0, network->GetTableCount(KIND_NODE));
  arcCost.assign(static_cast<size_t>(arcs) + 1, 0.0);
  labels.assign(static_cast<size_t>(nodes) + 1, kRouteNoLabel);
  predecessors.assign(static_cast<size_t>(nodes) + 1, 0);
  via.assign(static_cast<size_t>(nodes) + 1, 0);
  // The pointer is kept, not a copy, so the caller's record has to outlive the search.
  costFunction = fn && fn->fn ? fn : nullptr;
  arcRule = settings.arcRule;
  nodeRule = settings.nodeRule;
}

// A caller's function replaces field and mode and receives the sign; the built-in modes use the
// arc number alone. With length 100 and field value 50, mode 1 gives 2, mode 2 gives 5000 and mode
// 3 gives 50.
int _ROUTESEARCH::ArcCost(int s, double& cost) {
  if (costFunction) return costFunction->fn(costFunction->value, layer, s, &cost) ? 1 : 0;
  const int e = std::abs(s);
  double length = 0;
  if (costField < 0 || costMode == 0) {
    if (!GetArcLength(*layer, e, length, nullptr)) return 0;
    cost = length;
    return 1;
  }
  if (!arcTable) return 0;
  const double x = arcTable->GetDouble(costField, e, 10);
  if (costMode == 3) {
    if (!(x >= 0)) return 0;
    cost = x;
    return 1;
  }
  if (costMode != 1 && costMode != 2) return 0;
  if (!GetArcLength(*layer, e, length, nullptr)) return 0;
  if (costMode == 1) {
    if (!(x > 0)) return 0;
    cost = length / x;
  } else {
    if (!(x >= 0)) return 0;
    cost = length * x;
  }
  return 1;
}

// Turns the one-way rule into a sign test: e is positive just when s may be passed. Under
// direction 1, s = -7 gives e = -7 and is refused; under -1 it gives 7. A field value works the
// same way, with 0 open both ways.
int _ROUTESEARCH::CachedArcCost(int s, double& cost) {
  int d = direction;
  if (d >= 2) d = arcTable ? arcTable->GetInt(d - 2, std::abs(s), 1) : 0;
  const int e = d == 0 ? std::abs(s) : (d > 0 ? s : -s);
  if (e < 1) return 0;
  // Zero doubles as the empty mark, so an arc that costs 0 is worked out anew at each call.
  if (arcCost[e] != 0) {
    cost = arcCost[e];
    return 1;
  }
  if (!ArcCost(s, cost)) return 0;
  arcCost[e] = cost;
  return 1;
}

// Labels change in place, so a node visited later in a round already uses one lowered earlier in
// it. A node can re-enter the frontier when a cheaper way to it turns up.
int _ROUTESEARCH::Relax(int start) {
  const int nodeCount = static_cast<int>(labels.size()) - 1;
  const int arcCount = static_cast<int>(arcCost.size()) - 1;
  // The frontiers as ID lists with a byte per node against repeats; each
  // round visits its list sorted, which is the ascending ID order.
  std::vector<int> current{start}, next;
  std::vector<BYTE> inNext(static_cast<size_t>(nodeCount) + 10, 0);
  predecessors[start] = 0;
  int r = 0;
  for (; r <= nodeCount && !current.empty(); ++r) {
    next.clear();
    for (int p : current) {
      const double L = labels[p];
      const _NODE* node = layer->GetNode(p, 0);
      if (!node) return r + 1;
      const int degree = node->nA;
      for (int k = 0; k < degree && node->A; ++k) {
        const int s = node->A[k];
        const int a = std::abs(s);
        if (a < 1 || a > arcCount) continue;
        const _ARC* arc = layer->GetArc(a, 0);
        if (!arc) continue;
        const int selected = (arc->Flag & ELEM_SELECTED) ? 1 : 0;
        if ((arcRule == 1 && !selected) || (arcRule == -1 && selected)) continue;
        const int q = s > 0 ? arc->N2 : arc->N1;
        if (q < 1 || q > nodeCount) continue;
        // The test is on the node being entered: a selected start can still be left, but a
        // selected target is not reached.
        if (nodeRule < 0) {
          const _NODE* qn = layer->GetNode(q, 0);
          if (!qn) return r + 1;
          if (qn->Flag & ELEM_SELECTED) continue;
        }
        double c = 0;
        // Turning the sign gets a refused arc past the one-way rule, while via still receives s,
        // the way it is walked.
        if (relief && degree == 2) {
          if (!CachedArcCost(s, c) && !CachedArcCost(-s, c)) continue;
        } else if (!CachedArcCost(s, c)) {
          continue;
        }
        double v = c + L + nodePenalty;
        // With penalty 5, arcs of 10 and 20 through one middle node give 15, then 15 + 20 + 5 - 5
        // = 35. In round 0 the penalty stays on, so a direct arc of 30 also comes to 35.
        if (q == target && r > 0) v -= nodePenalty;
        if (v >= costLimit || v >= labels[q]) continue;
        if (progress && labels[q] >= kRouteNoLabel) {
          ++stepCount;
          if ((stepCount & stepMask) == 1) progress->Step(static_cast<int>(stepCount), nodeCount);
        }
        labels[q] = v;
        predecessors[q] = p;
        via[q] = s;
        // With costs that are not negative, a node as dear as the target cannot improve it and is
        // not spread further. The target itself fails this test, its label having just become v.
        // Without a target the index is 0, whose label stays unreached, so nothing is cut off.
        if (v < labels[target] && !inNext[q]) {
          inNext[q] = 1;
          next.push_back(q);
        }
      }
    }
    for (int q : next) inNext[q] = 0;
    std::sort(next.begin(), next.end());
    current.swap(next);
  }
  return r;
}

int FindRoute(KvtLayer& layer, int start, int end, HxArray<int>& nodes, double* length, int costField, int costMode,
              int arcRule, int nodeRule, int direction, double costLimit, const RouteCostFunction* fn,
              HxProgress* progress, HxArray<int>* arcs) {
  return FindRouteCore(layer, start, end, nodes, length, costField, costMode, arcRule, nodeRule, direction, costLimit,
                       0.0, fn, progress, arcs);
}

int FindRouteCore(KvtLayer& layer, int start, int end, HxArray<int>& nodes, double* length, int costField,
                  int costMode, int arcRule, int nodeRule, int direction, double costLimit, double penalty,
                  const RouteCostFunction* fn, HxProgress* progress, HxArray<int>* arcs) {
  // This comes before the range check, so equal IDs give 1 whether or not the node exists, with an
  // empty node list.
  if (start == end) {
    nodes.RemoveAll();
    if (arcs) arcs->RemoveAll();
    if (length) *length = 0;
    return 1;
  }
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  if (start < 1 || end < 1 || start > nodeCount || end > nodeCount) return 0;
  RouteSettings settings;
  settings.costField = costField;
  settings.costMode = costMode;
  settings.arcRule = arcRule;
  settings.nodeRule = nodeRule;
  settings.direction = direction;
  _ROUTESEARCH s;
  s.Setup(&layer, settings, penalty, fn);
  if (layer.GetNode(start, 0)) {
    s.stepMask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodeCount)) : 0;
    s.progress = progress;
    s.labels[start] = 0;
    s.target = end;
    s.costLimit = costLimit > 0 ? costLimit : kRouteNoLabel;
    s.Relax(start);
  }
  // A start that is not live leaves the labels unreached and ends here too. The outputs are first
  // touched below.
  if (!(s.labels[end] < kRouteNoLabel) || s.predecessors[end] == 0) return 0;
  nodes.RemoveAll();
  if (arcs) arcs->RemoveAll();
  int q = end;
  // For a path 3, 7, 9 this gathers nodes 9, 7, 3 and arcs via[9], via[7], hence the reversals;
  // arcs ends up one shorter than nodes.
  for (int steps = 0; steps <= nodeCount; ++steps) {
    nodes.Add(q);
    if (q == start) break;
    if (arcs) arcs->Add(s.via[q]);
    q = s.predecessors[q];
    if (q < 1) break;
  }
  nodes.Reverse();
  if (arcs) arcs->Reverse();
  if (length) *length = s.labels[end];
  return 1;
}

int RouteCostsFrom(KvtLayer& layer, int start, const RouteSettings& settings, std::vector<double>& labels,
                   HxProgress* progress) {
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  labels.assign(static_cast<size_t>(std::max(0, nodeCount)) + 1, kRouteNoLabel);
  if (start < 1 || start > nodeCount || !layer.GetNode(start, 0)) return 0;
  _ROUTESEARCH s;
  s.Setup(&layer, settings, 0.0, nullptr);
  s.stepMask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodeCount)) : 0;
  s.progress = progress;
  s.labels[start] = 0;
  s.Relax(start);
  labels.swap(s.labels);
  return 1;
}

// When a later pair fails, the arcs appended for earlier pairs stay in the list. Of parallel arcs
// 4 (along, length 12) and 9 (against, length 8) the result is -9.
int FindRouteThrough(const KvtLayer& layer, const HxArray<int>& nodes, HxArray<int>& arcs, int rule) {
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  for (int k = 0; k + 1 < nodes.GetSize(); ++k) {
    const int a = nodes[k], b = nodes[k + 1];
    if (a < 0 || b < 0 || a > nodeCount || b > nodeCount) return 0;
    if (a == b) continue;
    const _NODE* na = layer.GetNode(a, 0);
    if (!na || !layer.GetNode(b, 0)) return 0;
    int best = 0;
    double bestLength = 0;
    for (int i = 0; i < na->nA && na->A; ++i) {
      const int id = std::abs(na->A[i]);
      const _ARC* arc = layer.GetArc(id, 0);
      if (!arc) continue;
      const int selected = (arc->Flag & ELEM_SELECTED) ? 1 : 0;
      if ((rule > 0 && !selected) || (rule < 0 && selected)) continue;
      int candidate = 0;
      if (arc->N1 == a && arc->N2 == b)
        candidate = id;
      else if (arc->N1 == b && arc->N2 == a)
        candidate = -id;
      double length = 0;
      if (!candidate || !GetArcLength(layer, id, length, nullptr)) continue;
      if (!best || length < bestLength) {
        best = candidate;
        bestLength = length;
      }
    }
    if (!best) return 0;
    arcs.Add(best);
  }
  return 1;
}
