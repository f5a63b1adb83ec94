// Vertex snapping between arcs.
#include "layer/topology/VertexSnap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/search/Snap.h"
#include "util/HxProgress.h"

namespace {

// Also the guard against IDs gone stale: cuts and merges change arcs during a walk, so callers
// fetch the arc again through this instead of keeping the pointer.
const _ARC* LiveArc(const KvtLayer& layer, int id) {
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return nullptr;
  const _ARC* a = layer.GetArc(id);
  return a && a->Status == 1 && a->AP && a->nAP >= 2 ? a : nullptr;
}

// The live (selected) arcs whose boxes meet cell (i, j) of a g by g grid
// over the bounds, with open strips at -1 and g; every such arc when g < 2.
std::vector<int> ArcsInCell(const KvtLayer& layer, int i, int j, int g, const _FRECT& bounds, int selectedOnly) {
  std::vector<int> list;
  _FRECT cell(-1e30, -1e30, 1e30, 1e30);
  if (g >= 2) {
    auto span = [g](int k, double lo, double hi, double& a, double& b) {
      const double w = (hi - lo) / g;
      // For g = 2 over 0 to 10 the spans are -1e30 to 0, 0 to 5, 5 to 10 and 10 to 1e30, so the
      // strips also catch arcs that reach beyond the bounds.
      a = k < 0 ? -1e30 : (k >= g ? hi : lo + k * w);
      b = k < 0 ? lo : (k >= g ? 1e30 : lo + (k + 1) * w);
    };
    span(i, bounds.x1, bounds.x2, cell.x1, cell.x2);
    span(j, bounds.y1, bounds.y2, cell.y1, cell.y2);
  }
  const int n = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= n; ++id) {
    const _ARC* a = LiveArc(layer, id);
    if (!a || (selectedOnly && !(a->Flag & ELEM_SELECTED))) continue;
    // Touching counts as meeting, so an arc on a border or across several cells is listed, and
    // later visited, in each of them.
    if (a->Box.x1 <= cell.x2 && cell.x1 <= a->Box.x2 && a->Box.y1 <= cell.y2 && cell.y1 <= a->Box.y2)
      list.push_back(id);
  }
  return list;
}

// The node at vertex m of the arc: its end node at either end, else the node
// of a split there (the new piece appended to the list); 0 when refused.
int NodeAtVertex(KvtLayer& layer, int arc, int m, std::vector<int>& list, bool& split) {
  split = false;
  const _ARC* a = layer.GetArc(arc);
  if (m == 0) return a->N1;
  if (m == a->nAP - 1) return a->N2;
  int added = 0;
  const int node = LayerEditSteps::SplitArc(layer, arc, m, nullptr, &added, 1);
  if (node && added) list.push_back(added);
  split = node != 0;
  return node;
}

// r is the answer of FindSnapTarget: 1 means k is a vertex, 2 means the segment from k to k + 1 is
// cut at point.
int NodeAtTarget(KvtLayer& layer, int r, int arc, int k, const _FPOINT& point, std::vector<int>& list) {
  bool split = false;
  if (r == 1) return NodeAtVertex(layer, arc, k, list, split);
  int added = 0;
  const int node = LayerEditSteps::SplitArc(layer, arc, k, &point, &added, 1);
  if (node && added) list.push_back(added);
  return node;
}

// The poll of one step; true asks to stop.
bool Poll(HxProgress* progress, unsigned mask, int& steps, int total) {
  ++steps;
  // With a mask of 15 the report comes at steps 1, 17, 33 and so on. Arcs in several cells and new
  // pieces can push steps past total, hence the min.
  return progress && (static_cast<unsigned>(steps) & mask) == 1 && HxProgressStep(progress, std::min(steps, total), total);
}

}  // namespace

