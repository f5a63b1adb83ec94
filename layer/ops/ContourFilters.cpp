/*
 * Thins and reads layers of contour lines held as arcs between nodes. The removal passes walk a
 * table by ID, test the arc ends at the nodes as they stand after earlier deletions, and delete in
 * place, so the order of IDs can affect the outcome. They and the shifting of loop starts finish
 * through one shared step that joins arcs and packs the layer, so IDs a caller noted before should
 * not be relied on afterwards. Smoothing changes vertices in place, while extracting a level works
 * on a copy and leaves the given layer untouched.
 */
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/measure/Areas.h"
#include "layer/ops/ContourFilters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "geom/OrientedBox.h"
#include "geom/PolygonArea.h"
#include "layer/KvtLayer.h"
#include "layer/ops/Overlay.h"
#include "layer/topology/Rings.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Open is judged by the end nodes, not by coordinates; an arc that starts and ends at one node is
// a loop.
bool OpenLiveArc(const KvtLayer& layer, int id) {
  const _ARC* a = layer.GetArc(id);
  return a && a->N1 != a->N2;
}

// A missing node counts 0 ends, which FilterDanglingArcs treats as a free end.
int ArcEnds(const KvtLayer& layer, int node) {
  const _NODE* n = layer.GetNode(node);
  return n ? n->nA : 0;
}

// Packing waits until the pass is over because the loops address elements by ID. The count is
// handed through unchanged.
int FinishPass(KvtLayer& layer, int count) {
  JoinDegreeTwoNodes(layer, 2, 1);
  LayerEditSteps::Pack(layer);
  return count;
}

// A z of 12.5 at the second vertex gives the key 12500. An arc with fewer than two vertices gets
// 0, the same key as level 0.
int LevelKey(const _ARC& a) { return a.AP && a.nAP >= 2 ? HxRound(a.AP[1].z * 1000) : 0; }

}  // namespace

int FilterParallelArcs(KvtLayer& layer, double maximumLength) {
  int removed = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    if (!OpenLiveArc(layer, i)) continue;
    const _ARC* a = layer.GetArc(i);
    // Counts how often each open arc appears at the two end nodes. An arc seen twice touches both,
    // so it joins the same pair as arc i, which is itself in the tally.
    std::map<int, int> tally;
    for (int node : {a->N1, a->N2}) {
      const _NODE* n = layer.GetNode(node);
      for (int k = 0; n && k < n->nA; ++k)
        if (OpenLiveArc(layer, ArcNumber(n->A[k]))) ++tally[ArcNumber(n->A[k])];
    }
    std::vector<int> twins;
    for (auto [id, count] : tally)
      if (count == 2) twins.push_back(id);
    if (twins.size() < 2) continue;
    double shortest = 1e30;
    int pick = 0;
    // Walked from the highest ID with a strict comparison, so among arcs of equal length the
    // highest ID goes: of 3 and 7, equally long, 7 is deleted.
    for (auto it = twins.rbegin(); it != twins.rend(); ++it)
      if (const double len = GetArcPlaneLength(layer, *it); len < shortest) shortest = len, pick = *it;
    if (!pick || !(shortest < maximumLength)) continue;
    // The nodes are noted first because the arc's record cannot be relied on once it is deleted.
    const int n1 = layer.GetArc(pick)->N1, n2 = layer.GetArc(pick)->N2;
    LayerEditSteps::DeleteArc(layer, pick);
    for (int node : {n1, n2})
      if (ArcEnds(layer, node) == 2) LayerEditSteps::JoinArcs(layer, node, 2, 1, nullptr, nullptr);
    ++removed;
  }
  return FinishPass(layer, removed);
}

int FilterBridgeArcs(KvtLayer& layer, double maximumLength) {
  int removed = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    if (!OpenLiveArc(layer, i)) continue;
    const _ARC* a = layer.GetArc(i);
    // The ends are counted afresh for each arc. Once a bridge is removed from a node of three
    // ends, two remain, and the next arc there no longer qualifies.
    if (ArcEnds(layer, a->N1) >= 3 && ArcEnds(layer, a->N2) >= 3 && GetArcPlaneLength(layer, i) < maximumLength) {
      LayerEditSteps::DeleteArc(layer, i);
      ++removed;
    }
  }
  return FinishPass(layer, removed);
}

int FilterDanglingArcs(KvtLayer& layer, double maximumLength) {
  int removed = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = layer.GetArc(i);
    if (!a) continue;
    const bool loose = a->N1 == a->N2 || ArcEnds(layer, a->N1) <= 1 || ArcEnds(layer, a->N2) <= 1;
    if (loose && GetArcPlaneLength(layer, i) < maximumLength) {
      LayerEditSteps::DeleteArc(layer, i);
      ++removed;
    }
  }
  return FinishPass(layer, removed);
}

