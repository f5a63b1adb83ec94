/*
 * Cuts polygons along an area ring and gives the pieces inside as a new layer, by two routes. The
 * arc-node route overlays the whole layer with the area at once, then uses ELEM_SELECTED as its
 * working mark: a piece that finds its source polygon is marked, its arcs are marked from it, and
 * unmarked polygons and arcs go. The loop route cuts one polygon at a time in a scratch layer and
 * collects the pieces as separate rings. Both place a piece by a point inside it, so a piece
 * without such a point is dropped.
 */
#include "layer/io/LayerFiles.h"
#include "layer/ops/AreaCut.h"

#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "geom/PointInPolygon.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/UnionCarry.h"
#include "layer/topology/ArcCleanup.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Adds the first point again at the end unless IsSamePoint already finds the ends equal, so a
// closed triangle has 4 points; both cuts take fewer than 4 as no area.
HxArray<_FPOINT> ClosedArea(const KvtLayer& frame, const HxArray<_FPOINT>& area) {
  HxArray<_FPOINT> ring(area);
  if (ring.GetSize() > 0 && !frame.IsSamePoint(ring[0], ring[ring.GetSize() - 1])) ring.Add(ring[0]);
  return ring;
}

std::vector<_FPOINT> AsVector(const HxArray<_FPOINT>& a) {
  return std::vector<_FPOINT>(a.GetData(), a.GetData() + a.GetSize());
}

void SelectBoundaryArcs(KvtLayer& layer, int pol) {
  const _POL* p = layer.GetPol(pol);
  if (!p || !p->PBA) return;
  for (int k = 0; k < p->nPBA; ++k)
    if (_ARC* a = layer.GetArc(ArcNumber(p->PBA[k]))) a->Flag |= ELEM_SELECTED;
}

}  // namespace

KvtLayer* CutArcNodePolygonsByArea(KvtLayer& layer, const HxArray<_FPOINT>& area) {
  const HxArray<_FPOINT> ring = ClosedArea(layer, area);
  if (ring.GetSize() < 4) return nullptr;
  std::unique_ptr<KvtLayer> areaLayer(Dup(layer, KvtLayer::kDupEmpty));
  if (!areaLayer || !LayerEditSteps::AddArcFromArray(*areaLayer, ring, 0)) return nullptr;
  _POLBUILDSTAT st{};
  RebuildPolygons(*areaLayer, 0, 1, 1, &st, nullptr);
  // The overlay leaves its result in o, so it gets copies: layer stays readable as the source of
  // rows, and areaLayer stays whole for the inside test further down.
  std::unique_ptr<KvtLayer> o(Dup(layer, KvtLayer::kDupWhole)), a(Dup(*areaLayer, KvtLayer::kDupWhole));
  if (!o || !a) return nullptr;
  if (!OverlayPolygons(o.get(), 0, a.get(), 0, 1, 0, nullptr, nullptr)) return nullptr;
  a.reset();
  // Where the area runs along the layer's own arcs the overlay holds both:
  // one of each pair goes, and a ring that met no other arc (the outline of
  // an island as the area) no longer makes its piece twice.
  if (RemoveDuplicateArcs(*o, 0, 0, nullptr) > 0) {
    _POLBUILDSTAT again{};
    BuildPolygons(*o, 0, 1, 1, &again, 0x40000001u, nullptr);
  }
  // Both indexes number the polygons as they stand now, so they are built after the duplicate arcs
  // are gone and the polygons rebuilt.
  LayerCoverAdapter sourceView(layer), resultView(*o);
  KvtLayerCoverQuad sourceIndex, resultIndex;
  sourceIndex.BuildPolygons(&sourceView, 0);
  resultIndex.BuildPolygons(&resultView, 0);
  // A source label point with z above 0 is handed to the piece that holds it; other pieces of that
  // polygon keep the point they have.
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer.GetPol(i);
    if (!p || p->CP.z <= 0) continue;
    const int at = resultIndex.SearchPoint(p->CP, 0);
    if (_POL* q = at > 0 ? o->GetPol(at) : nullptr) q->CP = p->CP;
  }
  StashAllUnions(&layer);
  KvtDb* from = layer.GetDb(KIND_POL);
  KvtDb* to = o->GetDb(KIND_POL);
  std::vector<int> fieldMap;
  if (from && to) {
    CopyFieldDefs(*to, *from);
    to->BuildFieldMap(from, fieldMap);
  }
  // Every flag is cleared first, since from here on a selected polygon means a piece that lies in
  // the area and in a source polygon.
  ChangeAllFlags(*o, -1, 0);
  for (int i = 1; i <= o->GetTableCount(KIND_POL); ++i) {
    _FPOINT inner;
    if (!o->GetPol(i) || !GetPolInnerPoint(*o, i, inner, 0, 0)) continue;
    if (LayerTopologySteps::FindPolAtPoint(*areaLayer, inner, 0, 0) < 1) continue;
    const int src = sourceIndex.SearchPoint(inner, 0x8000);
    const _POL* sp = src > 0 ? layer.GetPol(src) : nullptr;
    if (!sp) continue;
    if (from && to) to->CopyRecordMapped(i, src, from, fieldMap);
    o->GetPol(i)->Flag = sp->Flag | ELEM_SELECTED;
  }
  RestoreAllUnions(o.get(), &layer);
  for (int i = 1; i <= o->GetTableCount(KIND_POL); ++i)
    if (o->TestPolygonFlags(i, ELEM_SELECTED)) SelectBoundaryArcs(*o, i);
  // Pieces outside the area or outside every polygon go with their arcs.
  for (int i = 1; i <= o->GetTableCount(KIND_POL); ++i)
    if (o->GetPol(i) && !o->TestPolygonFlags(i, ELEM_SELECTED)) LayerTopologySteps::DeletePol(*o, i);
  // After the toggle the selected arcs are those no kept piece uses. An arc between a kept piece
  // and a deleted one was selected through the kept one, so it is now unselected and survives.
  ToggleKindFlags(*o, KIND_ARC, ELEM_SELECTED);
  for (int i = 1; i <= o->GetTableCount(KIND_ARC); ++i) {
    _ARC* arc = o->GetArc(i);
    if (!arc || !(arc->Flag & ELEM_SELECTED)) continue;
    o->FreeMem(arc->AP);
    arc->AP = nullptr;
    arc->nAP = 0;
    arc->Status = 0;
  }
  CheckTopology(*o, -1, nullptr, nullptr);
  // A piece that lies in a hole of the layer took the hole's flags: it stays a hole.
  ChangeAllFlags(*o, ~static_cast<int>(ELEM_EXCLUDED), 0);
  return o.release();
}