int FindSnapTarget(const KvtLayer& layer, const _FPOINT& p, const _FPOINT& half, int& arc, int& index,
                   _FPOINT& point, const int* arcs, int count, int skipArc) {
  const double eps = layer.GetEpsilon();
  const _FRECT box(p.x - half.x, p.y - half.y, p.x + half.x, p.y + half.y);
  auto inBox = [&](const _FPOINT& q) { return q.x >= box.x1 && q.x <= box.x2 && q.y >= box.y1 && q.y <= box.y2; };
  // All listed arcs are tried for a vertex before any segment is looked at, so a vertex of the
  // last arc wins over a segment of the first. Within a pass the first hit in list order is taken,
  // not the nearest.
  for (int pass = 1; pass <= 2; ++pass) {
    for (int i = 0; i < count; ++i) {
      const int id = arcs[i];
      if (id == skipArc) continue;
      const _ARC* a = LiveArc(layer, id);
      if (!a || RectOutcodeTol(a->Box, box, eps)) continue;
      const int n = pass == 1 ? a->nAP : a->nAP - 1;
      for (int j = 0; j < n; ++j) {
        _FPOINT q = a->AP[j];
        if (pass == 2) SegmentNearestToRectCentre(a->AP[j], a->AP[j + 1], box, &q);
        // A candidate equal to p is already joined. Passing over it is also what lets a repeated
        // search after a snap move on to other places.
        if (!inBox(q) || IsSnapExcludedEnd(layer, id, j, pass) || layer.IsSamePoint(q, p)) continue;
        arc = id;
        index = j;
        point = q;
        return pass;
      }
    }
  }
  return 0;
}

// The integer division comes first: 2999 arcs give sqrt(3), so 1, and 3000 give sqrt(4), so 2.
int SnapGridSize(int arcCount) { return static_cast<int>(std::sqrt(arcCount / 1000 + 1.0)); }

namespace {

// The walk both forms share: the cells of the grid with a progress report
// before each, then each live (selected) arc of the cell's list with a poll.
struct SnapWalk {
  SnapWalk(const KvtLayer& layer, HxProgress* p) : progress(p) {
    const int arcs = layer.GetTableCount(KIND_ARC);
    mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(arcs / 10 + 1)) : 0;
    total = 2 * arcs;
    g = SnapGridSize(arcs);
    // The strips widen the grid by one cell on each side, so g = 2 walks 4 by 4 cells; below 2 the
    // single cell (0, 0) is walked.
    lo = g >= 2 ? -1 : 0;
    hi = g >= 2 ? g : 0;
  }
  // fill(i, j) makes the cell's lists and answers the one walked; visit(arc)
  // treats one arc. True when stopped.
  template <class Fill, class Visit>
  bool Run(const KvtLayer& layer, int selectedOnly, Fill fill, Visit visit) {
    for (int i = lo; i <= hi; ++i) {
      for (int j = lo; j <= hi; ++j) {
        if (progress && HxProgressStep(progress, std::min(steps, total), total)) return true;
        const std::vector<int>& list = fill(i, j);
        // The list is the caller's own and grows while visit cuts arcs. Going by index and reading
        // the size each time reaches the new pieces and survives a reallocation, which iterators
        // would not.
        for (size_t p = 0; p < list.size(); ++p) {
          if (Poll(progress, mask, steps, total)) return true;
          const int arc = list[p];
          const _ARC* a = LiveArc(layer, arc);
          if (a && (!selectedOnly || (a->Flag & ELEM_SELECTED))) visit(arc);
        }
      }
    }
    return false;
  }
  HxProgress* progress;
  unsigned mask = 0;
  int total = 0, steps = 0, g = 0, lo = 0, hi = 0;
};

}  // namespace

