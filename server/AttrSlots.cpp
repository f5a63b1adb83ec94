// The wide-area vector slots in attribute tips and inquiries: the layers the
// slots load, searched slot by slot from the last one, their hits named by
// slot and entry; and the layer a slot hit or item stands for.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "layer/KvtLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

bool Touches(const _FRECT& a, const _FRECT& b) { return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2; }

// Whether a slot takes part. A slot that follows the project layer of its
// title stands for that layer; any other answers for itself.
bool SlotTakesPart(const AttrQuery& q, const KvtWvecSlot& slot, const AttrSlotSearch& how) {
  const bool scaleTest = AttrBackgroundScaleCtrl(q) && how.options != kAttrOptionNoScale;
  if (slot.GetLayerSlave()) {
    const KvtLayer* layer = q.project->FindLayerByName(slot.GetTitle().c_str());
    if (!layer) return false;
    if (how.tip ? (!AttrLayerShown(q, *layer) || layer->GetNoQDisp(1))
                : ((!layer->IsVisible() && how.options != kAttrOptionAll) || layer->GetNoAttrInq()))
      return false;
    return !scaleTest || layer->IsVisibleAtScale(q.scaleDenomi);
  }
  if (!slot.IsVisible() && (how.tip || how.options != kAttrOptionAll)) return false;
  if (slot.GetFlag() & kWvecNoAttrInq) return false;
  return !scaleTest || KvtWvecSlot::IsScaleVisible(slot.GetScaleCtrl(), q.scaleDenomi);
}

}  // namespace

bool AttrBackgroundScaleCtrl(const AttrQuery& q) { return q.mode && q.mode->Background.ScaleCtrl; }

bool AttrLayerShown(const AttrQuery& q, const KvtLayer& layer) {
  if (q.layerShow) {
    auto it = q.layerShow->find(layer.GetId());
    if (it != q.layerShow->end()) return it->second != 0;
  }
  return layer.IsVisible() != 0;
}

std::shared_ptr<KvtLayer> ResolveItemLayer(KvtMgr* project, int layerField, int slotField) {
  if (slotField <= 0) {
    KvtLayer* layer = KvtLayer::FromId(layerField);
    return std::shared_ptr<KvtLayer>(std::shared_ptr<KvtLayer>(), layer);  // not owned: registered
  }
  const KvtWaLine* set = project ? project->GetWaLine() : nullptr;
  KvtWvecSlot* slot = set ? set->GetSlot(slotField - 1) : nullptr;
  if (!slot || slot->GetCount() < 1 || layerField < 0 || layerField >= slot->GetCount()) return nullptr;
  return slot->LoadLayer(layerField);
}

int SearchAttrSlots(const AttrQuery& q, int kind, const _FPOINT& p, HitList& hits, const AttrSlotSearch& how,
                    std::vector<_HITITEM>& out) {
  const KvtWaLine* set = q.project ? q.project->GetWaLine() : nullptr;
  if (!set) return 0;
  const _FRECT box(p.x - hits.Tolerance.x, p.y - hits.Tolerance.y, p.x + hits.Tolerance.x, p.y + hits.Tolerance.y);
  const bool scaleTest = AttrBackgroundScaleCtrl(q) && how.options != kAttrOptionNoScale;
  // The layers searched, held until their hits are named, by registry ID.
  std::map<int, std::pair<int, int>> source;
  std::vector<std::shared_ptr<KvtLayer>> held;
  bool done = false;
  for (int s = set->GetSlotCount() - 1; s >= 0 && !done; --s) {
    KvtWvecSlot* slot = set->GetSlot(s);
    if (!slot || slot->GetCount() < 1 || !SlotTakesPart(q, *slot, how)) continue;
    for (int e = slot->GetCount() - 1; e >= 0 && !done; --e) {
      const _KvtLayerInfoSt* entry = slot->GetLayerInfo(e);
      const char16_t* path = entry ? slot->GetEntryPath(entry) : nullptr;
      if (!entry || entry->Status == 0 || (path && path[0] == u'$')) continue;
      if (scaleTest && !slot->IsEntryVisibleAtScale(e, q.scaleDenomi)) continue;
      HxRotRect rect;
      if (!slot->GetEntryRect(e, rect) ||
          !Touches(box, _FRECT(rect.cx - rect.width / 2, rect.cy - rect.height / 2, rect.cx + rect.width / 2,
                               rect.cy + rect.height / 2)))
        continue;
      std::shared_ptr<KvtLayer> layer = slot->LoadLayer(e);
      if (!layer || (how.tip && layer->GetNoQDisp(1))) continue;
      _FRECT bounds;
      if (layer->GetBounds(bounds) && !Touches(box, bounds)) continue;
      const int before = hits.GetCount();
      layer->SearchAtPoint(p, kind, hits, how.options, q.scaleDenomi, nullptr);
      source[layer->GetId()] = {s, e};
      held.push_back(std::move(layer));
      // A polygon search ends at the first entry that leaves a hit.
      if (kind == KIND_POL && hits.GetCount() > before) done = true;
    }
  }
  hits.Sort();
  std::vector<_HITITEM> list;
  hits.CopyTo(list);
  for (_HITITEM& hit : list) {
    auto it = source.find(hit.LayerID);
    if (it == source.end()) return -1;
    hit.LayerID = it->second.second;
    hit.Source = it->second.first + 1;
    // Found again through the slot, or the answer fails.
    if (!ResolveItemLayer(q.project, hit.LayerID, hit.Source)) return -1;
  }
  out.insert(out.end(), list.begin(), list.end());
  return list.empty() ? 0 : 1;
}
