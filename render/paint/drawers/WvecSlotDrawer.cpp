// The wide-area vector slots drawn slot by slot in the set's drawing order,
// each slot's entries from the last to the first. The entry counter runs over
// every entry, passed over or not, so one entry keeps one slot of the paint's
// wide-area slot array for the whole paint.
#include "render/paint/drawers/WvecSlotDrawer.h"

#include <algorithm>

#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {
using draw_code::Value;

constexpr int kSlaveOwnScale = 2;  // LayerSlave bit: entries ignore their own scale range

// The template layer of a slot, or null; 0 when the slot is passed over.
bool SlotShown(KvtPaint& painter, KvtWvecSlot& slot, int index, KvtLayer** templ) {
  PaintSession& session = painter.Session();
  const PaintView& view = painter.View();
  *templ = nullptr;
  session.WvecSlotTitle() = slot.GetTitle();
  session.SetWvecMode(0);
  KvtMgr* project = session.Mgr();
  KvtLayer* layer = (slot.GetLayerSlave() && project) ? project->FindLayer(slot.GetTitle().c_str()) : nullptr;
  if (layer) {
    const auto& show = session.LayerShow();
    const auto it = show.find(layer->GetId());
    if (it != show.end() ? it->second == 0 : !layer->IsVisible()) return false;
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

void DrawEntryCodes(KvtPaint& painter, const BYTE* block, PaintSlot* slot, int code) {
  if (code == Value(DrawCode::kWideArea)) {
    std::vector<int> labels{121, 221, 421, 321};
    painter.SortDrawOrder(labels);
    for (int c : labels) painter.DrawSlotLayerCode(c, block, c == 321 ? slot : nullptr);
  } else if (code == Value(DrawCode::kWideAreaInOrder)) {
    std::vector<int> elements{111, 211, 411, 101, 201, 401, 113, 213, 413, 313};
    painter.SortDrawOrder(elements);
    for (int c : elements) painter.DrawSlotLayerCode(c, block, nullptr);
  } else if (code == Value(DrawCode::kWideAreaLast)) {
    PaintSlot own;
    painter.DrawSlotLayerCode(301, block, &own);
    if (slot) *slot = std::move(own);
  }
}

// Whether an entry can show anything in the view before its file is read:
// its extent (from its coordinate block, in the view's frame) meets the
// view, and for the polygon pass it holds polygons. An entry whose block
// gives no extent, or whose counts are all 0 (nothing recorded), is read.
bool EntryMayShow(KvtPaint& painter, const _KvtLayerInfoSt& entry, int code) {
  if (code == Value(DrawCode::kWideAreaLast) && entry.PolCount <= 0 &&
      (entry.ArcCount > 0 || entry.NodeCount > 0 || entry.PntCount > 0))
    return false;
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

void DrawWvecSlots(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  PaintSession& session = painter.Session();
  const int code = a.code;
  if (code != Value(DrawCode::kWideArea) && code != Value(DrawCode::kWideAreaInOrder) &&
      code != Value(DrawCode::kWideAreaLast))
    return;  // every other code of the range draws nothing
  KvtMgr* project = session.Mgr();
  const PaintDispMode* mode = session.DispMode();
  KvtWaLine* set = project ? project->GetWaLine() : nullptr;
  if (!set || !mode || !mode->WaLine) return;
  const BYTE* block = mode->Background;
  KvtPaintGetServices().BindLineSymbols(&painter);
  painter.View().SetCheckScale(block[kGroupFrame + 2]);
  std::vector<int> order;
  set->GetDrawOrder(order, 1);
  size_t n = 0;
  for (int index : order) {
    if (painter.IsCancelled()) return;
    KvtWvecSlot* slot = set->GetSlot(index);
    if (!slot || slot->GetCount() <= 0) continue;
    KvtLayer* templ = nullptr;
    if (!SlotShown(painter, *slot, index, &templ)) {
      n += static_cast<size_t>(slot->GetCount());
      continue;
    }
    for (int e = slot->GetCount() - 1; e >= 0; --e) {
      if (painter.IsCancelled()) return;
      PaintSlot* entrySlot = (a.wvecSlots && n < a.wvecSlots->size()) ? &(*a.wvecSlots)[n] : nullptr;
      ++n;
      const _KvtLayerInfoSt* entry = slot->GetLayerInfo(e);
      if (!entry || !entry->Status) continue;
      if (painter.View().CheckScale() && !(session.WvecMode() & kSlaveOwnScale) &&
          !slot->IsEntryVisibleAtScale(e, painter.View().ScaleDenomi()))
        continue;
      if (!EntryMayShow(painter, *entry, code)) continue;
      std::shared_ptr<KvtLayer> layer = slot->LoadLayer(e);
      if (!layer) continue;
      if (session.Printing() && layer->GetKeyInt(u"NoPrint", 0) > 0) continue;
      painter.BeginLayer(layer.get());
      const int noTextAlign = templ ? templ->GetNoTextAlign() : (slot->GetNoTextAlign() || layer->GetNoTextAlign());
      const int textInScreen =
          templ ? templ->GetTextInScreen() : (slot->GetTextInScreen() || layer->GetTextInScreen());
      painter.SetSlotTextOverride(layer.get(), noTextAlign, textInScreen);
      KvtPaintGetServices().BindLineSymbols(&painter);
      DrawEntryCodes(painter, block, entrySlot, code);
      // The layer lives in the slot cache; the painter lets go of it here.
      session.SetLayer(nullptr);
    }
  }
}
}  // namespace

void RegisterWideAreaDrawers(PaintDrawers& table) { table.Register(PaintOp::kWvecSlots, DrawWvecSlots); }

void RegisterWideAreaDefaults() { PaintDrawers::RegisterDefault(PaintOp::kWvecSlots, DrawWvecSlots); }