int FilterSmallLoops(KvtLayer& layer, double maximumArea) {
  int removed = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer.GetPol(i);
    HxArray<_FPOINT> pts;
    if (!p || !GetPolPoints(layer, i, pts, 0, 0)) continue;
    // The size of the loop, whichever way round it is stored.
    const double area = std::fabs(PolygonAreaArray(pts.GetData(), pts.GetSize()));
    if (!(area < maximumArea) || p->nPBA != 1 || !p->PBA) continue;
    const int arc = ArcNumber(p->PBA[0]);
    LayerEditSteps::DeleteArc(layer, arc);
    // Deleting the arc may already have taken the polygon along, so it is looked up again first.
    if (layer.GetPol(i)) LayerTopologySteps::DeletePol(layer, i);
    ++removed;
  }
  return FinishPass(layer, removed);
}

int ShiftLoopStarts(KvtLayer& layer) {
  int moved = 0;
  for (int node = 1; node <= layer.GetTableCount(KIND_NODE); ++node) {
    const _NODE* n = layer.GetNode(node);
    // A loop uses two ends of its node, so four means that at least two other ends meet it there.
    if (!n || n->nA < 4) continue;
    int loop = 0;
    for (int k = 0; k < n->nA && !loop; ++k) {
      const _ARC* a = layer.GetArc(ArcNumber(n->A[k]));
      if (a && a->N1 == a->N2) loop = ArcNumber(n->A[k]);
    }
    if (!loop) continue;
    HxArray<_FPOINT> ring;
    layer.AppendArcPoints(loop, ring);
    LayerEditSteps::DeleteArc(layer, loop);
    const int half = ring.GetSize() / 2;
    // The closing point is dropped and renewed at each step, so the ring stays closed: A B C D A
    // has five points, half is 2, and it becomes B C D A B, then C D A B C.
    for (int k = 0; k < half; ++k) {
      ring.RemoveAt(0);
      ring.Add(ring[0]);
    }
    if (LayerEditSteps::AddArcFromArray(layer, ring, 0)) ++moved;
  }
  LayerTopologySteps::BuildNodeHash(layer, 0, nullptr);
  return FinishPass(layer, moved);
}

int GetContourLevels(const KvtLayer& layer, std::vector<int>& levels) {
  std::set<int> keys;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = layer.GetArc(i)) keys.insert(LevelKey(*a));
  levels.insert(levels.end(), keys.begin(), keys.end());
  return static_cast<int>(levels.size());
}

KvtLayer* ExtractContourLevel(KvtLayer& layer, int key) {
  // The level's arcs are picked on a working copy: the layer only read keeps
  // its flags (its selection among them).
  std::unique_ptr<KvtLayer> work(Dup(layer, KvtLayer::kDupWhole | KvtLayer::kDupKeepTitle));
  if (!work) return nullptr;
  const double level = key / 1000.0;
  for (int i = 1; i <= work->GetTableCount(KIND_ARC); ++i) {
    _ARC* a = work->GetArc(i);
    if (!a) continue;
    a->Flag = 0;
    // The tolerance is wider than the 0.0005 that rounding to a key can shift a level, so an arc
    // with this key is not missed.
    if (a->AP && a->nAP >= 2 && std::fabs(a->AP[1].z - level) < 0.001) a->Flag = ELEM_SELECTED;
  }
  KvtLayer* out = Dup(*work, KvtLayer::kDupCompact);
  if (out) out->SetPathName(u"");
  return out;
}

int SmoothAllArcs(KvtLayer& layer, int halfWindow) {
  int smoothed = 0;
  std::vector<_FPOINT> out;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    _ARC* a = layer.GetArc(i);
    if (!a || a->Status != 1 || !a->AP || a->nAP <= 4) continue;
    const int n = a->nAP;
    const bool closed = a->AP[0].x == a->AP[n - 1].x && a->AP[0].y == a->AP[n - 1].y;
    if (closed) {
      // The ring is smoothed without its repeated last vertex, which is then set from the first so
      // that it closes exactly. A result of another length is refused, since vertices are
      // overwritten in place.
      if (SmoothPolyline(a->AP, n - 1, out, halfWindow, SMOOTH_CLOSED) <= 0 || static_cast<int>(out.size()) != n - 1)
        continue;
      for (int k = 0; k < n - 1; ++k) a->AP[k] = out[static_cast<size_t>(k)];
      a->AP[n - 1] = a->AP[0];
    } else {
      if (SmoothPolyline(a->AP, n, out, halfWindow, 0) <= 0 || static_cast<int>(out.size()) != n) continue;
      // The first and last vertices are left alone, so the arc still meets its end nodes.
      for (int k = 1; k < n - 1; ++k) a->AP[k] = out[static_cast<size_t>(k)];
    }
    ++smoothed;
  }
  return smoothed;
}
