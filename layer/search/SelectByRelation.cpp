// Selections derived from another element kind of the same layer:
// end nodes of arcs, arcs at nodes, boundary arcs of polygons, polygons by
// their arcs or points, children and parents (the other modes are in
// SelectPols.cpp). Flags are working state: no
// modified mark and no notice.
#include "layer/flags/ElementFlags.h"
#include "layer/flags/FlagChanges.h"
#include "layer/search/SelectRelation.h"

#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/SelectionTables.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

// One shared bit is enough: a flag of 2 passes a mask of 3.
bool Carries(uint32_t flag, int mask) { return (flag & static_cast<uint32_t>(mask)) != 0; }

// Marks the children (or the parent) of every selected polygon, then selects the marked ones.
int SelectRelatedPols(KvtLayer& layer, int keep, bool children) {
  const int count = layer.GetTableCount(KIND_POL);
  // The marks are collected before any flag changes. Selecting during the scan would let a newly
  // selected child pass the selection on to its own children. The extra entry lets ids index the
  // array directly.
  std::vector<uint8_t> mark(static_cast<size_t>(count) + 1, 0);
  // Counts the links followed, not the polygons selected: two selected siblings add 2 for their
  // one parent.
  int marked = 0;
  for (int id = 1; id <= count; ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || !(p->Flag & ELEM_SELECTED) || (p->Flag & ELEM_EXCLUDED)) continue;
    if (children) {
      for (int i = 0; i < p->nPCH && p->PCH; ++i)
        if (p->PCH[i] >= 0 && p->PCH[i] <= count) mark[static_cast<size_t>(p->PCH[i])] = 1, ++marked;
    } else if (p->PAR >= 0 && p->PAR <= count) {
      mark[static_cast<size_t>(p->PAR)] = 1;
      ++marked;
    }
  }
  // This must stay after the marking loop, which reads the very bit cleared here.
  if (!keep) ChangeKindFlags(layer, KIND_POL, ELEM_SELECTED, 0);
  FlagChanges pols(layer, KIND_POL);
  for (int id = 1; id <= count; ++id) {
    const _POL* p = layer.GetPol(id);
    // The other flag bits are carried over, and excluded polygons stay unselected even when
    // marked.
    if (p && mark[static_cast<size_t>(id)] && !(p->Flag & ELEM_EXCLUDED)) pols.Set(id, p->Flag | ELEM_SELECTED);
  }
  return marked;
}

}  // namespace

// Returns 0 when no polygon holds the point. With PolType 0 the topology search decides; otherwise
// the polygons are tried in id order and the lowest matching id wins.
int FindHoldingPol(const KvtLayer& layer, const _FPOINT& p) {
  if (layer.GetPolType() == 0) {
    const int found = LayerTopologySteps::FindPolAtPoint(layer, p, 0, 0);
    return found > 0 ? found : 0;
  }
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* pol = layer.GetPol(id);
    if (pol && !(pol->Flag & ELEM_EXCLUDED) && PolContainsPoint(layer, p, id, 0)) return id;
  }
  return 0;
}

// Only adds bits, so a caller wanting a fresh selection clears them first. Take a polygon with
// arcs 4 and 7, of which only 4 carries the mask: with any it is flagged at arc 4, without it arc
// 7 rules it out.
int FlagPolsByArcs(KvtLayer& layer, int mask, int any) {
  int flagged = 0;
  const int pols = layer.GetTableCount(KIND_POL);
  FlagChanges changes(layer, KIND_POL);
  for (int id = 1; id <= pols; ++id) {
    const _POL* live = layer.GetPol(id);
    if (!live) continue;
    const _POL& p = *live;
    bool stopped = false;
    for (int i = 0; i < p.nPBA && p.PBA && !stopped; ++i) {
      const int a = ArcNumber(p.PBA[i]);
      // References outside the arc table are ignored and count neither for nor against the
      // polygon.
      if (a < 1 || a > layer.GetTableCount(KIND_ARC)) continue;
      const bool has = Carries(layer.GetArc(a, 1)->Flag, mask);
      // The loop stops at the first arc that settles the answer: a flagged one for any, an
      // unflagged one for all.
      stopped = any ? has : !has;
    }
    // In the all case, a polygon without a usable arc is flagged too, because nothing stopped the
    // loop.
    if (any ? stopped : !stopped) {
      changes.Set(id, p.Flag | static_cast<uint32_t>(mask));
      ++flagged;
    }
  }
  return flagged;
}

