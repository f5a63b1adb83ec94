// The arc-node network of one layer as its edits see it: a node view and an
// arc view over the element tables, with the changes the edits make. Each
// change keeps the network whole:
// - every live arc's start node lists +ID and its end node lists -ID (an end
//   at node 0 is listed nowhere), and every entry of a node's list names an
//   arc whose matching end is that node;
// - a node's arcs end where the node stands, and an arc's box covers its
//   vertices.
// Node positions and arc boxes change in these views only (an arc's box is
// made by KvtLayer::UpdateArcBounds, which they call); the rest of an edit
// (the change log, stamps, polygons beside the arcs, the modified flag) is
// the operation's. Every change takes a hook `before(kind, id)`, called
// before each record it changes (KIND_NODE or KIND_ARC), which is where an
// operation logs the record's prior state.
//
// NodeView/ArcView of a const layer only read. NetworkView changes both
// tables at once: a pack, a copy and the links of copied records, a collapse.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/SplineFitMap.h"

// A hook that does nothing.
struct NoRecordHook {
  void operator()(int /*kind*/, int /*id*/) const {}
};

template <class Layer>
class BasicLayerNodeView {
  static constexpr bool kReadOnly = std::is_const_v<Layer>;

public:
  explicit BasicLayerNodeView(Layer& layer) : m_layer(layer) {}

  int Count() const { return ElementTables(m_layer).nodes.count; }
  // The live node (status 1, 1..count) or null.
  const _NODE* Live(int id) const { return ElementTables(m_layer).nodes.Get(id, 0); }
  // The node's arc list (signed arc references); empty for a missing node.
  std::span<const int32_t> Arcs(int id) const {
    const _NODE* n = ElementTables(m_layer).nodes.Get(id, 1);
    return n && n->A && n->nA > 0 ? std::span<const int32_t>(n->A, static_cast<size_t>(n->nA))
                                  : std::span<const int32_t>();
  }

