// SelectByLayerRelation: a selection on this layer derived from the
// flagged elements of another layer (taken in this layer's frame).
#include "layer/flags/ElementFlags.h"
#include "layer/search/SelectRelation.h"

#include <memory>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/SelectNear.h"
#include "layer/search/SelectionTables.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

bool Carries(uint32_t flag, int mask) { return (flag & static_cast<uint32_t>(mask)) != 0; }

// The source polygon holding p when it is flagged: selected (bit 0) in ID
// order when PolType is set, else down the tree and tested against the mask.
bool FlaggedPolHolds(const KvtLayer& s, const _FPOINT& p, int mask) {
  // With PolType 0 only the one polygon found is judged, and if it is not flagged the answer is
  // false. The scan further down instead passes over unselected polygons and goes on to later ones
  // that hold the point.
  if (s.GetPolType() == 0) {
    const int id = LayerTopologySteps::FindPolAtPoint(s, p, 0, 0);
    return id > 0 && s.TestElementFlags(KIND_POL, id, mask);
  }
  for (int id = 1; id <= s.GetTableCount(KIND_POL); ++id) {
    const _POL* pol = s.GetPol(id);
    if (pol && !(pol->Flag & ELEM_EXCLUDED) && (pol->Flag & ELEM_SELECTED) && PolContainsPoint(s, p, id, 0))
      return true;
  }
  return false;
}

// Polls the progress object at the first element and then every mask + 1.
class ScanPoll {
public:
  ScanPoll(HxProgress* progress, int count)
      : m_p(progress), m_count(count), m_mask(progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0) {}
  // With a mask of 7, Step is called for elements 1, 9, 17 and so on. The null test comes first,
  // so a scan without a progress object never stops early.
  bool Stop(int i) {
    return m_p && (static_cast<unsigned>(i) & m_mask) == 1u && m_p->Step(i, m_count) != 0;
  }

private:
  HxProgress* m_p;
  int m_count;
  unsigned m_mask;
};

}  // namespace

