// KvtLayer: edits of the arc-node network in place: moving a node with its
// arc ends, splitting an arc, taking an arc end off a node, merging two
// nodes and moving a whole arc. Links, hooks and time stamps stay in step.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/SplineFitMap.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Topology.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// Exact comparison of a node move: x and y, with z as well under option 4.
bool SamePosition(const _FPOINT& a, const _FPOINT& b, bool withZ) {
  return a.x == b.x && a.y == b.y && (!withZ || a.z == b.z);
}

void CopyPosition(_FPOINT& to, const _FPOINT& from, bool withZ) {
  if (withZ) {
    to = from;
    return;
  }
  to.x = from.x;
  to.y = from.y;
}

// The index of the first entry equal to ref, -1 when none.
int FindRef(const int32_t* list, int n, int ref) {
  for (int i = 0; i < n && list; ++i)
    if (list[i] == ref) return i;
  return -1;
}

}  // namespace

int LayerEditSteps::MoveNode(KvtLayer& layer, int node, const _FPOINT& p, int options) {
  if (node < 1 || node > ElementTables(layer).nodes.count || ElementTables(layer).nodes.rec[node].Status != 1) return 0;
  const int32_t now = Now();
  const bool withZ = (options & 4) != 0;
  int result = 0;
  if (!SamePosition(ElementTables(layer).nodes.rec[node].P, p, withZ)) {
    LogNodeChange(layer, node);
    ElementTables(layer).StampNode(node, now);
    CopyPosition(ElementTables(layer).nodes.rec[node].P, p, withZ);
    result = 1;
  }
  const _NODE& n = ElementTables(layer).nodes.rec[node];
  for (int i = 0; i < n.nA && n.A; ++i) {
    const int ref = n.A[i];
    _ARC* a = layer.GetArc(ArcNumber(ref));
    if (!a || !a->AP || a->nAP < 1) continue;
    _FPOINT& end = ref > 0 ? a->AP[0] : a->AP[a->nAP - 1];
    if (SamePosition(end, p, withZ)) continue;
    LogArcChange(layer, ArcNumber(ref));
    CopyPosition(end, p, withZ);
    a->TM = now;
    UpdateArc(layer, ArcNumber(ref), 1);
    result = 1;
  }
  if (result) layer.SetModified(TRUE);
  return result;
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
    ElementTables(layer).KillNode(node);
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
  o.N2 = node;
  o.nAP = place.atPoint ? a + 2 : a + 1;
  o.AP[o.nAP - 1] = s;
  o.TM = now;
  _NODE& mid = ElementTables(layer).nodes.rec[node];
  mid.A[0] = -arc;
  mid.A[1] = added;
  mid.TM = now;
  if (oldEnd >= 1 && oldEnd <= ElementTables(layer).nodes.count) {
    LogNodeChange(layer, oldEnd);
    _NODE& end = ElementTables(layer).nodes.rec[oldEnd];
    const int at = FindRef(end.A, end.nA, -arc);
    if (at >= 0) end.A[at] = -added;
    end.TM = now;
  }
  UpdateArc(layer, arc, options & 1);
  UpdateArc(layer, added, options & 1);
  if (options & 4) LayerEditSteps::InsertSplitIntoBoundaries(layer, arc, added);
  if (newArc) *newArc = added;
  return node;
}

void LayerEditSteps::InsertSplitIntoBoundaries(KvtLayer& layer, int arc, int added) {
  int found = 0;
  for (int id = 1; id <= ElementTables(layer).pols.count && ElementTables(layer).pols.rec && found < 2; ++id) {
    if (ElementTables(layer).pols.rec[id].Status != 1 || !ElementTables(layer).pols.rec[id].PBA) continue;
    bool held = false;
    for (int sign : {1, -1}) {
      _POL& pol = ElementTables(layer).pols.rec[id];
      const int at = FindRef(pol.PBA, pol.nPBA, sign * arc);
      if (at < 0) continue;
      held = true;
      LogPolChange(layer, id);
      auto* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(pol.nPBA + 1)));
      if (!list) continue;
      // Forwards the new arc follows the old one; backwards it comes first.
      const int cut = sign > 0 ? at + 1 : at;
      std::memcpy(list, pol.PBA, sizeof(int32_t) * static_cast<size_t>(cut));
      list[cut] = sign * added;
      std::memcpy(list + cut + 1, pol.PBA + cut, sizeof(int32_t) * static_cast<size_t>(pol.nPBA - cut));
      layer.FreeMem(pol.PBA);
      pol.PBA = list;
      ++pol.nPBA;
    }
    if (held) ++found;
  }
}