  // The node dies and frees its list; arcs that still end at it end at no
  // node (0) from now on.
  template <class Before = NoRecordHook>
  void Kill(int node, Before&& before = {}) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    if (node < 1 || node >= t.nodes.capacity) return;
    _NODE& n = t.nodes.rec[node];
    for (int i = 0; i < n.nA && n.A; ++i) {
      const int ref = n.A[i];
      _ARC* a = m_layer.GetArc(ArcNumber(ref), 1);
      if (!a || ref == 0 || (ref > 0 ? a->N1 : a->N2) != node) continue;
      before(KIND_ARC, ArcNumber(ref));
      (ref > 0 ? a->N1 : a->N2) = 0;
    }
    before(KIND_NODE, node);
    m_layer.FreeMem(n.A);
    n.A = nullptr;
    n.nA = 0;
    n.Status = 0;
  }

  // An entry of the node's list whose arc does not end at the node (a
  // damaged list) leaves the list; an emptied node dies. False when the
  // entry is not in the list or its arc does end at the node.
  template <class Before = NoRecordHook>
  bool DropStale(int node, int ref, Before&& before = {}) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    if (node < 1 || node >= t.nodes.capacity) return false;
    const _ARC* a = m_layer.GetArc(ArcNumber(ref), 1);
    if (a && (ref > 0 ? a->N1 : a->N2) == node) return false;
    _NODE& n = t.nodes.rec[node];
    int at = -1;
    for (int i = 0; i < n.nA && n.A && at < 0; ++i)
      if (n.A[i] == ref) at = i;
    if (at < 0) return false;
    before(KIND_NODE, node);
    std::memmove(n.A + at, n.A + at + 1, sizeof(int32_t) * static_cast<size_t>(n.nA - at - 1));
    if (--n.nA == 0) {
      m_layer.FreeMem(n.A);
      n.A = nullptr;
      n.Status = 0;
    }
    return true;
  }

  // The node stands at p (z only withZ); the ends of its live arcs follow,
  // and their boxes. after(kind, arc) is called once an arc's end has
  // moved. True when anything moved.
  template <class Before = NoRecordHook, class After = NoRecordHook>
  bool Move(int node, const _FPOINT& p, bool withZ, Before&& before = {}, After&& after = {}) const
      requires(!kReadOnly) {
    const _NODE* live = Live(node);
    if (!live) return false;
    bool moved = false;
    if (!Same(live->P, p, withZ)) {
      before(KIND_NODE, node);
      Put(ElementTables(m_layer).nodes.rec[node].P, p, withZ);
      moved = true;
    }
    const _NODE& n = ElementTables(m_layer).nodes.rec[node];
    for (int i = 0; i < n.nA && n.A; ++i) {
      const int ref = n.A[i];
      _ARC* a = m_layer.GetArc(ArcNumber(ref));
      if (!a || !a->AP || a->nAP < 1) continue;
      _FPOINT& end = ref > 0 ? a->AP[0] : a->AP[a->nAP - 1];
      if (Same(end, p, withZ)) continue;
      before(KIND_ARC, ArcNumber(ref));
      Put(end, p, withZ);
      m_layer.UpdateArcBounds(a);
      after(KIND_ARC, ArcNumber(ref));
      moved = true;
    }
    return moved;
  }

  // The arcs of `drop` move to `keep`: their ends take keep's position and
  // node, keep's list gains drop's entries, and drop dies. after(kind, arc)
  // is called once an arc's end has moved. False (nothing changed) when a node
  // is not live, they are the same node or there is no memory.
  template <class Before = NoRecordHook, class After = NoRecordHook>
  bool Absorb(int keep, int drop, Before&& before = {}, After&& after = {}) const requires(!kReadOnly) {
    if (keep == drop || !Live(keep) || !Live(drop)) return false;
    const LayerElementTables t = ElementTables(m_layer);
    _NODE& k = t.nodes.rec[keep];
    _NODE& d = t.nodes.rec[drop];
    const int total = k.nA + d.nA;
    auto* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(total > 0 ? total : 1)));
    if (!list) return false;
    if (k.nA > 0) std::memcpy(list, k.A, sizeof(int32_t) * static_cast<size_t>(k.nA));
    if (d.nA > 0) std::memcpy(list + k.nA, d.A, sizeof(int32_t) * static_cast<size_t>(d.nA));
    for (int i = 0; i < d.nA && d.A; ++i) {
      const int ref = d.A[i];
      _ARC* a = m_layer.GetArc(ArcNumber(ref));
      if (!a || !a->AP || a->nAP < 1) continue;
      before(KIND_ARC, ArcNumber(ref));
      (ref > 0 ? a->AP[0] : a->AP[a->nAP - 1]) = k.P;
      (ref > 0 ? a->N1 : a->N2) = keep;
      m_layer.UpdateArcBounds(a);
      after(KIND_ARC, ArcNumber(ref));
    }
    m_layer.FreeMem(k.A);
    m_layer.FreeMem(d.A);
    k.A = list;
    k.nA = total;
    d.A = nullptr;
    d.nA = 0;
    d.Status = 0;
    return true;
  }

  // The arc records moved to new IDs (map: the new ID of each old one, 0
  // for an arc that is gone) and the live nodes' lists follow: each entry
  // names the arc's new ID, and an entry of a gone arc leaves its list (the
  // node stays, its list perhaps empty). An entry beyond the map names no arc
  // of the table: it stays as it is. The number of such entries.
  int RenumberArcs(std::span<const int> map) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    int unknown = 0;
    for (int id = 1; id <= t.nodes.count && t.nodes.rec; ++id) {
      _NODE& n = t.nodes.rec[id];
      if (n.Status != 1 || !n.A) continue;
      int kept = 0;
      for (int i = 0; i < n.nA; ++i) {
        const int ref = n.A[i];
        const size_t old = static_cast<size_t>(ArcNumber(ref));
        if (old >= map.size()) {
          ++unknown;
          n.A[kept++] = ref;
        } else if (const int to = old ? map[old] : 0) {
          n.A[kept++] = ref < 0 ? -to : to;
        }
      }
      n.nA = kept;
      if (kept == 0) {
        m_layer.FreeMem(n.A);
        n.A = nullptr;
      }
    }
    return unknown;
  }