KvtLayer* CutLoopPolygonsByArea(KvtLayer& layer, const HxArray<_FPOINT>& area) {
  const HxArray<_FPOINT> ring = ClosedArea(layer, area);
  const std::vector<_FPOINT> areaRing = AsVector(ring);
  std::unique_ptr<KvtLayer> r(Dup(layer, KvtLayer::kDupEmpty));
  std::unique_ptr<KvtLayer> w(Dup(layer, KvtLayer::kDupEmpty));
  if (!r || !w) return nullptr;
  KvtDb* from = layer.GetDb(KIND_POL);
  KvtDb* to = r->GetDb(KIND_POL);
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    HxArray<_FPOINT> pol;
    if (!layer.GetPol(i) || !GetPolPoints(layer, i, pol, 0, 0) || pol.GetSize() < 4 || ring.GetSize() < 4) continue;
    const std::vector<_FPOINT> polRing = AsVector(pol);
    w->FreeElements();
    LayerEditSteps::AddArcFromArray(*w, ring, 0);
    LayerEditSteps::AddArcFromArray(*w, pol, 0);
    AutoCross(w.get(), 0, 0, nullptr, nullptr);
    _POLBUILDSTAT st{};
    RebuildPolygons(*w, 0, 1, 1, &st, nullptr);
    for (int j = 1; j <= w->GetTableCount(KIND_POL); ++j) {
      _FPOINT inner;
      if (!w->GetPol(j) || !GetPolInnerPoint(*w, j, inner, 0, 0)) continue;
      // A polygon from 0 to 10 on x and an area from 5 to 15, equal in y, give three faces; only
      // the one from 5 to 10 lies in both rings.
      if (!PointInPolygon(inner, polRing) || !PointInPolygon(inner, areaRing)) continue;
      HxArray<_FPOINT> piece;
      if (!GetPolPoints(*w, j, piece, 0, 0) || piece.GetSize() < 4) continue;
      const int arc = LayerEditSteps::AddArcFromArray(*r, piece, 0);
      if (!arc) continue;
      const int id = LayerTopologySteps::AddPol(*r, &arc, 1, 0, 0);
      if (id > 0 && from && to) to->CopyRecord(id, i, from);
    }
  }
  _POLBUILDSTAT st{};
  LayerTopologySteps::BuildLoopPolygons(*r, 0, 0x2000, &st, nullptr);
  return r.release();
}