// The mask is tested on source elements and then applied to elements of this layer. A missing
// source, a mode out of range or a near mode without a tolerance gives 0 and changes no flags.
int SelectByLayerRelation(KvtLayer& layer, int mask, int mode, const double* tolerance, int keep, KvtLayer* source,
                                    int options, HxProgress* progress) {
  if (!source) return 0;
  // These comparisons depend on the order of the mode constants: the near modes form one run that
  // ends the whole range.
  if ((mode >= kPairPointsNearArcs && mode <= kPairNodesNearArcs && !tolerance) || mode < kPairPolsHoldingNodes ||
      mode > kPairNodesNearArcs)
    return 0;
  // When there is no converted copy, the source is read directly. The pointer owns the copy and
  // frees it on each return path, so S must not be kept beyond this call.
  std::unique_ptr<KvtLayer> converted(KvtLayer::DupInFrameOf(source, &layer, 0, progress));
  if (converted && progress) progress->SetPos(0);  // the scan starts the bar again
  const KvtLayer& S = converted ? *converted : *source;
  HxArray<int> list;
  int target = 0;
  // These stay 0 without a tolerance; the modes that use them were refused above in that case.
  double dx = 0, dy = 0;
  if (tolerance) layer.MmToDegLength(*tolerance, &dx, &dy, nullptr);
  // One scan over the table of `kind` in `layer`; `visit` adds to the list.
  const auto scan = [&](const KvtLayer& layer, int kind, auto visit) {
    // The parameter hides the outer layer, so the count belongs to whichever layer was passed in.
    // A return inside visit skips one element only, while a stop ends the scan and keeps the list
    // so far.
    const int count = layer.GetTableCount(kind);
    ScanPoll poll(progress, count);
    for (int id = 1; id <= count; ++id) {
      if (poll.Stop(id)) break;
      visit(id);
    }
  };
  switch (mode) {
    case kPairPolsHoldingNodes:
    case kPairPolsHoldingPoints:
      target = KIND_POL;
      // The source elements drive this scan, so a polygon holding two flagged points is added
      // twice.
      scan(S, mode == kPairPolsHoldingNodes ? KIND_NODE : KIND_PNT, [&](int id) {
        _FPOINT p;
        if (mode == kPairPolsHoldingNodes) {
          const _NODE* n = S.GetNode(id);
          if (!n || !Carries(n->Flag, mask)) return;
          p = n->P;
        } else {
          const _PNT* pt = S.GetPnt(id);
          if (!pt || !Carries(pt->Flag, mask)) return;
          p = pt->GetP();
        }
        if (const int pol = FindHoldingPol(layer, p)) list.Add(pol);
      });
      break;
    case kPairNodesInPols:
    case kPairPointsInPols:
    case kPairNodesNearArcs:
      target = mode == kPairPointsInPols ? KIND_PNT : KIND_NODE;
      // Here the elements of this layer drive the scan, so each is added at most once.
      scan(layer, target, [&](int id) {
        _FPOINT p;
        if (target == KIND_NODE) {
          const _NODE* n = layer.GetNode(id);
          if (!n) return;
          p = n->P;
        } else {
          const _PNT* pt = layer.GetPnt(id);
          if (!pt) return;
          p = pt->GetP();
        }
        if (mode == kPairNodesNearArcs) {
          // Only the nearest arc is judged. If it is not flagged, a flagged arc slightly farther
          // away but still within the tolerance does not count.
          const int arc = SearchNearArcByDistance(S, p, dx, dy);
          if (arc && Carries(S.GetArc(arc, 1)->Flag, mask)) list.Add(id);
        } else if (FlaggedPolHolds(S, p, mask)) {
          list.Add(id);
        }
      });
      break;
    case kPairArcsCrossingArcs: {
      target = KIND_ARC;
      // Option bit 1 lengthens segments by the layer's epsilon, so lines that stop just short of
      // each other still cross.
      const double extend = (options & 2) ? layer.GetEpsilon() : 0.0;
      scan(S, KIND_ARC, [&](int id) {
        const _ARC* a = S.GetArc(id);
        if (a && Carries(a->Flag, mask) && a->AP) ArcsCrossingLine(layer, a->AP, a->nAP, extend, 0, list);
      });
      // Several source arcs can cross the same arc, so duplicates are removed and the result
      // counts distinct arcs.
      list.Sort();
      list.Unique();
      // Leaves the current selection as it is, even without keep; the other modes pass an empty
      // list on to SetFlagsByList.
      if (list.GetSize() == 0) return 0;
      break;
    }
    case kPairPolsInPols:
      target = KIND_POL;
      scan(layer, KIND_POL, [&](int id) {
        const _POL* p = layer.GetPol(id);
        if (!p || (p->Flag & ELEM_EXCLUDED)) return;
        _FPOINT at = p->CP;
        // The stored point is used only when its z is above 0; otherwise an inner point is
        // computed, and the polygon is skipped if none is found.
        if (!(p->CP.z > 0) && !GetPolInnerPoint(layer, id, at, 0, 0)) return;
        if (FlaggedPolHolds(S, at, mask)) list.Add(id);
      });
      break;
    case kPairArcsInPols:
      target = KIND_ARC;
      scan(layer, KIND_ARC, [&](int id) {
        _FPOINT at;
        // One label point stands for the whole arc, so an arc that partly leaves the polygon can
        // still be listed.
        if (GetArcLabelPoint(layer, id, &at, nullptr, nullptr, 0) && FlaggedPolHolds(S, at, mask)) list.Add(id);
      });
      break;
    case kPairPolsHoldingArcs:
      target = KIND_POL;
      scan(S, KIND_ARC, [&](int id) {
        const _ARC* a = S.GetArc(id);
        _FPOINT at;
        if (!a || !(a->Flag & ELEM_SELECTED) || !GetArcLabelPoint(S, id, &at, nullptr, nullptr, 0)) return;
        if (S.GetPolType() == 0) {
          if (const int pol = LayerTopologySteps::FindPolAtPoint(layer, at, 0, 0); pol > 0) list.Add(pol);
          return;
        }
        // Unlike FindHoldingPol, this does not stop at the first match: where polygons overlap,
        // each one holding the point is listed.
        for (int pid = 1; pid <= layer.GetTableCount(KIND_POL); ++pid) {
          const _POL* p = layer.GetPol(pid);
          if (p && !(p->Flag & ELEM_EXCLUDED) && PolContainsPoint(layer, at, pid, 0)) list.Add(pid);
        }
      });
      break;
    case kPairPointsNearArcs:
      target = KIND_PNT;
      scan(layer, KIND_PNT, [&](int id) {
        const _PNT* pt = layer.GetPnt(id);
        const int arc = pt ? SearchNearArcByDistance(S, pt->GetP(), dx, dy) : 0;
        if (arc && Carries(S.GetArc(arc, 1)->Flag, mask)) list.Add(id);
      });
      break;
    case kPairArcsNearPoints:
      target = KIND_ARC;
      scan(S, KIND_PNT, [&](int id) {
        const _PNT* pt = S.GetPnt(id);
        if (!pt || !Carries(pt->Flag, mask)) return;
        // A flagged point contributes at most one arc, the nearest within the tolerance, and
        // several points may add the same arc.
        if (const int arc = SearchNearArcByDistance(layer, pt->GetP(), dx, dy)) list.Add(arc);
      });
      break;
    default:
      // The area modes set their own flags and write the table themselves, so nothing below may
      // run for them.
      return SelectByAreaRelation(layer, mask, mode, keep, S, options, progress);
  }
  SetFlagsByList(layer, target, mask, list, keep);
  if ((options & 1) && (mask & 1)) SelectionToDb(layer, target);
  return list.GetSize();
}
