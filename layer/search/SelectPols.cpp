// Selections between polygons and their arcs, neighbours, crossing
// arcs, connected arcs and elements near each other.
#include "layer/flags/ElementFlags.h"
#include "layer/flags/FlagChanges.h"
#include "layer/search/ConnectedArcs.h"
#include "layer/search/SelectRelation.h"

#include <cstdlib>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/SelectNear.h"
#include "layer/search/SelectionTables.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

// One shared bit is enough: flag 4 passes a mask of 6, flag 1 does not. A mask of 0 matches
// nothing.
bool Carries(uint32_t flag, int mask) { return (flag & static_cast<uint32_t>(mask)) != 0; }

// The polygon across boundary reference `ref` of a polygon.
int AcrossOf(const _ARC& arc, int ref) { return ref > 0 ? arc.LA : arc.RA; }

}  // namespace

// The count goes up per boundary reference, not per arc, so an arc between two flagged polygons
// counts twice, and one flagged beforehand counts too.
int FlagPolArcs(KvtLayer& layer, int mask) {
  // AcrossOf below reads LA and RA, so this has to come before the loop.
  LayerTopologySteps::UpdateArcSides(layer, 1);
  int count = 0;
  const uint32_t bits = static_cast<uint32_t>(mask);
  FlagChanges arcs(layer, KIND_ARC);
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || !Carries(p->Flag, mask) || (p->Flag & ELEM_EXCLUDED)) continue;
    for (int i = 0; i < p->nPBA && p->PBA; ++i)
      if (const int a = ArcNumber(p->PBA[i]); a >= 1 && a <= layer.GetTableCount(KIND_ARC))
        arcs.Set(a, layer.GetArc(a, 1)->Flag | bits), ++count;
    // Of a child's boundary, only arcs with this polygon on their other side are flagged. For
    // parent 3 with children 7 and 8, the arc between 7 and 3 is taken, while the arc between 7
    // and 8 has 8 across it and is passed over.
    for (int c = 0; c < p->nPCH && p->PCH; ++c) {
      const _POL* child = layer.GetPol(p->PCH[c]);
      if (!child) continue;
      for (int i = 0; i < child->nPBA && child->PBA; ++i) {
        const int ref = child->PBA[i];
        _ARC* a = ArcNumber(ref) <= layer.GetTableCount(KIND_ARC) ? layer.GetArc(ArcNumber(ref), 1) : nullptr;
        if (a && ArcNumber(ref) >= 1 && AcrossOf(*a, ref) == id) arcs.Set(ArcNumber(ref), a->Flag | bits), ++count;
      }
    }
  }
  return count;
}

int FlagCrossingArcs(KvtLayer& layer, int mask, double extend) {
  HxArray<int> list;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !Carries(a->Flag, mask) || !a->AP) continue;
    const std::vector<_FPOINT> line(a->AP, a->AP + a->nAP);
    ArcsCrossingLine(layer, line.data(), static_cast<int>(line.size()), extend, 1, list);
  }
  // Flags change only after every crossing has been collected. Set inside the loop above, they
  // would turn a newly flagged arc with a higher ID into a source itself.
  FlagChanges arcs(layer, KIND_ARC);
  for (int i = 0; i < list.GetSize(); ++i)
    if (const _ARC* a = layer.GetArc(list[i])) arcs.Set(list[i], a->Flag | static_cast<uint32_t>(mask));
  return list.GetSize();
}

