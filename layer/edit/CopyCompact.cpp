// KvtLayer::CopyCompact: the selected part of a layer as a new layer,
// renumbered from 1 without gaps, with attribute rows and shape records.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/CopyList.h"
#include "layer/flags/ElementFlags.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

using Marks = std::vector<uint8_t>;

bool Marked(const Marks& marks, int id) {
  return id >= 0 && static_cast<size_t>(id) < marks.size() && marks[static_cast<size_t>(id)];
}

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

// The arcs of the picked polygons (not excluded ones): each polygon's
// boundary arcs and those arcs of its holes whose other side is the polygon,
// the sides taken from the boundary lists as a refresh of them would write
// them. The nodes are those at the ends of picked arcs, whatever was picked.
void WidenPick(const KvtLayer& layer, LayerEditSteps::CompactPick& pick) {
  const ConstLayerElementTables t = ElementTables(layer);
  pick.arcs.resize(static_cast<size_t>(std::max(t.arcs.count, 0)) + 1, 0);
  if (t.pols.count >= 1 && t.pols.rec) {
    const std::vector<ArcSidePair> sides = LayerTopologySteps::ArcSidesOf(layer, 1);
    for (int id = 1; id <= t.pols.count; ++id) {
      const _POL* p = layer.GetPol(id);
      if (!p || !Marked(pick.pols, id) || (p->Flag & ELEM_EXCLUDED)) continue;
      for (int i = 0; i < p->nPBA && p->PBA; ++i)
        if (const int a = ArcNumber(p->PBA[i]); a >= 1 && a <= t.arcs.count) pick.arcs[static_cast<size_t>(a)] = 1;
      for (int c = 0; c < p->nPCH && p->PCH; ++c) {
        const _POL* child = layer.GetPol(p->PCH[c]);
        for (int i = 0; child && i < child->nPBA && child->PBA; ++i) {
          const int ref = child->PBA[i], a = ArcNumber(ref);
          if (a < 1 || a > t.arcs.count) continue;
          const ArcSidePair& s = sides[static_cast<size_t>(a)];
          if ((ref > 0 ? s.left : s.right) == id) pick.arcs[static_cast<size_t>(a)] = 1;
        }
      }
    }
  }
  pick.nodes.assign(static_cast<size_t>(std::max(t.nodes.count, 0)) + 1, 0);
  for (int id = 1; id <= t.arcs.count; ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !Marked(pick.arcs, id)) continue;
    for (int n : {a->N1, a->N2})
      if (layer.GetNode(n)) pick.nodes[static_cast<size_t>(n)] = 1;
  }
}

