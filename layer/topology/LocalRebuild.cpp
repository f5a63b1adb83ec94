// Local polygon rebuild.
#include "layer/flags/ElementFlags.h"
#include "layer/measure/Areas.h"
#include "layer/topology/LocalRebuild.h"

#include <algorithm>
#include <map>
#include <set>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/topology/FaceWalk.h"
#include "layer/topology/NetworkQueries.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Rebuilds polygons locally on top of the steps that add and delete them. UpdatePolygons picks the
// arcs to work on and hands them to RebuildPolygonsAroundArcs, which removes the polygons near
// them, builds new ones and gives those their attribute rows. Where PolType is 0 the building is
// done by BuildPolygonsFromArcSet, which walks face rings; other layers get loop polygons. Arc
// sides are refreshed before the work, since the row choice reads them, and again once polygons
// were made.
const _ARC* LiveArc(const KvtLayer& layer, int id) {
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return nullptr;
  const _ARC* a = layer.GetArc(id);
  return a && a->Status == 1 ? a : nullptr;
}

const _POL* LivePol(const KvtLayer& layer, int id) {
  if (id < 1 || id > layer.GetTableCount(KIND_POL)) return nullptr;
  const _POL* p = layer.GetPol(id);
  return p && p->Status == 1 ? p : nullptr;
}

// Whether a polygon holds together: live arcs walking node to node, a live parent.
bool IsSound(const KvtLayer& layer, const _POL& p) {
  if (!p.PBA || p.nPBA < 1) return false;
  int first = 0, last = 0;
  for (int i = 0; i < p.nPBA; ++i) {
    const _ARC* a = LiveArc(layer, ArcNumber(p.PBA[i]));
    if (!a) return false;
    // A negative reference walks the arc from N2 to N1. With arcs 3 and 5 both running from node 1
    // to node 2, the ring 3, -5 goes from 1 to 2 and back to 1, so each start equals the last end
    // and the ring closes.
    const int from = p.PBA[i] > 0 ? a->N1 : a->N2;
    const int to = p.PBA[i] > 0 ? a->N2 : a->N1;
    if (i == 0)
      first = from;
    else if (from != last)
      return false;
    last = to;
  }
  if (last != first) return false;
  // A PAR of 0 or less means no parent, which is accepted.
  return p.PAR <= 0 || LivePol(layer, p.PAR) != nullptr;
}

void AddBoundaryArcs(const KvtLayer& layer, const _POL& p, std::set<int>& out) {
  for (int i = 0; i < p.nPBA && p.PBA; ++i)
    if (LiveArc(layer, ArcNumber(p.PBA[i]))) out.insert(ArcNumber(p.PBA[i]));
}

}  // namespace

int UpdatePolygons(KvtLayer& layer, int bSelected) {
  LayerTopologySteps::UpdateArcSides(layer, 1);
  std::vector<int> work;
  if (!bSelected) {
    const int arcs = layer.GetTableCount(KIND_ARC);
    std::vector<char> used(static_cast<size_t>(arcs) + 1, 0);
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
      const _POL* p = LivePol(layer, id);
      if (!p) continue;
      const bool sound = IsSound(layer, *p);
      // The arcs have to be gathered before DeletePol below, which takes the record they are read
      // from.
      for (int i = 0; i < p->nPBA && p->PBA; ++i) {
        const int a = ArcNumber(p->PBA[i]);
        if (!LiveArc(layer, a)) continue;
        if (sound)
          used[static_cast<size_t>(a)] = 1;
        else
          work.push_back(a);
      }
      if (!sound) LayerTopologySteps::DeletePol(layer, id);
    }
    for (int a = 1; a <= arcs; ++a)
      if (LiveArc(layer, a) && !used[static_cast<size_t>(a)]) work.push_back(a);
    std::set<int> connected;
    for (int a : work)
      if (LiveArc(layer, a)) CollectConnectedArcs(layer, a, connected);
    work.assign(connected.begin(), connected.end());
  } else {
    HxArray<int> selected;
    CollectByFlags(layer, KIND_ARC, ELEM_SELECTED, selected);
    // Selected arcs are used as they are, without the widening to connected arcs done above.
    work.assign(selected.GetData(), selected.GetData() + selected.GetSize());
  }
  if (work.empty()) return 0;
  return RebuildPolygonsAroundArcs(layer, work);
}

