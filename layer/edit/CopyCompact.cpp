// KvtLayer::CopyCompact: the selected part of a layer as a new layer,
// renumbered from 1 without gaps, with attribute rows and shape records.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/CopyList.h"
#include "layer/flags/ElementFlags.h"
#include "layer/search/SelectRelation.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/Topology.h"

namespace {

bool Picked(uint32_t flag) { return (flag & ELEM_SELECTED) != 0; }

// Appends a zeroed live record to a table of the copy (with its attribute row); its ID.
int AppendRecord(KvtLayer& copy, int kind) {
  const int id = copy.GetTableCount(kind) + 1;
  if (!ReserveKind(copy, kind, 1) || !copy.SetTableCount(kind, id)) return 0;
  if (KvtDb* table = copy.GetDb(kind)) table->SetRecordCount(id);
  return id;
}

int MapSigned(const std::vector<int>& map, int ref) {
  const size_t a = static_cast<size_t>(std::abs(ref));
  const int to = a < map.size() ? map[a] : 0;
  return ref < 0 ? -to : to;
}

void AddChild(KvtLayer& copy, int parent, int child) {
  _POL* up = copy.GetPol(parent, 1);
  if (!up) return;
  up->PCH = static_cast<int32_t*>(copy.ReallocMem(up->PCH, up->nPCH * 4, (up->nPCH + 1) * 4));
  up->PCH[up->nPCH++] = child;
  if (_POL* p = copy.GetPol(child, 1)) p->PAR = parent;
}

}  // namespace

KvtLayer* LayerEditSteps::CopyCompact(KvtLayer& layer) {
  std::unique_ptr<KvtLayer> copy = LayerEditSteps::NewEmptyCopy(layer);
  HxArray<int> savedArcs, savedNodes;
  CollectByFlags(layer, KIND_ARC, ELEM_SELECTED, savedArcs);
  CollectByFlags(layer, KIND_NODE, ELEM_SELECTED, savedNodes);

  // The arcs of the selected polygons, and only the nodes at selected arcs' ends.
  FlagPolArcs(layer, ELEM_SELECTED);
  ChangeKindFlags(layer, KIND_NODE, ELEM_SELECTED, 0);
  for (int id = 1; id <= ElementTables(layer).arcs.count; ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !Picked(a->Flag)) continue;
    for (int n : {a->N1, a->N2})
      if (_NODE* node = layer.GetNode(n)) node->Flag |= ELEM_SELECTED;
  }

  std::vector<int> nodeMap(static_cast<size_t>(ElementTables(layer).nodes.count) + 10, 0);
  std::vector<int> arcMap(static_cast<size_t>(ElementTables(layer).arcs.count) + 10, 0);
  for (int id = 1; id <= ElementTables(layer).nodes.count; ++id) {
    _NODE* n = layer.GetNode(id);
    if (!n || !Picked(n->Flag)) continue;
    // Arc ends snap onto the node they are copied with.
    for (int i = 0; i < n->nA && n->A; ++i) {
      _ARC* a = layer.GetArc(ArcNumber(n->A[i]));
      if (!a || !a->AP || a->nAP < 1) continue;
      _FPOINT& end = n->A[i] > 0 ? a->AP[0] : a->AP[a->nAP - 1];
      if (end.x == n->P.x && end.y == n->P.y && end.z == n->P.z) continue;
      end = n->P;
      layer.UpdateArcBounds(a);
      KvtLayer::TouchRecord(a, 0);
      layer.SetModified(TRUE);
    }
    const int to = AppendRecord(*copy, KIND_NODE);
    if (!to) continue;
    _NODE* c = copy->GetNode(to, 1);
    c->Status = 1;
    c->P = n->P;
    c->nA = n->nA;
    c->A = CopyLayerList(*copy, n->A, n->nA);
    if (!c->A) c->nA = 0;
    nodeMap[static_cast<size_t>(id)] = to;
    if (KvtDb* table = copy->GetDb(KIND_NODE)) table->CopyRecord(to, id, layer.GetDb(KIND_NODE));
  }

  if (ElementTables(layer).splineFits) ElementTables(layer).splineFits->PurgeStale();
  for (int id = 1; id <= ElementTables(layer).arcs.count; ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !Picked(a->Flag)) continue;
    const int to = AppendRecord(*copy, KIND_ARC);
    if (!to) continue;
    _ARC* c = copy->GetArc(to, 1);
    c->Status = 1;
    KvtLayer::TouchRecord(c, 0);
    c->N1 = a->N1 > 0 && a->N1 <= ElementTables(layer).nodes.count ? nodeMap[static_cast<size_t>(a->N1)] : 0;
    c->N2 = a->N2 > 0 && a->N2 <= ElementTables(layer).nodes.count ? nodeMap[static_cast<size_t>(a->N2)] : 0;
    c->AP = CopyLayerList(*copy, a->AP, a->nAP);
    c->nAP = c->AP ? a->nAP : 0;
    c->CP = a->CP;
    copy->UpdateArcBounds(c);
    arcMap[static_cast<size_t>(id)] = to;
    if (KvtDb* table = copy->GetDb(KIND_ARC)) table->CopyRecord(to, id, layer.GetDb(KIND_ARC));
    if (const SplineFit* fit =
            ElementTables(layer).splineFits ? ElementTables(layer).splineFits->Lookup(id) : nullptr) {
      auto clone = std::make_unique<SplineFit>(*fit);
      clone->arc = to;
      clone->TM = c->TM;
      copy->GetSplineFits()->Set(to, std::move(clone));
    }
  }

  // Node lists name copied arcs only.
  const int copiedArcs = copy->GetTableCount(KIND_ARC);
  for (int id = 1; id <= copy->GetTableCount(KIND_NODE); ++id) {
    _NODE* c = copy->GetNode(id, 1);
    int kept = c->nA;
    for (int i = c->nA - 1; i >= 0; --i) {
      c->A[i] = MapSigned(arcMap, c->A[i]);
      if (std::abs(c->A[i]) < 1 || std::abs(c->A[i]) > copiedArcs) {
        std::memmove(c->A + i, c->A + i + 1, static_cast<size_t>(kept - i - 1) * sizeof(int32_t));
        --kept;
      }
    }
    c->nA = kept;
  }

  LayerEditSteps::CopySelectedPols(layer, *copy, arcMap);

  for (int id = 1; id <= ElementTables(layer).pnts.count; ++id) {
    const _PNT* p = layer.GetPnt(id);
    if (!p || !Picked(p->Flag)) continue;
    const int to = AppendRecord(*copy, KIND_PNT);
    if (!to) continue;
    _PNT* c = copy->GetPnt(to, 1);
    c->Status = 1;
    c->SetP(p->GetP());
    if (KvtDb* table = copy->GetDb(KIND_PNT)) table->CopyRecord(to, id, layer.GetDb(KIND_PNT));
  }

  CheckTopology(*copy, 1, nullptr, nullptr);
  ::ChangeAllFlags(*copy, -25, 0);
  SetFlagsByList(layer, KIND_ARC, ELEM_SELECTED, savedArcs, 0);
  SetFlagsByList(layer, KIND_NODE, ELEM_SELECTED, savedNodes, 0);
  return copy.release();
}