// Works in two passes: the first marks the arcs (or, with byNode, the end nodes) of the selected
// polygons, the second selects the unselected polygons that meet a mark. The unnamed mask is
// ignored; ELEM_SELECTED is what is read and written.
int SelectNeighbourPols(KvtLayer& layer, int, int keep, int byNode) {
  const int marks = byNode ? layer.GetTableCount(KIND_NODE) : layer.GetTableCount(KIND_ARC);
  // IDs start at 1 and index this directly, hence the extra slot.
  std::vector<uint8_t> mark(static_cast<size_t>(marks) + 1, 0);
  const auto inRange = [&](int id) { return id >= 1 && id <= marks; };
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || !(p->Flag & ELEM_SELECTED) || (p->Flag & ELEM_EXCLUDED)) continue;
    for (int i = 0; i < p->nPBA && p->PBA; ++i) {
      const int a = ArcNumber(p->PBA[i]);
      if (!byNode) {
        if (inRange(a)) mark[static_cast<size_t>(a)] = 1;
      } else if (const _ARC* arc = a <= layer.GetTableCount(KIND_ARC) ? layer.GetArc(a, 1) : nullptr; arc && a >= 1) {
        for (int n : {arc->N1, arc->N2})
          if (inRange(n)) mark[static_cast<size_t>(n)] = 1;
      }
    }
  }
  int added = 0;
  // Changes start only here, when the marks are complete. In one pass, a polygon just selected
  // would pass the selection on to its own neighbours.
  FlagChanges pols(layer, KIND_POL);
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* p = layer.GetPol(id);
    // Excluded polygons leave before the keep test, so one that is selected stays selected even
    // when keep is 0.
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    if (p->Flag & ELEM_SELECTED) {
      if (!keep) pols.Set(id, p->Flag & ~static_cast<uint32_t>(ELEM_SELECTED));
      continue;
    }
    bool touches = false;
    for (int i = 0; i < p->nPBA && p->PBA && !touches; ++i) {
      const int a = ArcNumber(p->PBA[i]);
      if (!byNode) {
        touches = inRange(a) && mark[static_cast<size_t>(a)];
      } else if (const _ARC* arc = a <= layer.GetTableCount(KIND_ARC) ? layer.GetArc(a, 1) : nullptr; arc && a >= 1) {
        touches = (inRange(arc->N1) && mark[static_cast<size_t>(arc->N1)]) ||
                  (inRange(arc->N2) && mark[static_cast<size_t>(arc->N2)]);
      }
    }
    if (touches) pols.Set(id, p->Flag | ELEM_SELECTED), ++added;
  }
  return added;
}