private:
  static bool Same(const _FPOINT& a, const _FPOINT& b, bool withZ) {
    return a.x == b.x && a.y == b.y && (!withZ || a.z == b.z);
  }
  static void Put(_FPOINT& to, const _FPOINT& from, bool withZ) {
    if (withZ) {
      to = from;
      return;
    }
    to.x = from.x;
    to.y = from.y;
  }

  Layer& m_layer;
};

template <class Layer>
class BasicLayerArcView {
  static constexpr bool kReadOnly = std::is_const_v<Layer>;

public:
  explicit BasicLayerArcView(Layer& layer) : m_layer(layer) {}

  int Count() const { return ElementTables(m_layer).arcs.count; }
  // The live arc (status 1, 1..count) or null.
  const _ARC* Live(int id) const { return ElementTables(m_layer).arcs.Get(id, 0); }
  // The node at the end `ref` names: the start for +ID, the end for -ID.
  int EndNode(int ref) const {
    const _ARC* a = ElementTables(m_layer).arcs.Get(ArcNumber(ref), 1);
    return a ? (ref > 0 ? a->N1 : a->N2) : 0;
  }

  // The end `ref` of the live arc (its start for +ID, its end for -ID) leaves
  // the node it is at (an emptied node dies) and is appended to the live
  // `node`'s list (node 0: the end is at no node); an end vertex off the
  // node moves onto it. False when the node is not live or there is no
  // memory for the longer list (nothing changed then).
  template <class Before = NoRecordHook>
  bool Attach(int ref, int node, Before&& before = {}) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    const int id = ArcNumber(ref);
    if (ref == 0 || !Live(id)) return false;
    _NODE* to = node ? m_layer.GetNode(node) : nullptr;
    if (node && !to) return false;
    if (node && EndNode(ref) == node) {
      // Already there (and listed, or the list is damaged: then it is listed now).
      for (int i = 0; i < to->nA && to->A; ++i)
        if (to->A[i] == ref) return true;
    }
    int32_t* grown = nullptr;
    if (to) {
      grown = static_cast<int32_t*>(m_layer.ReallocMem(to->A, to->A ? to->nA * 4 : 0, (to->nA + 1) * 4));
      if (!grown) return false;
      to->A = grown;
    }
    Drop(ref, before);
    if (to) {
      before(KIND_NODE, node);
      to->A[to->nA++] = ref;
    }
    before(KIND_ARC, id);
    _ARC& a = t.arcs.rec[id];
    (ref > 0 ? a.N1 : a.N2) = node;
    if (to && a.AP && a.nAP > 0) {
      // The end stands on the node (its own height kept).
      _FPOINT& end = ref > 0 ? a.AP[0] : a.AP[a.nAP - 1];
      if (!m_layer.IsSamePoint(end, to->P)) {
        end.x = to->P.x;
        end.y = to->P.y;
        m_layer.UpdateArcBounds(&a);
      }
    }
    return true;
  }

  // A split of `arc` at `node`: the arc's end passes to `added`, which
  // starts at the node where the arc now ends. The end node's entry for the
  // arc becomes the added arc's, in its place, and the node lists both.
  // `added` and `node` are new: no node lists the added arc, and the node
  // lists nothing or a list of two slots to fill. The vertices are the
  // caller's: the arc's new end and the added arc's start stand on the node.
  template <class Before = NoRecordHook>
  bool Split(int arc, int added, int node, Before&& before = {}) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    _NODE* mid = m_layer.GetNode(node, 1);
    if (!mid || !m_layer.GetArc(arc, 1) || !m_layer.GetArc(added, 1)) return false;
    if (mid->nA != 2 || !mid->A) {
      auto* list = static_cast<int32_t*>(m_layer.ReallocMem(mid->A, mid->A ? mid->nA * 4 : 0, 8));
      if (!list) return false;
      mid->A = list;
      mid->nA = 2;
    }
    _ARC& o = t.arcs.rec[arc];
    _ARC& w = t.arcs.rec[added];
    const int oldEnd = o.N2;
    before(KIND_NODE, node);
    mid->A[0] = -arc;
    mid->A[1] = added;
    if (oldEnd >= 1 && oldEnd <= t.nodes.count) {
      before(KIND_NODE, oldEnd);
      _NODE& end = t.nodes.rec[oldEnd];
      for (int i = 0; i < end.nA && end.A; ++i)
        if (end.A[i] == -arc) {
          end.A[i] = -added;
          break;
        }
    }
    before(KIND_ARC, arc);
    o.N2 = node;
    before(KIND_ARC, added);
    w.N1 = node;
    w.N2 = oldEnd;
    return true;
  }

  // The live arc leaves the lists of both its end nodes (an emptied node
  // dies) and dies, its vertices and shape record freed. The dead record keeps
  // its end node IDs and its stored vertex count.
  template <class Before = NoRecordHook>
  void Delete(int id, Before&& before = {}) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    if (!Live(id)) return;
    const int n1 = t.arcs.rec[id].N1, n2 = t.arcs.rec[id].N2;
    Unlist(n1, id, before);
    Unlist(n2, -id, before);
    before(KIND_ARC, id);
    _ARC& a = t.arcs.rec[id];
    a.Status = 0;
    m_layer.FreeMem(a.AP);
    a.AP = nullptr;
    if (t.splineFits) t.splineFits->Remove(id);
  }

  // The arcs of the entries e0 and e1 of `node`'s list become one: the
  // first keeps its ID and direction, takes the vertex list (allocated with
  // malloc; the arc owns it from now on, its box follows) and the second's
  // far end, in whose node's list it stands in the second's place. The
  // second arc dies; the node loses both entries (and dies when that
  // empties it). False (nothing changed) when the node is not live or the
  // entries are not in its list, name the same arc or a dead one, or the
  // second arc's far end is at the node too.
  template <class Before = NoRecordHook>
  bool Join(int node, int e0, int e1, _FPOINT* vertices, int count, Before&& before = {}) const
      requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    const _NODE* n = t.nodes.Get(node, 0);
    const int k = ArcNumber(e0), r = ArcNumber(e1);
    if (!n || !n->A || k == r || !Live(k) || !Live(r)) return false;
    const std::span<const int32_t> list(n->A, static_cast<size_t>(std::max(n->nA, 0)));
    if (std::find(list.begin(), list.end(), e0) == list.end() || std::find(list.begin(), list.end(), e1) == list.end())
      return false;
    _ARC& kept = t.arcs.rec[k];
    _ARC& gone = t.arcs.rec[r];
    const int far = e1 > 0 ? gone.N2 : gone.N1;
    if (far == node) return false;
    if (far >= 1 && far <= t.nodes.count) {
      before(KIND_NODE, far);
      _NODE& f = t.nodes.rec[far];
      for (int i = 0; i < f.nA && f.A; ++i)
        if (ArcNumber(f.A[i]) == r) {
          f.A[i] = e0 < 0 ? -k : k;
          break;
        }
    }
    before(KIND_ARC, k);
    (e0 < 0 ? kept.N2 : kept.N1) = far;
    m_layer.FreeMem(kept.AP);
    kept.AP = vertices;
    kept.nAP = count;
    m_layer.UpdateArcBounds(&kept);
    before(KIND_ARC, r);
    m_layer.FreeMem(gone.AP);
    gone.AP = nullptr;
    gone.Status = 0;
    before(KIND_NODE, node);
    _NODE& joint = t.nodes.rec[node];
    int left = 0;
    bool took0 = false, took1 = false;
    for (int i = 0; i < joint.nA; ++i) {
      const int ref = joint.A[i];
      if (!took0 && ref == e0) {
        took0 = true;
        continue;
      }
      if (!took1 && ref == e1) {
        took1 = true;
        continue;
      }
      joint.A[left++] = ref;
    }
    joint.nA = left;
    if (left == 0) {
      m_layer.FreeMem(joint.A);
      joint.A = nullptr;
      joint.Status = 0;
    }
    return true;
  }

  // The arc runs the other way: its vertices reversed, its ends swapped,
  // and in its start node's list the first +ID becomes -ID, in its end
  // node's the first -ID becomes +ID. Its sides are the caller's.
  template <class Before = NoRecordHook>
  bool Reverse(int id, Before&& before = {}) const requires(!kReadOnly) {
    if (!Live(id)) return false;
    _ARC& a = ElementTables(m_layer).arcs.rec[id];
    before(KIND_ARC, id);
    for (int i = 0, j = a.nAP - 1; a.AP && i < j; ++i, --j) std::swap(a.AP[i], a.AP[j]);
    for (const int node : {a.N1, a.N2})
      if (m_layer.GetNode(node)) before(KIND_NODE, node);
    Flip(a.N1, id, -id);
    Flip(a.N2, -id, id);
    std::swap(a.N1, a.N2);
    return true;
  }

  // The arc's box again from its vertices.
  void UpdateBox(int id) const requires(!kReadOnly) { m_layer.UpdateArcBounds(m_layer.GetArc(id)); }

  // The node records moved to new IDs (map: the new ID of each old one, 0
  // for a node that is gone) and the live arcs' ends follow: an end at a
  // gone node ends at no node. An end at no node already or beyond the map
  // stays as it is. The number of such ends.
  int RenumberNodes(std::span<const int> map) const requires(!kReadOnly) {
    const LayerElementTables t = ElementTables(m_layer);
    int unknown = 0;
    for (int id = 1; id <= t.arcs.count && t.arcs.rec; ++id) {
      _ARC& a = t.arcs.rec[id];
      if (a.Status != 1) continue;
      for (int32_t* end : {&a.N1, &a.N2}) {
        if (*end >= 1 && static_cast<size_t>(*end) < map.size())
          *end = map[static_cast<size_t>(*end)];
        else
          ++unknown;
      }
    }
    return unknown;
  }

