// Rebuilding a layer through the segment network: the arcs composed anew,
// the attributes of the old nodes, arcs and polygons carried over by position.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/LayerBounds.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/search/Snap.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/NodeHash.h"
#include "layer/topology/SegNetwork.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

// Polls step i of n; the mask capped as given (0: not capped).
struct RebuildPoll {
  // Without a progress object the mask stays 0, and Stop then ends at its first test. A cap can
  // only make the polls denser: with a mask of 63, steps 1, 65, 129 and so on are polled.
  RebuildPoll(HxProgress* p, int n, unsigned cap) : progress(p), total(n) {
    if (!p) return;
    mask = HxProgress::GetStepMask(static_cast<unsigned>(n > 0 ? n : 0));
    if (cap) mask = std::min(mask, cap);
  }
  bool Stop(int i) const {
    return progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, total) != 0;
  }
  HxProgress* progress;
  int total;
  unsigned mask = 0;
};

// The step text is joined to the caller's base text, not to the text now shown, so the three steps
// don't pile up behind one another.
void Text(HxProgress* progress, const std::u16string& base, const char16_t* step) {
  if (!progress) return;
  progress->SetPos(0);
  progress->SetText(base + step);
}

// An element with any flag of `without` doesn't count. RebuildLayer passes ELEM_EXCLUDED for
// polygons, so a layer whose live polygons are all excluded gets no polygon step.
bool AnyLive(const KvtLayer& layer, int kind, uint32_t without) {
  for (int i = 1; i <= layer.GetTableCount(kind); ++i)
    if (layer.IsLive(kind, i, 0) && !(layer.GetFlag(kind, i) & without)) return true;
  return false;
}

// Turns an arc round: vertices, end nodes (their lists follow), sides.
void TurnArcRound(KvtLayer& layer, int id) {
  _ARC* a = layer.GetArc(id);
  if (!a || !a->AP) return;
  // Logged before the first change, so that the log sees the arc in its old direction.
  LogArcChange(layer, id);
  std::reverse(a->AP, a->AP + a->nAP);
  for (int node : {a->N1, a->N2}) {
    _NODE* n = node >= 1 && node <= layer.GetTableCount(KIND_NODE) ? layer.GetNode(node) : nullptr;
    // The sign of a list entry tells which end of the arc meets the node, so it has to change
    // along with the vertex order.
    for (int i = 0; n && n->A && i < n->nA; ++i)
      if (ArcNumber(n->A[i]) == id) n->A[i] = -n->A[i];
  }
  // A loop's node is visited twice, so its +a and -a come back as they were.
  std::swap(a->N1, a->N2);
  // What lay right of the arc lies left of it once the direction is reversed.
  std::swap(a->RA, a->LA);
  a->CP.z = 0;
  UpdateArc(layer, id, 1);
}

// The new node at p: a node there, an arc end or a vertex split, or a split
// of the segment passing there; 0 when nothing lies within the radius.
int NodeAt(KvtLayer& layer, const _FPOINT& p, double radius) {
  const double tol[3] = {radius, radius, 0};
  int arc = 0, index = 0;
  _FPOINT at = p;
  double dist = 0;
  const int kind = SearchNearPoint(layer, p, kSnapVertices | kSnapSegments, tol, &arc, &index, 0, &at, &dist, 0, 0,
                                   0, 0);
  const _ARC* a = layer.GetArc(arc);
  if (!a || a->Status != 1) return 0;
  if (kind == kSnapVertex) {
    // The first and last vertices already have nodes, so only an interior vertex leads to a split.
    // With nAP 5, index 0 gives N1, index 4 gives N2, and 1 to 3 split the arc.
    if (index == 0) return a->N1;
    if (index == a->nAP - 1) return a->N2;
    return LayerEditSteps::SplitArc(layer, arc, index, nullptr, nullptr, 1);
  }
  // No vertex exists at this place, so the split is given the point found on the segment as well
  // as the segment's index.
  if (kind == kSnapSegment) return LayerEditSteps::SplitArc(layer, arc, index, &at, nullptr, 9);
  return 0;
}