void LayerEditSteps::CopySelectedPols(KvtLayer& layer, KvtLayer& copy, const std::vector<int>& arcMap) {
  const int count = ElementTables(layer).pols.count;
  for (int id = 0; id <= count && ElementTables(layer).pols.rec; ++id) {
    const _POL& p = ElementTables(layer).pols.rec[id];
    if ((id > 0 && p.Status != 1) || !p.PCH) continue;
    for (int i = 0; i < p.nPCH; ++i)
      if (_POL* child = layer.GetPol(p.PCH[i], 1); child && p.PCH[i] >= 1 && p.PCH[i] <= count) child->PAR = id;
  }
  const auto appendPol = [&](const _POL& from, uint32_t flag) {
    const int to = AppendRecord(copy, KIND_POL);
    if (!to) return 0;
    _POL* c = copy.GetPol(to, 1);
    c->Status = 1;
    c->Flag = flag;
    c->PBA = CopyLayerList(copy, from.PBA, from.nPBA);
    c->nPBA = c->PBA ? from.nPBA : 0;
    for (int i = 0; i < c->nPBA; ++i) c->PBA[i] = MapSigned(arcMap, c->PBA[i]);
    c->CP = from.CP;
    c->Box = from.Box;
    return to;
  };
  for (int id = 1; id <= count; ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || !Picked(p->Flag) || ((p->Flag & ELEM_EXCLUDED) && p->PAR > 0)) continue;
    const int to = appendPol(*p, p->Flag & ELEM_EXCLUDED);
    if (!to) continue;
    if (KvtDb* table = copy.GetDb(KIND_POL)) table->CopyRecord(to, id, layer.GetDb(KIND_POL));
    for (int i = 0; i < p->nPCH && p->PCH; ++i) {
      const _POL* child = layer.GetPol(p->PCH[i]);
      if (!child || (ElementTables(layer).PolType == 0 && !(child->Flag & ELEM_EXCLUDED))) continue;
      const int hole = appendPol(*child, ELEM_EXCLUDED);
      if (hole && ElementTables(layer).PolType != 2) AddChild(copy, to, hole);
    }
  }
  if (KvtDb* table = copy.GetDb(KIND_POL)) table->SetRecordCount(ElementTables(copy).pols.count);
  if (ElementTables(copy).pols.count > 0) {
    // The copy's polygons are nested again from their geometry.
    for (int id = 0; id <= ElementTables(copy).pols.count && ElementTables(layer).PolType == 0; ++id) {
      _POL& c = ElementTables(copy).pols.rec[id];
      copy.FreeMem(c.PCH);
      c.PCH = nullptr;
      c.nPCH = 0;
    }
    copy.FreeMem(ElementTables(copy).pols.rec[0].PCH);
    ElementTables(copy).pols.rec[0] = _POL{};
    copy.UpdateAllBounds();
    ElementTables(copy).PolType = ElementTables(layer).PolType;
    UpdatePolNesting(copy, nullptr);
  }
  ElementTables(copy).PolType = ElementTables(layer).PolType;
  copy.UpdateAllBounds();
  copy.UpdateArcSides(0);
}