private:
  // The first entry `from` of the live node's list becomes `to`.
  void Flip(int node, int from, int to) const {
    _NODE* n = m_layer.GetNode(node);
    for (int k = 0; n && k < n->nA && n->A; ++k)
      if (n->A[k] == from) {
        n->A[k] = to;
        return;
      }
  }
  // The end `ref` leaves the node it is at.
  template <class Before>
  void Drop(int ref, Before& before) const {
    const _ARC* a = m_layer.GetArc(ArcNumber(ref), 1);
    if (a) Unlist(ref > 0 ? a->N1 : a->N2, ref, before);
  }
  // The first entry `ref` leaves the node's list; an emptied node dies.
  template <class Before>
  void Unlist(int node, int ref, Before& before) const {
    const LayerElementTables t = ElementTables(m_layer);
    if (node < 1 || node > t.nodes.count) return;
    before(KIND_NODE, node);
    _NODE& n = t.nodes.rec[node];
    int at = -1;
    for (int i = 0; i < n.nA && n.A && at < 0; ++i)
      if (n.A[i] == ref) at = i;
    if (at < 0) return;
    std::memmove(n.A + at, n.A + at + 1, sizeof(int32_t) * static_cast<size_t>(n.nA - at - 1));
    --n.nA;
    if (n.nA == 0) {
      m_layer.FreeMem(n.A);
      n.A = nullptr;
      n.Status = 0;
    }
  }

  Layer& m_layer;
};