// Appends the picked polygons (and the holes that travel with them) to the
// copy; the parents of the source's polygons are read from its child lists.
void CopyPickedPols(const KvtLayer& layer, KvtLayer& copy, const Marks& pols, const std::vector<int>& arcMap,
                    std::vector<int>* polMap) {
  const ConstLayerElementTables from = ElementTables(layer);
  const int count = from.pols.count;
  std::vector<int> parent(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  for (int id = 1; id <= count && from.pols.rec; ++id) parent[static_cast<size_t>(id)] = from.pols.rec[id].PAR;
  for (int id = 0; id <= count && from.pols.rec; ++id) {
    const _POL& p = from.pols.rec[id];
    if ((id > 0 && p.Status != 1) || !p.PCH) continue;
    for (int i = 0; i < p.nPCH; ++i)
      if (layer.GetPol(p.PCH[i], 1) && p.PCH[i] >= 1 && p.PCH[i] <= count) parent[static_cast<size_t>(p.PCH[i])] = id;
  }
  const auto appendPol = [&](const _POL& source, uint32_t flag) {
    const int to = AppendRecord(copy, KIND_POL);
    if (!to) return 0;
    _POL* c = copy.GetPol(to, 1);
    c->Status = 1;
    c->Flag = flag;
    c->PBA = CopyLayerList(copy, source.PBA, source.nPBA);
    c->nPBA = c->PBA ? source.nPBA : 0;
    for (int i = 0; i < c->nPBA; ++i) c->PBA[i] = MapSigned(arcMap, c->PBA[i]);
    c->CP = source.CP;
    c->Box = source.Box;
    return to;
  };
  for (int id = 1; id <= count; ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || !Marked(pols, id) || ((p->Flag & ELEM_EXCLUDED) && parent[static_cast<size_t>(id)] > 0)) continue;
    const int to = appendPol(*p, p->Flag & ELEM_EXCLUDED);
    if (!to) continue;
    if (KvtDb* table = copy.GetDb(KIND_POL)) table->CopyRecord(to, id, layer.GetDb(KIND_POL));
    if (polMap) (*polMap)[static_cast<size_t>(id)] = to;
    for (int i = 0; i < p->nPCH && p->PCH; ++i) {
      const _POL* child = layer.GetPol(p->PCH[i]);
      if (!child || (from.PolType == 0 && !(child->Flag & ELEM_EXCLUDED))) continue;
      const int hole = appendPol(*child, ELEM_EXCLUDED);
      if (hole && from.PolType != 2) AddChild(copy, to, hole);
    }
  }
  const LayerElementTables made = ElementTables(copy);
  if (KvtDb* table = copy.GetDb(KIND_POL)) table->SetRecordCount(made.pols.count);
  if (made.pols.count > 0) {
    // The copy's polygons are nested again from their geometry.
    for (int id = 1; id <= made.pols.count && from.PolType == 0; ++id) made.DropPolChildren(id);
    made.DropPolChildren(0);
    made.pols.rec[0] = _POL{};
    copy.UpdateAllBounds();
    made.PolType = from.PolType;
    UpdatePolNesting(copy, nullptr);
  }
  made.PolType = from.PolType;
  copy.UpdateAllBounds();
  copy.UpdateArcSides(0);
}

// The shape record of a source arc as the copy takes it: none when it is
// older than the arc (or than `snapped`, the stamp of a copied arc whose end
// was moved onto its node).
const SplineFit* CurrentFit(const KvtLayer& layer, int id, int32_t snapped) {
  const SplineFitMap* fits = layer.GetSplineFits();
  const SplineFit* fit = fits ? fits->Lookup(id) : nullptr;
  const _ARC* a = layer.GetArc(id, 0);
  if (!fit || !a || !fit->IsValid() || !fit->IsCurrentFor(snapped ? snapped : a->TM)) return nullptr;
  return fit;
}

}  // namespace

