// KvtLayer: rebuilding the nodes from the arc ends through a position hash,
// the arc-node topology check that repairs broken links by such a rebuild,
// and the arcs' side polygons taken from the polygon boundaries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/KvtLayerServices.h"
#include "layer/topology/NodeHash.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace {

// An arc dropped by the check: its vertex list goes with its status (the
// stored vertex count stays, as with every deleted arc).
void KillArc(KvtLayer& layer, _ARC& a) {
  a.Status = 0;
  layer.FreeMem(a.AP);
  a.AP = nullptr;
}

bool PointsMatch(const _FPOINT& a, const _FPOINT& b, double t) {
  return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t && std::fabs(a.z - b.z) < t;
}

// Removes the first of two neighbouring vertices that match, until none do.
int CleanVertices(_ARC& a, double t) {
  int removed = 0;
  for (int i = 0; i + 1 < a.nAP;) {
    if (PointsMatch(a.AP[i], a.AP[i + 1], t)) {
      std::memmove(a.AP + i, a.AP + i + 1, sizeof(_FPOINT) * static_cast<size_t>(a.nAP - i - 1));
      --a.nAP;
      ++removed;
      i = 0;
    } else {
      ++i;
    }
  }
  return removed;
}

// The rebuild's progress report: at IDs 1, 257, 513 ...; true asks to stop the loop.
bool RebuildStep(HxProgress* progress, int id, int total) {
  return progress && (id & 0xFF) == 1 && progress->Step(id, total) != 0;
}

// The check's progress report by the object's step mask; true asks to stop the check.
bool CheckStep(HxProgress* progress, unsigned mask, int id, int total) {
  return progress && (static_cast<unsigned>(id) & mask) == 1 && progress->Step(id, total) != 0;
}

}  // namespace

int LayerTopologySteps::NodeForArcEnd(KvtLayer& layer, int ref, LayerNodeHash& hash, int exact) {
  const int id = ArcNumber(ref);
  LayerElementTables t = ElementTables(layer);
  _ARC* a = layer.GetArc(id, 1);
  if (!a || id > t.arcs.count) return 0;
  if (a->Status != 1 || a->nAP < 1 || !a->AP) {
    KillArc(layer, *a);
    return 0;
  }
  const _FPOINT end = ref < 0 ? a->AP[a->nAP - 1] : a->AP[0];
  int node = FindHashedNode(layer, end, hash, exact);
  if (!node) {
    node = LayerEditSteps::NewNode(layer, 1, 0, &end, 0);
    if (!node) return 0;
    hash.Bucket(end).push_back(node);
  }
  (ref > 0 ? t.arcs.rec[id].N1 : t.arcs.rec[id].N2) = node;
  return node;
}

void LayerTopologySteps::HashNodes(const KvtLayer& layer, LayerNodeHash& hash) {
  if (hash.IsEmpty()) hash.Init(4096, layer.GetEpsilon(), layer.IsDeg() ? 36000.0 : 100.0);
  const ConstLayerTableView<_NODE> nodes = NodeTable(layer);
  for (int id = 1; id <= nodes.count; ++id)
    if (nodes.rec[id].Status == 1) hash.Bucket(nodes.rec[id].P).push_back(id);
}

int LayerTopologySteps::FindHashedNode(const KvtLayer& layer, const _FPOINT& p, LayerNodeHash& hash, int exact) {
  if (hash.IsEmpty()) return 0;
  const double t = layer.GetEpsilon();
  const ConstLayerTableView<_NODE> nodes = NodeTable(layer);
  for (int id : hash.Bucket(p)) {
    if (id < 1 || id > nodes.count) continue;
    const _NODE& n = nodes.rec[id];
    if (n.Status != 1 || !layer.IsSamePoint(n.P, p)) continue;
    if (exact && !(std::fabs(n.P.z - p.z) < t)) continue;
    return id;
  }
  return 0;
}

