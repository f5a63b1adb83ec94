// Distance labels, reach and the nearest target over the arc network (see Reach.h).
#include "layer/flags/ElementFlags.h"
#include "layer/search/Reach.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/route/Route.h"
#include "util/HxProgress.h"

namespace {

RouteSettings MakeSettings(int costField, int costMode, int arcRule, int nodeRule, int direction) {
  RouteSettings s;
  s.costField = costField;
  s.costMode = costMode;
  s.arcRule = arcRule;
  s.nodeRule = nodeRule;
  s.direction = direction;
  return s;
}

// The cost of passing the arc of node p's list entry towards q, as the
// route rounds take it (validity, live, arc rule, direction, relief at nodes
// of two arcs); 0 when it cannot be passed.
int StepCost(_ROUTESEARCH& s, const _NODE& node, int k, int& q, double& c) {
  // Both arrays are indexed by ID from 1, so their size less one is the highest valid ID.
  const int nodeCount = static_cast<int>(s.labels.size()) - 1;
  const int arcCount = static_cast<int>(s.arcCost.size()) - 1;
  const int e = node.A[k];
  const int a = std::abs(e);
  if (a < 1 || a > arcCount) return 0;
  const _ARC* arc = s.layer->GetArc(a, 0);
  if (!arc) return 0;
  const int selected = (arc->Flag & ELEM_SELECTED) ? 1 : 0;
  // Rule 1 passes selected arcs only, rule -1 unselected arcs only; other values pass both.
  if ((s.arcRule == 1 && !selected) || (s.arcRule == -1 && selected)) return 0;
  // A positive entry is an arc that starts at this node, so the far end is its N2; a negative
  // entry is an arc that ends here.
  q = e > 0 ? arc->N2 : arc->N1;
  if (q < 1 || q > nodeCount) return 0;
  // At a node of two arcs the relief also accepts the cost of the opposite direction when the arc
  // has none in the wanted one, so a chain of arcs is not cut by a single one drawn the other way.
  if (s.relief && node.nA == 2) return s.CachedArcCost(e, c) || s.CachedArcCost(-e, c) ? 1 : 0;
  return s.CachedArcCost(e, c);
}

void StepProgress(_ROUTESEARCH& s, int nodeCount) {
  if (!s.progress) return;
  ++s.stepCount;
  // With a mask of 15, for example, this reports at counts 1, 17, 33 and so on.
  if ((s.stepCount & s.stepMask) == 1) s.progress->Step(static_cast<int>(s.stepCount), nodeCount);
}

// The reach rounds from `start`: stop nodes are not expanded (and marked
// with stopMarking), every arc tried below the cost limit is marked.
void RelaxReach(_ROUTESEARCH& s, int start, int nodeField, double low, double high, int stopMarking,
                std::vector<BYTE>& arcMarks) {
  const int nodeCount = static_cast<int>(s.labels.size()) - 1;
  KvtDb* nodes = s.layer->GetDb(KIND_NODE);
  std::vector<int> current{start}, next;
  std::vector<BYTE> inNext(static_cast<size_t>(nodeCount) + 1, 0);
  // A cheapest path without negative costs visits no node twice, so this number of rounds is
  // enough; normally the search ends earlier, when no label improves.
  for (int r = 0; r <= nodeCount && !current.empty(); ++r) {
    next.clear();
    for (int p : current) {
      _NODE* node = s.layer->GetNode(p, 0);
      if (!node) return;
      // The node keeps its label and so still counts as reached, but nothing is searched beyond
      // it. It is also passed over before the stop test and never gets a stop mark here.
      if (s.nodeRule < 0 && (node->Flag & ELEM_SELECTED)) continue;
      const double value = nodes ? nodes->GetDouble(nodeField, p, 1) : 0;
      // Both limits belong to the range, and low above high means that no node stops the search.
      // The start node is tested too, so a search can end where it begins.
      if (value >= low && value <= high) {
        if (stopMarking) node->Mark = 1;
        continue;
      }
      for (int k = 0; k < node->nA && node->A; ++k) {
        int q = 0;
        double c = 0;
        if (!StepCost(s, *node, k, q, c)) continue;
        const double v = s.labels[static_cast<size_t>(p)] + c;
        if (v >= s.costLimit) continue;
        // Marked before the label comparison, so that an arc which only closes a loop, and
        // improves no label, still belongs to the reach.
        arcMarks[static_cast<size_t>(std::abs(node->A[k]))] = 1;
        // Only a strictly smaller label goes on. Equal ones would send nodes round a loop of zero
        // cost again and again.
        if (v >= s.labels[static_cast<size_t>(q)]) continue;
        // Progress counts a node when it gets its first label, not at later improvements, so the
        // count fits the total of nodeCount.
        if (s.labels[static_cast<size_t>(q)] >= kRouteNoLabel) StepProgress(s, nodeCount);
        s.labels[static_cast<size_t>(q)] = v;
        if (!inNext[static_cast<size_t>(q)]) {
          inNext[static_cast<size_t>(q)] = 1;
          next.push_back(q);
        }
      }
    }
    // Resets just the entries that were set, which leaves the whole buffer zero for the next
    // round.
    for (int q : next) inNext[static_cast<size_t>(q)] = 0;
    // Nodes are expanded in ID order, whatever order the arc lists gave them in.
    std::sort(next.begin(), next.end());
    current.swap(next);
  }
}

void ClearMarks(KvtLayer& layer) {
  for (int n = 1; n <= layer.GetTableCount(KIND_NODE); ++n)
    if (_NODE* node = layer.GetNode(n, 1)) node->Mark = 0;
}

// The reach search of SelectReach and ListReach: arc marks and labels.
int RunReach(KvtLayer& layer, int arc, int nodeField, double low, double high, int stopMarking, int arcRule,
             int nodeRule, int direction, HxProgress* progress, _ROUTESEARCH& s, std::vector<BYTE>& arcMarks) {
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a) return 0;
  // Copied here because the record is not used after the search has been set up.
  const int n1 = a->N1, n2 = a->N2;
  s.Setup(&layer, MakeSettings(-1, 0, arcRule, nodeRule, direction), 0.0, nullptr);
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  s.progress = progress;
  s.stepMask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(std::max(nodeCount, 0))) : 0;
  if (stopMarking) ClearMarks(layer);
  // Sized from the arc costs, so this has to follow Setup. The starting arc is marked at once and
  // belongs to the reach even when nothing can be passed beyond it.
  arcMarks.assign(s.arcCost.size(), 0);
  arcMarks[static_cast<size_t>(arc)] = 1;
  // A negative direction leaves the arc at N1, a positive one at N2, and 0 at both ends. The
  // second pass works on the labels and marks of the first, so a node keeps its distance from the
  // nearer end.
  if (direction <= 0 && n1 >= 1 && n1 <= nodeCount) {
    s.labels[static_cast<size_t>(n1)] = 0;
    RelaxReach(s, n1, nodeField, low, high, stopMarking, arcMarks);
  }
  if (direction >= 0 && n2 >= 1 && n2 <= nodeCount) {
    s.labels[static_cast<size_t>(n2)] = 0;
    RelaxReach(s, n2, nodeField, low, high, stopMarking, arcMarks);
  }
  return 1;
}

}  // namespace

