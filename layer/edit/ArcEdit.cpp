// KvtLayer: edits of the arc-node network in place: moving a node with its
// arc ends, splitting an arc, taking an arc end off a node, merging two
// nodes and moving a whole arc. Links, hooks and time stamps stay in step.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <utility>

#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/SplineFitMap.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Topology.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// The index of the first entry equal to ref, -1 when none.
int FindRef(const int32_t* list, int n, int ref) {
  for (int i = 0; i < n && list; ++i)
    if (list[i] == ref) return i;
  return -1;
}

}  // namespace

int LayerEditSteps::MoveNode(KvtLayer& layer, int node, const _FPOINT& p, int options) {
  const int32_t now = Now();
  const LayerElementTables t = ElementTables(layer);
  const bool moved = NodeView(layer).Move(
      node, p, (options & 4) != 0,
      [&](int kind, int id) {
        if (kind != KIND_NODE) {
          LogArcChange(layer, id);
          return;
        }
        LogNodeChange(layer, id);
        t.StampNode(id, now);
      },
      [&](int, int arc) {
        t.StampArc(arc, now);
        UpdateArc(layer, arc, 1);
      });
  if (moved) layer.SetModified(TRUE);
  return moved ? 1 : 0;
}

namespace {

// Where a split falls: the vertex index and, for a split inside a segment, the point.
struct SplitPlace {
  int vertex = 0;
  bool atPoint = false;
  _FPOINT point;
};

// The place of a split of an arc of n vertices, false when refused. A point
// on a vertex moves the split there under option 8; a split that would
// leave an arc of one vertex is refused.
bool FindSplitPlace(const KvtLayer& layer, const _ARC& arc, int a, const _FPOINT* p, int options, SplitPlace& out) {
  const int n = arc.nAP;
  if (!p) {
    out.vertex = a;
    return a >= 1 && a <= n - 2;
  }
  if (a < 0 || a > n - 2) return false;
  out.vertex = a;
  if (layer.IsSamePoint(*p, arc.AP[a]) || layer.IsSamePoint(*p, arc.AP[a + 1])) {
    if (!(options & 8)) return false;
    if (!layer.IsSamePoint(*p, arc.AP[a])) out.vertex = a + 1;
    return out.vertex >= 1 && out.vertex <= n - 2;
  }
  out.atPoint = true;
  out.point = *p;
  if (!(options & 2)) out.point.z = arc.AP[a].z;
  return true;
}

}  // namespace

int LayerEditSteps::SplitArc(KvtLayer& layer, int arc, int vertex, const _FPOINT* p, int* newArc, int options) {
  const _ARC* old = layer.GetArc(arc);
  if (!old || !old->AP) return 0;
  SplitPlace place;
  if (!FindSplitPlace(layer, *old, vertex, p, options, place)) return 0;
  const int a = place.vertex;
  const int n = old->nAP;
  const _FPOINT s = place.atPoint ? place.point : old->AP[a];
  const _FPOINT cp = old->CP;
  const int oldEnd = old->N2;
  const int node = LayerEditSteps::NewNode(layer, 1, 2, &s, 0);
  if (!node) return 0;
  const int added = LayerEditSteps::NewArc(layer, 1, n - a, node, oldEnd, arc);
  if (!added) {
    NodeView(layer).Kill(node);
    return 0;
  }
  LogArcChange(layer, arc);
  LogNodeAdd(layer, node);
  LogArcAdd(layer, added);
  const int32_t now = Now();
  _ARC& o = ElementTables(layer).arcs.rec[arc];
  _ARC& w = ElementTables(layer).arcs.rec[added];
  w.AP[0] = s;
  std::memcpy(w.AP + 1, o.AP + a + 1, sizeof(_FPOINT) * static_cast<size_t>(n - a - 1));
  w.Flag = o.Flag;
  w.RA = o.RA;
  w.LA = o.LA;
  w.TM = now;
  // A label point on the part that moved goes with it.
  if (cp.z - 1 > a) {
    w.CP = _FPOINT(cp.x, cp.y, cp.z - a);
    o.CP.z = 0;
  }
  o.nAP = place.atPoint ? a + 2 : a + 1;
  o.AP[o.nAP - 1] = s;
  o.TM = now;
  ArcView(layer).Split(arc, added, node, [&](int kind, int id) {
    if (kind != KIND_NODE) return;
    if (id != node) LogNodeChange(layer, id);
    ElementTables(layer).StampNode(id, now);
  });
  UpdateArc(layer, arc, options & 1);
  UpdateArc(layer, added, options & 1);
  if (options & 4) LayerEditSteps::InsertSplitIntoBoundaries(layer, arc, added);
  if (newArc) *newArc = added;
  return node;
}