using LayerNodeView = BasicLayerNodeView<KvtLayer>;
using ConstLayerNodeView = BasicLayerNodeView<const KvtLayer>;
using LayerArcView = BasicLayerArcView<KvtLayer>;
using ConstLayerArcView = BasicLayerArcView<const KvtLayer>;

inline LayerNodeView NodeView(KvtLayer& layer) { return LayerNodeView(layer); }
inline ConstLayerNodeView NodeView(const KvtLayer& layer) { return ConstLayerNodeView(layer); }
inline LayerArcView ArcView(KvtLayer& layer) { return LayerArcView(layer); }
inline ConstLayerArcView ArcView(const KvtLayer& layer) { return ConstLayerArcView(layer); }

// Changes of the whole network at once: the node and arc tables packed
// together, the links of copied records, a cluster of nodes and arcs
// collapsed into one node. Each leaves the network whole (as whole as it
// was: links that named nothing before name nothing after).
class LayerNetworkView {
public:
  explicit LayerNetworkView(KvtLayer& layer) : m_layer(layer) {}

  // The live nodes and arcs move down to their new IDs (nodeMap, arcMap:
  // the new ID of each old one, 0 for a dead record; both ascending with
  // the old IDs) and the links follow; the dead records' lists are freed
  // and the tables end at the last new ID. The number of links that named
  // no record of the tables (arc ends at no node included), left as they were.
  int Pack(std::span<const int> nodeMap, std::span<const int> arcMap) const {
    const LayerElementTables t = ElementTables(m_layer);
    int unknown = NodeView(m_layer).RenumberArcs(arcMap) + ArcView(m_layer).RenumberNodes(nodeMap);
    for (int id = 1; id <= t.nodes.count && t.nodes.rec; ++id)
      if (t.nodes.rec[id].Status != 1) {
        m_layer.FreeMem(t.nodes.rec[id].A);
        t.nodes.rec[id].A = nullptr;
      }
    for (int id = 1; id <= t.arcs.count && t.arcs.rec; ++id)
      if (t.arcs.rec[id].Status != 1) {
        m_layer.FreeMem(t.arcs.rec[id].AP);
        t.arcs.rec[id].AP = nullptr;
      }
    MoveDown(t.nodes, nodeMap);
    MoveDown(t.arcs, arcMap);
    return unknown;
  }