// For every union of the kind in `old` with more than one live member, the
// new elements `find` gives for its members, as a union when more than one.
template <class Find>
void CarryUnions(const KvtLayer& old, KvtLayer& made, int kind, Find find) {
  // The table of a kind's unions is numbered 20 above the kind itself.
  const int unions = old.GetTableCount(kind + 20);
  for (int u = 1; u <= unions; ++u) {
    if (!old.IsUnionLive(kind, u)) continue;
    HxArray<int> members, found;
    LayerEditSteps::GetUnionMembers(old, kind, u, members);
    int live = 0;
    for (int64_t i = 0; i < members.GetSize(); ++i) live += old.IsLive(kind, members[i], 0) ? 1 : 0;
    // A union of fewer than two live members joined nothing. With members 4, 9 and 12 and 9 dead,
    // the union is looked at; if `find` then answers 0 for 12, one element is left and no union is
    // made.
    if (live < 2) continue;
    for (int64_t i = 0; i < members.GetSize(); ++i) {
      if (!old.IsLive(kind, members[i], 0)) continue;
      const int id = find(members[i]);
      if (id > 0) found.Add(id);
    }
    if (found.GetSize() > 1) LayerEditSteps::AddUnionFromArray(made, kind, found);
  }
}

}  // namespace

// Needs a StartRebuild that succeeded, since the bound layer is taken back out of m_pSrcLayer.
// Releasing it there ends the network's ownership, so the caller has its layer again. The hashes
// are cleared because the node IDs they hold belong to the rebuild.
int KvtSegNetwork::UndoRebuild(int result) {
  m_nodeHash.Clear();
  m_srcNodeHash.Clear();
  m_pMadeLayer.reset();
  m_pLayer = m_pSrcLayer.release();
  return result;
}

bool KvtSegNetwork::StartRebuild(bool keepNames) {
  KvtLayer* bound = m_pLayer;
  std::unique_ptr<KvtLayer> copy(Dup(*bound, KvtLayer::kDupWhole));
  // No copy: nothing can be rebuilt, the bound layer stays as it is.
  if (!copy) return false;
  // The copy was made whole, so what is not emptied here, such as the points, stays in the rebuilt
  // layer.
  copy->FreeArcs();
  copy->FreeNodes();
  copy->FreePolygons();
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL}) copy->ClearUnions(kind);
  if (keepNames) {
    copy->SetTitle(bound->GetTitle());
    copy->SetPathName(bound->GetPathName());
  }
  // No member changes before this point, so a false return leaves the network as it was. From here
  // the network owns the bound layer, and m_pLayer names the copy, which is where ComposeSegments
  // writes.
  m_pSrcLayer.reset(bound);
  m_pMadeLayer = std::move(copy);
  m_pLayer = m_pMadeLayer.get();
  return true;
}

int KvtSegNetwork::RebuildLayer(int nFlags, HxProgress* pProgress) {
  if (!m_pLayer || !StartRebuild(true)) return -1;
  // Read before composing, which is handed the same progress object.
  const std::u16string base = pProgress ? pProgress->GetText() : std::u16string();
  const int r = ComposeSegments(nFlags, pProgress);
  if (r < 0) return UndoRebuild(r);
  // Nodes come first because carrying them can split arcs; the arc step then visits both parts.
  // Arcs come before polygons, so any turning is done when the polygons are built from them.
  if ((nFlags & 0x1) && AnyLive(*m_pSrcLayer, KIND_NODE, 0) && !RebuildNodes(pProgress, base)) return UndoRebuild(-1);
  if ((nFlags & 0x4) && AnyLive(*m_pSrcLayer, KIND_ARC, 0) && !RebuildArcs(pProgress, base)) return UndoRebuild(-1);
  if ((nFlags & 0x2) && AnyLive(*m_pSrcLayer, KIND_POL, ELEM_EXCLUDED) && !RebuildPols(pProgress, base))
    return UndoRebuild(-1);
  return r;
}

// The z value is not compared. The answer is only as current as m_nodeHash, which CarryNodeRows
// fills on entry and again after its splits.
int KvtSegNetwork::FindNode(const _FPOINT& p) {
  return m_pLayer ? LayerTopologySteps::FindHashedNode(*m_pLayer, p, m_nodeHash, 0) : 0;
}

int KvtSegNetwork::FindSourceNode(const _FPOINT& p) {
  return m_pSrcLayer ? LayerTopologySteps::FindHashedNode(*m_pSrcLayer, p, m_srcNodeHash, 0) : 0;
}

KvtLayer* KvtSegNetwork::RebuildLayerEx(int nFlags, HxProgress* pProgress) {
  if (!m_pLayer) return nullptr;
  // Must come before StartRebuild, while m_pLayer still is the old layer.
  if (nFlags & 0x1) {
    m_srcNodeHash.Clear();
    LayerTopologySteps::HashNodes(*m_pLayer, m_srcNodeHash);
  }
  if (!StartRebuild(false)) return nullptr;
  // The tests run from left to right and end at the first failure: compose, then node rows, then
  // polygons. Each step relies on the one before it being complete.
  const bool done = ComposeSegments(nFlags, pProgress) >= 0 && (!(nFlags & 0x1) || CarryNodeRows(pProgress, 0)) &&
                    (!(nFlags & 0x2) || RebuildPolsEx(pProgress));
  if (!done) {
    UndoRebuild(-1);
    return nullptr;
  }
  // StartRebuild(false) left the names alone, so they are set once the rebuild has succeeded.
  m_pLayer->SetTitle(m_pSrcLayer->GetTitle());
  m_pLayer->SetPathName(m_pSrcLayer->GetPathName());
  // The caller keeps the old layer; GetSourceLayer is null afterwards and FindSourceNode answers
  // 0.
  if (nFlags & kKeepSource) (void)m_pSrcLayer.release();
  return m_pLayer;
}