int FindDistancesCore(KvtLayer& layer, int start, double* labels, int costField, int costMode, int arcRule,
                      int nodeRule, int direction, double costLimit, double penalty, HxProgress* progress) {
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  if (!labels || nodeCount < 1) return 0;
  _ROUTESEARCH s;
  s.Setup(&layer, MakeSettings(costField, costMode, arcRule, nodeRule, direction), penalty, nullptr);
  // On input 0 means no label, and any other value is a distance to beat: with 12 stored for a
  // node, a path of 15 leaves it alone and a path of 9 replaces it.
  for (int n = 1; n <= nodeCount; ++n) s.labels[static_cast<size_t>(n)] = labels[n] == 0 ? kRouteNoLabel : labels[n];
  // Entry 0 is the rounds' "no target": it stays unlabelled, so nothing is pruned.
  s.labels[0] = kRouteNoLabel;
  const int live = start >= 1 && start <= nodeCount && layer.GetNode(start, 0) ? 1 : 0;
  if (live) {
    s.labels[static_cast<size_t>(start)] = 0;
    s.target = 0;
    s.costLimit = costLimit > 0 ? costLimit : kRouteNoLabel;
    s.progress = progress;
    s.stepMask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodeCount)) : 0;
    s.Relax(start);
  }
  for (int n = 1; n <= nodeCount; ++n) {
    double v = s.labels[static_cast<size_t>(n)];
    // The sign of costLimit picks the form of the result as well. Unreached nodes come back as 0
    // for a limit of 0 or more, and as kRouteNoLabel for a negative one, which also searches
    // without a limit. With 0, a caller cannot tell an unreached node from one at distance 0.
    if (v >= kRouteNoLabel && !(costLimit < 0)) v = 0;
    labels[n] = v;
  }
  labels[0] = 0;
  if (start >= 1 && start <= nodeCount) labels[start] = 0;
  return live;
}

int FindDistances(KvtLayer& layer, int start, double* labels, int costField, int costMode, int arcRule,
                  int nodeRule, int direction, double costLimit, HxProgress* progress) {
  return FindDistancesCore(layer, start, labels, costField, costMode, arcRule, nodeRule, direction, costLimit, 0.0,
                           progress);
}

