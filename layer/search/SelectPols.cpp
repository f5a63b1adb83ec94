// KvtLayer: selections between polygons and their arcs, neighbours, crossing
// arcs, connected arcs and elements near each other.
#include <cstdlib>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/SelectNear.h"

namespace {

bool Carries(uint32_t flag, int mask) { return (flag & static_cast<uint32_t>(mask)) != 0; }

// The polygon across boundary reference `ref` of a polygon.
int AcrossOf(const _ARC& arc, int ref) { return ref > 0 ? arc.LA : arc.RA; }

}  // namespace

int KvtLayer::FlagPolArcs(int mask) {
  UpdateArcSides(1);
  int count = 0;
  const uint32_t bits = static_cast<uint32_t>(mask);
  for (int id = 1; id <= m_Pols.count; ++id) {
    const _POL* p = GetPol(id);
    if (!p || !Carries(p->Flag, mask) || (p->Flag & ELEM_EXCLUDED)) continue;
    for (int i = 0; i < p->nPBA && p->PBA; ++i)
      if (const int a = ArcNumber(p->PBA[i]); a >= 1 && a <= m_Arcs.count) m_Arcs.rec[a].Flag |= bits, ++count;
    for (int c = 0; c < p->nPCH && p->PCH; ++c) {
      const _POL* child = GetPol(p->PCH[c]);
      if (!child) continue;
      for (int i = 0; i < child->nPBA && child->PBA; ++i) {
        const int ref = child->PBA[i];
        _ARC* a = ArcNumber(ref) <= m_Arcs.count ? GetArc(ArcNumber(ref), 1) : nullptr;
        if (a && ArcNumber(ref) >= 1 && AcrossOf(*a, ref) == id) a->Flag |= bits, ++count;
      }
    }
  }
  return count;
}

int KvtLayer::FlagCrossingArcs(int mask, double extend) {
  HxArray<int> list;
  for (int id = 1; id <= m_Arcs.count; ++id) {
    const _ARC* a = GetArc(id);
    if (!a || !Carries(a->Flag, mask) || !a->AP) continue;
    const std::vector<_FPOINT> line(a->AP, a->AP + a->nAP);
    ArcsCrossingLine(*this, line.data(), static_cast<int>(line.size()), extend, 1, list);
  }
  for (int i = 0; i < list.GetSize(); ++i)
    if (_ARC* a = GetArc(list[i])) a->Flag |= static_cast<uint32_t>(mask);
  return list.GetSize();
}

int KvtLayer::SelectNeighbourPols(int, int keep, int byNode) {
  const int marks = byNode ? m_Nodes.count : m_Arcs.count;
  std::vector<uint8_t> mark(static_cast<size_t>(marks) + 1, 0);
  const auto inRange = [&](int id) { return id >= 1 && id <= marks; };
  for (int id = 1; id <= m_Pols.count; ++id) {
    const _POL* p = GetPol(id);
    if (!p || !(p->Flag & ELEM_SELECTED) || (p->Flag & ELEM_EXCLUDED)) continue;
    for (int i = 0; i < p->nPBA && p->PBA; ++i) {
      const int a = ArcNumber(p->PBA[i]);
      if (!byNode) {
        if (inRange(a)) mark[static_cast<size_t>(a)] = 1;
      } else if (const _ARC* arc = a <= m_Arcs.count ? GetArc(a, 1) : nullptr; arc && a >= 1) {
        for (int n : {arc->N1, arc->N2})
          if (inRange(n)) mark[static_cast<size_t>(n)] = 1;
      }
    }
  }
  int added = 0;
  for (int id = 1; id <= m_Pols.count; ++id) {
    _POL* p = GetPol(id);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    if (p->Flag & ELEM_SELECTED) {
      if (!keep) p->Flag &= ~static_cast<uint32_t>(ELEM_SELECTED);
      continue;
    }
    bool touches = false;
    for (int i = 0; i < p->nPBA && p->PBA && !touches; ++i) {
      const int a = ArcNumber(p->PBA[i]);
      if (!byNode) {
        touches = inRange(a) && mark[static_cast<size_t>(a)];
      } else if (const _ARC* arc = a <= m_Arcs.count ? GetArc(a, 1) : nullptr; arc && a >= 1) {
        touches = (inRange(arc->N1) && mark[static_cast<size_t>(arc->N1)]) ||
                  (inRange(arc->N2) && mark[static_cast<size_t>(arc->N2)]);
      }
    }
    if (touches) p->Flag |= ELEM_SELECTED, ++added;
  }
  return added;
}

