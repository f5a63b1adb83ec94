#include "layer/ops/Union.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Dissolve.h"
#include "layer/topology/SegNetwork.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

constexpr unsigned kUnionBuild = 0x40000001u;

bool LivePolygon(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id);
  return p && !(p->Flag & ELEM_EXCLUDED);
}

void DropBordersAndRebuild(KvtLayer& r, const KvtLayer& source, HxProgress* progress) {
  // The planarisation cut the source polygons' rings without keeping their
  // boundaries, so the rebuild may carry none: the faces then stand in.
  if (!r.AnyPolygon()) BuildPolygons(r, 0, 1, 1, nullptr, kUnionBuild, progress);
  LayerTopologySteps::UpdateArcSides(r, 0);
  std::vector<int> borders;
  for (int id = r.GetTableCount(KIND_ARC); id >= 1; --id) {
    const _ARC* a = r.GetArc(id);
    if (!a) continue;
    const bool right = a->RA > 0, left = a->LA > 0;
    if ((right && left && a->RA != a->LA) || (!right && !left)) borders.push_back(id);
  }
  LayerEditSteps::DeleteArcs(r, borders);
  JoinDegreeTwoNodes(r, 2, 1);
  LayerEditSteps::Pack(r);
  BuildPolygons(r, 0, 1, 1, nullptr, kUnionBuild, progress);
  KvtDb* to = r.GetDb(KIND_POL);
  KvtDb* from = source.GetDb(KIND_POL);
  for (int id = 1; id <= r.GetTableCount(KIND_POL); ++id) {
    const _POL* p = r.GetPol(id);
    if (!p || (p->Flag & ELEM_EXCLUDED) || !to || !from) continue;
    const int src = LayerTopologySteps::FindPolAtPoint(source, p->CP, 0, 0);
    to->CopyRecord(id, src > 0 ? src : 0, from);
  }
}

void MergeNeighbours(KvtLayer& r, const KvtLayer& source, HxProgress* progress) {
  BuildPolygons(r, 0, 1, 1, nullptr, kUnionBuild, progress);
  LayerCoverAdapter view(const_cast<KvtLayer&>(source));
  KvtLayerCoverQuad index;
  index.BuildPolygons(&view, 0);
  for (int id = 1; id <= r.GetTableCount(KIND_POL); ++id)
    if (_POL* p = r.GetPol(id); p && index.SearchPoint(p->CP, 0) < 1) p->Flag |= ELEM_EXCLUDED;
  // The faces that meet across an arc are merged all at once, not a pair
  // at a time (each pair merge walks the whole outline merged so far): the
  // live faces joined across arcs form groups, each named by its smallest
  // face, whose row the merged polygon keeps. The arcs inside a group and
  // those of no polygon go; the others carry their groups (0: a gap or
  // the outside) as their sides into one build of the merged polygons.
  LayerTopologySteps::UpdateArcSides(r, 0);
  const int pols = r.GetTableCount(KIND_POL);
  std::vector<int> group(static_cast<size_t>(pols) + 1);
  for (int i = 0; i <= pols; ++i) group[static_cast<size_t>(i)] = i;
  auto root = [&](int i) {
    while (group[static_cast<size_t>(i)] != i)
      i = group[static_cast<size_t>(i)] = group[static_cast<size_t>(group[static_cast<size_t>(i)])];
    return i;
  };
  auto live = [&](int id) { return id > 0 && id <= pols && LivePolygon(r, id); };
  for (int id = 1; id <= r.GetTableCount(KIND_ARC); ++id)
    if (const _ARC* a = r.GetArc(id); a && a->RA != a->LA && live(a->RA) && live(a->LA)) {
      const int d = root(a->RA), e = root(a->LA);
      if (d != e) group[static_cast<size_t>(std::max(d, e))] = std::min(d, e);
    }
  // The groups are read off first: an arc deleted takes the polygons it
  // bounds with it.
  const int arcs = r.GetTableCount(KIND_ARC);
  std::vector<int> rightGroup(static_cast<size_t>(arcs) + 1, 0), leftGroup = rightGroup;
  std::vector<uint8_t> doomed(static_cast<size_t>(arcs) + 1, 0);
  for (int id = 1; id <= arcs; ++id) {
    const _ARC* a = r.GetArc(id);
    if (!a) continue;
    const int right = live(a->RA) ? root(a->RA) : 0, left = live(a->LA) ? root(a->LA) : 0;
    rightGroup[static_cast<size_t>(id)] = right;
    leftGroup[static_cast<size_t>(id)] = left;
    doomed[static_cast<size_t>(id)] = (a->RA <= 0 && a->LA <= 0) || (a->RA != a->LA && right && right == left);
  }
  // The build walks the selected arcs only, as if the others were gone
  // already; they go after it, when no polygon lists them (a deleted arc
  // looks for the polygons it bounds among all of them).
  for (int id = 1; id <= arcs; ++id)
    if (_ARC* a = r.GetArc(id)) {
      if (doomed[static_cast<size_t>(id)]) {
        a->Flag &= ~ELEM_SELECTED;
        continue;
      }
      a->Flag |= ELEM_SELECTED;
      a->RA = rightGroup[static_cast<size_t>(id)];
      a->LA = leftGroup[static_cast<size_t>(id)];
    }
  // The sides just set name each new ring's source polygon (no refresh
  // from the old boundary lists), so a merged polygon takes its group's row.
  BuildPolygons(r, 16 | 1, 1, 1, nullptr, kUnionBuild, progress);
  std::vector<int> gone;
  for (int id = arcs; id >= 1; --id)
    if (doomed[static_cast<size_t>(id)])
      gone.push_back(id);
    else if (_ARC* a = r.GetArc(id))
      a->Flag &= ~ELEM_SELECTED;
  LayerEditSteps::DeleteArcs(r, gone);
  for (int id = 1; id <= r.GetTableCount(KIND_POL); ++id) {
    _POL* p = r.GetPol(id);
    if (!p || !p->PBA || p->nPBA < 1) continue;
    const int e = p->PBA[0], k = ArcNumber(e);
    if (k < 1 || static_cast<size_t>(k) >= rightGroup.size()) continue;
    if (!(e > 0 ? rightGroup : leftGroup)[static_cast<size_t>(k)]) p->Flag |= ELEM_EXCLUDED;
  }
  JoinDegreeTwoNodes(r, 2, 1);
  LayerEditSteps::Pack(r);
}

}  // namespace

