// KvtLayer: copying arcs, points and node values from another layer. The
// attribute values travel as text into the fields of the same name.
#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"

namespace {

constexpr int kValueRoom = 10000;

// Every source field's value into the target field of the same name
// (case-insensitive); fields without a namesake are left out.
void CopyValuesByName(KvtDb* to, int toRow, KvtDb* from, int fromRow) {
  if (!to || !from) return;
  std::u16string text(kValueRoom, u'\0');
  for (int f = 0; f < from->GetFieldCount(); ++f) {
    const KvtDbField* field = from->GetField(f);
    if (!field) continue;
    const int target = to->FindField(field->Name);
    if (target < 0) continue;
    text.assign(kValueRoom, u'\0');
    from->GetText(f, fromRow, text.data(), kValueRoom, 1);
    to->SetText(target, toRow, text.c_str());
  }
}

}  // namespace

int LayerEditSteps::CopyArcFrom(KvtLayer& layer, KvtLayer* source, int arc) {
  const _ARC* a = source ? source->GetArc(arc) : nullptr;
  if (!a || !a->AP) return 0;
  // Read before adding: a copy within one layer may move the arc table.
  const int n1 = a->N1, n2 = a->N2;
  const int id = LayerEditSteps::AddArc(layer, a->AP, a->nAP, 0);
  if (!id) return 0;
  CopyValuesByName(layer.GetDb(KIND_ARC), id, source->GetDb(KIND_ARC), arc);
  LayerEditSteps::CopyNodeAttrFrom(layer, ElementTables(layer).arcs.rec[id].N1, source, n1);
  LayerEditSteps::CopyNodeAttrFrom(layer, ElementTables(layer).arcs.rec[id].N2, source, n2);
  // The shape record keeps its own time stamp: it stays in use only while
  // that is not older than the new arc's.
  if (const SplineFit* fit = source->GetSplineFits() ? source->GetSplineFits()->Lookup(arc) : nullptr) {
    std::unique_ptr<SplineFit> copy = fit->Clone();
    copy->arc = id;
    if (ElementTables(layer).splineFits) ElementTables(layer).splineFits->Set(id, std::move(copy));
  }
  return id;
}

int LayerEditSteps::CopyPntFrom(KvtLayer& layer, KvtLayer* source, int pnt) {
  const _PNT* p = source ? source->GetPnt(pnt) : nullptr;
  if (!p) return 0;
  const _FPOINT position = p->GetP();
  const int id = LayerEditSteps::NewPnt(layer, 1, &position, 0);
  if (!id) return 0;
  LogPntAdd(layer, id);
  CopyValuesByName(layer.GetDb(KIND_PNT), id, source->GetDb(KIND_PNT), pnt);
  return id;
}

int LayerEditSteps::CopyNodeAttrFrom(KvtLayer& layer, int node, KvtLayer* source, int sourceNode) {
  if (!source || !source->GetNode(sourceNode)) return 0;
  CopyValuesByName(layer.GetDb(KIND_NODE), node, source->GetDb(KIND_NODE), sourceNode);
  return node;
}