bool KvtSegNetwork::RebuildNodes(HxProgress* pProgress, const std::u16string& base) {
  Text(pProgress, base, u" 属性情報再構成(1/3)");
  // This also renews the node hash, so the union lookup below finds nodes that were made by
  // splitting.
  if (!CarryNodeRows(pProgress, 63)) return false;
  KvtLayer& old = *m_pSrcLayer;
  CarryUnions(old, *m_pLayer, KIND_NODE, [&](int member) {
    const _NODE* o = old.GetNode(member);
    return o ? FindNode(o->P) : 0;
  });
  return true;
}

// Every live old node's row goes to the new node at its place: a node there,
// an arc end within the epsilon, or a node made by splitting an arc there.
bool KvtSegNetwork::CarryNodeRows(HxProgress* pProgress, unsigned cap) {
  KvtLayer& old = *m_pSrcLayer;
  KvtLayer& made = *m_pLayer;
  const int n = old.GetTableCount(KIND_NODE);
  const RebuildPoll poll(pProgress, n, cap);
  m_nodeHash.Clear();
  LayerTopologySteps::HashNodes(made, m_nodeHash);
  const double radius = made.GetEpsilon();
  for (int i = 1; i <= n; ++i) {
    if (poll.Stop(i)) return false;
    const _NODE* o = old.GetNode(i);
    if (!o || o->Status != 1) continue;
    int v = FindNode(o->P);
    // Composition runs arcs through places where just two segments meet, so an old node there may
    // now be a mere vertex. NodeAt makes it a node again. The hash doesn't know that node yet, but
    // a second old node at the same place still reaches it as an arc end.
    if (v < 1) v = NodeAt(made, o->P, radius);
    if (v > 0 && made.GetDb(KIND_NODE)) made.GetDb(KIND_NODE)->CopyRecord(v, i, old.GetDb(KIND_NODE));
  }
  // Again, with the nodes made by splitting arcs.
  m_nodeHash.Clear();
  LayerTopologySteps::HashNodes(made, m_nodeHash);
  return true;
}

bool KvtSegNetwork::RebuildArcs(HxProgress* pProgress, const std::u16string& base) {
  KvtLayer& old = *m_pSrcLayer;
  KvtLayer& made = *m_pLayer;
  Text(pProgress, base, u" 属性情報再構成(2/3)");
  const int n = made.GetTableCount(KIND_ARC);
  const RebuildPoll poll(pProgress, n, 63);
  double rx = 10, ry = 10;
  // Ten metres in the layer's units on each axis; when the conversion fails, a plain 10 is used.
  if (!made.MetersToDegLength(10, &rx, &ry, nullptr)) rx = ry = 10;
  const double tol[3] = {rx, ry, 0};
  KvtDb* oldArcs = old.GetDb(KIND_ARC);
  // Without attribute fields there is no row to copy, and no arc is turned either; the unions are
  // still carried over.
  if (oldArcs && oldArcs->GetFieldCount() > 0) {
    std::vector<_ITEMID> hits;
    for (int k = 1; k <= n; ++k) {
      if (poll.Stop(k)) return false;
      if (!made.IsLive(KIND_ARC, k, 0)) continue;
      _FPOINT p;
      int seg = 0;
      double angle = 0;
      if (!GetArcLabelPoint(made, k, &p, &seg, &angle, 0)) continue;
      SearchNearPointList(old, p, kSnapSegments | kSnapAllHits, tol, hits, 1, nullptr, nullptr, 0, 0, 0, 0, 0);
      if (hits.empty()) continue;
      // The last hit is the default, and the first selected old arc in the list overrides it. For
      // hits 5, 8, 3 the row comes from 8 if only 8 is selected, and from 3 if none is.
      int from = hits.back().ID;
      for (const _ITEMID& h : hits)
        if (old.TestArcFlags(h.ID, ELEM_SELECTED)) {
          from = h.ID;
          break;
        }
      made.GetDb(KIND_ARC)->CopyRecord(k, from, oldArcs);
      double a = 0, b = 0;
      if (GetArcAngle(&made, k, &a, 2) && GetArcAngle(&old, from, &b, 2)) {
        const double diff = std::fabs(a - b) * 180 / std::numbers::pi;
        // The angles are compared without wrapping, hence the upper bound: 350 and 10 degrees
        // differ by 340, really 20 apart, and the arc stays; 10 and 190 differ by 180 and it is
        // turned.
        if (diff >= 90 && diff <= 270) TurnArcRound(made, k);
      }
    }
  }
  // Here the search goes the other way, from the old arc's label point to a new arc within the
  // same tolerance.
  CarryUnions(old, made, KIND_ARC, [&](int member) {
    _FPOINT p;
    int seg = 0, arc = 0, index = 0;
    double angle = 0;
    if (!GetArcLabelPoint(old, member, &p, &seg, &angle, 0)) return 0;
    return SearchNearPoint(made, p, kSnapSegments, tol, &arc, &index, 0, nullptr, nullptr, 0, 0, 0, 0) ? arc : 0;
  });
  return true;
}

