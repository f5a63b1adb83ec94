// Extraction of a layer by an area ring: by the rectangle of its first and
// third points, or as the compact copy of the elements the area selects
// (or does not select), fitted to the area's box, or polygon-exactly: the
// polygons cut at the area's border keeping their rows.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/PointInPolygon.h"
#include "geom/QuadTreeShapes.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/AreaCut.h"
#include "layer/ops/UnionCarry.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/ArcLabelPoints.h"

namespace {

bool AnyUnions(const KvtLayer& layer) {
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT})
    if (layer.AnyUnion(kind)) return true;
  return false;
}

// The boundary arcs of the picked polygons join the pick.
void TakeBoundaryArcs(const KvtLayer& layer, LayerEditSteps::CompactPick& pick) {
  for (size_t i = 1; i < pick.pols.size(); ++i) {
    const _POL* p = pick.pols[i] ? layer.GetPol(static_cast<int>(i), 0) : nullptr;
    for (int k = 0; p && k < p->nPBA && p->PBA; ++k)
      if (const int a = ArcNumber(p->PBA[k]); layer.GetArc(a) && static_cast<size_t>(a) < pick.arcs.size())
        pick.arcs[static_cast<size_t>(a)] = 1;
  }
}

HxArray<_FPOINT> AsArray(const std::vector<_FPOINT>& v) {
  HxArray<_FPOINT> a;
  for (const _FPOINT& p : v) a.Add(p);
  return a;
}

// The layer cut by the ring whole (arcs cut, polygons closed along it), its unions carried.
std::unique_ptr<KvtLayer> ClipWhole(KvtLayer& layer, const std::vector<_FPOINT>& ring, int selectedOnly,
                                    int addFrame) {
  StashAllUnions(&layer);
  std::unique_ptr<KvtLayer> out = CutByPolygon(layer, ring, selectedOnly, addFrame);
  RestoreAllUnions(out.get(), &layer);
  return out;
}

// The arcs that bound no polygon (nor a nested one) and the points, as a
// compact copy clipped by the area with its unions; null when there are none.
std::unique_ptr<KvtLayer> LooseElementsInArea(KvtLayer& sel, const std::vector<_FPOINT>& area) {
  ChangeAllFlags(sel, ~static_cast<int>(ELEM_EXCLUDED), 0);
  std::vector<uint8_t> bounding(static_cast<size_t>(sel.GetTableCount(KIND_ARC)) + 1, 0);
  for (int i = 1; i <= sel.GetTableCount(KIND_POL); ++i)
    if (sel.GetPol(i, 0)) MarkPolygonArcs(sel, i, bounding);
  int any = 0;
  for (int i = 1; i <= sel.GetTableCount(KIND_ARC); ++i)
    if (sel.GetArc(i, 0) && !bounding[static_cast<size_t>(i)])
      any += ChangeFlags(sel, KIND_ARC, i, 0, ELEM_SELECTED) >= 0;
  for (int i = 1; i <= sel.GetTableCount(KIND_PNT); ++i)
    if (sel.GetPnt(i, 0)) any += ChangeFlags(sel, KIND_PNT, i, 0, ELEM_SELECTED) >= 0;
  if (!any) return nullptr;
  StashAllUnions(&sel);
  std::unique_ptr<KvtLayer> loose(LayerEditSteps::CopyCompact(sel));
  std::unique_ptr<KvtLayer> clipped = loose ? CutByPolygon(*loose, area, 0, 0) : nullptr;
  RestoreAllUnions(clipped.get(), &sel);
  ChangeAllFlags(sel, ~static_cast<int>(ELEM_EXCLUDED), 0);
  return clipped;
}

// Loop-polygon layers: the clipped loose arcs and points join the cut polygons.
void AddLooseElementsOfLoopLayer(KvtLayer& sel, KvtLayer& result, const std::vector<_FPOINT>& area) {
  std::unique_ptr<KvtLayer> loose = LooseElementsInArea(sel, area);
  if (!loose) return;
  StashAllUnions(loose.get());
  for (int i = 1; i <= loose->GetTableCount(KIND_ARC); ++i)
    if (loose->GetArc(i, 0)) LayerEditSteps::CopyArcFrom(result, loose.get(), i);
  for (int i = 1; i <= loose->GetTableCount(KIND_PNT); ++i)
    if (loose->GetPnt(i, 0)) LayerEditSteps::CopyPntFrom(result, loose.get(), i);
  RestoreAllUnions(&result, loose.get());
}

