// KvtLayer: empty and full copies of a layer, and a copy re-expressed in the
// coordinate frame of another layer.
#include <cstring>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/CopyList.h"
#include "layer/io/LayerFiles.h"

namespace {

// Copies records 0..count of a table; the lists are filled in by the caller.
template <class R>
int CopyRecords(KvtLayer& copy, int kind, const R* from, int count) {
  if (!from || count <= 0) return 0;
  if (copy.GetTableCapacity(kind) <= count && !ReserveKind(copy, kind, count + 1)) return 0;
  if (copy.GetTableCapacity(kind) <= count) return 0;
  return copy.SetTableCount(kind, count);
}

}  // namespace

std::unique_ptr<KvtLayer> LayerEditSteps::NewEmptyCopy(const KvtLayer& layer) {
  auto copy = std::make_unique<KvtLayer>();
  copy->Assign(layer);
  copy->SetTitle(layer.GetTitle() + u" (Dup)");
  copy->PolType = layer.PolType;
  copy->PolCPosType = layer.PolCPosType;
  copy->PolFillLevel = layer.PolFillLevel;
  copy->NoTextAlign = layer.NoTextAlign;
  copy->TextInScreen = layer.TextInScreen;
  copy->NoAttrInq = layer.NoAttrInq;
  copy->m_nLayerFlag = layer.m_nLayerFlag;
  copy->NoQDisp = layer.NoQDisp;
  copy->NoQDispBk = layer.NoQDispBk;
  copy->m_ScaleDispControl = layer.m_ScaleDispControl;
  copy->m_strRender = layer.m_strRender;
  for (size_t i = 0; i < layer.m_LayerDisp.size(); ++i) copy->m_LayerDisp[i].Copy(layer.m_LayerDisp[i]);
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT, KIND_MESH}) {
    KvtDb* table = layer.GetDb(kind);
    if (KvtDb* empty = table ? table->Dup(KvtDb::kDupStructure) : nullptr) copy->SetDb(kind, empty, 1);
    copy->SetDbTitleFixed(kind, layer.IsDbTitleFixed(kind));
  }
  return copy;
}

void LayerEditSteps::CopyElementsFrom(KvtLayer& layer, const KvtLayer& source) {
  if (CopyRecords(layer, KIND_NODE, source.m_Nodes.rec, source.m_Nodes.count)) {
    for (int i = 0; i <= source.m_Nodes.count; ++i) {
      _NODE& n = layer.m_Nodes.rec[i];
      n = source.m_Nodes.rec[i];
      n.A = CopyLayerList(layer, n.A, n.nA);
    }
  }
  if (CopyRecords(layer, KIND_ARC, source.m_Arcs.rec, source.m_Arcs.count)) {
    for (int i = 0; i <= source.m_Arcs.count; ++i) {
      _ARC& a = layer.m_Arcs.rec[i];
      a = source.m_Arcs.rec[i];
      a.AP = CopyLayerList(layer, a.AP, a.nAP);  // dead arcs keep a count with no list
    }
  }
  if (CopyRecords(layer, KIND_POL, source.m_Pols.rec, source.m_Pols.count)) {
    for (int i = 0; i <= source.m_Pols.count; ++i) {
      _POL& p = layer.m_Pols.rec[i];
      p = source.m_Pols.rec[i];
      p.PBA = CopyLayerList(layer, p.PBA, p.nPBA);
      p.PCH = CopyLayerList(layer, p.PCH, p.nPCH);
    }
  }
  if (CopyRecords(layer, KIND_PNT, source.m_Pnts.rec, source.m_Pnts.count))
    for (int i = 0; i <= source.m_Pnts.count; ++i) layer.m_Pnts.rec[i] = source.m_Pnts.rec[i];
}

void LayerEditSteps::ConvertElementsFrom(KvtLayer& layer, const CoordInfo& from) {
  const auto convert = [&](_FPOINT& p) {
    _FPOINT geo, out;
    int zone = 0;
    if (from.ToLonLat(p, geo) && layer.FromLonLat(geo, zone, out)) p = _FPOINT(out.x, out.y, p.z);
  };
  for (int i = 1; i <= layer.m_Nodes.count; ++i) convert(layer.m_Nodes.rec[i].P);
  for (int i = 1; i <= layer.m_Arcs.count; ++i) {
    _ARC& a = layer.m_Arcs.rec[i];
    if (a.Status == 1 && a.AP)
      for (int k = 0; k < a.nAP; ++k) convert(a.AP[k]);
    convert(a.CP);
  }
  for (int i = 1; i <= layer.m_Pols.count; ++i) convert(layer.m_Pols.rec[i].CP);
  for (int i = 1; i <= layer.m_Pnts.count; ++i) {
    _FPOINT p = layer.m_Pnts.rec[i].GetP();
    convert(p);
    layer.m_Pnts.rec[i].SetP(p);
  }
  for (int i = 1; i <= layer.m_NrmPnts.count; ++i) {
    _FPOINT p = layer.m_NrmPnts.rec[i].GetP();
    convert(p);
    layer.m_NrmPnts.rec[i].SetP(p);
  }
  layer.UpdateAllBounds();
}

KvtLayer* LayerEditSteps::DupInFrameOf(KvtLayer* source, KvtLayer* target, int, HxProgress*) {
  if (!source || !target || (source->IsDeg() && target->IsDeg())) return nullptr;
  // A full duplicate (unions, normal points, mesh cells and shape records
  // included); the element copy below is the fallback when none can be made.
  std::unique_ptr<KvtLayer> copy(Dup(*source, KvtLayer::kDupWhole));
  if (!copy) {
    copy = NewEmptyCopy(*source);
    for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT, KIND_MESH}) {
      KvtDb* table = source->GetDb(kind);
      if (KvtDb* whole = table ? table->Dup(KvtDb::kDupWhole) : nullptr) copy->SetDb(kind, whole, 1);
    }
    CopyElementsFrom(*copy, *source);
  }
  copy->SetTitle(source->GetTitle());
  const _COORDINFO& a = source->Info();
  const _COORDINFO& b = target->Info();
  const bool sameSystem = a.CoordType == b.CoordType && a.JGD == b.JGD &&
                          (a.CoordType != 1 || (a.RectKei == b.RectKei && a.UtmZone == b.UtmZone));
  if (!sameSystem) {
    copy->Assign(*target);
    ConvertElementsFrom(*copy, *source);
  }
  return copy.release();
}