int LayerTopologySteps::FindHashedNodeNear(const KvtLayer& layer, const _FPOINT& p, LayerNodeHash& hash) {
  if (const int id = FindHashedNode(layer, p, hash, 0)) return id;
  const double t = layer.GetEpsilon();
  for (const double dx : {-t, 0.0, t})
    for (const double dy : {-t, 0.0, t})
      if (dx != 0 || dy != 0)
        if (const int id = FindHashedNode(layer, _FPOINT(p.x + dx, p.y + dy, p.z), hash, 0)) return id;
  return 0;
}

int LayerTopologySteps::BuildNodeHash(KvtLayer& layer, int options, HxProgress* progress) {
  const int exact = options & 1;
  // The rebuilds of small layers (the scratch layers of an operation, made
  // and rebuilt by the thousand) share the thread's hash of the fewest
  // buckets, not made and freed for each: every ID it takes lies in the
  // bucket of its node's position, so the buckets of the layer's nodes are
  // emptied again on the way out, and the next rebuild finds it empty.
  thread_local LayerNodeHash shared;
  thread_local bool sharedInUse = false;
  const int buckets = LayerNodeHash::BucketsFor(ArcTable(layer).count);
  const bool share = buckets == LayerNodeHash::BucketsFor(0) && !sharedInUse;
  LayerNodeHash own;
  LayerNodeHash& hash = share ? shared : own;
  struct Hold {
    KvtLayer& layer;
    LayerNodeHash& hash;
    bool& inUse;
    const bool held;
    ~Hold() {
      if (!held) return;
      for (int id = 1; id <= NodeTable(layer).count; ++id) hash.ClearAt(NodeTable(layer).rec[id].P);
      inUse = false;
    }
  } hold{layer, hash, sharedInUse, share};
  const double tolerance = layer.GetEpsilon(), scale = layer.IsDeg() ? 36000.0 : 100.0;
  if (share && hash.GetBucketCount() == buckets) {
    hash.Retune(tolerance, scale);
  } else {
    hash.Init(buckets, tolerance, scale);
  }
  if (share) sharedInUse = true;
  LayerElementTables t = ElementTables(layer);
  const int nodes = t.nodes.count;
  for (int id = 1; id <= nodes; ++id) {
    if (RebuildStep(progress, id, nodes)) break;
    _NODE& n = t.nodes.rec[id];
    if (n.Status == 1) hash.Bucket(n.P).push_back(id);
    layer.FreeMem(n.A);
    n.A = nullptr;
    n.nA = 0;
  }
  if (progress && progress->IsCancelled()) return 0;
  const int arcs = t.arcs.count;
  // Room at once for a node at each arc end, the most the walk can add; the
  // walk grows the table itself when this cannot be had.
  layer.ReserveNodes(static_cast<int>(std::min<int64_t>(int64_t{2} * arcs, INT32_MAX / 2)));
  // The node of every arc end first, then each node's list made at its
  // length and filled in arc order (start before end).
  std::vector<int> endNodes(2 * static_cast<size_t>(std::max(arcs, 0)) + 2, 0);
  std::vector<int> listed;
  for (int id = 1; id <= arcs; ++id) {
    if (RebuildStep(progress, id, arcs)) break;
    if (t.arcs.rec[id].Status != 1) continue;
    for (const int ref : {id, -id}) {
      const int node = LayerTopologySteps::NodeForArcEnd(layer, ref, hash, exact);
      endNodes[2 * static_cast<size_t>(id) + (ref < 0 ? 1 : 0)] = node;
      if (node < 1) continue;
      if (listed.size() <= static_cast<size_t>(node)) listed.resize(static_cast<size_t>(node) + 1, 0);
      ++listed[static_cast<size_t>(node)];
    }
  }
  for (size_t node = 1; node < listed.size(); ++node) {
    if (!listed[node]) continue;
    _NODE& n = t.nodes.rec[node];
    n.A = static_cast<int32_t*>(layer.ReallocMem(n.A, n.nA * 4, listed[node] * 4));
    n.nA = 0;
    if (!n.A) listed[node] = 0;
  }
  for (int id = 1; id <= arcs; ++id)
    for (const int ref : {id, -id})
      if (const int node = endNodes[2 * static_cast<size_t>(id) + (ref < 0 ? 1 : 0)];
          node > 0 && listed[static_cast<size_t>(node)]) {
        _NODE& n = t.nodes.rec[node];
        n.A[n.nA++] = ref;
      }
  if (progress && progress->IsCancelled()) return 0;
  if (!share) hash.Clear();
  const int total = t.nodes.count;
  for (int id = 1; id <= total; ++id) {
    if (RebuildStep(progress, id, total)) break;
    _NODE& n = t.nodes.rec[id];
    if (n.Status != 1) continue;
    if (n.nA == 0) {
      n.Status = 0;
      continue;
    }
    // The arc ends take the node's position exactly.
    for (int i = 0; i < n.nA; ++i) {
      _ARC* a = layer.GetArc(ArcNumber(n.A[i]));
      if (a && a->AP && a->nAP > 0) (n.A[i] > 0 ? a->AP[0] : a->AP[a->nAP - 1]) = n.P;
    }
  }
  // The recorded node and arc states no longer match the rebuilt topology.
  if (!(options & 0x10))
    if (KvtMgr* project = layer.GetMgr()) KvtLayerGetServices().ResetProjectUndo(project);
  return 1;
}