  // The copies of another layer's nodes and arcs (nodeMap, arcMap: the ID
  // of each source record's copy, 0 for one not copied) take the source's
  // links: a copied arc ends at the copies of its source's end nodes (at no
  // node where the node was not copied), and a copied node lists, in its
  // source's order, the copies of its source's arcs that end at it (then
  // any end its source's list left out). The copies were made without
  // links: their nodes list nothing, their arcs end at no node. False when
  // there was no memory for a list (those arcs end at no node).
  bool LinkCopies(const KvtLayer& source, std::span<const int> nodeMap, std::span<const int> arcMap) const {
    const ConstLayerArcView from = ArcView(source);
    bool whole = true;
    for (int id = 1; id <= from.Count(); ++id) {
      const _ARC* s = from.Live(id);
      _ARC* c = s ? m_layer.GetArc(Image(arcMap, id)) : nullptr;
      if (!c) continue;
      c->N1 = Image(nodeMap, s->N1);
      c->N2 = Image(nodeMap, s->N2);
    }
    const ConstLayerNodeView nodes = NodeView(source);
    std::vector<int32_t> list;
    for (int id = 1; id <= nodes.Count(); ++id) {
      _NODE* c = nodes.Live(id) ? m_layer.GetNode(Image(nodeMap, id)) : nullptr;
      if (!c) continue;
      list.clear();
      for (const int ref : nodes.Arcs(id))
        if (from.EndNode(ref) == id)
          if (const int to = Image(arcMap, ArcNumber(ref)); to && m_layer.GetArc(to)) list.push_back(ref < 0 ? -to : to);
      m_layer.FreeMem(c->A);
      c->A = nullptr;
      c->nA = 0;
      if (list.empty()) continue;
      auto* a = static_cast<int32_t*>(m_layer.ReallocMem(nullptr, 0, static_cast<int>(list.size()) * 4));
      if (!a) {
        whole = false;
        for (const int ref : list) (ref > 0 ? m_layer.GetArc(ref)->N1 : m_layer.GetArc(-ref)->N2) = 0;
        continue;
      }
      std::copy(list.begin(), list.end(), a);
      c->A = a;
      c->nA = static_cast<int>(list.size());
    }
    // An end the source's list left out (a damaged list) is listed after the others.
    for (int id = 1; id <= from.Count(); ++id) {
      const _ARC* c = from.Live(id) ? m_layer.GetArc(Image(arcMap, id)) : nullptr;
      for (const int ref : {id, -id}) {
        const int copyRef = ref > 0 ? Image(arcMap, id) : -Image(arcMap, id);
        const int node = c ? (ref > 0 ? c->N1 : c->N2) : 0;
        if (!node) continue;
        const std::span<const int32_t> has = NodeView(std::as_const(m_layer)).Arcs(node);
        if (std::find(has.begin(), has.end(), copyRef) != has.end()) continue;
        if (!ArcView(m_layer).Attach(copyRef, node)) {
          whole = false;
          (ref > 0 ? m_layer.GetArc(copyRef)->N1 : m_layer.GetArc(-copyRef)->N2) = 0;
        }
      }
    }
    return whole;
  }