KvtLayer* UnionLayerPolygons(const KvtLayer& layer, int options, HxProgress* progress) {
  if (auto valid = CopyWithInvalidPolygonsRepaired("UnionLayerPolygons", layer))
    return UnionLayerPolygons(*valid, options, progress);
  std::unique_ptr<KvtLayer> copy(const_cast<KvtLayer&>(layer).Dup(KvtLayer::kDupWhole));
  if (!copy) return nullptr;
  copy->SetPathName(u"");
  const std::u16string title = copy->GetTitle();
  copy->SetTitle(u"");
  AutoCross(copy.get(), 0, 0, nullptr, progress);
  copy->SetTitle(title);
  if (progress) progress->SetPos(0);
  const double tolerance = copy->IsDeg() ? 2.777777777777778e-06 : 0.1;
  std::unique_ptr<KvtLayer> r;
  {
    KvtSegNetwork net;
    net.SetDissolve(0);
    net.SetLayer(copy.get(), tolerance, 0);
    // A tenth of a millimetre on the sheet is a fixed length on the ground
    // (some 0.3 m at common scales) that would snap cadastral and building
    // vertices centimetres apart together: never more than the layer's own
    // epsilon, the length within which its points are one.
    // A layer without a sheet scale gives no length on the sheet: its
    // epsilon then, never the network's fallback of 1e-6 (a whole micro-part
    // of a degree layer).
    if (const double eps = copy->GetEpsilon(); eps > 0)
      net.SetTol(net.GetTol() > 0 ? std::min(net.GetTol(), eps) : eps);
    for (int id = 1; id <= copy->GetTableCount(KIND_ARC); ++id) net.AddArc(id);
    if (net.RebuildLayer(0x107, progress) < 0) return nullptr;
    (void)copy.release();  // the network deletes the bound copy
    r = net.TakeLayer();
  }
  if (!r) return nullptr;
  if (progress) progress->SetPos(0);
  if (options & 1) DropBordersAndRebuild(*r, layer, progress);
  else MergeNeighbours(*r, layer, progress);
  // A merged outline that meets itself at a vertex (a notch closed by a
  // neighbour along its mouth, touching the outline at a corner; two parts
  // meeting at a point) is one ring passing that vertex twice: it becomes
  // the polygons and holes either side of the point, as an OGC ring must.
  RepairMadePolygons(*r);
  ChangeAllFlags(*r, ELEM_SELECTED | ELEM_ERROR, 0);
  return r.release();
}
