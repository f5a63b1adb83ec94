#include "layer/ops/Union.h"

#include <algorithm>
#include <map>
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
  for (int id = r.GetTableCount(KIND_ARC); id >= 1; --id) {
    const _ARC* a = r.GetArc(id);
    if (!a) continue;
    const bool right = a->RA > 0, left = a->LA > 0;
    if ((right && left && a->RA != a->LA) || (!right && !left)) LayerEditSteps::DeleteArc(r, id);
  }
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
  for (int pass = 0; pass < 10; ++pass) {
    std::map<int, int> mergedInto;
    auto follow = [&](int id) {
      for (auto it = mergedInto.find(id); it != mergedInto.end(); it = mergedInto.find(id)) id = it->second;
      return id;
    };
    LayerTopologySteps::UpdateArcSides(r, 0);
    int merges = 0;
    for (int id = r.GetTableCount(KIND_ARC); id >= 1; --id) {
      const _ARC* a = r.GetArc(id);
      if (!a) continue;
      if (a->RA > 0 && a->LA > 0) {
        const int d = follow(std::min(a->RA, a->LA)), e = follow(std::max(a->RA, a->LA));
        if (d == e || !LivePolygon(r, d) || !LivePolygon(r, e)) continue;
        if (MergeTwoPolygons(r, d, e, {}, nullptr)) {
          mergedInto[e] = d;
          ++merges;
        } else if (MergeTwoPolygons(r, e, d, {}, nullptr)) {
          mergedInto[d] = e;
          ++merges;
        }
      } else if (a->RA <= 0 && a->LA <= 0) {
        LayerEditSteps::DeleteArc(r, id);
      }
    }
    if (merges == 0) break;
  }
  JoinDegreeTwoNodes(r, 2, 1);
  LayerEditSteps::Pack(r);
  // Merged outlines may now enclose gaps that were their neighbours.
  LayerTopologySteps::RebuildPolNesting(r, 0, nullptr, progress);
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