int SnapArcVertices(KvtLayer& layer, int selectedOnly, double factor, HxProgress* progress) {
  SnapWalk walk(layer, progress);
  int snaps = 0;
  const _FPOINT half(factor * layer.GetEpsilon(), factor * layer.GetEpsilon());
  _FRECT bounds;
  layer.GetBounds(bounds);
  // The visit below overwrites the layer's snap exclusion for each vertex, so it is kept here and
  // put back after the walk, stopped or not.
  const LayerSnapExclusion saved = layer.GetSnapExclusion();
  std::vector<int> list;
  auto fill = [&](int i, int j) -> const std::vector<int>& {
    list = ArcsInCell(layer, i, j, walk.g, bounds, selectedOnly);
    return list;
  };
  auto visit = [&](int arc) {
    // Each snap merges two nodes; the re-examinations of one entry are bounded all the same.
    const _ARC* a = LiveArc(layer, arc);
    // An arc of 10 vertices in a list of 20 may be restarted 4 * 30 + 16 = 136 times.
    const int limit = 4 * (a->nAP + static_cast<int>(list.size())) + 16;
    int again = 0;
    for (int m = 0; (a = LiveArc(layer, arc)) != nullptr && m < a->nAP; ++m) {
      const _FPOINT v = a->AP[m];
      // Must come before the search, which reads this exclusion for every candidate.
      SetSnapExclusionEnd(layer, arc, m);
      int arc2 = 0, k = 0;
      _FPOINT at;
      const int r = FindSnapTarget(layer, v, half, arc2, k, at, list.data(), static_cast<int>(list.size()), arc);
      if (!r) continue;
      // The target is cut first. It is never this arc, so m still names the same vertex when this
      // arc is cut next.
      const int node2 = NodeAtTarget(layer, r, arc2, k, at, list);
      if (node2 <= 0) continue;
      bool split = false;
      const int node1 = NodeAtVertex(layer, arc, m, list, split);
      if (node1 <= 0 || node1 == node2) continue;
      LayerEditSteps::MergeNodes(layer, node2, node1, 0, 0);
      ++snaps;
      --walk.steps;
      if (++again > limit) break;
      // Cutting and merging can change the arc's vertices and their numbering, so the scan starts
      // over at vertex 0.
      m = -1;
    }
  };
  const bool stopped = walk.Run(layer, selectedOnly, fill, visit);
  layer.GetSnapExclusion() = saved;
  if (snaps > 0) layer.SetModified(TRUE);
  // The added 1 tells a stop before the first snap (-1) from a full run without snaps (0). Snaps
  // made before a stop stay in the layer.
  return stopped ? -(snaps + 1) : snaps;
}

int SnapArcVerticesWith(KvtLayer& layer, KvtLayer& other, int selectedOnly, double factor, HxProgress* progress) {
  SnapWalk walk(layer, progress);
  int snaps = 0;
  const _FPOINT half(factor * layer.GetEpsilon(), factor * layer.GetEpsilon());
  _FRECT bounds1, bounds2;
  layer.GetBounds(bounds1);
  other.GetBounds(bounds2);
  std::vector<int> list1, list2;
  auto fill = [&](int i, int j) -> const std::vector<int>& {
    list1 = ArcsInCell(layer, i, j, walk.g, bounds1, selectedOnly);
    list2 = ArcsInCell(other, i, j, walk.g, bounds2, 0);
    return list1;
  };
  auto visit = [&](int arc) {
    const _ARC* a = LiveArc(layer, arc);
    const int limit = 4 * (a->nAP + static_cast<int>(list2.size())) + 16;
    int again = 0;
    for (int m = 0; (a = LiveArc(layer, arc)) != nullptr && m < a->nAP; ++m) {
      const _FPOINT v = a->AP[m];
      int arc2 = 0, k = 0;
      _FPOINT at;
      // No arc is skipped, since the IDs belong to the other layer and an equal number there is a
      // different arc.
      const int r = FindSnapTarget(other, v, half, arc2, k, at, list2.data(), static_cast<int>(list2.size()));
      if (!r) continue;
      const int node2 = NodeAtTarget(other, r, arc2, k, at, list2);
      ++snaps;
      bool split = false;
      const int node1 = NodeAtVertex(layer, arc, m, list1, split);
      const _NODE* n1 = node1 > 0 ? layer.GetNode(node1) : nullptr;
      // This layer's node gives the position and the other layer's node goes to it, also when the
      // hit was a segment point a little way off.
      if (node2 > 0 && n1) LayerEditSteps::MoveNode(other, node2, n1->P, 6);
      // Only a cut changes this arc's vertex numbering, so without one the scan just goes on. Once
      // the limit is passed it no longer restarts but still finishes the arc.
      if (split && ++again <= limit) m = -1;
    }
  };
  const bool stopped = walk.Run(layer, selectedOnly, fill, visit);
  if (snaps > 0) layer.SetModified(TRUE);
  return stopped ? -(snaps + 1) : snaps;
}
