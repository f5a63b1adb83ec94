// KvtLayer: empty and full copies of a layer, and a copy re-expressed in the
// coordinate frame of another layer.
#include <cstring>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/LayerStoredSettings.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/CopyList.h"
#include "layer/io/LayerFiles.h"

namespace {

// Copies records 0..count of a table; the lists are filled in by the caller.
template <class R>
int CopyRecords(KvtLayer& copy, int kind, const R* from, int count) {
  // `from` is only tested for null here. The function makes room and sets the count; the records
  // themselves are assigned by the caller, and 0 tells it not to.
  if (!from || count <= 0) return 0;
  // Records run from 0 to count, so count + 1 slots are needed: for 5 elements a capacity of 5 is
  // too small and 6 will do.
  if (copy.GetTableCapacity(kind) <= count && !ReserveKind(copy, kind, count + 1)) return 0;
  if (copy.GetTableCapacity(kind) <= count) return 0;
  return copy.SetTableCount(kind, count);
}

}  // namespace

std::unique_ptr<KvtLayer> LayerEditSteps::NewEmptyCopy(const KvtLayer& layer) {
  auto copy = std::make_unique<KvtLayer>();
  copy->Assign(layer);
  // DupInFrameOf sets the plain title again afterwards; other callers keep the suffix.
  copy->SetTitle(layer.GetTitle() + u" (Dup)");
  // Settings are carried one by one, so a new one that copies should keep needs its own line here.
  ElementTables(*copy).PolType = ElementTables(layer).PolType;
  ElementTables(*copy).PolCPosType = ElementTables(layer).PolCPosType;
  StoredSettings(*copy).PolFillLevel = StoredSettings(layer).PolFillLevel;
  StoredSettings(*copy).NoTextAlign = StoredSettings(layer).NoTextAlign;
  StoredSettings(*copy).TextInScreen = StoredSettings(layer).TextInScreen;
  StoredSettings(*copy).NoAttrInq = StoredSettings(layer).NoAttrInq;
  StoredSettings(*copy).layerFlag = StoredSettings(layer).layerFlag;
  StoredSettings(*copy).NoQDisp = StoredSettings(layer).NoQDisp;
  StoredSettings(*copy).NoQDispBk = StoredSettings(layer).NoQDispBk;
  StoredSettings(*copy).scaleDispControl = StoredSettings(layer).scaleDispControl;
  StoredSettings(*copy).renderNames = StoredSettings(layer).renderNames;
  StoredSettings(*copy).layerDisp.CopyFrom(StoredSettings(layer).layerDisp);
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT, KIND_MESH}) {
    KvtDb* table = layer.GetDb(kind);
    // Only the table structure is taken, since the copy has no elements yet; callers add rows or
    // replace the table. A kind without a table is skipped, but its fixed-title mark is still
    // copied.
    if (KvtDb* empty = table ? table->Dup(KvtDb::kDupStructure) : nullptr) copy->SetDb(kind, empty, 1);
    copy->SetDbTitleFixed(kind, layer.IsDbTitleFixed(kind));
  }
  return copy;
}

void LayerEditSteps::CopyElementsFrom(KvtLayer& layer, const KvtLayer& source) {
  const ConstLayerTableView<_NODE> nodes = NodeTable(source);
  const ConstLayerTableView<_ARC> arcs = ArcTable(source);
  // Nodes and arcs only get their counts here; their records, which refer to each other, are left
  // to the network view's CopyFrom.
  CopyRecords(layer, KIND_NODE, nodes.rec, nodes.count);
  CopyRecords(layer, KIND_ARC, arcs.rec, arcs.count);
  NetworkView(layer).CopyFrom(source);
  const ConstLayerTableView<_POL> pols = PolTable(source);
  if (CopyRecords(layer, KIND_POL, pols.rec, pols.count)) {
    // Fetched after CopyRecords, because reserving room may move the table.
    const LayerElementTables t = ElementTables(layer);
    // Starts at 0 because record 0 is in use too: its child list names the polygons that have no
    // parent.
    for (int i = 0; i <= pols.count; ++i) {
      _POL& p = t.pols.rec[i];
      p = pols.rec[i];
      // The assignment above copied the source's list pointers. Both are replaced with lists in
      // this layer's own memory, or the two layers would share them.
      p.PBA = CopyLayerList(layer, p.PBA, p.nPBA);
      p.PCH = CopyLayerList(layer, p.PCH, p.nPCH);
    }
  }
  const ConstLayerTableView<_PNT> pnts = PntTable(source);
  if (CopyRecords(layer, KIND_PNT, pnts.rec, pnts.count)) {
    const LayerElementTables t = ElementTables(layer);
    for (int i = 0; i <= pnts.count; ++i) t.pnts.rec[i] = pnts.rec[i];
  }
}

void LayerEditSteps::ConvertElementsFrom(KvtLayer& layer, const CoordInfo& from) {
  const auto convert = [&](_FPOINT& p) {
    _FPOINT geo, out;
    int zone = 0;
    // Goes through longitude and latitude, and a position changes only when both steps succeed;
    // otherwise it stays as it was. Only x and y are converted, z is kept.
    if (from.ToLonLat(p, geo) && layer.FromLonLat(geo, zone, out)) p = _FPOINT(out.x, out.y, p.z);
  };
  ElementTables(layer).MoveAllPositions(convert);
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
      // Replaces the structure-only table that NewEmptyCopy has just set with one that includes
      // the rows.
      if (KvtDb* whole = table ? table->Dup(KvtDb::kDupWhole) : nullptr) copy->SetDb(kind, whole, 1);
    }
    CopyElementsFrom(*copy, *source);
  }
  copy->SetTitle(source->GetTitle());
  const _COORDINFO& a = source->Info();
  const _COORDINFO& b = target->Info();
  // RectKei and UtmZone matter only for CoordType 1. Two layers of CoordType 2 with equal JGD
  // count as the same system even if their UtmZone differs, and the positions are then left
  // exactly as copied.
  const bool sameSystem = a.CoordType == b.CoordType && a.JGD == b.JGD &&
                          (a.CoordType != 1 || (a.RectKei == b.RectKei && a.UtmZone == b.UtmZone));
  if (!sameSystem) {
    // The copy has to take the target's frame first, since ConvertElementsFrom writes positions
    // through the copy's own FromLonLat. The old frame is still read from the unchanged source.
    copy->Assign(*target);
    ConvertElementsFrom(*copy, *source);
  }
  // The caller owns the returned layer and must delete it.
  return copy.release();
}