int LayerTopologySteps::MergeCoincidentNodes(KvtLayer& layer, const std::vector<int>* arcs, int join, int level) {
  LayerNodeHash hash;
  hash.Init(4096, layer.GetEpsilon(), layer.IsDeg() ? 36000.0 : 100.0);
  if (arcs) {
    for (int id : *arcs) {
      const _ARC* a = layer.GetArc(id);
      if (!a) continue;
      for (int node : {a->N1, a->N2})
        if (const _NODE* n = layer.GetNode(node)) hash.AddUnique(n->P, node);
    }
  } else {
    const ConstLayerTableView<_NODE> nodes = NodeTable(layer);
    for (int id = 1; id <= nodes.count; ++id)
      if (nodes.rec[id].Status == 1) hash.Bucket(nodes.rec[id].P).push_back(id);
  }
  int merged = 0;
  std::vector<int> kept;
  for (const std::vector<int>& bucket : hash.Buckets()) {
    for (size_t i = 0; i < bucket.size(); ++i) {
      for (size_t j = i + 1; j < bucket.size(); ++j) {
        const _NODE* k = layer.GetNode(bucket[i]);
        const _NODE* l = layer.GetNode(bucket[j]);
        if (!k || !l || !layer.IsSamePoint(k->P, l->P)) continue;
        LayerEditSteps::MergeNodes(layer, bucket[i], bucket[j], 0, 0);
        ++merged;
        if (join) kept.push_back(bucket[i]);
      }
    }
  }
  for (int node : kept) LayerEditSteps::JoinArcs(layer, node, level, 0, nullptr, nullptr);
  return merged ? 1 : 0;
}

namespace {

// The steps of the topology check, each over one table; they count into the
// result record and answer false when the progress object asks to stop.
class TopologyCheck {
public:
  TopologyCheck(KvtLayer& layer, int* result, HxProgress* progress) : L(layer), r(result), m_progress(progress) {}

  // Arcs too long for the setting, repeated vertices, arcs left too short.
  bool Vertices(int maxPos, double tolerance) {
    const int total = L.GetTableCount(KIND_ARC);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
    for (int id = 1; id <= total; ++id) {
      if (CheckStep(m_progress, mask, id, total)) return false;
      _ARC& a = *L.GetArc(id, 1);
      if (a.Status != 1) continue;
      if (maxPos > 0 && a.nAP > maxPos) {
        KillArc(L, a);
        ++r[2];
        continue;
      }
      const bool hadVertices = a.AP && a.nAP >= 2;
      if (a.AP) r[3] += CleanVertices(a, tolerance);
      if (a.nAP < 2 || !a.AP) {
        if (hadVertices) collapsed.resize(static_cast<size_t>(total) + 1, 0), collapsed[static_cast<size_t>(id)] = 1;
        KillArc(L, a);
        ++r[2];
      }
    }
    DropCollapsedFromRings();
    return true;
  }