bool KvtSegNetwork::RebuildPols(HxProgress* pProgress, const std::u16string& base) {
  KvtLayer& old = *m_pSrcLayer;
  KvtLayer& made = *m_pLayer;
  Text(pProgress, base, u" 属性情報再構成(3/3)");
  _POLBUILDSTAT st{};
  // Built tolerantly and with dangling arcs kept.
  RebuildPolygons(made, 0, 1, 1, &st, pProgress);
  const int n = made.GetTableCount(KIND_POL);
  const RebuildPoll poll(pProgress, n, 0);
  // The polygon build used the same progress object, so the position starts again for this loop.
  if (pProgress) pProgress->SetPos(0);
  // The old polygons whose boxes hold the point are the only ones looked
  // at (a grid's cell would offer every polygon meeting the cell).
  LayerCoverAdapter oldAdapter(old);
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&oldAdapter, 0);
  // Polygon IDs start at 1, so the table needs more than count entries; all marks start at 0.
  std::vector<BYTE> marks(static_cast<size_t>(old.GetTableCount(KIND_POL)) + 256, 0);
  for (int m = 1; m <= n; ++m) {
    if (poll.Stop(m)) return false;
    if (!made.IsLive(KIND_POL, m, 0)) continue;
    _FPOINT p;
    if (!GetPolInnerPoint(made, m, p, 999, 0)) continue;
    const int o = cover.SearchPoint(p, &marks, 0);
    // No old polygon holds the point, so the area is new, for instance a former gap now ringed by
    // arcs. It is kept as a polygon but flagged as excluded.
    if (o <= 0)
      ChangeFlags(made, KIND_POL, m, 0, ELEM_EXCLUDED);
    else if (made.GetDb(KIND_POL))
      made.GetDb(KIND_POL)->CopyRecord(m, o, old.GetDb(KIND_POL));
  }
  LayerCoverAdapter madeAdapter(made);
  KvtLayerCoverQuad quad;
  quad.BuildPolygons(&madeAdapter, 0);
  CarryUnions(old, made, KIND_POL, [&](int member) {
    _FPOINT p;
    // When an old polygon was divided, the new part holding its inner point stands for it in the
    // union.
    return GetPolInnerPoint(old, member, p, 0, 0) ? quad.SearchPoint(p, 0) : 0;
  });
  return true;
}

bool KvtSegNetwork::RebuildPolsEx(HxProgress* pProgress) {
  KvtLayer& old = *m_pSrcLayer;
  KvtLayer& made = *m_pLayer;
  _POLBUILDSTAT st{};
  RebuildPolygons(made, 0, 1, 1, &st, pProgress);
  if (pProgress) pProgress->SetPos(0);
  const int n = made.GetTableCount(KIND_POL);
  const RebuildPoll poll(pProgress, n, 0);
  LayerCoverAdapter oldAdapter(old);
  KvtLayerCoverQuad quad;
  quad.BuildPolygons(&oldAdapter, 0);
  for (int j = 1; j <= n; ++j) {
    if (poll.Stop(j)) return false;
    if (!made.IsLive(KIND_POL, j, 0)) continue;
    _FPOINT p;
    if (!GetPolInnerPoint(made, j, p, 999, 0)) continue;
    const int o = quad.SearchPoint(p, 0);
    if (o > 0) {
      if (made.GetDb(KIND_POL)) made.GetDb(KIND_POL)->CopyRecord(j, o, old.GetDb(KIND_POL));
    } else if (made.GetPol(j)->PAR > 0) {
      // PAR 0 is the root, so a new polygon at the top level stays an ordinary one, unlike in
      // RebuildPols, where every polygon without an old counterpart is excluded.
      ChangeFlags(made, KIND_POL, j, 0, ELEM_EXCLUDED);
    }
  }
  return true;
}