// The mask is ignored here; the selected bit is both read and set.
int SelectChildPols(KvtLayer& layer, int, int keep) { return SelectRelatedPols(layer, keep, true); }
int SelectParentPols(KvtLayer& layer, int, int keep) { return SelectRelatedPols(layer, keep, false); }

// The list modes collect ids, set target and share the flag update at the end. The arc-to-polygon
// and child or parent modes set flags themselves and leave target at 0. The result can count an
// element twice, such as a node shared by two flagged arcs.
int SelectByRelation(KvtLayer& layer, int mask, int mode, const double* tolerance, int keep, int options) {
  HxArray<int> list;
  int result = 0, target = 0;
  // The range tests rely on the order of the mode constants, so a new one placed between them
  // would land in this branch.
  if (mode >= kRelArcStartNodes && mode <= kRelArcNodes) {
    target = KIND_NODE;
    for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = layer.GetArc(id);
      if (!a || !Carries(a->Flag, mask)) continue;
      // For kRelArcNodes both conditions hold, so one arc adds 2 to the result.
      if (mode != kRelArcEndNodes) list.Add(a->N1), ++result;
      if (mode != kRelArcStartNodes) list.Add(a->N2), ++result;
    }
  } else if (mode >= kRelNodeOutArcs && mode <= kRelNodeArcs) {
    target = KIND_ARC;
    for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
      const _NODE* n = layer.GetNode(id);
      if (!n || !Carries(n->Flag, mask)) continue;
      for (int i = 0; i < n->nA && n->A; ++i) {
        // The sign of an entry tells the direction: negative entries are skipped for outgoing
        // arcs, positive ones for incoming arcs.
        if ((mode == kRelNodeOutArcs && n->A[i] < 0) || (mode == kRelNodeInArcs && n->A[i] > 0)) continue;
        list.Add(ArcNumber(n->A[i]));
        ++result;
      }
    }
  } else if (mode == kRelPolArcs) {
    target = KIND_ARC;
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
      const _POL* p = layer.GetPol(id);
      if (!p || !Carries(p->Flag, mask) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int i = 0; i < p->nPBA && p->PBA; ++i) list.Add(ArcNumber(p->PBA[i]));
      // Unlike the node modes, this counts flagged polygons, not the arcs listed.
      ++result;
    }
  } else if (mode == kRelPointPols) {
    target = KIND_POL;
    for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id) {
      const _PNT* p = layer.GetPnt(id);
      if (!p || !Carries(p->Flag, mask)) continue;
      if (const int pol = FindHoldingPol(layer, p->GetP())) list.Add(pol), ++result;
    }
  } else if (mode == kRelPolsByAnyArc || mode == kRelPolsByAllArcs) {
    // The clearing has to happen here because this mode bypasses SetFlagsByList, which handles
    // keep for the list modes.
    if (!keep) ChangeKindFlags(layer, KIND_POL, mask, 0);
    result = FlagPolsByArcs(layer, mask, mode == kRelPolsByAnyArc);
  } else if (mode == kRelChildPols || mode == kRelParentPols) {
    result = mode == kRelChildPols ? SelectChildPols(layer, mask, keep) : SelectParentPols(layer, mask, keep);
  } else {
    // These modes return directly, without the shared flag update and table write below. A
    // negative result is reported as 0.
    const int more = SelectByRelationMore(layer, mask, mode, tolerance, keep, options);
    return more < 0 ? 0 : more;
  }
  if (target) SetFlagsByList(layer, target, mask, list, keep);
  if ((options & 1) && (mask & 1)) SelectionToDb(layer, target ? target : KIND_POL);
  return result;
}