int RebuildPolygonsAroundArcs(KvtLayer& layer, const std::vector<int>& arcs) {
  if (arcs.empty()) return 0;
  LayerTopologySteps::UpdateArcSides(layer, 1);
  const int m = layer.GetTableCount(KIND_POL);
  std::vector<int> list;
  if (layer.GetPolType() == 0) {
    const std::set<int> s(arcs.begin(), arcs.end());
    std::set<int> q;
    for (int a : s)
      if (const _ARC* r = LiveArc(layer, a)) q.insert({r->N1, r->N2});
    std::set<int> p = s;
    for (int id = 1; id <= m; ++id) {
      const _POL* pol = LivePol(layer, id);
      if (!pol) continue;
      bool affected = false;
      for (int i = 0; i < pol->nPBA && pol->PBA && !affected; ++i) {
        const int a = ArcNumber(pol->PBA[i]);
        const _ARC* r = LiveArc(layer, a);
        affected = s.count(a) || (r && (q.count(r->N1) || q.count(r->N2)));
      }
      if (!affected) continue;
      AddBoundaryArcs(layer, *pol, p);
      // The child list is copied first because it belongs to the record being deleted; a null PCH
      // gives an empty copy.
      const std::vector<int> children(pol->PCH, pol->PCH + (pol->PCH ? pol->nPCH : 0));
      LayerTopologySteps::DeletePol(layer, id);
      // Children the deletion could not hand to the parent go with it.
      for (int c : children) {
        const _POL* child = LivePol(layer, c);
        if (!child || child->PAR != id) continue;
        AddBoundaryArcs(layer, *child, p);
        LayerTopologySteps::DeletePol(layer, c);
      }
    }
    list.assign(p.begin(), p.end());
  } else {
    // AddLoopPolygons deletes an arc's old one-arc polygon itself, so nothing is removed here.
    list = arcs;
  }
  const int made = layer.GetPolType() ? LayerTopologySteps::AddLoopPolygons(layer, list, 0)
                                      : BuildPolygonsFromArcSet(layer, list, 0, 0, 0);
  if (layer.GetPolType() == 0) {
    KvtDb* db = layer.GetDb(KIND_POL);
    for (int id = m + 1; id <= layer.GetTableCount(KIND_POL) && db; ++id) {
      const _POL* pol = LivePol(layer, id);
      if (!pol) continue;
      std::map<int, int> counts;
      for (int i = 0; i < pol->nPBA && pol->PBA; ++i) {
        const _ARC* r = LiveArc(layer, ArcNumber(pol->PBA[i]));
        if (!r) continue;
        // Each ring arc votes for the polygon recorded on one side of it, RA when walked forwards
        // and LA when walked backwards. This has to precede the closing UpdateArcSides, which
        // renews those values.
        const int side = pol->PBA[i] > 0 ? r->RA : r->LA;
        if (side > 0) ++counts[side];
      }
      int best = 0, bestCount = 0;
      // Arcs are counted, not their lengths: sides 4, 4 and 7 give row 4. The map runs in
      // ascending order and the test is strict, so a tie goes to the lowest ID; with no votes best
      // stays 0.
      for (const auto& [side, n] : counts)
        if (n > bestCount) best = side, bestCount = n;
      db->InitRecord(id, best, 0);
    }
  }
  if (made > 0) LayerTopologySteps::UpdateArcSides(layer, 0);
  return made;
}

int BuildPolygonsFromArcSet(KvtLayer& layer, const std::vector<int>& arcs, int srcRow, int nestArg, unsigned mode) {
  const int arcCount = layer.GetTableCount(KIND_ARC);
  const std::set<int> set(arcs.begin(), arcs.end());
  // The walked sides: bit 0 forwards, bit 1 backwards.
  std::vector<BYTE> walked(static_cast<size_t>(arcCount) + 1, 0);
  int count = 0;
  std::vector<int> ring;
  for (int node = 1; node <= layer.GetTableCount(KIND_NODE); ++node) {
    const _NODE* n = layer.GetNode(node);
    if (!n || n->Status != 1 || !n->A) continue;
    for (int i = 0; i < n->nA; ++i) {
      // Fetched again on each pass, so that no node pointer is kept across AddPolFromRing.
      n = layer.GetNode(node);
      if (!n->A || i >= n->nA) break;
      const int e = n->A[i];
      const int a = ArcNumber(e);
      if (a < 1 || a > arcCount || !set.count(a) || !LiveArc(layer, a)) continue;
      const BYTE side = e > 0 ? 1 : 2;
      if (walked[static_cast<size_t>(a)] & side) continue;
      ring.clear();
      if (TraceFaceRingInSet(layer, e, node, set, ring, mode) != 1) continue;
      // Marked before the area test, so a ring that is then rejected is not walked again from its
      // other arcs. Ring 3, -5 sets bit 0 for arc 3 and bit 1 for arc 5, leaving their other sides
      // free for neighbouring rings.
      for (int r : ring) {
        const int k = ArcNumber(r);
        if (k >= 1 && k <= arcCount) walked[static_cast<size_t>(k)] |= r > 0 ? 1 : 2;
      }
      double area = 0;
      if (!GetRingArea(layer, ring.data(), static_cast<int>(ring.size()), &area, 0) || area < 0) continue;
      const int before = layer.GetTableCount(KIND_POL);
      const int id = LayerTopologySteps::AddPolFromRing(layer, ring, srcRow, nestArg);
      if (id > before) ++count;
    }
  }
  return count;
}
