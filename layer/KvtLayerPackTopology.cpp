// KvtLayer: rebuilding the nodes from the arc ends through a position hash,
// the arc-node topology check that repairs broken links by such a rebuild,
// and the arcs' side polygons taken from the polygon boundaries.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace {

// Bucket numbers come from masking with the vector size minus 1, so this value must be a power of
// two and may grow only by doubling.
constexpr int kFirstBuckets = 4096;
constexpr int kMaxBuckets = 60000;  // doubling stops once above this

// Nodes hashed by their snapped position; lives for one rebuild.
class NodeHash {
public:
  NodeHash(const KvtLayer& layer, int buckets)
      : m_layer(layer), m_buckets(static_cast<size_t>(buckets)), m_scale(layer.IsDeg() ? 36000.0 : 100.0) {}

  // The mask replaces a modulo and also copes with negative keys: a key of -1 becomes all one bits
  // and lands in bucket 4095 of 4096.
  std::vector<int>& Bucket(const _FPOINT& p) { return m_buckets[Key(p) & (m_buckets.size() - 1)]; }

  // The first node of p's bucket that matches p (with z when exact), 0 when none.
  int Find(const _FPOINT& p, int exact) {
    for (int id : Bucket(p)) {
      const _NODE* n = m_layer.GetNode(id);
      if (n && Matches(n->P, p, exact)) return id;
    }
    return 0;
  }

  // Differences in x and y may equal epsilon, while a difference in z must stay below it. Sharing
  // a bucket proves nothing, so candidates have to pass this test.
  bool Matches(const _FPOINT& a, const _FPOINT& b, int exact) const {
    const double t = m_layer.GetEpsilon();
    if (std::fabs(a.x - b.x) > t || std::fabs(a.y - b.y) > t) return false;
    return !exact || std::fabs(a.z - b.z) < t;
  }

private:
  double Snap(double v) const {
    const double t = m_layer.GetEpsilon();
    // A zero epsilon or a quotient too large for int64_t leaves the value unsnapped, which avoids
    // a division by zero and an undefined cast. Otherwise epsilon 0.001 turns 12.3456 into 12346
    // steps, that is 12.346.
    if (!(t > 0) || !std::isfinite(v / t) || std::fabs(v / t) > 9e18) return v;
    const double q = v / t;
    return static_cast<double>(static_cast<int64_t>(q < 0 ? q - 0.5 : q + 0.5)) * t;
  }
  int64_t Round(double v) const {
    const double s = Snap(v) * m_scale;
    if (!std::isfinite(s) || std::fabs(s) > 9e18) return 0;
    return static_cast<int64_t>(s < 0 ? s - 0.5 : s + 0.5);
  }
  // The sum is symmetric, so the rounded pairs (3, 5) and (5, 3) share a bucket. That costs only
  // an extra comparison.
  size_t Key(const _FPOINT& p) const { return static_cast<size_t>(Round(p.x) + Round(p.y)); }

  const KvtLayer& m_layer;
  std::vector<std::vector<int>> m_buckets;
  double m_scale;
};

// An arc dropped by the check: its vertex list goes with its status (the
// stored vertex count stays, as with every deleted arc).
void KillArc(KvtLayer& layer, _ARC& a) {
  a.Status = 0;
  layer.FreeMem(a.AP);
  // Since nAP keeps its old value, code that reads vertices must test AP as well as the count.
  a.AP = nullptr;
}

// Aims at no more than about ten arcs per bucket: 100000 arcs ask for 10000 buckets and get 16384.
// The last doubling goes from 32768 to 65536, which is the ceiling.
int BucketCount(int arcs) {
  int b = kFirstBuckets;
  while (b < arcs / 10 && b <= kMaxBuckets) b *= 2;
  return b;
}

// Grows the list by one 4-byte entry. When the memory is refused, neither the list pointer nor the
// count in the node is changed, and null tells the caller to leave the arc unlinked.
int32_t* AppendRef(KvtLayer& layer, _NODE& n, int ref) {
  auto* list = static_cast<int32_t*>(layer.ReallocMem(n.A, n.nA * 4, (n.nA + 1) * 4));
  if (!list) return nullptr;
  n.A = list;
  n.A[n.nA++] = ref;
  return list;
}