// Some modes fill the list and share the ending that writes the flags; the others write flags
// themselves and return early.
int SelectByRelationMore(KvtLayer& layer, int mask, int mode, const double* tolerance, int keep, int options) {
  HxArray<int> list;
  int result = 0, target = 0, listKeep = keep;
  const bool toDb = (options & 1) && (mask & 1);
  if (mode == kRelPolPoints) {
    target = KIND_PNT;
    // In this mode keep narrows the polygon search below instead of preserving the points' earlier
    // flags.
    listKeep = 0;
    for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id) {
      const _PNT* pnt = layer.GetPnt(id);
      if (!pnt) continue;
      const _FPOINT at = pnt->GetP();
      int pol = 0;
      // The scan stops at the first polygon holding the point. If unflagged polygon 3 and flagged
      // polygon 8 both hold it, keep makes the scan pass over 3 and the point is listed through 8;
      // without keep it stops at 3 and the point is dropped.
      if (layer.GetPolType() != 0) {
        for (int i = 1; i <= layer.GetTableCount(KIND_POL) && !pol; ++i) {
          const _POL* p = layer.GetPol(i);
          if (p && !(p->Flag & ELEM_EXCLUDED) && (!keep || Carries(p->Flag, mask)) && PolContainsPoint(layer, at, i, 0))
            pol = i;
        }
        if (pol && !Carries(layer.GetPol(pol, 1)->Flag, mask)) pol = 0;
      } else {
        // The tree search gives one polygon whatever its flags, so the mask is tested afterwards
        // and keep has no effect.
        pol = LayerTopologySteps::FindPolAtPoint(layer, at, 0, 0);
        if (pol > 0 && !layer.TestElementFlags(KIND_POL, pol, mask)) pol = 0;
      }
      if (pol > 0) list.Add(id), ++result;
    }
  } else if (mode == kRelPolFamily) {
    HxArray<int> arcs, pols;
    // Arc flags serve as scratch in this mode, so the arcs flagged at the start are noted for
    // putting back.
    CollectByFlags(layer, KIND_ARC, mask, arcs);
    // Runs before parents and children join, so that only the boundaries of the original polygons
    // lead on to neighbours.
    result = FlagPolArcs(layer, mask);
    result += SelectParentPols(layer, mask, 1);
    // The children are selected but not added to the result.
    SelectChildPols(layer, mask, 1);
    // Taken after parents and children are in and handed back below, so they stay flagged whatever
    // FlagPolsByArcs leaves.
    CollectByFlags(layer, KIND_POL, mask, pols);
    result += FlagPolsByArcs(layer, mask, 1);
    SetFlagsByList(layer, KIND_POL, mask, pols, 1);
    SetFlagsByList(layer, KIND_ARC, mask, arcs, 0);
    if (toDb) SelectionToDb(layer, KIND_POL);
    return result;
  } else if (mode == kRelConnectedArcs) {
    // Cleared once for all the walks, not between them, so they share one set of node marks. keep
    // is not read in this mode.
    ClearNodeMarks(layer);
    for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = layer.GetArc(id);
      if (!a || !Carries(a->Flag, mask)) continue;
      const int n1 = a->N1, n2 = a->N2;  // the walk may touch this record
      result += MarkConnectedArcs(layer, n1);
      result += MarkConnectedArcs(layer, n2);
    }
    ClearNodeMarks(layer);
    if (toDb) SelectionToDb(layer, KIND_ARC);
    return result;
  } else if (mode == kRelOuterPolArcs) {
    target = KIND_ARC;
    LayerTopologySteps::UpdateArcSides(layer, 0);
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
      const _POL* p = layer.GetPol(id);
      if (!p || !Carries(p->Flag, mask) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int i = 0; i < p->nPBA && p->PBA; ++i) {
        const int a = ArcNumber(p->PBA[i]);
        const _ARC* arc = a >= 1 && a <= layer.GetTableCount(KIND_ARC) ? layer.GetArc(a, 1) : nullptr;
        const _POL* across = arc ? layer.GetPol(AcrossOf(*arc, p->PBA[i])) : nullptr;
        if (across && AcrossOf(*arc, p->PBA[i]) > 0 && !(across->Flag & ELEM_SELECTED)) continue;
        list.Add(a);
      }
      // Counts polygons, not the arcs listed.
      ++result;
    }
  } else if (mode == kRelChildPolArcs) {
    // Marking the children first means each is handled once, in ID order. Parents are found by
    // ELEM_SELECTED, not by the mask.
    std::vector<uint8_t> mark(static_cast<size_t>(layer.GetTableCount(KIND_POL)) + 1, 0);
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
      const _POL* p = layer.GetPol(id);
      if (!p || !(p->Flag & ELEM_SELECTED) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int c = 0; c < p->nPCH && p->PCH; ++c)
        if (p->PCH[c] >= 0 && p->PCH[c] <= layer.GetTableCount(KIND_POL)) mark[static_cast<size_t>(p->PCH[c])] = 1;
    }
    // Must precede the marking, which it would otherwise wipe out.
    if (!keep) ChangeKindFlags(layer, KIND_ARC, ELEM_SELECTED, 0);
    {
      // The block ends the life of this object before SelectionToDb reads the flags.
      FlagChanges arcs(layer, KIND_ARC);
      for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
        const _POL* p = layer.GetPol(id);
        if (!p || !mark[static_cast<size_t>(id)]) continue;
        for (int i = 0; i < p->nPBA && p->PBA; ++i)
          if (const _ARC* a = layer.GetArc(ArcNumber(p->PBA[i])))
            arcs.Set(ArcNumber(p->PBA[i]), a->Flag | ELEM_SELECTED), ++result;
      }
    }
    if (toDb) SelectionToDb(layer, KIND_ARC);
    return result;
  } else if (mode == kRelPointsNearArcs || mode == kRelArcsNearPoints) {
    // Leaves before any flag is changed, even when keep is 0.
    if (!tolerance) return 0;
    double dx = 0, dy = 0;
    layer.MmToDegLength(*tolerance, &dx, &dy, nullptr);
    target = mode == kRelPointsNearArcs ? KIND_PNT : KIND_ARC;
    // Both modes walk the points and look only at the nearest arc. With unflagged arc 4 nearer
    // than flagged arc 9, kRelPointsNearArcs leaves the point out, although 9 may be within the
    // tolerance too.
    for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id) {
      const _PNT* pnt = layer.GetPnt(id);
      if (!pnt || (mode == kRelArcsNearPoints && !Carries(pnt->Flag, mask))) continue;
      const int arc = SearchNearArcByDistance(layer, pnt->GetP(), dx, dy);
      if (!arc) continue;
      if (mode == kRelArcsNearPoints) list.Add(arc), ++result;
      else if (Carries(layer.GetArc(arc, 1)->Flag, mask)) list.Add(id), ++result;
    }
  } else {
    // An unknown mode changes nothing.
    return -1;
  }
  // Written after the searches, which therefore saw the flags as they were on entry. The table
  // comes last because it is filled from these flags.
  SetFlagsByList(layer, target, mask, list, listKeep);
  if (toDb) SelectionToDb(layer, target);
  return result;
}