LayerEditSteps::CompactPick LayerEditSteps::SelectedElements(const KvtLayer& layer) {
  CompactPick pick;
  const auto marks = [&](Marks& out, int kind, auto get) {
    const int count = layer.GetTableCount(kind);
    out.assign(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    for (int id = 1; id <= count; ++id)
      if (const auto* r = get(id)) out[static_cast<size_t>(id)] = (r->Flag & ELEM_SELECTED) != 0;
  };
  marks(pick.arcs, KIND_ARC, [&](int id) { return layer.GetArc(id); });
  marks(pick.nodes, KIND_NODE, [&](int id) { return layer.GetNode(id); });
  marks(pick.pols, KIND_POL, [&](int id) { return layer.GetPol(id); });
  marks(pick.pnts, KIND_PNT, [&](int id) { return layer.GetPnt(id); });
  return pick;
}

KvtLayer* LayerEditSteps::CopyCompact(const KvtLayer& layer) { return CopyCompact(layer, SelectedElements(layer)); }

// Reads the source only: the selection it copies is the pick, and the arc
// ends moved onto their nodes, the stale shape records left out and the
// polygon parents are the copy's own.
KvtLayer* LayerEditSteps::CopyCompact(const KvtLayer& layer, CompactPick pick) {
  return CopyCompact(layer, std::move(pick), nullptr);
}

KvtLayer* LayerEditSteps::CopyCompact(const KvtLayer& layer, CompactPick pick, CompactMaps* maps) {
  std::unique_ptr<KvtLayer> copy = LayerEditSteps::NewEmptyCopy(layer);
  WidenPick(layer, pick);
  const ConstLayerElementTables from = ElementTables(layer);

  std::vector<int> nodeMap(static_cast<size_t>(from.nodes.count) + 10, 0);
  std::vector<int> arcMap(static_cast<size_t>(from.arcs.count) + 10, 0);
  for (int id = 1; id <= from.nodes.count; ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n || !Marked(pick.nodes, id)) continue;
    const int to = AppendRecord(*copy, KIND_NODE);
    if (!to) continue;
    _NODE* c = copy->GetNode(to, 1);
    c->Status = 1;
    c->P = n->P;
    nodeMap[static_cast<size_t>(id)] = to;
    if (KvtDb* table = copy->GetDb(KIND_NODE)) table->CopyRecord(to, id, layer.GetDb(KIND_NODE));
  }

  for (int id = 1; id <= from.arcs.count; ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !Marked(pick.arcs, id)) continue;
    const int to = AppendRecord(*copy, KIND_ARC);
    if (!to) continue;
    _ARC* c = copy->GetArc(to, 1);
    c->Status = 1;
    KvtLayer::TouchRecord(c, 0);
    c->AP = CopyLayerList(*copy, a->AP, a->nAP);
    c->nAP = c->AP ? a->nAP : 0;
    c->CP = a->CP;
    arcMap[static_cast<size_t>(id)] = to;
    if (KvtDb* table = copy->GetDb(KIND_ARC)) table->CopyRecord(to, id, layer.GetDb(KIND_ARC));
  }

  // Arc ends snap onto the node they are copied with, node by node.
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  std::vector<int32_t> snapped(arcMap.size(), 0);
  for (int id = 1; id <= from.nodes.count; ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n || !Marked(pick.nodes, id)) continue;
    for (int i = 0; i < n->nA && n->A; ++i) {
      const int arc = ArcNumber(n->A[i]);
      if (arc < 1 || arc > from.arcs.count || !arcMap[static_cast<size_t>(arc)]) continue;
      _ARC* c = copy->GetArc(arcMap[static_cast<size_t>(arc)], 1);
      if (!c->AP || c->nAP < 1) continue;
      _FPOINT& end = n->A[i] > 0 ? c->AP[0] : c->AP[c->nAP - 1];
      if (end.x == n->P.x && end.y == n->P.y && end.z == n->P.z) continue;
      end = n->P;
      snapped[static_cast<size_t>(arc)] = now;
    }
  }
  for (int id = 1; id <= from.arcs.count; ++id) {
    const int to = arcMap[static_cast<size_t>(id)];
    if (!to) continue;
    _ARC* c = copy->GetArc(to, 1);
    copy->UpdateArcBounds(c);
    if (const SplineFit* fit = CurrentFit(layer, id, snapped[static_cast<size_t>(id)])) {
      auto clone = std::make_unique<SplineFit>(*fit);
      clone->arc = to;
      clone->TM = c->TM;
      copy->GetSplineFits()->Set(to, std::move(clone));
    }
  }

  // The copies take the source's links among them: node lists name copied arcs only.
  NetworkView(*copy).LinkCopies(layer, nodeMap, arcMap);

  std::vector<int> polMap, pntMap;
  if (maps) {
    polMap.assign(static_cast<size_t>(std::max(from.pols.count, 0)) + 1, 0);
    pntMap.assign(static_cast<size_t>(std::max(from.pnts.count, 0)) + 1, 0);
  }
  CopyPickedPols(layer, *copy, pick.pols, arcMap, maps ? &polMap : nullptr);

  for (int id = 1; id <= from.pnts.count; ++id) {
    const _PNT* p = layer.GetPnt(id);
    if (!p || !Marked(pick.pnts, id)) continue;
    const int to = AppendRecord(*copy, KIND_PNT);
    if (!to) continue;
    _PNT* c = copy->GetPnt(to, 1);
    c->Status = 1;
    c->SetP(p->GetP());
    if (KvtDb* table = copy->GetDb(KIND_PNT)) table->CopyRecord(to, id, layer.GetDb(KIND_PNT));
    if (maps) pntMap[static_cast<size_t>(id)] = to;
  }
  if (maps) {
    maps->nodes = std::move(nodeMap);
    maps->arcs = std::move(arcMap);
    maps->pols = std::move(polMap);
    maps->pnts = std::move(pntMap);
  }

  CheckTopology(*copy, 1, nullptr, nullptr);
  ::ChangeAllFlags(*copy, -25, 0);
  return copy.release();
}