int SelectReach(KvtLayer& layer, int arc, int nodeField, double low, double high, int selectArcs, int selectDangling,
                int selectOther, int stopMarking, int arcRule, int nodeRule, int direction, HxProgress* progress) {
  _ROUTESEARCH s;
  std::vector<BYTE> marks;
  if (!RunReach(layer, arc, nodeField, low, high, stopMarking, arcRule, nodeRule, direction, progress, s, marks))
    return 0;
  int any = 0;
  if (selectArcs) {
    // The old selection may go only now, because the arc and node rules read the selected flags
    // during the search.
    ChangeKindFlags(layer, KIND_ARC, ELEM_SELECTED, 0);
    for (size_t a = 1; a < marks.size(); ++a)
      if (marks[a] && layer.GetArc(static_cast<int>(a), 0))
        any |= ChangeFlags(layer, KIND_ARC, static_cast<int>(a), 0, 1) ? 1 : 0;
  }
  if (selectDangling || selectOther || stopMarking) {
    ChangeKindFlags(layer, KIND_NODE, ELEM_SELECTED, 0);
    for (int n = 1; n < static_cast<int>(s.labels.size()); ++n) {
      const _NODE* node = layer.GetNode(n, 0);
      if (!node) continue;
      const bool reached = s.labels[static_cast<size_t>(n)] < kRouteNoLabel;
      // A stop node is picked whatever the two switches say, which is why stopMarking alone is
      // enough to enter this block. Reached nodes with a single arc follow selectDangling, the
      // others selectOther.
      const bool pick = node->Mark == 1 || (reached && (node->nA == 1 ? selectDangling : selectOther));
      if (pick) any |= ChangeFlags(layer, KIND_NODE, n, 0, 1) ? 1 : 0;
    }
  }
  if (stopMarking) ClearMarks(layer);
  return any;
}

int ListReach(KvtLayer& layer, int arc, int nodeField, double low, double high, int arcRule, int nodeRule,
              int direction, HxArray<int>& arcs, HxArray<int>& reached, HxArray<int>& stops, HxProgress* progress) {
  arcs.RemoveAll();
  reached.RemoveAll();
  stops.RemoveAll();
  _ROUTESEARCH s;
  std::vector<BYTE> marks;
  // Stop marking is always on here, as the marks are what separates the two node lists below. On
  // failure the three arrays stay empty.
  if (!RunReach(layer, arc, nodeField, low, high, 1, arcRule, nodeRule, direction, progress, s, marks)) return 0;
  for (size_t a = 1; a < marks.size(); ++a)
    if (marks[a] && layer.GetArc(static_cast<int>(a), 0)) arcs.Add(static_cast<int>(a));
  for (int n = 1; n < static_cast<int>(s.labels.size()); ++n) {
    const _NODE* node = layer.GetNode(n, 0);
    if (!node) continue;
    // Tested first because a stop node has a label too; each node thus lands in one list at most.
    if (node->Mark == 1)
      stops.Add(n);
    else if (s.labels[static_cast<size_t>(n)] < kRouteNoLabel)
      reached.Add(n);
  }
  ClearMarks(layer);
  // At least 1 after a successful search, since the starting arc is marked itself.
  return arcs.GetSize();
}

double TurnCosine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  auto unit = [](double x, double y, double& ux, double& uy) {
    const double l = std::sqrt(x * x + y * y);
    ux = l > 0 ? x / l : 0;
    uy = l > 0 ? y / l : 0;
  };
  double ux, uy, vx, vy;
  // Both vectors point backwards along the way a, b, c, so straight on gives 1, a right angle 0
  // and a U-turn -1. For a (0,0), b (1,0) and c (2,0) both are (-1,0) and the product is 1.
  // Coinciding points give a zero vector and the result 0, like a right angle.
  unit(a.x - b.x, a.y - b.y, ux, uy);
  unit(b.x - c.x, b.y - c.y, vx, vy);
  return ux * vx + uy * vy;
}

double TurnCosineAtNode(const KvtLayer& layer, int a, int b, int c) {
  const _NODE* na = layer.GetNode(a, 1);
  const _NODE* nb = layer.GetNode(b, 1);
  const _NODE* nc = layer.GetNode(c, 1);
  if (!na || !nb || !nc) return 0;
  return TurnCosine(na->P, nb->P, nc->P);
}

