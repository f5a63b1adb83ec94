#include "render/paint/drawers/WvecSlotWalk.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

constexpr int kSlaveOwnScale = 2;  // LayerSlave bit: entries ignore their own scale range

// Whether a slot is drawn; its template layer (or null) through `templ`.
bool SlotShown(KvtPaint& painter, KvtWvecSlot& slot, int index, bool byTitle, KvtLayer** templ) {
  PaintSession& session = painter.Session();
  const PaintView& view = painter.View();
  *templ = nullptr;
  session.WvecSlotTitle() = slot.GetTitle();
  session.SetWvecMode(0);
  KvtMgr* project = session.Mgr();
  KvtLayer* layer = nullptr;
  if (slot.GetLayerSlave() && project)
    layer = byTitle ? project->FindLayerByName(slot.GetTitle().c_str()) : project->FindLayer(slot.GetTitle().c_str());
  if (layer) {
    if (byTitle) {
      if (!layer->IsVisible()) return false;
    } else {
      const auto& show = session.LayerShow();
      const auto it = show.find(layer->GetId());
      if (it != show.end() ? it->second == 0 : !layer->IsVisible()) return false;
    }
    if (session.Printing() && layer->GetKeyInt(u"NoPrint", 0) > 0) return false;
    session.SetWvecMode(slot.GetLayerSlave());
    if (view.CheckScale()) {
      const bool byTemplate = slot.GetScaleCtrl().Ctrl == 0 || (slot.GetLayerSlave() & kSlaveOwnScale);
      const ScaleDispControl& range = byTemplate ? layer->GetScaleDispControl() : slot.GetScaleCtrl();
      if (!view.IsScaleVisible(&range)) return false;
    }
    *templ = layer;
    return true;
  }
  if (view.CheckScale() && !view.IsScaleVisible(&slot.GetScaleCtrl())) return false;
  const auto& ids = session.LayerShowId();
  const auto it = ids.find(static_cast<unsigned>(index));
  if (it != ids.end() && it->second == 0) return false;
  if (it != ids.end() && it->second > 0) return true;
  return slot.IsVisible() != 0;
}

}  // namespace

bool WvecEntryMeetsView(KvtPaint& painter, const _KvtLayerInfoSt& entry) {
  CoordInfo frame;
  frame.SetData(entry.Coord);
  HxRotRect rect;
  _FPOINT corners[4];
  if (!painter.ConvertLayerCoords(&frame, rect, corners) || !(rect.width > 0) || !(rect.height > 0)) return true;
  _FRECT box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (const _FPOINT& c : corners)
    box.x1 = std::min(box.x1, c.x), box.y1 = std::min(box.y1, c.y), box.x2 = std::max(box.x2, c.x),
    box.y2 = std::max(box.y2, c.y);
  const _FRECT& view = painter.GetMapClip();
  if (!(view.x2 > view.x1) || !(view.y2 > view.y1)) return true;
  return box.x1 <= view.x2 && view.x1 <= box.x2 && box.y1 <= view.y2 && view.y1 <= box.y2;
}

const BYTE* BeginWvecSlots(KvtPaint& painter, KvtWaLine** set) {
  PaintSession& session = painter.Session();
  KvtMgr* project = session.Mgr();
  const PaintDispMode* mode = session.DispMode();
  *set = project ? project->GetWaLine() : nullptr;
  if (!*set || !mode || !mode->WaLine) return nullptr;
  KvtPaintGetServices().BindLineSymbols(&painter);
  painter.View().SetCheckScale(mode->Background[kGroupFrame + 2]);
  return mode->Background;
}

void WalkWvecSlots(KvtPaint& painter, KvtWaLine& set, PaintSlots* wvecSlots, const WvecSlotWalk& walk) {
  PaintSession& session = painter.Session();
  std::vector<int> order;
  set.GetDrawOrder(order, 1);
  size_t n = 0;
  for (int index : order) {
    if (painter.IsCancelled()) return;
    KvtWvecSlot* slot = set.GetSlot(index);
    if (!slot || slot->GetCount() <= 0) continue;
    KvtLayer* templ = nullptr;
    if (!SlotShown(painter, *slot, index, walk.templateByTitle, &templ)) {
      n += static_cast<size_t>(slot->GetCount());
      continue;
    }
    for (int e = slot->GetCount() - 1; e >= 0; --e) {
      if (painter.IsCancelled()) return;
      PaintSlot* entrySlot = (wvecSlots && n < wvecSlots->size()) ? &(*wvecSlots)[n] : nullptr;
      ++n;
      const _KvtLayerInfoSt* entry = slot->GetLayerInfo(e);
      if (!entry || !entry->Status) continue;
      if (painter.View().CheckScale() && !(session.WvecMode() & kSlaveOwnScale) &&
          !slot->IsEntryVisibleAtScale(e, painter.View().ScaleDenomi()))
        continue;
      if (!WvecEntryMeetsView(painter, *entry) || (walk.content && !walk.content(*entry))) continue;
      std::shared_ptr<KvtLayer> layer = slot->LoadLayer(e);
      if (!layer) continue;
      if (session.Printing() && layer->GetKeyInt(u"NoPrint", 0) > 0) continue;
      painter.BeginLayer(layer.get());
      const int noTextAlign = templ ? templ->GetNoTextAlign() : (slot->GetNoTextAlign() || layer->GetNoTextAlign());
      const int textInScreen =
          templ ? templ->GetTextInScreen() : (slot->GetTextInScreen() || layer->GetTextInScreen());
      painter.SetSlotTextOverride(layer.get(), noTextAlign, textInScreen);
      KvtPaintGetServices().BindLineSymbols(&painter);
      walk.draw(entrySlot);
      // The layer lives in the slot cache; the painter lets go of it here.
      session.SetLayer(nullptr);
    }
  }
}