void LayerEditSteps::InsertSplitIntoBoundaries(KvtLayer& layer, int arc, int added) {
  int found = 0;
  const ConstLayerTableView<_POL> pols = PolTable(layer);
  for (int id = 1; id <= pols.count && pols.rec && found < 2; ++id) {
    if (pols.rec[id].Status != 1 || !pols.rec[id].PBA) continue;
    bool held = false;
    for (int sign : {1, -1}) {
      const int at = FindRef(pols.rec[id].PBA, pols.rec[id].nPBA, sign * arc);
      if (at < 0) continue;
      held = true;
      LogPolChange(layer, id);
      // Forwards the new arc follows the old one; backwards it comes first.
      ElementTables(layer).InsertBoundaryRef(id, sign > 0 ? at + 1 : at, sign * added);
    }
    if (held) ++found;
  }
}

int LayerEditSteps::DetachArcEnd(KvtLayer& layer, int node, int ref, int* joined) {
  const LayerNodeView nodes = NodeView(layer);
  const std::span<const int32_t> list = nodes.Arcs(node);
  if (!nodes.Live(node) || FindRef(list.data(), static_cast<int>(list.size()), ref) < 0) return 0;
  const LayerArcView arcs = ArcView(layer);
  const int32_t now = Now();
  LogNodeChange(layer, node);
  layer.SetModified(TRUE);
  const LayerElementTables t = ElementTables(layer);
  t.StampNode(node, now);
  if (arcs.EndNode(ref) == node) {
    // The end is at no node from now on.
    arcs.Attach(ref, 0, [&](int kind, int id) {
      if (kind == KIND_ARC) LogArcChange(layer, id);
    });
  } else {
    // A list entry whose arc ends elsewhere only leaves the list.
    nodes.DropStale(node, ref);
  }
  if (!nodes.Live(node)) {
    if (joined) *joined = 0;
    return 0;
  }
  if (joined) {
    *joined = LayerEditSteps::JoinArcs(layer, node, 0, 0, nullptr, nullptr);
    if (*joined) return 0;
  }
  return node;
}

int LayerEditSteps::MergeNodes(KvtLayer& layer, int keep, int drop, int join, int level) {
  const ConstLayerNodeView live = NodeView(std::as_const(layer));
  if (keep == drop || keep < 1 || drop < 1 || keep > live.Count() || drop > live.Count()) return -1;
  LogNodeChange(layer, keep);
  LogNodeChange(layer, drop);
  if (!live.Live(keep) || !live.Live(drop)) return -1;
  const LayerElementTables t = ElementTables(layer);
  const bool merged = NodeView(layer).Absorb(
      keep, drop,
      [&](int kind, int id) {
        if (kind == KIND_ARC) LogArcChange(layer, id);
      },
      [&](int, int arc) {
        UpdateArc(layer, arc, 1);
        t.StampArc(arc, Now());
      });
  if (!merged) return -1;
  t.StampNode(keep, Now());
  LayerEditSteps::RemoveCollapsedArcs(layer, keep);
  layer.SetModified(TRUE);
  return join ? LayerEditSteps::JoinArcs(layer, keep, level, 0, nullptr, nullptr) : 0;
}

void LayerEditSteps::RemoveCollapsedArcs(KvtLayer& layer, int node) {
  for (bool again = true; again;) {
    again = false;
    const _NODE& n = ElementTables(layer).nodes.rec[node];
    for (int i = 0; i < n.nA && n.A; ++i) {
      const int id = ArcNumber(n.A[i]);
      _ARC* a = layer.GetArc(id);
      if (!a || a->nAP != 2 || a->N1 != a->N2) continue;
      // Both ends of a two-vertex arc on one node: it has no length left.
      ArcView(layer).Delete(id, [&](int kind, int record) {
        if (kind == KIND_ARC) {
          LogArcChange(layer, record);
          return;
        }
        LogNodeChange(layer, record);
        ElementTables(layer).StampNode(record, Now());
      });
      again = true;
      break;
    }
  }
}