int KvtLayer::SelectByRelationMore(int mask, int mode, const double* tolerance, int keep, int options) {
  HxArray<int> list;
  int result = 0, target = 0, listKeep = keep;
  const bool toDb = (options & 1) && (mask & 1);
  if (mode == 7) {
    target = KIND_PNT;
    listKeep = 0;
    for (int id = 1; id <= m_Pnts.count; ++id) {
      const _PNT* pnt = GetPnt(id);
      if (!pnt) continue;
      const _FPOINT at = pnt->GetP();
      int pol = 0;
      if (PolType != 0) {
        for (int i = 1; i <= m_Pols.count && !pol; ++i) {
          const _POL* p = GetPol(i);
          if (p && !(p->Flag & ELEM_EXCLUDED) && (!keep || Carries(p->Flag, mask)) && PolContainsPoint(at, i, 0))
            pol = i;
        }
        if (pol && !Carries(m_Pols.rec[pol].Flag, mask)) pol = 0;
      } else {
        pol = FindPolAtPoint(at, 0, 0);
        if (pol > 0 && !TestElementFlags(KIND_POL, pol, mask)) pol = 0;
      }
      if (pol > 0) list.Add(id), ++result;
    }
  } else if (mode == 13) {
    HxArray<int> arcs, pols;
    CollectByFlags(KIND_ARC, mask, arcs);
    result = FlagPolArcs(mask);
    result += SelectParentPols(mask, 1);
    SelectChildPols(mask, 1);
    CollectByFlags(KIND_POL, mask, pols);
    result += FlagPolsByArcs(mask, 1);
    SetFlagsByList(KIND_POL, mask, pols, 1);
    SetFlagsByList(KIND_ARC, mask, arcs, 0);
    if (toDb) SelectionToDb(KIND_POL);
    return result;
  } else if (mode == 14) {
    ClearNodeMarks();
    for (int id = 1; id <= m_Arcs.count; ++id) {
      const _ARC* a = GetArc(id);
      if (!a || !Carries(a->Flag, mask)) continue;
      const int n1 = a->N1, n2 = a->N2;  // the walk may touch this record
      result += MarkConnectedArcs(n1);
      result += MarkConnectedArcs(n2);
    }
    ClearNodeMarks();
    if (toDb) SelectionToDb(KIND_ARC);
    return result;
  } else if (mode == 15) {
    target = KIND_ARC;
    UpdateArcSides(0);
    for (int id = 1; id <= m_Pols.count; ++id) {
      const _POL* p = GetPol(id);
      if (!p || !Carries(p->Flag, mask) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int i = 0; i < p->nPBA && p->PBA; ++i) {
        const int a = ArcNumber(p->PBA[i]);
        const _ARC* arc = a >= 1 && a <= m_Arcs.count ? GetArc(a, 1) : nullptr;
        const _POL* across = arc ? GetPol(AcrossOf(*arc, p->PBA[i])) : nullptr;
        if (across && AcrossOf(*arc, p->PBA[i]) > 0 && !(across->Flag & ELEM_SELECTED)) continue;
        list.Add(a);
      }
      ++result;
    }
  } else if (mode == 16) {
    std::vector<uint8_t> mark(static_cast<size_t>(m_Pols.count) + 1, 0);
    for (int id = 1; id <= m_Pols.count; ++id) {
      const _POL* p = GetPol(id);
      if (!p || !(p->Flag & ELEM_SELECTED) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int c = 0; c < p->nPCH && p->PCH; ++c)
        if (p->PCH[c] >= 0 && p->PCH[c] <= m_Pols.count) mark[static_cast<size_t>(p->PCH[c])] = 1;
    }
    if (!keep) ChangeKindFlags(KIND_ARC, ELEM_SELECTED, 0);
    for (int id = 1; id <= m_Pols.count; ++id) {
      const _POL* p = GetPol(id);
      if (!p || !mark[static_cast<size_t>(id)]) continue;
      for (int i = 0; i < p->nPBA && p->PBA; ++i)
        if (_ARC* a = GetArc(ArcNumber(p->PBA[i]))) a->Flag |= ELEM_SELECTED, ++result;
    }
    if (toDb) SelectionToDb(KIND_ARC);
    return result;
  } else if (mode == 17 || mode == 18) {
    if (!tolerance) return 0;
    double dx = 0, dy = 0;
    MmToDegLength(*tolerance, &dx, &dy, nullptr);
    target = mode == 17 ? KIND_PNT : KIND_ARC;
    for (int id = 1; id <= m_Pnts.count; ++id) {
      const _PNT* pnt = GetPnt(id);
      if (!pnt || (mode == 18 && !Carries(pnt->Flag, mask))) continue;
      const int arc = SearchNearArcByDistance(*this, pnt->GetP(), dx, dy);
      if (!arc) continue;
      if (mode == 18) list.Add(arc), ++result;
      else if (Carries(m_Arcs.rec[arc].Flag, mask)) list.Add(id), ++result;
    }
  } else {
    return -1;
  }
  SetFlagsByList(target, mask, list, listKeep);
  if (toDb) SelectionToDb(target);
  return result;
}