// Hooks the arc end r (+a start, -a end) to a matching node or a new one.
void AttachArcEnd(KvtLayer& layer, int r, NodeHash& hash, int exact) {
  _ARC* a = layer.GetArc(std::abs(r));
  if (!a || a->nAP < 1 || !a->AP) {
    if (a) KillArc(layer, *a);
    return;
  }
  const _FPOINT end = r < 0 ? a->AP[a->nAP - 1] : a->AP[0];
  int node = hash.Find(end, exact);
  if (!node) {
    if (!layer.ReserveNodes(1)) return;
    node = layer.GetTableCount(KIND_NODE) + 1;
    layer.SetTableCount(KIND_NODE, node);
    _NODE* n = layer.GetNode(node, 1);
    *n = _NODE{};
    n->Status = 1;
    n->P = end;
    KvtLayer::TouchRecord(n, 0);
    // Later arc ends at this position must find the new node here, otherwise each would create its
    // own.
    hash.Bucket(end).push_back(node);
  }
  a = layer.GetArc(std::abs(r));
  // The arc gets its node number only once the node lists the arc, so a link is not recorded on
  // the arc side alone.
  if (!AppendRef(layer, *layer.GetNode(node, 1), r)) return;
  (r > 0 ? a->N1 : a->N2) = node;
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
      // The removed vertex's predecessor now has a new neighbour, so the scan starts over. Five
      // equal vertices shrink to one this way, and CheckTopology then drops the arc for having
      // fewer than two.
      i = 0;
    } else {
      ++i;
    }
  }
  return removed;
}

}  // namespace

// Live nodes keep their IDs and positions but lose their arc lists, which are then refilled from
// both ends of each live arc. Bit 0 of the options also compares z; bit 0x10 leaves the project's
// undo history alone. A return of 0 means cancelled, possibly with lists empty or links not yet
// finished.
int KvtLayer::BuildNodeHash(int options, HxProgress* progress) {
  const int exact = options & 1;
  NodeHash hash(*this, BucketCount(m_Arcs.count));
  for (int id = 1; id <= m_Nodes.count; ++id) {
    _NODE& n = m_Nodes.rec[id];
    if (n.Status == 1) hash.Bucket(n.P).push_back(id);
    FreeMem(n.A);
    n.A = nullptr;
    n.nA = 0;
  }
  if (progress && progress->IsCancelled()) return 0;
  for (int id = 1; id <= m_Arcs.count; ++id) {
    if (m_Arcs.rec[id].Status != 1) continue;
    AttachArcEnd(*this, id, hash, exact);
    AttachArcEnd(*this, -id, hash, exact);
  }
  if (progress && progress->IsCancelled()) return 0;
  // The count is read again here because attaching the ends may have added nodes. An old node that
  // no arc end reached is dropped.
  for (int id = 1; id <= m_Nodes.count; ++id) {
    _NODE& n = m_Nodes.rec[id];
    if (n.Status != 1) continue;
    if (n.nA == 0) {
      n.Status = 0;
      continue;
    }
    // The arc ends take the node's position exactly.
    for (int i = 0; i < n.nA; ++i) {
      // A positive entry stands for the arc's first vertex, a negative one for its last. A closed
      // arc appears in the same node's list with both signs.
      _ARC* a = GetArc(ArcNumber(n.A[i]));
      if (a && a->AP && a->nAP > 0) (n.A[i] > 0 ? a->AP[0] : a->AP[a->nAP - 1]) = n.P;
    }
  }
  // The recorded node and arc states no longer match the rebuilt topology.
  if (!(options & 0x10))
    if (KvtMgr* project = GetMgr()) KvtLayerGetServices().ResetProjectUndo(project);
  return 1;
}