// The new node of a moved arc end: a copy of the old node's attribute row, listing ref.
int LayerEditSteps::NodeForMovedEnd(KvtLayer& layer, int oldNode, int ref, const _FPOINT& p) {
  const int node = LayerEditSteps::NewNode(layer, 1, 0, &p,
                                           oldNode >= 1 && oldNode <= NodeView(layer).Count() ? oldNode : 0);
  if (!node) return 0;
  // The end leaves the node it is at for the new one.
  const int32_t now = Now();
  const bool attached = ArcView(layer).Attach(ref, node, [&](int kind, int id) {
    if (kind != KIND_NODE || id == node) return;
    LogNodeChange(layer, id);
    ElementTables(layer).StampNode(id, now);
  });
  if (!attached) {
    NodeView(layer).Kill(node);
    return 0;
  }
  LogNodeAdd(layer, node);
  return node;
}

int LayerEditSteps::MoveArc(KvtLayer& layer, int id, double dx, double dy) {
  const ConstLayerArcView arcs = ArcView(std::as_const(layer));
  if (id < 1 || !arcs.Live(id) || !arcs.Live(id)->AP) return 0;
  LogArcChange(layer, id);
  {
    _ARC& a = ElementTables(layer).arcs.rec[id];
    for (int i = 0; i < a.nAP; ++i) {
      a.AP[i].x += dx;
      a.AP[i].y += dy;
    }
    if (a.CP.z > 0) {
      a.CP.x += dx;
      a.CP.y += dy;
    }
  }
  const int32_t now = Now();
  const _ARC& moved = *arcs.Live(id);
  const int n1 = moved.N1;
  const int n2 = moved.N2;
  const bool closed = n1 == n2;
  const _FPOINT first = moved.AP[0];
  const _FPOINT last = moved.AP[moved.nAP - 1];
  const LayerNodeView nodes = NodeView(layer);
  const _NODE* start = nodes.Live(n1);
  int newStart = n1;
  if (start && (start->nA < 2 || (closed && start->nA == 2))) {
    // The node has no other arc: it goes with the arc's end.
    LogNodeChange(layer, n1);
    nodes.Move(n1, first, true);
  } else {
    // The start leaves a node that other arcs keep.
    newStart = LayerEditSteps::NodeForMovedEnd(layer, n1, id, first);
  }
  if (newStart) ElementTables(layer).StampNode(newStart, now);
  int newEnd = newStart;
  if (!closed) {
    const _NODE* end = nodes.Live(n2);
    newEnd = n2;
    if (end && end->nA < 2) {
      LogNodeChange(layer, n2);
      nodes.Move(n2, last, true);
    } else {
      newEnd = LayerEditSteps::NodeForMovedEnd(layer, n2, -id, last);
    }
    if (newEnd) ElementTables(layer).StampNode(newEnd, now);
  } else if (newStart != n1 && newStart) {
    // A closed arc takes both of its ends to the new node.
    ArcView(layer).Attach(-id, newStart, [&](int kind, int record) {
      if (kind != KIND_NODE || record == newStart) return;
      LogNodeChange(layer, record);
      ElementTables(layer).StampNode(record, now);
    });
  }
  if (!newStart || !newEnd) {
    // No memory for a new node: the end is at no node.
    if (!newStart) ArcView(layer).Attach(id, 0);
    if (!newEnd) ArcView(layer).Attach(-id, 0);
  }
  _ARC& a = ElementTables(layer).arcs.rec[id];
  a.TM = now;
  UpdateArc(layer, id, 1);
  if (ElementTables(layer).splineFits)
    ElementTables(layer).splineFits->Translate(id, dx, dy, static_cast<uint32_t>(a.TM));
  layer.SetModified(TRUE);
  for (int side : {a.RA, a.LA})
    if (side > 0) layer.UpdatePolBounds(layer.GetPol(side));
  return 1;
}