  // The source's node and arc records under the same IDs, into tables the
  // caller made as long as the source's (records 0..count; a table of
  // another length is left alone): dead records as they are, their lists
  // copied, and live ones linked as LinkCopies links them. False when there
  // was no memory for a list.
  bool CopyFrom(const KvtLayer& source) const {
    const LayerElementTables to = ElementTables(m_layer);
    const ConstLayerElementTables from = ElementTables(source);
    bool whole = true;
    const auto copied = [&](auto* list, int n) {
      using T = std::remove_cv_t<std::remove_pointer_t<decltype(list)>>;
      T* out = list && n > 0 ? static_cast<T*>(m_layer.ReallocMem(nullptr, 0, n * static_cast<int>(sizeof(T))))
                             : nullptr;
      if (out) std::memcpy(out, list, static_cast<size_t>(n) * sizeof(T));
      if (list && n > 0 && !out) whole = false;
      return out;
    };
    std::vector<int> nodeMap, arcMap;
    if (from.nodes.rec && from.nodes.count > 0 && to.nodes.rec && to.nodes.count == from.nodes.count) {
      nodeMap.assign(static_cast<size_t>(from.nodes.count) + 1, 0);
      for (int id = 0; id <= from.nodes.count; ++id) {
        _NODE& n = to.nodes.rec[id];
        n = from.nodes.rec[id];
        if (id > 0 && n.Status == 1) {
          n.A = nullptr;
          n.nA = 0;
          nodeMap[static_cast<size_t>(id)] = id;
        } else {
          n.A = copied(n.A, n.nA);
        }
      }
    }
    if (from.arcs.rec && from.arcs.count > 0 && to.arcs.rec && to.arcs.count == from.arcs.count) {
      arcMap.assign(static_cast<size_t>(from.arcs.count) + 1, 0);
      for (int id = 0; id <= from.arcs.count; ++id) {
        _ARC& a = to.arcs.rec[id];
        a = from.arcs.rec[id];
        a.AP = copied(a.AP, a.nAP);  // a dead arc keeps its count without a list
        if (id > 0 && a.Status == 1) {
          a.N1 = 0;
          a.N2 = 0;
          arcMap[static_cast<size_t>(id)] = id;
        }
      }
    }
    return LinkCopies(source, nodeMap, arcMap) && whole;
  }

  struct Collapsed {
    int node = 0;       // the node made, 0 when no arc was left to list (or no memory)
    bool whole = true;  // the network around it checked whole afterwards
  };

