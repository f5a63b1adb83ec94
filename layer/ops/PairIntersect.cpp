#include "layer/io/LayerFiles.h"
#include "layer/ops/PairIntersect.h"

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "geom/PointInPolygon.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Generalize.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"

namespace {

using PairRing = std::vector<_FPOINT>;

// A vertex of `b` inside or on `a`, or an edge of `b` meeting `a`.
bool RingTouchesRing(const PairRing& a, const PairRing& b) {
  for (size_t k = 0; k < b.size(); ++k) {
    if (PointInPolygon(b[k], a)) return true;
    if (std::any_of(a.begin(), a.end(), [&](const _FPOINT& v) { return v.x == b[k].x && v.y == b[k].y; }))
      return true;
    if (k + 1 < b.size() && SegmentCrossesRing(b[k], b[k + 1], a) != 0) return true;
  }
  return false;
}

bool OuterRing(const KvtLayer& layer, int id, PairRing& ring) {
  HxArray<_FPOINT> pts;
  if (!GetPolPoints(layer, id, pts, 0, 0) || pts.GetSize() < 4) return false;
  ring.assign(pts.GetData(), pts.GetData() + pts.GetSize());
  return true;
}

void AddThinnedRing(KvtLayer& scratch, const PairRing& ring, double thin) {
  const int arc = LayerEditSteps::AddArc(scratch, ring.data(), static_cast<int>(ring.size()), 0);
  if (arc && thin > 0) GeneralizeArc(scratch, arc, 4, thin);
}

bool UsablePolygon(const KvtLayer& layer, int id, int selectedOnly) {
  const _POL* p = layer.GetPol(id);
  return p && !(p->Flag & ELEM_EXCLUDED) && (!selectedOnly || (p->Flag & ELEM_SELECTED));
}

}  // namespace

KvtLayer* IntersectPolygons(KvtLayer* a, int aSelected, KvtLayer* b, int bSelected, int /*ignored*/,
                            HxProgress* progress) {
  if (!a || !b || !a->AnyPolygon() || !b->AnyPolygon() || a->GetType() != b->GetType()) return nullptr;
  std::unique_ptr<KvtLayer> va = CopyWithInvalidPolygonsRepaired("IntersectPolygons", *a, aSelected),
                            vb = CopyWithInvalidPolygonsRepaired("IntersectPolygons", *b, bSelected);
  if (va || vb) return IntersectPolygons(va ? va.get() : a, aSelected, vb ? vb.get() : b, bSelected, 0, progress);
  LayerCoverAdapter av(*a), bv(*b);
  KvtLayerCoverQuad aIndex, bIndex;
  aIndex.BuildPolygons(&av, aSelected ? 1 : 0);
  bIndex.BuildPolygons(&bv, bSelected ? 1 : 0);
  std::unique_ptr<KvtLayer> sa(Dup(*a, KvtLayer::kDupEmpty)), sb(Dup(*b, KvtLayer::kDupEmpty));
  std::unique_ptr<KvtLayer> r(Dup(*a, KvtLayer::kDupEmpty));
  if (!sa || !sb || !r) return nullptr;
  KvtDb* ra = a->GetDb(KIND_POL);
  KvtDb* rb = b->GetDb(KIND_POL);
  KvtDb* rr = r->GetDb(KIND_POL);
  const int aFields = ra ? ra->GetFieldCount() : 0;
  if (rb && rr)
    for (int f = 0; f < rb->GetFieldCount(); ++f) rr->AddFieldCopy(rb->GetField(f));
  double thin = 0;
  a->MmToWorldLength(0.001, 1, thin);
  const int count = a->GetTableCount(KIND_POL);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  std::vector<int> candidates;
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    if (!UsablePolygon(*a, i, aSelected)) continue;
    PairRing ri;
    if (!OuterRing(*a, i, ri)) continue;
    std::list<std::vector<_FPOINT>> holesI;
    GetHoleRingList(*a, i, holesI, 0);
    candidates.clear();
    bIndex.SearchRect(a->GetPol(i)->Box, candidates);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int j : candidates) {
      if (!UsablePolygon(*b, j, bSelected)) continue;
      PairRing rj;
      if (!OuterRing(*b, j, rj) || !(RingTouchesRing(ri, rj) || RingTouchesRing(rj, ri))) continue;
      std::list<std::vector<_FPOINT>> holesJ;
      GetHoleRingList(*b, j, holesJ, 0);
      AddThinnedRing(*sa, ri, thin);
      for (const auto& h : holesI) AddThinnedRing(*sa, h, thin);
      AddThinnedRing(*sb, rj, thin);
      for (const auto& h : holesJ) AddThinnedRing(*sb, h, thin);
      if (KvtLayer* crossed = CrossAndBuildPolygons(*sa, *sb)) {
        for (int m = 1; m <= crossed->GetTableCount(KIND_POL); ++m) {
          const _POL* pm = crossed->GetPol(m);
          if (!pm || (pm->Flag & ELEM_EXCLUDED)) continue;
          if (aIndex.SearchPoint(pm->CP, 0) != i || bIndex.SearchPoint(pm->CP, 0) != j) continue;
          PairRing outer;
          if (!OuterRing(*crossed, m, outer)) continue;
          const int arc = LayerEditSteps::AddArc(*r, outer.data(), static_cast<int>(outer.size()), 0);
          const int piece = arc ? r->AddPol(&arc, 1, 0, 0) : 0;
          if (!piece) continue;
          std::list<std::vector<_FPOINT>> holes;
          GetHoleRingList(*crossed, m, holes, 1);
          for (const auto& h : holes) {
            const int harc = LayerEditSteps::AddArc(*r, h.data(), static_cast<int>(h.size()), 0);
            const int hole = harc ? r->AddPol(&harc, 1, 0, piece) : 0;
            if (_POL* hp = hole ? r->GetPol(hole) : nullptr) hp->Flag |= ELEM_EXCLUDED;
          }
          if (ra && rr)
            for (int f = 0; f < aFields; ++f) rr->SetRawValue(f, piece, ra->GetRawValue(f, i, 0));
          if (rb && rr)
            for (int f = 0; f < rb->GetFieldCount(); ++f) rr->SetRawValue(aFields + f, piece, rb->GetRawValue(f, j, 0));
        }
      }
      sa->FreeElements();
      sb->FreeElements();
    }
  }
  if (!r->AnyPolygon()) return nullptr;
  if (progress) progress->SetPos(0);
  r->SetPolType(1);
  UpdatePolNesting(*r, progress);
  r->SetPolType((a->GetPolType() || b->GetPolType()) ? 1 : 0);
  r->SetTitle(a->GetTitle() + u"_" + b->GetTitle());
  return r.release();
}