  // An arc of no length (its vertices all one point) adds nothing to a
  // ring, as a repeated vertex adds nothing to an OGC ring: the polygons it
  // bounds keep their other arcs instead of going with it.
  void DropCollapsedFromRings() {
    if (collapsed.empty()) return;
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
      _POL* p = L.GetPol(id);
      if (!p || !p->PBA) continue;
      int kept = 0;
      for (int i = 0; i < p->nPBA; ++i) {
        const size_t arc = static_cast<size_t>(ArcNumber(p->PBA[i]));
        if (arc >= collapsed.size() || !collapsed[arc]) p->PBA[kept++] = p->PBA[i];
      }
      if (kept > 0) p->nPBA = kept;
    }
  }

  // Every entry of every node's list names a live arc that ends there.
  bool NodeLists() {
    const int total = L.GetTableCount(KIND_NODE);
    const int arcs = L.GetTableCount(KIND_ARC);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
    for (int id = 1; id <= total; ++id) {
      if (CheckStep(m_progress, mask, id, total)) return false;
      const _NODE& n = *L.GetNode(id, 1);
      if (n.Status != 1) continue;
      if (n.nA <= 0 || !n.A) ++r[0];
      for (int i = 0; i < n.nA && n.A; ++i) {
        const int ref = n.A[i];
        const int arc = ArcNumber(ref);
        _ARC* a = (arc >= 1 && arc <= arcs) ? L.GetArc(arc, 1) : nullptr;
        if (!a || a->Status != 1) {
          ++r[0];
          continue;
        }
        if (a->nAP < 2 || !a->AP) {
          KillArc(L, *a);
          ++r[0];
          continue;
        }
        const bool start = ref > 0;
        if ((start ? a->N1 : a->N2) != id || !L.IsSamePoint(n.P, start ? a->AP[0] : a->AP[a->nAP - 1])) ++r[0];
      }
    }
    return true;
  }

  // Every live arc's end nodes exist, lie at its ends and list it.
  bool ArcLinks() {
    const int total = L.GetTableCount(KIND_ARC);
    const int nodes = L.GetTableCount(KIND_NODE);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
    for (int id = 1; id <= total; ++id) {
      if (CheckStep(m_progress, mask, id, total)) return false;
      const _ARC& a = *L.GetArc(id, 1);
      if (a.Status != 1) continue;
      for (int end = 0; end < 2; ++end) {
        const int node = end ? a.N2 : a.N1;
        const int ref = end ? -id : id;
        const _NODE* n = (node >= 1 && node <= nodes) ? L.GetNode(node) : nullptr;
        bool ok = n && a.AP && a.nAP > 0 && L.IsSamePoint(n->P, end ? a.AP[a.nAP - 1] : a.AP[0]);
        bool listed = false;
        for (int i = 0; ok && i < n->nA && n->A; ++i) listed = listed || n->A[i] == ref;
        if (!ok || !listed) ++r[1];
      }
    }
    return true;
  }