// Counts into five ints: faults seen from the nodes, faults seen from the arcs, arcs dropped,
// vertices removed, polygons deleted. Bit 0 of the options cleans the arcs first, bit 1 checks the
// polygons. Returns 1 after a rebuild, 0 when none was needed or the user cancelled.
int KvtLayer::CheckTopology(int options, int* result, HxProgress* progress) {
  int local[5];
  int* r = result ? result : local;
  std::memset(r, 0, sizeof(int) * 5);
  const int maxPos = HxConfGetInt(u"SystemEnvMgr", u"CheckMaxArcPos", 0);
  // The cap of 1e-13 wins for usual settings (epsilon 0.001 would give 0.0001), so only
  // practically identical vertices are merged.
  const double vertexTolerance = std::min(GetEpsilon() / 10, 1e-13);
  if (options & 1) {
    for (int id = 1; id <= m_Arcs.count; ++id) {
      _ARC& a = m_Arcs.rec[id];
      if (a.Status != 1) continue;
      // The default limit of 0 switches this test off.
      if (maxPos > 0 && a.nAP > maxPos) {
        KillArc(*this, a);
        ++r[2];
        continue;
      }
      if (a.AP) r[3] += CleanVertices(a, vertexTolerance);
      if (a.nAP < 2 || !a.AP) {
        KillArc(*this, a);
        ++r[2];
      }
    }
    if (progress && progress->IsCancelled()) return 0;
  }
  for (int id = 1; id <= m_Nodes.count; ++id) {
    const _NODE& n = m_Nodes.rec[id];
    if (n.Status != 1) continue;
    if (n.nA <= 0 || !n.A) ++r[0];
    for (int i = 0; i < n.nA && n.A; ++i) {
      const int ref = n.A[i];
      const int arc = ArcNumber(ref);
      _ARC* a = (arc >= 1 && arc <= m_Arcs.count) ? &m_Arcs.rec[arc] : nullptr;
      if (!a || a->Status != 1) {
        ++r[0];
        continue;
      }
      if (a->nAP < 2 || !a->AP) {
        KillArc(*this, *a);
        ++r[0];
        continue;
      }
      const bool start = ref > 0;
      // The sign of the entry picks the arc end, which must name this node in return and lie at
      // its position.
      if ((start ? a->N1 : a->N2) != id || !IsSamePoint(n.P, start ? a->AP[0] : a->AP[a->nAP - 1])) ++r[0];
    }
  }
  // The reverse check finds arc ends that their node does not list. It is skipped after a fault
  // above, because that already forces the rebuild. One arc can add two to the count.
  if (r[0] == 0) {
    for (int id = 1; id <= m_Arcs.count; ++id) {
      const _ARC& a = m_Arcs.rec[id];
      if (a.Status != 1) continue;
      for (int end = 0; end < 2; ++end) {
        const int node = end ? a.N2 : a.N1;
        const int ref = end ? -id : id;
        const _NODE* n = (node >= 1 && node <= m_Nodes.count) ? GetNode(node) : nullptr;
        bool ok = n && a.AP && a.nAP > 0 && IsSamePoint(n->P, end ? a.AP[a.nAP - 1] : a.AP[0]);
        bool listed = false;
        for (int i = 0; ok && i < n->nA && n->A; ++i) listed = listed || n->A[i] == ref;
        if (!ok || !listed) ++r[1];
      }
    }
  }
  if (r[0] > 0 || r[1] > 0 || r[2] > 0) {
    // Emptying the table keeps BuildNodeHash from seeding its hash with old nodes, so nodes are
    // numbered anew from 1 and nothing else in the old records survives. The polygon check is not
    // run in this case.
    for (int id = 1; id <= m_Nodes.count; ++id) {
      FreeMem(m_Nodes.rec[id].A);
      m_Nodes.rec[id] = _NODE{};
    }
    m_Nodes.count = 0;
    BuildNodeHash(1, nullptr);
    UpdateAllBounds();
    SetModified(TRUE);
    return 1;
  }
  if (options & 2) {
    UpdateArcSides(0);
    for (int id = 1; id <= m_Pols.count; ++id) {
      const _POL& p = m_Pols.rec[id];
      if (p.Status != 1) continue;
      bool bad = p.nPBA <= 0 || !p.PBA;
      for (int i = 0; !bad && i < p.nPBA; ++i) {
        const _ARC* a = GetArc(ArcNumber(p.PBA[i]));
        bad = !a || !a->AP || a->nAP < 1;
      }
      if (!bad) {
        const _ARC* first = GetArc(ArcNumber(p.PBA[0]));
        const _ARC* last = GetArc(ArcNumber(p.PBA[p.nPBA - 1]));
        // The sign gives the direction of travel: the boundary {+3, -5} starts at the first vertex
        // of arc 3 and ends at the first vertex of arc 5. Joints between the arcs in the middle
        // are not compared.
        const _FPOINT start = p.PBA[0] > 0 ? first->AP[0] : first->AP[first->nAP - 1];
        const _FPOINT end = p.PBA[p.nPBA - 1] > 0 ? last->AP[last->nAP - 1] : last->AP[0];
        bad = !IsSamePoint(start, end);
      }
      if (bad) {
        DeletePol(id);
        ++r[4];
      }
    }
    for (int id = 1; id <= m_Pols.count; ++id) {
      const _POL& p = m_Pols.rec[id];
      if (p.Status != 1) continue;
      for (int i = 0; i < p.nPCH && p.PCH; ++i)
        if (_POL* child = GetPol(p.PCH[i])) child->PAR = id;
    }
  }
  // Taken after the deletions, so a mark set by DeletePol is kept while the bounds update itself
  // leaves the state as it was.
  const BOOL modified = IsModified();
  UpdateAllBounds();
  SetModified(modified);
  return 0;
}

