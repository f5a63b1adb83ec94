// KvtLayer: selections derived from another element kind of the same layer:
// end nodes of arcs, arcs at nodes, boundary arcs of polygons, polygons by
// their arcs or points, children and parents (the other modes are in
// SelectPols.cpp). Flags are working state: no
// modified mark and no notice.
#include <vector>

#include "layer/KvtLayer.h"

namespace {

bool Carries(uint32_t flag, int mask) { return (flag & static_cast<uint32_t>(mask)) != 0; }

// Marks the children (or the parent) of every selected polygon, then selects the marked ones.
int SelectRelatedPols(KvtLayer& layer, int keep, bool children) {
  const int count = layer.GetTableCount(KIND_POL);
  std::vector<uint8_t> mark(static_cast<size_t>(count) + 1, 0);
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
  if (!keep) layer.ChangeKindFlags(KIND_POL, ELEM_SELECTED, 0);
  for (int id = 1; id <= count; ++id) {
    _POL* p = layer.GetPol(id);
    if (p && mark[static_cast<size_t>(id)] && !(p->Flag & ELEM_EXCLUDED)) p->Flag |= ELEM_SELECTED;
  }
  return marked;
}

}  // namespace

int KvtLayer::FindHoldingPol(const _FPOINT& p) const {
  if (PolType == 0) {
    const int found = FindPolAtPoint(p, 0, 0);
    return found > 0 ? found : 0;
  }
  for (int id = 1; id <= m_Pols.count; ++id) {
    const _POL* pol = GetPol(id);
    if (pol && !(pol->Flag & ELEM_EXCLUDED) && PolContainsPoint(p, id, 0)) return id;
  }
  return 0;
}

int KvtLayer::FlagPolsByArcs(int mask, int any) {
  int flagged = 0;
  for (int id = 1; id <= m_Pols.count && m_Pols.rec; ++id) {
    _POL& p = m_Pols.rec[id];
    if (p.Status != 1) continue;
    bool stopped = false;
    for (int i = 0; i < p.nPBA && p.PBA && !stopped; ++i) {
      const int a = ArcNumber(p.PBA[i]);
      if (a < 1 || a > m_Arcs.count) continue;
      const bool has = Carries(m_Arcs.rec[a].Flag, mask);
      stopped = any ? has : !has;
    }
    if (any ? stopped : !stopped) {
      p.Flag |= static_cast<uint32_t>(mask);
      ++flagged;
    }
  }
  return flagged;
}

int KvtLayer::SelectChildPols(int, int keep) { return SelectRelatedPols(*this, keep, true); }
int KvtLayer::SelectParentPols(int, int keep) { return SelectRelatedPols(*this, keep, false); }

int KvtLayer::SelectByRelation(int mask, int mode, const double* tolerance, int keep, int options) {
  HxArray<int> list;
  int result = 0, target = 0;
  if (mode >= 0 && mode <= 2) {
    target = KIND_NODE;
    for (int id = 1; id <= m_Arcs.count; ++id) {
      const _ARC* a = GetArc(id);
      if (!a || !Carries(a->Flag, mask)) continue;
      if (mode != 1) list.Add(a->N1), ++result;
      if (mode != 0) list.Add(a->N2), ++result;
    }
  } else if (mode >= 3 && mode <= 5) {
    target = KIND_ARC;
    for (int id = 1; id <= m_Nodes.count; ++id) {
      const _NODE* n = GetNode(id);
      if (!n || !Carries(n->Flag, mask)) continue;
      for (int i = 0; i < n->nA && n->A; ++i) {
        if ((mode == 3 && n->A[i] < 0) || (mode == 4 && n->A[i] > 0)) continue;
        list.Add(ArcNumber(n->A[i]));
        ++result;
      }
    }
  } else if (mode == 6) {
    target = KIND_ARC;
    for (int id = 1; id <= m_Pols.count; ++id) {
      const _POL* p = GetPol(id);
      if (!p || !Carries(p->Flag, mask) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int i = 0; i < p->nPBA && p->PBA; ++i) list.Add(ArcNumber(p->PBA[i]));
      ++result;
    }
  } else if (mode == 8) {
    target = KIND_POL;
    for (int id = 1; id <= m_Pnts.count; ++id) {
      const _PNT* p = GetPnt(id);
      if (!p || !Carries(p->Flag, mask)) continue;
      if (const int pol = FindHoldingPol(p->GetP())) list.Add(pol), ++result;
    }
  } else if (mode == 9 || mode == 10) {
    if (!keep) ChangeKindFlags(KIND_POL, mask, 0);
    result = FlagPolsByArcs(mask, mode == 9);
  } else if (mode == 11 || mode == 12) {
    result = mode == 11 ? SelectChildPols(mask, keep) : SelectParentPols(mask, keep);
  } else {
    const int more = SelectByRelationMore(mask, mode, tolerance, keep, options);
    return more < 0 ? 0 : more;
  }
  if (target) SetFlagsByList(target, mask, list, keep);
  if ((options & 1) && (mask & 1)) SelectionToDb(target ? target : KIND_POL);
  return result;
}
