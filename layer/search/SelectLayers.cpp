// KvtLayer::SelectByLayerRelation: a selection on this layer derived from the
// flagged elements of another layer (taken in this layer's frame).
#include <memory>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/SelectNear.h"
#include "util/HxProgress.h"

namespace {

bool Carries(uint32_t flag, int mask) { return (flag & static_cast<uint32_t>(mask)) != 0; }

// The source polygon holding p when it is flagged: selected (bit 0) in ID
// order when PolType is set, else down the tree and tested against the mask.
bool FlaggedPolHolds(const KvtLayer& s, const _FPOINT& p, int mask) {
  if (s.GetPolType() == 0) {
    const int id = s.FindPolAtPoint(p, 0, 0);
    return id > 0 && s.TestElementFlags(KIND_POL, id, mask);
  }
  for (int id = 1; id <= s.GetTableCount(KIND_POL); ++id) {
    const _POL* pol = s.GetPol(id);
    if (pol && !(pol->Flag & ELEM_EXCLUDED) && (pol->Flag & ELEM_SELECTED) && s.PolContainsPoint(p, id, 0)) return true;
  }
  return false;
}

// Polls the progress object at the first element and then every mask + 1.
class ScanPoll {
public:
  ScanPoll(HxProgress* progress, int count)
      : m_p(progress), m_count(count), m_mask(progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0) {}
  bool Stop(int i) {
    return m_p && (static_cast<unsigned>(i) & m_mask) == 1u && m_p->Step(i, m_count) != 0;
  }

private:
  HxProgress* m_p;
  int m_count;
  unsigned m_mask;
};

}  // namespace

int KvtLayer::SelectByLayerRelation(int mask, int mode, const double* tolerance, int keep, KvtLayer* source,
                                    int options, HxProgress* progress) {
  if (!source) return 0;
  if ((mode >= 14 && mode <= 16 && !tolerance) || mode < 0 || mode > 16) return 0;
  std::unique_ptr<KvtLayer> converted(DupInFrameOf(source, this, 0, progress));
  if (converted && progress) progress->SetValue(0);
  const KvtLayer& S = converted ? *converted : *source;
  HxArray<int> list;
  int target = 0;
  double dx = 0, dy = 0;
  if (tolerance) MmToDegLength(*tolerance, &dx, &dy, nullptr);
  // One scan over the table of `kind` in `layer`; `visit` adds to the list.
  const auto scan = [&](const KvtLayer& layer, int kind, auto visit) {
    const int count = layer.GetTableCount(kind);
    ScanPoll poll(progress, count);
    for (int id = 1; id <= count; ++id) {
      if (poll.Stop(id)) break;
      visit(id);
    }
  };
  switch (mode) {
    case 0:
    case 2:
      target = KIND_POL;
      scan(S, mode == 0 ? KIND_NODE : KIND_PNT, [&](int id) {
        _FPOINT p;
        if (mode == 0) {
          const _NODE* n = S.GetNode(id);
          if (!n || !Carries(n->Flag, mask)) return;
          p = n->P;
        } else {
          const _PNT* pt = S.GetPnt(id);
          if (!pt || !Carries(pt->Flag, mask)) return;
          p = pt->GetP();
        }
        if (const int pol = FindHoldingPol(p)) list.Add(pol);
      });
      break;
    case 1:
    case 3:
    case 16:
      target = mode == 3 ? KIND_PNT : KIND_NODE;
      scan(*this, target, [&](int id) {
        _FPOINT p;
        if (target == KIND_NODE) {
          const _NODE* n = GetNode(id);
          if (!n) return;
          p = n->P;
        } else {
          const _PNT* pt = GetPnt(id);
          if (!pt) return;
          p = pt->GetP();
        }
        if (mode == 16) {
          const int arc = SearchNearArcByDistance(S, p, dx, dy);
          if (arc && Carries(S.GetArc(arc, 1)->Flag, mask)) list.Add(id);
        } else if (FlaggedPolHolds(S, p, mask)) {
          list.Add(id);
        }
      });
      break;
    case 4: {
      target = KIND_ARC;
      const double extend = (options & 2) ? GetEpsilon() : 0.0;
      scan(S, KIND_ARC, [&](int id) {
        const _ARC* a = S.GetArc(id);
        if (a && Carries(a->Flag, mask) && a->AP) ArcsCrossingLine(*this, a->AP, a->nAP, extend, 0, list);
      });
      list.Sort();
      list.Unique();
      if (list.GetSize() == 0) return 0;
      break;
    }
    case 5:
      target = KIND_POL;
      scan(*this, KIND_POL, [&](int id) {
        const _POL* p = GetPol(id);
        if (!p || (p->Flag & ELEM_EXCLUDED)) return;
        _FPOINT at = p->CP;
        if (!(p->CP.z > 0) && !GetPolInnerPoint(id, at, 0, 0)) return;
        if (FlaggedPolHolds(S, at, mask)) list.Add(id);
      });
      break;
    case 6:
      target = KIND_ARC;
      scan(*this, KIND_ARC, [&](int id) {
        _FPOINT at;
        if (GetArcLabelPoint(id, &at, nullptr, nullptr, 0) && FlaggedPolHolds(S, at, mask)) list.Add(id);
      });
      break;
    case 9:
      target = KIND_POL;
      scan(S, KIND_ARC, [&](int id) {
        const _ARC* a = S.GetArc(id);
        _FPOINT at;
        if (!a || !(a->Flag & ELEM_SELECTED) || !S.GetArcLabelPoint(id, &at, nullptr, nullptr, 0)) return;
        if (S.GetPolType() == 0) {
          if (const int pol = FindPolAtPoint(at, 0, 0); pol > 0) list.Add(pol);
          return;
        }
        for (int pid = 1; pid <= m_Pols.count; ++pid) {
          const _POL* p = GetPol(pid);
          if (p && !(p->Flag & ELEM_EXCLUDED) && PolContainsPoint(at, pid, 0)) list.Add(pid);
        }
      });
      break;
    case 14:
      target = KIND_PNT;
      scan(*this, KIND_PNT, [&](int id) {
        const _PNT* pt = GetPnt(id);
        const int arc = pt ? SearchNearArcByDistance(S, pt->GetP(), dx, dy) : 0;
        if (arc && Carries(S.GetArc(arc, 1)->Flag, mask)) list.Add(id);
      });
      break;
    case 15:
      target = KIND_ARC;
      scan(S, KIND_PNT, [&](int id) {
        const _PNT* pt = S.GetPnt(id);
        if (!pt || !Carries(pt->Flag, mask)) return;
        if (const int arc = SearchNearArcByDistance(*this, pt->GetP(), dx, dy)) list.Add(arc);
      });
      break;
    default:
      return SelectByAreaRelation(mask, mode, keep, S, options, progress);
  }
  SetFlagsByList(target, mask, list, keep);
  if ((options & 1) && (mask & 1)) SelectionToDb(target);
  return list.GetSize();
}