  // Polygons whose ring names a missing arc or does not close go; children
  // name their parents again.
  bool PolygonRings() {
    LayerTopologySteps::UpdateArcSides(L, 0);
    const int total = L.GetTableCount(KIND_POL);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
    for (int id = 1; id <= total; ++id) {
      if (CheckStep(m_progress, mask, id, total)) return false;
      const _POL* p = L.GetPol(id);
      if (p && !RingCloses(*p)) {
        LayerTopologySteps::DeletePol(L, id);
        ++r[4];
      }
    }
    for (int id = 1; id <= total; ++id) {
      const _POL* p = L.GetPol(id);
      for (int i = 0; p && i < p->nPCH && p->PCH; ++i)
        if (_POL* child = L.GetPol(p->PCH[i])) child->PAR = id;
    }
    return true;
  }

private:
  bool RingCloses(const _POL& p) const {
    if (p.nPBA <= 0 || !p.PBA) return false;
    for (int i = 0; i < p.nPBA; ++i) {
      const _ARC* a = L.GetArc(ArcNumber(p.PBA[i]));
      if (!a || !a->AP || a->nAP < 1) return false;
    }
    const _ARC* first = L.GetArc(ArcNumber(p.PBA[0]));
    const _ARC* last = L.GetArc(ArcNumber(p.PBA[p.nPBA - 1]));
    const _FPOINT start = p.PBA[0] > 0 ? first->AP[0] : first->AP[first->nAP - 1];
    const _FPOINT end = p.PBA[p.nPBA - 1] > 0 ? last->AP[last->nAP - 1] : last->AP[0];
    return L.IsSamePoint(start, end);
  }

  KvtLayer& L;
  int* r;
  HxProgress* m_progress;
  // Arcs of two or more vertices that the vertex check reduced to one point, by ID.
  std::vector<uint8_t> collapsed;
};

}  // namespace

int CheckTopology(KvtLayer& layer, int options, int* result, HxProgress* progress) {
  int local[5];
  int* r = result ? result : local;
  std::memset(r, 0, sizeof(int) * 5);
  const int maxPos = HxConfGetInt(u"SystemEnvMgr", u"CheckMaxArcPos", 0);
  const double vertexTolerance = std::min(layer.GetEpsilon() / 10, 1e-13);
  TopologyCheck check(layer, r, progress);
  if ((options & 1) && !check.Vertices(maxPos, vertexTolerance)) return 0;
  if (!check.NodeLists()) return 0;
  if (r[0] == 0 && !check.ArcLinks()) return 0;
  if (r[0] > 0 || r[1] > 0 || r[2] > 0) {
    // The nodes are rebuilt over the existing ones: a node that still lies
    // at an arc end keeps its ID and its attribute values.
    LayerTopologySteps::BuildNodeHash(layer, 1, nullptr);
    layer.UpdateAllBounds();
    layer.SetModified(TRUE);
    return 1;
  }
  if ((options & 2) && !check.PolygonRings()) return 0;
  const BOOL modified = layer.IsModified();
  layer.UpdateAllBounds();
  layer.SetModified(modified);
  return 0;
}

namespace {

// The sides of the layer's arcs from its polygons: each boundary reference
// names its polygon on one side (+a: right), then a parent takes the side of
// its children's arcs that no polygon took when `parents` is set. `side(a,
// right)` is where arc a keeps that side: the record, or a caller's array.
// With `within`, only the polygons whose boxes meet it write (those of every
// arc meeting it, and their parents).
template <class Side>
void FillArcSides(const KvtLayer& layer, bool parents, Side&& side, const _FRECT* within = nullptr) {
  const ConstLayerTableView<_POL> pols = PolTable(layer);
  auto away = [&](const _POL& p) {
    return within && (p.Box.x2 < within->x1 || p.Box.x1 > within->x2 || p.Box.y2 < within->y1 || p.Box.y1 > within->y2);
  };
  for (int id = 1; id <= pols.count && pols.rec; ++id) {
    const _POL& p = pols.rec[id];
    if (p.Status != 1 || away(p)) continue;
    for (int i = 0; i < p.nPBA && p.PBA; ++i)
      if (layer.GetArc(ArcNumber(p.PBA[i]))) side(ArcNumber(p.PBA[i]), p.PBA[i] > 0) = id;
  }
  // From the first polygon: a free side of a top polygon's arc takes the
  // root's ID 0, which it has already.
  for (int id = 1; parents && id <= pols.count; ++id) {
    const _POL& p = pols.rec[id];
    if ((id > 0 && (p.Status != 1 || away(p))) || !p.PCH) continue;
    for (int c = 0; c < p.nPCH; ++c) {
      const _POL* child = layer.GetPol(p.PCH[c]);
      for (int i = 0; child && i < child->nPBA && child->PBA; ++i) {
        if (!layer.GetArc(ArcNumber(child->PBA[i]))) continue;
        int32_t& free = side(ArcNumber(child->PBA[i]), child->PBA[i] < 0);
        if (free == 0) free = id;
      }
    }
  }
}

}  // namespace