void KvtLayer::WriteBoundarySides() {
  for (int id = 1; id <= m_Pols.count && m_Pols.rec; ++id) {
    const _POL& p = m_Pols.rec[id];
    if (p.Status != 1) continue;
    for (int i = 0; i < p.nPBA && p.PBA; ++i) {
      _ARC* a = GetArc(ArcNumber(p.PBA[i]));
      // A boundary {+3, -5} of polygon 7 sets RA of arc 3 and LA of arc 5 to 7. If two polygons
      // claim the same side, the higher ID stays.
      if (a) (p.PBA[i] > 0 ? a->RA : a->LA) = id;
    }
  }
}

int KvtLayer::UpdateArcSides(int keep) {
  if (m_Pols.count < 1 || !m_Pols.rec) return 0;
  if (!keep) {
    for (int id = 1; id <= m_Arcs.count; ++id) {
      m_Arcs.rec[id].RA = 0;
      m_Arcs.rec[id].LA = 0;
    }
  }
  // Has to come before the parents' pass, which fills only sides that are still 0; otherwise a
  // parent would take sides that belong to a neighbouring child.
  WriteBoundarySides();
  // A parent fills the side of its children's arcs that no polygon took.
  for (int id = 0; id <= m_Pols.count; ++id) {
    const _POL& p = m_Pols.rec[id];
    if ((id > 0 && p.Status != 1) || !p.PCH) continue;
    for (int c = 0; c < p.nPCH; ++c) {
      const _POL* child = GetPol(p.PCH[c]);
      for (int i = 0; child && i < child->nPBA && child->PBA; ++i) {
        _ARC* a = GetArc(ArcNumber(child->PBA[i]));
        if (!a) continue;
        // This is the side facing away from the child: for child 7 with +3 inside parent 2, LA of
        // arc 3 becomes 2 unless another polygon holds it.
        auto& side = child->PBA[i] > 0 ? a->LA : a->RA;
        if (side == 0) side = id;
      }
    }
  }
  return 1;
}

void KvtLayer::ReleasePolTable() {
  // Only record 0's child list is freed here. Callers must free the lists of the other records
  // first, or they are lost with the table.
  if (m_Pols.rec) FreeMem(m_Pols.rec[0].PCH);
  FreeTableRecords(m_Pols.rec);
  m_Pols.rec = nullptr;
  m_Pols.count = 0;
  m_Pols.capacity = 0;
}

int KvtLayer::SetArcSidePolygons(int mode) {
  // The sides are read from the boundary lists, so they must be written before either branch below
  // frees those lists.
  WriteBoundarySides();
  int result = 0;
  if (mode) {
    for (int id = 1; id <= m_Pols.count && m_Pols.rec; ++id)
      if (m_Pols.rec[id].Status == 1 && (m_Pols.rec[id].Flag & 1) && DeletePol(id)) result = 1;
    if (m_Pols.rec && !AnyPolygon()) {
      for (int id = 1; id <= m_Pols.count; ++id) {
        FreeMem(m_Pols.rec[id].PBA);
        FreeMem(m_Pols.rec[id].PCH);
      }
      ReleasePolTable();
    }
  } else {
    if (m_Pols.count > 0 && m_Pols.rec) {
      for (int id = 1; id <= m_Pols.count; ++id) {
        _POL& p = m_Pols.rec[id];
        if (p.Status != 1) continue;
        FreeMem(p.PBA);
        FreeMem(p.PCH);
      }
      result = 1;
    }
    ReleasePolTable();
  }
  if (result) SetModified(TRUE);
  return result;
}