// Arc-node layers: the clipped loose arcs and points that lie in a polygon
// of the selection join the cut polygons.
void AddLooseElementsOfArcNodeLayer(KvtLayer& sel, KvtLayer& result, const std::vector<_FPOINT>& area) {
  // The overlay hands through loose arcs and points of its own, without
  // their rows and unions: the clipped ones of the selection replace them.
  std::vector<uint8_t> bounding(static_cast<size_t>(result.GetTableCount(KIND_ARC)) + 1, 0);
  for (int i = 1; i <= result.GetTableCount(KIND_POL); ++i)
    if (result.GetPol(i, 0)) MarkPolygonArcs(result, i, bounding);
  for (int i = 1; i <= result.GetTableCount(KIND_ARC); ++i)
    if (result.GetArc(i, 0) && !bounding[static_cast<size_t>(i)]) LayerEditSteps::DeleteArc(result, i);
  for (int i = 1; i <= result.GetTableCount(KIND_PNT); ++i)
    if (result.GetPnt(i, 0)) LayerEditSteps::DeletePnt(result, i);
  std::unique_ptr<KvtLayer> loose = LooseElementsInArea(sel, area);
  if (!loose) return;
  std::vector<_FPOINT> ring(area);
  if (!sel.IsSamePoint(ring.front(), ring.back())) ring.push_back(ring.front());
  auto kept = [&](const _FPOINT& p) { return PointInPolygon(p, ring) && sel.FindPolAtPoint(p, 0, 0x8000) > 0; };
  for (int i = 1; i <= loose->GetTableCount(KIND_ARC); ++i)
    if (_FPOINT mid(0, 0, 0); loose->GetArc(i, 0)) {
      GetArcMidPoint(*loose, i, &mid, nullptr, nullptr, 0);
      if (!kept(mid)) LayerEditSteps::DeleteArc(*loose, i);
    }
  for (int i = 1; i <= loose->GetTableCount(KIND_PNT); ++i)
    if (const _PNT* p = loose->GetPnt(i, 0); p && !kept(p->GetP())) LayerEditSteps::DeletePnt(*loose, i);
  if (CountLiveElements(*loose, KIND_ARC) || CountLiveElements(*loose, KIND_PNT))
    LayerEditSteps::MergeLayer(result, loose.get(), 0xfff, nullptr);
  ChangeAllFlags(result, ~static_cast<int>(ELEM_EXCLUDED), 0);  // holes stay holes
}

// Polygons cut exactly at the area's border with their rows; loose arcs
// and points clipped by it.
std::unique_ptr<KvtLayer> CutExactlyByArea(KvtLayer& sel, const std::vector<_FPOINT>& area) {
  const HxArray<_FPOINT> ring = AsArray(area);
  if (sel.GetPolType() != 0) {
    std::unique_ptr<KvtLayer> r(CutLoopPolygonsByArea(sel, ring));
    if (r) AddLooseElementsOfLoopLayer(sel, *r, area);
    return r;
  }
  std::unique_ptr<KvtLayer> r(CutArcNodePolygonsByArea(sel, ring));
  if (!r) return ClipWhole(sel, area, 0, 0);
  AddLooseElementsOfArcNodeLayer(sel, *r, area);
  return r;
}

}  // namespace

std::unique_ptr<KvtLayer> ExtractByArea(KvtLayer& layer, const std::vector<_FPOINT>& area, int mode, double minSize,
                                        int options) {
  std::unique_ptr<KvtLayer> out;
  if (mode == 40) {
    if (area.size() < 3) return nullptr;
    const _FPOINT& a = area[0];
    const _FPOINT& c = area[2];
    const _FRECT rect(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
    out.reset(ExtractRect(layer, rect, 1, options & 1, nullptr));
  } else if (mode == 4) {
    if (!AcceptAreaRing("ExtractByArea", area)) return nullptr;
    // Only the polygons meeting the ring's box can be taken: those are
    // checked, and the extraction runs on the layer with the invalid ones
    // repaired (a copy kept while the layer stays unchanged).
    const _FRECT box = BoundsOfPoints(area.data(), static_cast<int>(area.size()));
    if (const RepairedLayerUse valid = UseRepairedCopy("ExtractByArea", layer, &box))
      return ExtractByArea(*valid, area, mode, minSize, options);
    // The layer is checked (and named) above; the steps below work on a
    // renumbered copy of the selection, whose polygon numbers would name
    // polygons the user's layer does not have.
    const QuietInputChecks quiet;
    std::unique_ptr<KvtLayer> sel = ExtractByArea(layer, area, 1, minSize, 0);
    if (!sel) return nullptr;
    if ((options & 2) && !(options & 1)) out = CutExactlyByArea(*sel, area);
    else out = ClipWhole(*sel, area, 0, options & 1);
  } else {
    int touching = 0, selectFound = 1;
    double share = -1;
    switch (mode) {
      case 0: break;
      case 1: touching = 1; break;
      case 2: touching = 1, selectFound = 0; break;
      case 3: selectFound = 0; break;
      case 5: touching = 1, share = minSize; break;
      default: return nullptr;
    }
    if (area.size() < 3) return nullptr;
    // The layer is only read (other threads may paint or search it
    // meanwhile): its unions follow the copied elements through the copy's
    // element maps, or, where that would not give what a carrier gives,
    // through fields of a private whole copy that carries them.
    std::unique_ptr<KvtLayer> carrier;
    const bool unions = AnyUnions(layer);
    const bool mapped = unions && UnionsCarryThroughMaps(layer);
    if (unions && !mapped) {
      carrier.reset(Dup(std::as_const(layer), KvtLayer::kDupWhole));
      if (!carrier) return nullptr;
      StashAllUnions(carrier.get());
    }
    const KvtLayer& from = carrier ? *carrier : layer;
    ClipKinds kinds;
    _FRECT box(0, 0, 0, 0);
    LayerEditSteps::CompactPick pick;
    // Nothing found leaves the pick empty: the copy is empty, not whatever was selected before.
    if (kinds.FindInPolygon(from, area, touching, selectFound, share, box, pick)) TakeBoundaryArcs(from, pick);
    LayerEditSteps::CompactMaps maps;
    out.reset(LayerEditSteps::CopyCompact(from, std::move(pick), mapped ? &maps : nullptr));
    if (mapped && out) CarryUnionsThroughMaps(layer, *out, maps);
    else if (!mapped) RestoreAllUnions(out.get(), carrier.get());
    if (out) ApplyClipFrame(*out, box, options & 1, nullptr);
  }
  if (!out) return nullptr;
  LayerEditSteps::Pack(*out);
  out->SetTitle(layer.GetTitle());
  out->SetUntitled(TRUE);
  out->SetPathName(u"");
  return out;
}