int _ROUTESEARCH::RelaxToSet(int start, const std::vector<uint8_t>& isTarget, std::vector<int>& predecessors) {
  const int nodeCount = static_cast<int>(labels.size()) - 1;
  // The arrays are indexed by node ID and must be as long as the labels. The caller also sets the
  // start's label to 0 beforehand; with kRouteNoLabel there, no step could improve anything.
  if (start < 1 || start > nodeCount || isTarget.size() < labels.size() || predecessors.size() < labels.size())
    return 0;
  _ROUTESEARCH& s = *this;
  std::vector<int> current{start}, next;
  std::vector<uint8_t> inNext(static_cast<size_t>(nodeCount) + 1, 0);
  int rounds = 0;
  for (int r = 0; r <= nodeCount && !current.empty(); ++r, ++rounds) {
    next.clear();
    for (int p : current) {
      // A node that is not live ends the rounds, as in the route's own.
      const _NODE* node = layer->GetNode(p, 0);
      if (!node) return rounds + 1;
      // 0 at the start node, which has no direction of arrival and so gets no turn adjustment
      // below.
      const int before = predecessors[static_cast<size_t>(p)];
      for (int k = 0; k < node->nA && node->A; ++k) {
        int q = 0;
        double c = 0;
        if (!StepCost(s, *node, k, q, c)) continue;
        if (nodeRule < 0) {
          const _NODE* qn = layer->GetNode(q, 0);
          if (!qn) return rounds + 1;
          // Here the far node is refused before it gets a label, so a selected target cannot be
          // reached under this rule.
          if (qn->Flag & ELEM_SELECTED) continue;
        }
        double v = labels[static_cast<size_t>(p)] + c + nodePenalty;
        // From the second round on, the step into a target is free of the penalty. With costs 5
        // and 7 and a penalty of 2, the node between gets 7 and the target 14, not 16.
        if (isTarget[static_cast<size_t>(q)] && r > 0) v -= nodePenalty;
        // A straight continuation earns the penalty back, a U-turn pays it twice.
        if ((options & 1) && before) v -= std::min(c, nodePenalty) * TurnCosineAtNode(*layer, before, p, q);
        if (v >= costLimit || v >= labels[static_cast<size_t>(q)]) continue;
        if (labels[static_cast<size_t>(q)] >= kRouteNoLabel) StepProgress(s, nodeCount);
        labels[static_cast<size_t>(q)] = v;
        predecessors[static_cast<size_t>(q)] = p;
        // Targets are labelled but not expanded, so no path leads through one target to another.
        if (!isTarget[static_cast<size_t>(q)] && !inNext[static_cast<size_t>(q)]) {
          inNext[static_cast<size_t>(q)] = 1;
          next.push_back(q);
        }
      }
    }
    for (int q : next) inNext[static_cast<size_t>(q)] = 0;
    std::sort(next.begin(), next.end());
    current.swap(next);
  }
  return rounds;
}

int FindRouteToNearest(KvtLayer& layer, int start, const HxArray<int>& targets, HxArray<int>& nodes, double* length,
                       int costField, int costMode, int arcRule, int nodeRule, int direction, double costLimit,
                       double penalty, const RouteCostFunction* fn, HxProgress* progress) {
  for (int i = 0; i < targets.GetSize(); ++i)
    if (targets[i] == start) {
      nodes.RemoveAll();
      if (length) *length = 0;
      return 1;
    }
  const int nodeCount = layer.GetTableCount(KIND_NODE);
  if (start < 1 || start > nodeCount) return 0;
  _ROUTESEARCH s;
  s.Setup(&layer, MakeSettings(costField, costMode, arcRule, nodeRule, direction), penalty, fn);
  s.costLimit = costLimit > 0 ? costLimit : kRouteNoLabel;
  s.progress = progress;
  s.stepMask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodeCount)) : 0;
  std::vector<BYTE> isTarget(static_cast<size_t>(nodeCount) + 1, 0);
  for (int i = 0; i < targets.GetSize(); ++i)
    if (targets[i] >= 1 && targets[i] <= nodeCount) isTarget[static_cast<size_t>(targets[i])] = 1;
  std::vector<int> predecessors(static_cast<size_t>(nodeCount) + 1, 0);
  if (layer.GetNode(start, 0)) {
    s.labels[static_cast<size_t>(start)] = 0;
    s.RelaxToSet(start, isTarget, predecessors);
  }
  int chosen = 0;
  double best = kRouteNoLabel;
  for (int i = 0; i < targets.GetSize(); ++i) {
    const int t = targets[i];
    if (t < 1 || t > nodeCount) continue;
    // The strict comparison keeps the target listed first on a tie, and an unreached one, still at
    // kRouteNoLabel, is never chosen.
    if (s.labels[static_cast<size_t>(t)] < best) {
      best = s.labels[static_cast<size_t>(t)];
      chosen = t;
    }
  }
  if (!chosen) return 0;
  // The labels serve only to choose the target; the route itself is searched anew. The penalty is
  // not passed on, so it influences which target wins but not the search made here.
  return FindRoute(layer, start, chosen, nodes, length, costField, costMode, arcRule, nodeRule, direction, costLimit,
                   fn, progress);
}