int LayerEditSteps::DetachArcEnd(KvtLayer& layer, int node, int ref, int* joined) {
  if (node < 1 || node > ElementTables(layer).nodes.count || ElementTables(layer).nodes.rec[node].Status != 1) return 0;
  _NODE& n = ElementTables(layer).nodes.rec[node];
  const int at = FindRef(n.A, n.nA, ref);
  if (at < 0) return 0;
  LogNodeChange(layer, node);
  std::memmove(n.A + at, n.A + at + 1, sizeof(int32_t) * static_cast<size_t>(n.nA - at - 1));
  layer.SetModified(TRUE);
  n.TM = Now();
  --n.nA;
  if (n.nA == 0) {
    layer.FreeMem(n.A);
    n.A = nullptr;
    n.Status = 0;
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
  if (keep == drop || keep < 1 || drop < 1 || keep > ElementTables(layer).nodes.count ||
      drop > ElementTables(layer).nodes.count)
    return -1;
  LogNodeChange(layer, keep);
  LogNodeChange(layer, drop);
  if (ElementTables(layer).nodes.rec[keep].Status != 1 || ElementTables(layer).nodes.rec[drop].Status != 1) return -1;
  _NODE& k = ElementTables(layer).nodes.rec[keep];
  _NODE& d = ElementTables(layer).nodes.rec[drop];
  const int total = k.nA + d.nA;
  auto* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(total > 0 ? total : 1)));
  if (!list) return -1;
  if (k.nA > 0) std::memcpy(list, k.A, sizeof(int32_t) * static_cast<size_t>(k.nA));
  if (d.nA > 0) std::memcpy(list + k.nA, d.A, sizeof(int32_t) * static_cast<size_t>(d.nA));
  for (int i = 0; i < d.nA && d.A; ++i) {
    const int ref = d.A[i];
    _ARC* a = layer.GetArc(ArcNumber(ref));
    if (!a || !a->AP || a->nAP < 1) continue;
    LogArcChange(layer, ArcNumber(ref));
    (ref > 0 ? a->AP[0] : a->AP[a->nAP - 1]) = k.P;
    (ref > 0 ? a->N1 : a->N2) = keep;
    UpdateArc(layer, ArcNumber(ref), 1);
    a->TM = Now();
  }
  layer.FreeMem(k.A);
  layer.FreeMem(d.A);
  k.A = list;
  k.nA = total;
  d.A = nullptr;
  d.nA = 0;
  d.Status = 0;
  k.TM = Now();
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
      LayerEditSteps::UnlinkArc(layer, node, id);
      LayerEditSteps::UnlinkArc(layer, node, -id);
      LogArcChange(layer, id);
      _ARC& dead = ElementTables(layer).arcs.rec[id];
      dead.Status = 0;
      layer.FreeMem(dead.AP);
      dead.AP = nullptr;
      if (ElementTables(layer).nodes.rec[node].nA == 0) ElementTables(layer).KillNode(node);
      again = true;
      break;
    }
  }
}

// The new node of a moved arc end: a copy of the old node's attribute row, listing ref.
int LayerEditSteps::NodeForMovedEnd(KvtLayer& layer, int oldNode, int ref, const _FPOINT& p) {
  const int node = LayerEditSteps::NewNode(layer, 1, 1, &p,
                                           oldNode >= 1 && oldNode <= ElementTables(layer).nodes.count ? oldNode : 0);
  if (!node) return 0;
  ElementTables(layer).LinkArcEnd(node, 0, ref);
  LogNodeAdd(layer, node);
  return node;
}

int LayerEditSteps::MoveArc(KvtLayer& layer, int id, double dx, double dy) {
  if (id < 1 || id > ElementTables(layer).arcs.count || ElementTables(layer).arcs.rec[id].Status != 1 ||
      !ElementTables(layer).arcs.rec[id].AP)
    return 0;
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
  const int n1 = ElementTables(layer).arcs.rec[id].N1;
  const int n2 = ElementTables(layer).arcs.rec[id].N2;
  const bool closed = n1 == n2;
  const _FPOINT first = ElementTables(layer).arcs.rec[id].AP[0];
  const _FPOINT last = ElementTables(layer).arcs.rec[id].AP[ElementTables(layer).arcs.rec[id].nAP - 1];
  const _NODE* start = layer.GetNode(n1);
  int newStart = n1;
  if (start && (start->nA < 2 || (closed && start->nA == 2))) {
    LogNodeChange(layer, n1);
    ElementTables(layer).SetNodePosition(n1, first);
  } else {
    // The start leaves a node that other arcs keep.
    if (start) LayerEditSteps::DetachArcEnd(layer, n1, id, nullptr);
    newStart = LayerEditSteps::NodeForMovedEnd(layer, n1, id, first);
  }
  if (newStart) ElementTables(layer).StampNode(newStart, now);
  int newEnd = newStart;
  if (!closed) {
    const _NODE* end = layer.GetNode(n2);
    newEnd = n2;
    if (end && end->nA < 2) {
      LogNodeChange(layer, n2);
      ElementTables(layer).SetNodePosition(n2, last);
    } else {
      if (end) LayerEditSteps::DetachArcEnd(layer, n2, -id, nullptr);
      newEnd = LayerEditSteps::NodeForMovedEnd(layer, n2, -id, last);
    }
    if (newEnd) ElementTables(layer).StampNode(newEnd, now);
  } else if (newStart != n1 && newStart) {
    // A closed arc takes both of its ends to the new node.
    LayerEditSteps::DetachArcEnd(layer, n1, -id, nullptr);
    _NODE& fresh = ElementTables(layer).nodes.rec[newStart];
    auto* list = static_cast<int32_t*>(layer.ReallocMem(fresh.A, fresh.nA * 4, 8));
    if (list) {
      fresh.A = list;
      fresh.A[1] = -id;
      fresh.nA = 2;
    }
    fresh.TM = now;
  }
  _ARC& a = ElementTables(layer).arcs.rec[id];
  a.N1 = newStart;
  a.N2 = newEnd;
  a.TM = now;
  UpdateArc(layer, id, 1);
  if (ElementTables(layer).splineFits)
    ElementTables(layer).splineFits->Translate(id, dx, dy, static_cast<uint32_t>(a.TM));
  layer.SetModified(TRUE);
  for (int side : {a.RA, a.LA})
    if (side > 0) layer.UpdatePolBounds(layer.GetPol(side));
  return 1;
}