void LayerTopologySteps::WriteBoundarySides(KvtLayer& layer) {
  FillArcSides(layer, false, [&](int a, bool right) -> int32_t& {
    _ARC& arc = *layer.GetArc(a);
    return right ? arc.RA : arc.LA;
  });
}

int LayerTopologySteps::UpdateArcSides(KvtLayer& layer, int keep) {
  if (PolTable(layer).count < 1 || !PolTable(layer).rec) return 0;
  if (!keep) {
    for (int id = 1; id <= ArcTable(layer).count; ++id) {
      ElementTables(layer).ClearArcSides(id);
    }
  }
  FillArcSides(layer, true, [&](int a, bool right) -> int32_t& {
    _ARC& arc = *layer.GetArc(a);
    return right ? arc.RA : arc.LA;
  });
  return 1;
}

std::vector<ArcSidePair> LayerTopologySteps::ArcSidesOf(const KvtLayer& layer, int keep, const _FRECT* within) {
  const int arcs = ArcTable(layer).count;
  std::vector<ArcSidePair> sides(static_cast<size_t>(std::max(arcs, 0)) + 1);
  const bool written = PolTable(layer).count >= 1 && PolTable(layer).rec;
  // Without polygons, or kept, the sides stay as the arcs hold them.
  if (keep || !written)
    for (int id = 1; id <= arcs; ++id)
      if (const _ARC* a = layer.GetArc(id, 1)) sides[static_cast<size_t>(id)] = {a->RA, a->LA};
  if (!written) return sides;
  FillArcSides(layer, true, [&](int a, bool right) -> int32_t& {
    ArcSidePair& s = sides[static_cast<size_t>(a)];
    return right ? s.right : s.left;
  }, within);
  return sides;
}

void LayerTopologySteps::ReleasePolTable(KvtLayer& layer) {
  if (ElementTables(layer).pols.rec) layer.FreeMem(ElementTables(layer).pols.rec[0].PCH);
  FreeTableRecords(ElementTables(layer).pols.rec);
  ElementTables(layer).pols.rec = nullptr;
  ElementTables(layer).pols.count = 0;
  ElementTables(layer).pols.capacity = 0;
}

int LayerTopologySteps::SetArcSidePolygons(KvtLayer& layer, int mode) {
  LayerTopologySteps::WriteBoundarySides(layer);
  int result = 0;
  if (mode) {
    for (int id = 1; id <= PolTable(layer).count && PolTable(layer).rec; ++id)
      if (PolTable(layer).rec[id].Status == 1 && (PolTable(layer).rec[id].Flag & 1) &&
          LayerTopologySteps::DeletePol(layer, id))
        result = 1;
    if (PolTable(layer).rec && !layer.AnyPolygon()) {
      for (int id = 1; id <= PolTable(layer).count; ++id) {
        layer.FreeMem(ElementTables(layer).pols.rec[id].PBA);
        layer.FreeMem(ElementTables(layer).pols.rec[id].PCH);
      }
      LayerTopologySteps::ReleasePolTable(layer);
    }
  } else {
    if (PolTable(layer).count > 0 && PolTable(layer).rec) {
      for (int id = 1; id <= PolTable(layer).count; ++id) {
        _POL& p = ElementTables(layer).pols.rec[id];
        if (p.Status != 1) continue;
        layer.FreeMem(p.PBA);
        layer.FreeMem(p.PCH);
      }
      result = 1;
    }
    LayerTopologySteps::ReleasePolTable(layer);
  }
  if (result) layer.SetModified(TRUE);
  return result;
}