  // A cluster collapses into one node at `at`: its arcs die (vertices
  // freed), its nodes die (lists freed), and the live arcs that ended at
  // them end at the node made by make() (a new live node without a list;
  // its ID), their end vertices on it (their own heights kept) and their
  // boxes made again. No node is made when no such arc is left.
  // before(kind, id) is called before each record changes. The network
  // around the node is checked at the end (Collapsed::whole).
  template <class Make, class Before = NoRecordHook>
  Collapsed Collapse(std::span<const int> arcs, std::span<const int> nodes, const _FPOINT& at, Make&& make,
                     Before&& before = {}) const {
    for (const int id : arcs) {
      _ARC* a = m_layer.GetArc(id);
      if (!a) continue;
      before(KIND_ARC, id);
      a->Status = 0;
      m_layer.FreeMem(a->AP);
      a->AP = nullptr;
      a->nAP = 0;
    }
    // The live arcs' entries, each once, in the nodes' order.
    std::vector<int> entries;
    const ConstLayerArcView live = ArcView(std::as_const(m_layer));
    for (const int n : nodes)
      for (const int ref : NodeView(std::as_const(m_layer)).Arcs(n))
        if (live.Live(ArcNumber(ref)) && live.EndNode(ref) == n &&
            std::find(entries.begin(), entries.end(), ref) == entries.end())
          entries.push_back(ref);
    for (const int n : nodes) {
      _NODE* node = m_layer.GetNode(n, 1);
      if (!node || node->Status != 1) continue;
      before(KIND_NODE, n);
      m_layer.FreeMem(node->A);
      node->A = nullptr;
      node->nA = 0;
      node->Status = 0;
    }
    Collapsed made;
    if (entries.empty()) return made;
    made.node = make();
    _NODE* fresh = m_layer.GetNode(made.node);
    auto* list = fresh ? static_cast<int32_t*>(m_layer.ReallocMem(fresh->A, fresh->nA * 4,
                                                                  static_cast<int>(entries.size()) * 4))
                       : nullptr;
    if (!list) {
      // No node to end at (no memory): the arcs end at none.
      for (const int ref : entries) Unend(ref, before);
      made.node = 0;
      return made;
    }
    fresh->A = list;
    fresh->nA = static_cast<int>(entries.size());
    std::copy(entries.begin(), entries.end(), list);
    fresh->P.x = at.x;
    fresh->P.y = at.y;
    for (const int ref : entries) {
      _ARC* a = m_layer.GetArc(ArcNumber(ref));
      before(KIND_ARC, ArcNumber(ref));
      (ref > 0 ? a->N1 : a->N2) = made.node;
      if (a->AP && a->nAP > 0) {
        _FPOINT& end = ref > 0 ? a->AP[0] : a->AP[a->nAP - 1];
        end.x = at.x;
        end.y = at.y;
      }
      m_layer.UpdateArcBounds(a);
    }
    made.whole = WholeAt(made.node, nodes);
    return made;
  }

private:
  static int Image(std::span<const int> map, int id) {
    return id >= 1 && static_cast<size_t>(id) < map.size() ? map[static_cast<size_t>(id)] : 0;
  }
  template <class R>
  static void MoveDown(LayerTable<R>& table, std::span<const int> map) {
    int kept = 0;
    for (int id = 1; id <= table.count && static_cast<size_t>(id) < map.size(); ++id) {
      const int to = map[static_cast<size_t>(id)];
      if (!to) continue;
      if (to != id) std::memcpy(static_cast<void*>(&table.rec[to]), &table.rec[id], sizeof(R));
      kept = std::max(kept, to);
    }
    for (int id = kept + 1; id <= table.count; ++id) table.rec[id] = R{};
    table.count = kept;
  }
  template <class Before>
  void Unend(int ref, Before& before) const {
    if (_ARC* a = m_layer.GetArc(ArcNumber(ref))) {
      before(KIND_ARC, ArcNumber(ref));
      (ref > 0 ? a->N1 : a->N2) = 0;
    }
  }
  // The node's entries name live arcs ending at it, on it, and the gone
  // nodes are dead without lists.
  bool WholeAt(int node, std::span<const int> gone) const {
    const ConstLayerArcView arcs = ArcView(std::as_const(m_layer));
    const _NODE* n = m_layer.GetNode(node);
    if (!n) return false;
    for (const int ref : NodeView(std::as_const(m_layer)).Arcs(node)) {
      const _ARC* a = arcs.Live(ArcNumber(ref));
      if (!a || arcs.EndNode(ref) != node) return false;
      if (a->AP && a->nAP > 0 && !m_layer.IsSamePoint(n->P, ref > 0 ? a->AP[0] : a->AP[a->nAP - 1])) return false;
    }
    for (const int g : gone)
      if (const _NODE* d = m_layer.GetNode(g, 1); d && (d->Status == 1 || d->A)) return false;
    return true;
  }

  KvtLayer& m_layer;
};

inline LayerNetworkView NetworkView(KvtLayer& layer) { return LayerNetworkView(layer); }


